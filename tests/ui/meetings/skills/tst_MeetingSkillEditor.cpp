/*
 * Runs the skill editor's model against a real catalogue that keeps its skills in a JSON file, and
 * checks the messages, the stored skills and the file's bytes. A test fills the draft through the
 * model's setters or by typing into an EditorPage, then saves; waitFor() runs the save to its end,
 * so the outcome can be checked on the next line. A page made here follows the model only through
 * the connection from changed to refresh that the test makes itself.
 */
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/meetings/skills/MeetingSkillGalleryCatalog.h"
#include "ui/meetings/skills/MeetingSkillGalleryModel.h"
#include "ui/meetings/skills/MeetingSkillGalleryPages.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Model = MeetingSkillGalleryModel;

namespace {

// The editor's rules as the user meets them: the real catalogue and store over a file in a
// folder of the test's own.
struct Fixture {
    // The order of these members matters: each is built from the ones above it, and they are
    // destroyed in reverse, so the model goes before its source and catalogue, and the folder goes
    // last.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("MeetingSkills.json"));
    MeetingSkillCatalog catalog{path, [](MeetingSkillScope scope) { return MeetingAskSkill::builtIns(scope); }};
    MeetingSkillCatalogSource source{catalog};
    int closes = 0;
    // The closing `true` starts the model in the editor, so a test can fill the draft without
    // calling openEditor() first.
    Model model{source, MeetingSkillScope::Library, {}, [this] { ++closes; }, true};

    // There is no file yet at this point, so the catalogue starts with no personal skills.
    Fixture() { QCoro::waitFor(catalog.reload()); }
    void fill(const QString &name, const QString &command, const QString &summary, const QString &instructions)
    {
        model.setName(name);
        model.setCommand(command);
        model.setSummary(summary);
        model.setInstructions(instructions);
    }
    // Returns the message the user would read, or an empty string when the save went through.
    QString save()
    {
        QCoro::waitFor(model.save());
        return model.error() ? Model::errorMessage(*model.error()) : QString();
    }
    // A missing file and an empty one both read as empty bytes; tests that care about the
    // difference ask QFile::exists().
    QByteArray file() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QString times(int n, const QString &piece)
{
    return piece.repeated(n);
}

const QString kName = QStringLiteral("Customer quotes");
const QString kCommand = QStringLiteral("customer-quotes");
const QString kSays = QStringLiteral("Quote what customers said.");

} // namespace

// Each test and each data row builds its own Fixture, so no skill or file carries over from one to
// the next.
class TestMeetingSkillEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Number formatting that follows the default locale gives the same text on any machine: the
    // instructions message is expected with the comma in "8,000".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void limitsAndMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("instructions");
        QTest::addColumn<QString>("message");
        const QString name = QStringLiteral("Enter a name of up to 80 characters.");
        const QString command = QStringLiteral("Use up to 40 lowercase letters, numbers and single hyphens for the command.");
        const QString duplicate = QStringLiteral("Another skill already uses this command.");
        const QString summary = QStringLiteral("Keep the description within 240 characters.");
        const QString instructions = QStringLiteral("Enter Markdown instructions of up to 8,000 characters.");
        // Tells a count of scalars from a count of QString units: 80 of these are 160 units, which
        // a limit on size() would refuse.
        const QString astral = QString::fromUcs4(U"\U0001F600"); // one scalar, two UTF-16 units

