/*
 * Checks the speaker label of a meeting transcript and the rename form that goes with it: menu
 * contents, accessible name, chevron and hover fades, keyboard focus and emitted signals. Most
 * label tests build their state through one helper, which turns a list of voice ids and merges
 * into a small transcript with its edits and resolved names. Menu logic is tested through static
 * functions without a widget, while focus and accessibility tests show real windows. Fades are
 * driven by a hand-advanced clock or handed as a described scene to the shared motion checker, so
 * none of them depends on timed waiting in the test body.
 */
#include "ui/meetings/transcript/RenameSpeakerForm.h"

#include "motion/MotionCheck.h"
#include "design/AccessibilityEvents.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/meetings/transcript/SpeakerLabel.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHAnimator.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// "S0 self; S1; S2" with the given merges; S1 named "Ana".
SpeakerLabel::Inputs inputs(const QString &speaker, const QStringList &voices, const QMap<QString, QString> &merges = {},
                            std::optional<double> sample = std::nullopt)
{
    MeetingTranscript t;
    for (const QString &v : voices) {
        MeetingTranscript::Speaker s;
        s.id = v;
        s.isSelf = v == QLatin1String("S0");
        t.speakers.push_back(s);
        MeetingTranscript::Utterance u;
        u.id = QStringLiteral("u") + v;
        u.speaker = v;
        // Read before the push, so it is the utterance's own index: voices S1 and S2 speak from 0
        // to 1 and from 1 to 2, back to back and never overlapping.
        u.start = t.utterances.size();
        u.end = u.start + 1;
        t.utterances.push_back(u);
    }
    t.speakersSeparated = true;
    SpeakerLabel::Inputs in;
    in.speaker = speaker;
    in.edits.merges = merges;
    // The name and the self speaker are set whichever voices were passed, so a case without S0
    // still has S0 as its self speaker in the edits.
    in.edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Ana"));
    in.edits.selfSpeaker = QStringLiteral("S0");
    // The names are built from the transcript and the edits, so both have to be filled in before
    // this line.
    in.names.emplace(t, in.edits, std::nullopt, MeetingSpeakerNames::Labels::standard(), QList<MeetingPerson>{});
    in.sample = sample;
    return in;
}

// Flattens menu entries to their ids in order. A header is written as the word "header", so an
// expected list also pins where the heading stands.
QStringList ids(const std::vector<SpeakerLabel::MenuEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << (e.kind == SpeakerLabel::MenuEntry::Kind::header ? QStringLiteral("header") : e.id);
    return out;
}

} // namespace

