/*
 * Drives the gallery model through its pages (list, detail, editor) and its confirmations,
 * checking page, title, error and callbacks after each step. The model works on a fake catalogue
 * whose stored skills, queued failures and call counters the tests read and set directly. Every
 * test builds its own Fixture, so nothing carries over between tests or data rows. Saves and
 * deletes mostly run to completion before the next check; the test of a running save instead holds
 * the catalogue, releases it and then pumps the event loop.
 */
#include "FakeSkillCatalog.h"

#include "ui/meetings/skills/MeetingSkillGalleryModel.h"

#include <QTest>

using namespace qh;
using namespace qh::test;

using Model = MeetingSkillGalleryModel;
using Page = Model::Page;
using Confirmation = Model::Confirmation;
// Lets the failure table use both types as QTest columns. The macro has to stand outside any
// namespace, hence the qualified names.
Q_DECLARE_METATYPE(qh::MeetingSkillError)
Q_DECLARE_METATYPE(qh::Error)

namespace {

// The callbacks capture `this`, so a Fixture has to stay where it was built. `model` is declared
// last and so destroyed first, while the catalogue and the log its callbacks write to still exist.
struct Fixture {
    FakeSkillCatalog catalog;
    int closes = 0;
    std::vector<QString> used; // "close" and the commands handed over, in order
    std::unique_ptr<Model> model;