        QTest::newRow("valid") << kName << kCommand << "" << kSays << "";
        QTest::newRow("blank name") << " \n " << kCommand << "" << kSays << name;
        // With its blanks the name is 84 scalars long, so it passes only if it is trimmed before
        // it is counted.
        QTest::newRow("80 scalars between blanks") << "  " + times(80, astral) + "  " << kCommand << "" << kSays << "";
        QTest::newRow("81 scalars") << times(81, QStringLiteral("n")) << kCommand << "" << kSays << name;
        QTest::newRow("upper case command") << kName << "Quotes" << "" << kSays << command;
        QTest::newRow("double hyphen") << kName << "a--b" << "" << kSays << command;
        QTest::newRow("41 bytes") << kName << times(41, QStringLiteral("a")) << "" << kSays << command;
        QTest::newRow("40 bytes") << kName << times(40, QStringLiteral("a")) << "" << kSays << "";
        // A pattern that ends in $ also matches before a final line feed, so a command check
        // written that way would let this one in.
        QTest::newRow("line feed after the command") << kName << "quotes\n" << "" << kSays << command;
        QTest::newRow("a built-in's command") << kName << "recap-week" << "" << kSays << duplicate;
        // The fixture edits a library skill, yet a meeting built-in's command is taken too:
        // commands are unique across both scopes.
        QTest::newRow("a meeting built-in's command") << kName << "decision-log" << "" << kSays << duplicate;
        QTest::newRow("240 scalars") << kName << kCommand << times(240, astral) << kSays << "";
        QTest::newRow("241 scalars") << kName << kCommand << times(241, QStringLiteral("s")) << kSays << summary;
        QTest::newRow("blank instructions") << kName << kCommand << "" << " \t\n " << instructions;
        QTest::newRow("8000 scalars") << kName << kCommand << "" << times(8000, astral) << "";
        QTest::newRow("8001 scalars") << kName << kCommand << "" << times(8001, QStringLiteral("i")) << instructions;
        // Invisible characters are not all treated alike: the zero-width space and the bidi
        // override are refused, while the joiner two rows down passes along with tab and CR LF.
        QTest::newRow("zero-width space") << kName << kCommand << "" << "Quote\u200Bthem" << instructions;
        QTest::newRow("bidi override") << kName << kCommand << "" << "Quote\u202Ethem" << instructions;
        QTest::newRow("joiner, tab and line breaks") << kName << kCommand << "" << "Quote\u200D\tthem\r\nall" << "";
        // The first failing rule decides.
        QTest::newRow("name before command") << "" << "BAD" << times(241, QStringLiteral("s")) << "" << name;
    }
    void limitsAndMessages()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        QFETCH(QString, summary);
        QFETCH(QString, instructions);
        QFETCH(QString, message);
        Fixture f;
        f.fill(name, command, summary, instructions);
        QCOMPARE(f.save(), message);
        // A refused draft must leave the list as empty as it began; an accepted one adds exactly
        // one skill.
        QCOMPARE(f.catalog.personal().size(), size_t(message.isEmpty() ? 1 : 0));
        if (!message.isEmpty()) {
            QCOMPARE(f.model.page(), Model::Page::editor());
            // The fixture starts without a file, so one that exists here would mean a refused save
            // had written something.
            QVERIFY(!QFile::exists(f.path));
        }
    }

    void theCounterCountsScalarsAsTyped_data()
    {
        QTest::addColumn<QString>("instructions");
        QTest::addColumn<QString>("counter");
        QTest::newRow("empty") << "" << "0/8000";
        QTest::newRow("blanks count") << "  a  " << "5/8000";
        QTest::newRow("astral") << QString::fromUcs4(U"\U0001F600\U0001F600") << "2/8000";
        QTest::newRow("limit") << QString(8000, QLatin1Char('i')) << "8000/8000";
        QTest::newRow("over") << QString(8001, QLatin1Char('i')) << "8001/8000";
    }
    void theCounterCountsScalarsAsTyped()
    {
        QFETCH(QString, instructions);
        QFETCH(QString, counter);
        // The counter neither trims nor stops at the limit: "  a  " counts 5, and 8001 characters
        // read "8001/8000". Unlike the message, it has no thousands comma.
        QCOMPARE(Model::instructionsCount(instructions), counter);
    }

    void aDuplicateOfAnotherPersonalSkill()
    {
        Fixture f;
        f.fill(kName, kCommand, {}, kSays);
        QCOMPARE(f.save(), QString());
        // This draft has no original, so the command saved above belongs to another skill and is
        // taken.
        f.model.openEditor(std::nullopt, false);
        f.fill(QStringLiteral("Other"), kCommand, {}, kSays);
        QCOMPARE(f.save(), QStringLiteral("Another skill already uses this command."));
        // Its own command is no duplicate when the skill is edited.
        f.model.openEditor(MeetingAskSkill::fromPersonal(f.catalog.personal().front()), false);
        f.model.setSummary(QStringLiteral("Now described"));
        QCOMPARE(f.save(), QString());
        // Version 2 shows the edit was stored as the next version of the same skill.
        QCOMPARE(f.catalog.personal().front().version, qint64(2));
    }

    void anEditThatCrossedAnotherWindowIsStale()
    {
        Fixture f;
        f.fill(kName, kCommand, {}, kSays);
        QCOMPARE(f.save(), QString());
        // A copy from before either edit: both windows start from this same version, which is what
        // makes the later save stale.
        const MeetingPersonalSkill saved = f.catalog.personal().front();
        f.model.openEditor(MeetingAskSkill::fromPersonal(saved), false);
        f.model.setSummary(QStringLiteral("Mine"));
        {
            // Another window saves its own edit of the same skill first.
            MeetingSkillCatalog other(f.path, [](MeetingSkillScope scope) { return MeetingAskSkill::builtIns(scope); });
            MeetingSkillDraft theirs = MeetingSkillDraft::editing(saved);
            theirs.summary = QStringLiteral("Theirs");
            QCoro::waitFor(other.reload());
            bool ok = false;
            // The lambda captures nothing and takes what it needs as parameters, which the
            // coroutine's frame keeps. `other` and `ok` are references, good here because
            // waitFor() does not return until the coroutine has ended.
            QCoro::waitFor([](MeetingSkillCatalog &c, MeetingSkillDraft d, bool &ok) -> QCoro::Task<void> {
                ok = bool(co_await c.save(std::move(d)));
            }(other, theirs, ok));
            QVERIFY(ok);
        }
        // Taken after the other window's save. The test never reloads f.catalog, so save() has to
        // notice the change by itself and leave these bytes alone.
        const QByteArray before = f.file();
        QCOMPARE(f.save(), QStringLiteral("This skill changed in another window. Reopen it to edit the latest version."));
        QCOMPARE(f.file(), before);
        QCOMPARE(f.model.draft().summary, QStringLiteral("Mine"));
        // Sending the same draft again would meet the same conflict, so the error offers no retry.
        QVERIFY(!Model::offersRetry(*f.model.error()));
    }

    void aFileFromANewerVersionIsNeverWrittenOver()
    {
        Fixture f;
        const QByteArray newer = R"({"version": 3, "skills": []})";
        {
            // Written after the fixture's reload, so the catalogue learns of the newer version
            // only while saving. The inner block closes the file, which puts the bytes on disk
            // before save() looks at them.
            QFile file(f.path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(newer);
        }
        f.fill(kName, kCommand, {}, kSays);
        QCOMPARE(f.save(), QStringLiteral("Your skills were saved by a newer version of Quillhaven."));
        QCOMPARE(f.file(), newer);
        // The editor stays open, so what the user typed is not lost with the refused save.
        QCOMPARE(f.model.page(), Model::Page::editor());
    }

    void theCommandFollowsTheNameUntilTouched()
    {
        Fixture f;
        skillgallery::EditorPage page(f.model, nullptr);
        QObject::connect(&f.model, &Model::changed, &page, &skillgallery::EditorPage::refresh);
        page.nameField()->setFocused(true);
        // Typed one character at a time, as the keyboard would.
        for (const QChar c : QStringLiteral("Café Notes!")) {
            page.nameField()->editor()->insert(QString(c));
            // The accent is folded, so "Café" gives "cafe"; the space then becomes a hyphen and
            // the "!" is dropped, which makes "cafe-notes".
            if (c == QChar(u'é'))
                QCOMPARE(f.model.draft().command, QStringLiteral("cafe"));
        }
        QCOMPARE(f.model.draft().command, QStringLiteral("cafe-notes"));
        QCOMPARE(page.commandField()->text(), QStringLiteral("cafe-notes"));
        // One write to the command field, even clearing it, ends the following.
        page.commandField()->editor()->clear();
        QVERIFY(f.model.draft().commandWasEdited);
        QTest::keyClicks(page.nameField()->editor(), QStringLiteral(" more"));
        // The name has grown by " more", but the emptied command stays empty instead of being
        // filled in again.
        QCOMPARE(f.model.draft().command, QString());
        // Punctuation alone gives no command; saving names the command, not the name.
        Fixture g;
        g.model.setName(QStringLiteral("?!…"));
        g.model.setInstructions(kSays);
        QCOMPARE(g.model.draft().command, QString());
        QCOMPARE(g.save(), QStringLiteral("Use up to 40 lowercase letters, numbers and single hyphens for the command."));
    }

    void aLongNameIsCutToFortyWithoutATrailingHyphen()
    {
        Fixture f;
        // With a hyphen for the space this is 43 characters. Cut to 40 it would end in that
        // hyphen, which a command may not, so it goes too and 39 are left.
        f.model.setName(times(39, QStringLiteral("a")) + QStringLiteral(" bcd"));
        QCOMPARE(f.model.draft().command, times(39, QStringLiteral("a")));
    }

    void theErrorRowGoesAtTheNextKeystroke()
    {
        Fixture f;
        skillgallery::EditorPage page(f.model, nullptr);
        QObject::connect(&f.model, &Model::changed, &page, &skillgallery::EditorPage::refresh);
        // Nothing has been filled in, and the name's rule is the first to fail.
        QCOMPARE(f.save(), QStringLiteral("Enter a name of up to 80 characters."));
        QVERIFY(page.errorRow());
        QCOMPARE(page.errorRow()->message(), QStringLiteral("Enter a name of up to 80 characters."));
        // Saving an unchanged draft would break the same rule again, so the row has no retry
        // button.
        QVERIFY(!page.errorRow()->retryButton());
        // Typing in the description, not the name the message is about: an edit to another field
        // clears the row as well.
        QTest::keyClicks(page.summaryField()->editor(), QStringLiteral("x"));
        QVERIFY(!page.errorRow());
    }

    void aMeetingSkillHidesAndDropsThePeriod()
    {
        Fixture f;
        skillgallery::EditorPage page(f.model, nullptr);
        QObject::connect(&f.model, &Model::changed, &page, &skillgallery::EditorPage::refresh);
        page.show();
        f.fill(kName, kCommand, {}, kSays);
        f.model.setOverviewPeriod(MeetingSkillOverviewPeriod::Week);
        f.model.setScope(MeetingSkillScope::Meeting);
        // isHidden() reads the section's own hidden flag, so the check does not depend on the page
        // being on screen.
        QVERIFY(page.periodSection()->isHidden());
        // Hiding the section keeps the period in the draft, so a switch to Meeting and back loses
        // nothing. Only the save drops it, as the stored skill shows at the end.
        QCOMPARE(f.model.draft().overviewPeriod, std::optional(MeetingSkillOverviewPeriod::Week));
        f.model.setScope(MeetingSkillScope::Library);
        QVERIFY(!page.periodSection()->isHidden());
        f.model.setScope(MeetingSkillScope::Meeting);
        QCOMPARE(f.save(), QString());
        QCOMPARE(f.catalog.personal().front().overviewPeriod, std::nullopt);
    }

    void theScrollIndicatorKeepsClearOfTheFields()
    {
        Fixture f;
        skillgallery::EditorPage page(f.model, nullptr);
        page.resize(520, 640);
        page.show();
        // The positions below are read from the laid-out page, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *bar = page.findChild<QHScrollBar *>();
        QVERIFY(bar);
        // The fields are taller together than the 420-point area, so the indicator shows.
        QTRY_VERIFY(bar->isVisible());
        // Where the capsule starts at its widest (under the pointer), in the page's coordinates.
        const int lane =
            bar->mapTo(&page, QPoint(bar->width(), 0)).x() - int(QHScrollBar::edgeInset + QHScrollBar::hoverWidth);
        // The lane is where the widest indicator begins, and each of these fields must end 2
        // points to its left: for a lane at 500, at 498. The comparison is retried because the
        // layout may still be settling.
        for (QWidget *field : std::initializer_list<QWidget *>{page.nameField(), page.commandField(),
                                                               page.summaryField(), page.instructionsField()})
            QTRY_COMPARE(lane - field->mapTo(&page, QPoint(field->width(), 0)).x(), 2);
        // 2 points in from the page's column, which starts past the room its tabs hang into.
        QCOMPARE(page.nameField()->mapTo(&page, QPoint(0, 0)).x(), skillgallery::EditorPage::leadingOutset + 2);
    }
};

// The test class is declared in this source file, so the moc output has to be included here for
// its slots to be found and linked.
QTEST_MAIN(TestMeetingSkillEditor)
#include "tst_MeetingSkillEditor.moc"