// Qt Test runs the private slots as test functions, except that menu_data is called to supply the
// rows for menu.
class tst_SpeakerLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Tab walks the rename form's suggested names, the one it stands on wearing the kit's ring; a
    // name a click focused draws none.
    void suggestionsWearTheRingOnlyFromTheKeyboard()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *form = new RenameSpeakerForm(QStringLiteral("Rename Person 2"), QString(), std::nullopt, {QStringLiteral("Ana"), QStringLiteral("Bo")});
        column->addWidget(form);
        window.resize(360, 320);
        window.show();
        window.activateWindow();
        // Keyboard focus is only given to widgets in an active window, so the focus checks below
        // have to wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int reached = 0;
        for (QAbstractButton *name : form->findChildren<QAbstractButton *>()) {
            if (name->text() != QStringLiteral("Ana") && name->text() != QStringLiteral("Bo"))
                continue;
            // Focus is parked in the text field first, so the picture taken at rest shows the name
            // unfocused, also on the second pass, when the previous name still holds focus.
            form->field()->editor()->setFocus(Qt::MouseFocusReason);
            const QImage rest = name->grab().toImage();
            name->setFocus(Qt::MouseFocusReason);
            QVERIFY2(name->hasFocus() && !QHFocusRing::shows(name), qPrintable(name->text()));
            QVERIFY2(name->grab().toImage() == rest, qPrintable(name->text()));

            form->field()->editor()->setFocus(Qt::MouseFocusReason);
            // Each key goes to whichever widget holds focus at that moment, since Tab moves it.
            // The limit of 20 presses ends the walk if the name can't be reached, and the check
            // after it then fails.
            for (int i = 0; i < 20 && QApplication::focusWidget() != name; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == name, qPrintable(name->text()));
            QVERIFY2(QHFocusRing::shows(name), qPrintable(name->text()));
            QVERIFY2(name->grab().toImage() != rest, qPrintable(name->text()));
            ++reached;
        }
        // Without this count the test would pass when the loop matched no button at all.
        QCOMPARE(reached, 2);
    }
    void menu_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QStringList>("voices");
        QTest::addColumn<bool>("contact");
        QTest::addColumn<bool>("sample");
        QTest::addColumn<QString>("merge"); // "from>to"
        QTest::addColumn<QStringList>("items");
        // With a single voice there is nothing to merge with, so neither the merge entry nor its
        // header is expected.
        QTest::newRow("one voice") << "S1" << QStringList{"S1"} << false << false << "" << QStringList{"rename", "only", "me"};
        // The user's own voice gets no "me" entry. The contact and sample entries appear here
        // because both flags are on, with contact placed first.
        QTest::newRow("the user's own voice") << "S0" << QStringList{"S0", "S1"} << true << true << ""
                                              << QStringList{"contact", "rename", "only", "sample", "merge", "header", "merge-S1"};
        // S2 resolves to the user through its merge, so "me" is absent here too, yet S0 stays
        // listed among the merge targets.
        QTest::newRow("merged into the user's voice") << "S2" << QStringList{"S0", "S1", "S2"} << false << false << "S2>S0"
                                                      << QStringList{"rename", "only", "merge", "header", "merge-S0", "merge-S1"};
        QTest::newRow("another voice") << "S1" << QStringList{"S0", "S1", "S2"} << false << true << ""
                                       << QStringList{"rename", "only", "sample", "me", "merge", "header", "merge-S0", "merge-S2"};
    }
    void menu()
    {
        QFETCH(QString, speaker);
        QFETCH(QStringList, voices);
        QFETCH(bool, contact);
        QFETCH(bool, sample);
        QFETCH(QString, merge);
        QMap<QString, QString> merges;
        // "S2>S0" splits into key S2 and value S0. An empty column leaves the map empty rather
        // than adding an entry with an empty key.
        if (!merge.isEmpty())
            merges.insert(merge.section(QLatin1Char('>'), 0, 0), merge.section(QLatin1Char('>'), 1));
        // The rows only vary whether a sample exists; its time has no effect on the expected ids.
        const auto in = inputs(speaker, voices, merges, sample ? std::optional(12.0) : std::nullopt);
        QTEST(ids(SpeakerLabel::menuEntries(in, contact, false)), "items");
    }

    void contactTitleFollowsTheLink()
    {
        const auto in = inputs(QStringLiteral("S1"), {QStringLiteral("S1")});
        // front() relies on the contact entry leading the menu whenever it is offered. The last
        // argument, whether a contact is linked, picks the title.
        QCOMPARE(SpeakerLabel::menuEntries(in, true, false).front().title, QStringLiteral("Assign contact"));
        QCOMPARE(SpeakerLabel::menuEntries(in, true, true).front().title, QStringLiteral("Change contact"));
    }

    // The transcript hands its labels their inputs again at each edit: the name is told to a
    // reader once when it changes and not at all when it stays (the sentinel fails one told again).
    void theNameIsToldOnlyWhenItChanges()
    {
        const QStringList voices{QStringLiteral("S1"), QStringLiteral("S2")};
        SpeakerLabel label(inputs(QStringLiteral("S1"), voices), nullptr);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // Recording starts after the label is shown, so only the two input changes below can be
        // counted.
        test::AccessibilityEvents told;
        label.setInputs(inputs(QStringLiteral("S1"), voices));
        QCOMPARE(told.objects(QAccessible::NameChanged).count(&label), 0);
        // S1 is named Ana and S2 has no given name, so this switch changes the displayed name. The
        // count is cumulative: 0 after equal inputs, then 1.
        label.setInputs(inputs(QStringLiteral("S2"), voices));
        QCOMPARE(told.objects(QAccessible::NameChanged).count(&label), 1);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&label);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), label.displayName());
        QVERIFY(label.displayName() != QStringLiteral("Ana"));
    }

    void renameStartsFromTheGivenNameOnly()
    {
        const auto in = inputs(QStringLiteral("S2"), {QStringLiteral("S1"), QStringLiteral("S2")});
        // An unnamed speaker starts with an empty field, not with the label's fallback name.
        QCOMPARE(SpeakerLabel::initialRenameText(in.edits, QStringLiteral("S2")), QString());
        QCOMPARE(SpeakerLabel::initialRenameText(in.edits, QStringLiteral("S1")), QStringLiteral("Ana"));
        // Names already given in the edits are dropped by exact match: "Ana" goes, "ana" stays.
        // Duplicates such as the second "Bo" are kept.
        QCOMPARE(SpeakerLabel::renameSuggestions({QStringLiteral("Ana"), QStringLiteral("ana"), QStringLiteral("Bo"), QStringLiteral("Bo")},
                                                 in.edits),
                 (QStringList{QStringLiteral("ana"), QStringLiteral("Bo"), QStringLiteral("Bo")}));
    }

    void menuActionsReportTheUnresolvedSpeaker()
    {
        auto in = inputs(QStringLiteral("S2"), {QStringLiteral("S0"), QStringLiteral("S1"), QStringLiteral("S2")},
                         {{QStringLiteral("S2"), QStringLiteral("S1")}}, 30.0);
        SpeakerLabel label(in, nullptr);
        QSignalSpy merged(&label, &SpeakerLabel::mergeRequested);
        QSignalSpy played(&label, &SpeakerLabel::playRequested);
        // Rows that aren't actions are skipped by get_if; of the rest, only the two under test are
        // performed.
        for (const QHMenuItem &item : label.menuItems()) {
            if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row)) {
                if (action->id == QLatin1String("merge-S0") || action->id == QLatin1String("sample"))
                    action->perform();
            }
        }
        QCOMPARE(merged.count(), 1);
        // S2 is merged into S1, but the signal carries S2, the speaker the label was given,
        // followed by the chosen target.
        QCOMPARE(merged.at(0).at(0).toString(), QStringLiteral("S2"));
        QCOMPARE(merged.at(0).at(1).toString(), QStringLiteral("S0"));
        QCOMPARE(played.at(0).at(0).toDouble(), 30.0);
    }

    // The chevron fades with the pointer (the label's hover motion) and stays while the menu is open.
    void chevronFadesWithThePointer()
    {
        // Declared before the window so that it outlives the label and overlay host, which hold on
        // to it and are destroyed with the window.
        ManualClock clock;
        QWidget window;
        new QHOverlayHost(&window, clock);
        auto *label = new SpeakerLabel(inputs(QStringLiteral("S1"), {QStringLiteral("S1")}), nullptr, &window, clock);
        window.resize(400, 300);
        window.show();
        auto *hover = label->findChild<QHHoverTracker *>(QString(), Qt::FindDirectChildrenOnly);
        auto *motion = hover->findChild<QHAnimator *>();
        QCOMPARE(label->chevronOpacity(), 0.0);
        hover->setHovered(true);
        clock.advance(std::chrono::milliseconds(50));
        // The animator is ticked by hand after each advance so that it takes up the new time; 50
        // ms lands partway through the fade.
        motion->tick();
        QVERIFY(label->chevronOpacity() > 0 && label->chevronOpacity() < 1);
        hover->setHovered(false);
        clock.advance(std::chrono::seconds(1));
        motion->tick();
        QCOMPARE(label->chevronOpacity(), 0.0);
        // No time passes and the pointer is away, so the full opacity comes from the open menu
        // alone.
        label->setShowsMenu(true);
        QVERIFY(label->showsMenu());
        QCOMPARE(label->chevronOpacity(), 1.0);
    }

    // The chevron fades in on the label's hover motion; under reduce motion it keeps that ease.
    void chevronEasesIn()
    {
        using namespace motion_check;
        const Row row{"speaker label", "the pointer enters", QHMotion::ease150(), "the chevron's opacity", QHReducedMotion::Keep, [] {
                          auto clock = std::make_shared<ManualClock>();
                          auto *label = new SpeakerLabel(inputs(QStringLiteral("S1"), {QStringLiteral("S1")}), nullptr, nullptr, *clock);
                          Scene scene;
                          // The label uses the clock by reference, so the scene shares ownership
                          // of it to keep it alive after this lambda returns.
                          scene.keep = clock;
                          scene.root = window(label, {240, 80});
                          scene.moves = label;
                          scene.change = [label] { hoverTracker(label)->setHovered(true); };
                          return scene;
                      }};
        // The checker answers with an empty string when the motion matches; otherwise the text
        // becomes the failure message.
        const QString fault = check(row);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A suggestion's ghost fill eases in on the kit buttons' hover spring.
    void suggestionRowsEaseTheirFill()
    {
        using namespace motion_check;
        const Row row{"rename form's suggestion", "the pointer enters", QHMotion::spring400(), "the row's ghost fill",
                      QHReducedMotion::Keep, [] {
                          auto *form = new RenameSpeakerForm(QStringLiteral("Rename Person 2"), QString(), QStringLiteral("Tom"),
                                                             {QStringLiteral("Ana")});
                          Scene scene;
                          scene.root = window(form, {360, 320});
                          QAbstractButton *suggestion = nullptr;
                          for (QAbstractButton *button : form->findChildren<QAbstractButton *>())
                              if (button->text() == QStringLiteral("Ana"))
                                  suggestion = button;
                          // The row is found by its text; without it there is nothing to hover, so
                          // an empty scene is returned.
                          if (!suggestion)
                              return Scene{};
                          scene.moves = suggestion;
                          scene.change = [suggestion] { hoverTracker(suggestion)->setHovered(true); };
                          return scene;
                      }};
        const QString fault = check(row);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void renameForm()
    {
        RenameSpeakerForm form(QStringLiteral("Rename Person 2"), QString(), QStringLiteral("Tom"),
                               {"A", "B", "C", "D", "E", "F", "G", "H", "I"});
        // Nine suggestions go in and six are shown.
        QCOMPARE(form.shownSuggestions().size(), 6);
        QVERIFY(form.showsHeard());
        // The heard name is hidden only while the field holds exactly that name: "Tom" hides it,
        // "Tomas" brings it back.
        form.setName(QStringLiteral("Tom"));
        QVERIFY(!form.showsHeard());
        form.field()->setText(QStringLiteral("Tomas"));
        QVERIFY(form.showsHeard());
        QSignalSpy renamed(&form, &RenameSpeakerForm::renamed);
        QSignalSpy cancelled(&form, &RenameSpeakerForm::cancelled);
        form.renameButton()->click();
        form.cancelButton()->click();
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(form.name(), QStringLiteral("Tomas"));

        // The keys from inside the field: Return renames with the text as typed, Escape cancels.
        form.field()->setText(QStringLiteral("  "));
        QTest::keyClick(form.field()->editor(), Qt::Key_Return);
        // The spies keep counting from the button clicks, so 2 means one more rename. Text of only
        // spaces is still sent and isn't trimmed.
        QCOMPARE(renamed.count(), 2);
        QCOMPARE(form.name(), QStringLiteral("  "));
        QTest::keyClick(form.field()->editor(), Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 2);

        // With no heard name and no suggestions, both sections stay hidden.
        RenameSpeakerForm bare(QStringLiteral("Rename"), QString(), std::nullopt, {});
        QVERIFY(!bare.showsHeard());
        QVERIFY(!bare.showsSuggestions());
    }
};

// Supplies main with an application object. The moc include that follows is needed because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_SpeakerLabel)
#include "tst_SpeakerLabel.moc"