    // Stores one personal skill, "mine", before the model is created, so tests start with exactly
    // one stored skill.
    explicit Fixture(bool startsInEditor = false, MeetingSkillScope scope = MeetingSkillScope::Library)
    {
        catalog.skills = {personalSkill(QStringLiteral("mine"))};
        model = std::make_unique<Model>(
            catalog, scope, [this](const MeetingAskSkill &skill) { used.push_back(skill.command); },
            [this] {
                // A close is counted and also logged in `used`, which lets a test check that
                // closing comes before the command is handed over.
                ++closes;
                used.push_back(QStringLiteral("close"));
            },
            startsInEditor);
    }
    // Rebuilt from the catalogue on each call, so it reflects later edits. The catalogue must not
    // be empty here: take a copy before clearing it.
    MeetingAskSkill mine() const { return MeetingAskSkill::fromPersonal(catalog.skills.front()); }
    // Waits for the coroutine to finish, so the outcome can be checked on the next line. Not for
    // use while the catalogue is held, because the test could then never get to release().
    void save() { QCoro::waitFor(model->save()); }
    void remove(const MeetingPersonalSkill &skill) { QCoro::waitFor(model->remove(skill)); }
    // Fills in enough for a save to be accepted. The command is set after the name, so the
    // explicit one stands even where a name yields its own command.
    void fillDraft(const QString &command)
    {
        model->setName(QStringLiteral("New ") + command);
        model->setCommand(command);
        model->setInstructions(QStringLiteral("Say what happened."));
    }
};

// Runs queued work until `done` holds (bounded, so a broken promise fails instead of hanging).
template<typename F>
bool settle(F done)
{
    // The bound counts passes, not time: processEvents returns at once when nothing is pending.
    for (int i = 0; i < 1000 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Asked once more, so work finished in the last pass still counts and running out of passes
    // gives false.
    return done();
}

// Searches the unfiltered list, as an empty query matches every built-in skill.
MeetingAskSkill builtIn(const QString &command)
{
    for (const MeetingAskSkill &skill : Model::builtInResults({}))
        if (skill.command == command)
            return skill;
    // An unknown command gives an empty skill. The "deleted" rows below pass through here and then
    // replace the result.
    return {};
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class TestMeetingSkillGalleryModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aCopyOfABuiltInIsANewSkill()
    {
        Fixture f;
        // The detail page is opened first so that the editor has it as its parent, which the last
        // check relies on.
        f.model->showDetail(builtIn(QStringLiteral("waiting-on")));
        f.model->openEditor(builtIn(QStringLiteral("waiting-on")), true);
        const MeetingSkillDraft &d = f.model->draft();
        QVERIFY(!d.original);
        QCOMPARE(d.name, QStringLiteral("Copy of Who am I waiting on?"));
        // Derived from the new name, not from the built-in's own command "waiting-on": lower case,
        // hyphens for spaces, question mark dropped.
        QCOMPARE(d.command, QStringLiteral("copy-of-who-am-i-waiting-on"));
        QCOMPARE(d.summary, QStringLiteral("People who owe you an answer or a task"));
        QCOMPARE(d.instructions, QStringLiteral("Who am I waiting to hear back from, and about what?"));
        QCOMPARE(d.overviewPeriod, std::optional(MeetingSkillOverviewPeriod::Fortnight));
        QVERIFY(!d.commandWasEdited);
        QCOMPARE(f.model->title(), QStringLiteral("Create Skill"));
        QCOMPARE(f.model->editorParent(), Page::detail(builtIn(QStringLiteral("waiting-on"))));
    }

    void theSecondUnchangedCopyIsADuplicate()
    {
        Fixture f;
        f.model->openEditor(builtIn(QStringLiteral("coach-me")), true);
        f.save();
        // Proves that the first copy was stored; the second draft gets the same derived command
        // and so clashes with it.
        QCOMPARE(f.model->page().kind, Page::Kind::detail);
        f.model->openEditor(builtIn(QStringLiteral("coach-me")), true);
        f.save();
        QCOMPARE(f.model->error(), std::optional(MeetingSkillError::Duplicate));
        QCOMPARE(f.model->page(), Page::editor());
        QCOMPARE(f.catalog.saves, 1); // refused before the catalogue is asked
    }

    void leavingAnUnchangedEditorAsksNothing()
    {
        Fixture f;
        f.model->showDetail(f.mine());
        f.model->openEditor(f.mine(), false);
        QCOMPARE(f.model->title(), QStringLiteral("Edit Skill"));
        // Changed and changed back counts as unchanged: drafts are compared by value.
        f.model->setSummary(QStringLiteral("Something else"));
        f.model->setSummary(f.mine().summary);
        f.model->requestLeave(false);
        QVERIFY(!f.model->confirmation());
        QCOMPARE(f.model->page(), Page::detail(f.mine()));
        // Leaving goes up one level at a time: editor to detail, then detail to gallery.
        f.model->requestLeave(false);
        QCOMPARE(f.model->page(), Page::gallery());
    }

    void discardingChanges_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<bool>("opensOnEditor");
        QTest::newRow("back from an editor opened on a skill") << false << false;
        QTest::newRow("close from an editor opened on a skill") << true << false;
        QTest::newRow("back from a gallery opened on the editor") << false << true;
    }
    void discardingChanges()
    {
        QFETCH(bool, closing);
        QFETCH(bool, opensOnEditor);
        Fixture f(opensOnEditor);
        if (!opensOnEditor) {
            f.model->showDetail(f.mine());
            f.model->openEditor(f.mine(), false);
        }
        // Where back should lead: to the detail page the editor was opened from, or to the list if
        // the gallery started in the editor.
        const Page parent = opensOnEditor ? Page::gallery() : Page::detail(f.mine());
        f.model->setName(QStringLiteral("Renamed"));
        // With a changed draft this only raises the confirmation, which remembers whether the user
        // wanted to go back or to close.
        f.model->requestLeave(closing);
        QCOMPARE(f.model->confirmation(), std::optional(Confirmation::discard(closing)));
        QCOMPARE(f.model->title(), QStringLiteral("Discard changes?"));
        QVERIFY(!f.model->showsBack());
        // Keep editing returns to the draft as it was.
        f.model->keepEditing();
        QVERIFY(!f.model->confirmation());
        QCOMPARE(f.model->draft().name, QStringLiteral("Renamed"));
        f.model->requestLeave(closing);
        // Hands back the remembered choice, so a confirmed close closes and a confirmed back goes
        // up one page. The request just above is what puts the confirmation there again after
        // keepEditing().
        f.model->leave(f.model->confirmation()->closing);
        QCOMPARE(f.closes, closing ? 1 : 0);
        if (!closing)
            QCOMPARE(f.model->page(), parent);
        QVERIFY(!f.model->confirmation());
    }

    void backCloseAndEscapeFirstDismissAConfirmation_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("back or cancel") << false;
        QTest::newRow("close or Escape") << true;
    }
    void backCloseAndEscapeFirstDismissAConfirmation()
    {
        QFETCH(bool, closing);
        Fixture f;
        // The failed delete leaves both the confirmation and an error standing; a single request
        // to leave must clear the two without changing the page or closing.
        f.catalog.removeFailures = {meetingSkillError(MeetingSkillError::WriteFailed)};
        f.model->showDetail(f.mine());
        f.model->askToDelete(f.catalog.skills.front());
        f.remove(f.catalog.skills.front());
        QCOMPARE(f.model->error(), std::optional(MeetingSkillError::WriteFailed));
        f.model->requestLeave(closing);
        QVERIFY(!f.model->confirmation());
        QVERIFY(!f.model->error());
        QCOMPARE(f.model->page(), Page::detail(f.mine()));
        QCOMPARE(f.closes, 0);
    }

    // Every failure of the catalogue ends on the editor with its message, the draft kept and
    // the stored skills untouched; a failure that is not a skill error reads as a failed write.
    void aFailedSaveLosesNothing_data()
    {
        QTest::addColumn<Error>("failure");
        QTest::addColumn<MeetingSkillError>("shown");
        // These four come back unchanged as the error shown; only the plain io error in the last
        // row is mapped to another one.
        for (const MeetingSkillError e : {MeetingSkillError::Stale, MeetingSkillError::Newer, MeetingSkillError::Unreadable,
                                          MeetingSkillError::WriteFailed})
            QTest::newRow(qPrintable(meetingSkillError(e).code)) << meetingSkillError(e) << e;
        QTest::newRow("disk full") << Error{QStringLiteral("io"), QStringLiteral("No space left"), {}}
                                   << MeetingSkillError::WriteFailed;
    }
    void aFailedSaveLosesNothing()
    {
        QFETCH(Error, failure);
        QFETCH(MeetingSkillError, shown);
        Fixture f;
        f.model->openEditor(std::nullopt, false);
        f.fillDraft(QStringLiteral("fresh"));
        // Draft and stored skills are copied here, so the later comparisons are against the state
        // before the save.
        const MeetingSkillDraft typed = f.model->draft();
        const auto stored = f.catalog.skills;
        // One queued failure covers one save, so the second save below goes through.
        f.catalog.saveFailures = {failure};
        f.save();
        QCOMPARE(f.model->error(), std::optional(shown));
        QCOMPARE(f.model->page(), Page::editor());
        QCOMPARE(f.model->draft(), typed);
        QVERIFY(!f.model->isBusy());
        QCOMPARE(f.catalog.skills, stored);
        // Only offering a retry depends on the kind of error. The model itself accepts another
        // save after any of them, as the Stale and Newer rows show below.
        QCOMPARE(Model::offersRetry(shown), shown == MeetingSkillError::Unreadable || shown == MeetingSkillError::WriteFailed);
        // The retry saves the same draft.
        f.save();
        QVERIFY(!f.model->error());
        QCOMPARE(f.model->page().kind, Page::Kind::detail);
        QCOMPARE(f.model->page().skill->command, QStringLiteral("fresh"));
        QCOMPARE(f.catalog.skills.size(), stored.size() + 1);
    }

    void anyDraftChangeClearsTheError()
    {
        Fixture f;
        f.model->openEditor(std::nullopt, false);
        // The draft is still empty, so the save stops at the missing name. Changing an unrelated
        // field, the scope, is then enough to clear that error.
        f.save();
        QCOMPARE(f.model->error(), std::optional(MeetingSkillError::Name));
        f.model->setScope(MeetingSkillScope::Meeting);
        QVERIFY(!f.model->error());
    }

    void aFailedDeleteKeepsTheConfirmationForARetry()
    {
        Fixture f;
        // A copy, because the second delete empties the catalogue and a reference into it would
        // dangle.
        const MeetingPersonalSkill skill = f.catalog.skills.front();
        f.catalog.removeFailures = {meetingSkillError(MeetingSkillError::Stale)};
        f.model->showDetail(f.mine());
        f.model->askToDelete(skill);
        QCOMPARE(f.model->title(), QStringLiteral("Delete skill?"));
        f.remove(skill);
        QCOMPARE(f.model->confirmation(), std::optional(Confirmation::remove(skill)));
        QCOMPARE(f.model->error(), std::optional(MeetingSkillError::Stale));
        QCOMPARE(f.catalog.skills.size(), size_t(1));
        // Runs without asking again, since the confirmation is still up.
        f.remove(skill);
        // The failed attempt counts too.
        QCOMPARE(f.catalog.removes, 2);
        QVERIFY(!f.model->confirmation());
        QVERIFY(!f.model->error());
        // The detail page of a deleted skill is skipped on the way back.
        QCOMPARE(f.model->page(), Page::gallery());
        QVERIFY(f.catalog.skills.empty());
    }

    void nothingMovesWhileASaveRuns()
    {
        Fixture f(true);
        f.fillDraft(QStringLiteral("slow"));
        // Set before the save starts, so that the save stays pending and the model stays busy
        // through the calls below.
        f.catalog.held = true;
        f.model->startSave();
        QVERIFY(f.model->isBusy());
        // None of these four calls may have an effect: no discard question despite the changed
        // draft, no close, no second save and no delete.
        f.model->requestLeave(true);
        f.model->requestLeave(false);
        f.model->startSave();
        f.model->startRemove(f.catalog.skills.front());
        QCOMPARE(f.catalog.saves, 1);
        QCOMPARE(f.catalog.removes, 0);
        QVERIFY(!f.model->confirmation());
        QCOMPARE(f.closes, 0);
        // The save finishes through queued work, so the event loop has to run before the result
        // can be checked.
        f.catalog.release();
        QVERIFY(settle([&] { return !f.model->isBusy(); }));
        QCOMPARE(f.model->page().kind, Page::Kind::detail);
        // The saved skill's page leads back to the list, not to the editor.
        f.model->requestLeave(false);
        QCOMPARE(f.model->page(), Page::gallery());
    }

    void theDetailPageFollowsTheCatalogue_data()
    {
        // "deleted" in this column is a marker for the test, not a command. The scope travels as
        // an int and is cast back when the fixture is built.
        QTest::addColumn<QString>("skill");
        QTest::addColumn<int>("galleryScope");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("canUse");
        const int library = int(MeetingSkillScope::Library);
        const int meeting = int(MeetingSkillScope::Meeting);
        QTest::newRow("built-in of the scope") << "recap-week" << library << "" << true;
        QTest::newRow("meeting skill across meetings") << "decision-log" << library << "Use this skill in a meeting." << false;
        QTest::newRow("library skill in a meeting") << "recap-week" << meeting << "Use this skill in the chat across meetings." << false;
        QTest::newRow("personal, deleted") << "deleted" << library << "This skill was deleted." << false;
        // Deletion gives the same notice in either scope, so it takes precedence over any hint
        // about where a skill can be used.
        QTest::newRow("personal, deleted, other scope") << "deleted" << meeting << "This skill was deleted." << false;
    }
    void theDetailPageFollowsTheCatalogue()
    {
        QFETCH(QString, skill);
        QFETCH(int, galleryScope);
        QFETCH(QString, notice);
        QFETCH(bool, canUse);
        Fixture f(false, MeetingSkillScope(galleryScope));
        MeetingAskSkill shown = builtIn(skill);
        if (skill == QStringLiteral("deleted")) {
            // Taken before the catalogue is cleared, as mine() reads its first entry.
            shown = f.mine();
            f.catalog.skills.clear();
        }
        f.model->showDetail(shown);
        QCOMPARE(f.model->notice(shown), notice);
        QCOMPARE(f.model->canUse(shown), canUse);
        f.model->use(shown);
        // The gallery closes first and then hands over the command; a skill that cannot be used
        // triggers neither callback.
        const std::vector<QString> expected = canUse ? std::vector<QString>{QStringLiteral("close"), skill} : std::vector<QString>{};
        QCOMPARE(f.used, expected);
    }

    void anEditElsewhereShowsAtOnce()
    {
        Fixture f;
        const MeetingAskSkill before = f.mine();
        f.model->showDetail(before);
        f.catalog.skills.front().command = QStringLiteral("renamed");
        f.catalog.skills.front().version = 2;
        // The old copy still leads to the stored skill although command and version have changed,
        // so the lookup cannot rest on either.
        QCOMPARE(f.model->shownSkill(before).command, QStringLiteral("renamed"));
        QVERIFY(!f.model->isDeleted(before));
        // Called with the old copy, yet the current command is the one handed over.
        f.model->use(before);
        QCOMPARE(f.used, (std::vector<QString>{QStringLiteral("close"), QStringLiteral("renamed")}));
    }

    // Blanks and a lone slash count as an empty query and list everything; "mine" matches the
    // personal skill but no built-in.
    void listSections_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("builtIns");
        QTest::addColumn<int>("personal");
        QTest::newRow("empty") << "" << 8 << 1;
        QTest::newRow("blanks") << "   " << 8 << 1;
        QTest::newRow("slash") << "/" << 8 << 1;
        QTest::newRow("personal only") << "mine" << 0 << 1;
        QTest::newRow("nothing") << "  zzz " << 0 << 0;
    }
    void listSections()
    {
        QFETCH(QString, query);
        QFETCH(int, builtIns);
        QFETCH(int, personal);
        Fixture f(false, MeetingSkillScope::Meeting);
        const auto found = Model::builtInResults(query);
        QCOMPARE(int(found.size()), builtIns);
        // The order is checked on the full list only; the other rows find nothing, and front()
        // needs an entry.
        if (builtIns == 8) {
            QCOMPARE(found.front().command, QStringLiteral("recap-week"));
            QCOMPARE(found.back().command, QStringLiteral("decision-log"));
        }
        QCOMPARE(int(f.model->personalResults(query).size()), personal);
        // The query is quoted as typed: the blanks around "zzz" stay in the message although they
        // play no part in an empty search.
        QCOMPARE(Model::noMatchText(query), QStringLiteral("No skills match “") + query + QStringLiteral("”."));
    }
};

QTEST_MAIN(TestMeetingSkillGalleryModel)
#include "tst_MeetingSkillGalleryModel.moc"
