#include "SummaryFixture.h"
#include "keeping/KeepCheck.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/meetings/people/MeetingMentionText.h"
#include "ui/meetings/people/MeetingPersonPicker.h"
#include "ui/meetings/summary/MeetingSummaryText.h"
#include "ui/meetings/summary/SummaryBlocks.h"
#include "ui/meetings/summary/SummaryNativeField.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QDropEvent>
#include <QMimeData>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(qh::QHTextStyle)

namespace {

MeetingSummaryText::Inputs overviewInputs(SummaryMeeting &m, bool readOnly = false)
{
    MeetingSummaryText::Inputs in;
    in.field = MeetingSummaryField::overview();
    in.display = QStringLiteral("Overview");
    in.style = QHTextStyle::prose;
    in.start = [&m](const MeetingSummaryField &field) { return m.editing.begin(field); };
    in.readOnly = readOnly;
    in.meeting = m.document.get();
    return in;
}

// An editor over the overview's draft, shown and focused in a window of its own.
struct Editor {
    QWidget window;
    std::shared_ptr<MeetingSummaryDraft> draft;
    SummaryNativeField *field;
    int ended = 0;
    explicit Editor(SummaryMeeting &m, Pasteboard *pasteboard = nullptr) : draft(m.editing.begin(MeetingSummaryField::overview()))
    {
        field = new SummaryNativeField(draft, QHTextStyle::prose, std::nullopt, m.document.get(), [this] { ++ended; }, pasteboard, &window);
        field->setGeometry(0, 0, 400, 60);
        window.resize(420, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_VERIFY(view()->hasFocus());
        view()->moveCursor(QTextCursor::End);
    }
    SummaryEditingTextView *view() const { return field->textView(); }
};

QAction *menuEntry(QMenu &menu, const char *name)
{
    for (QAction *action : menu.actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    return nullptr;
}

// A save status holding one overview edit whose save met a change of the notes, and the edits
// the scene starts later.
struct ConflictedOverview {
    SummaryMeeting m;
    std::vector<std::shared_ptr<MeetingSummaryDraft>> drafts;
};

keep_check::Scene conflictedOverview(std::function<void(ConflictedOverview &)> change)
{
    auto held = std::make_shared<ConflictedOverview>();
    SummaryMeeting &m = held->m;
    held->drafts.push_back(m.editing.begin(MeetingSummaryField::overview()));
    auto *status = new MeetingSummarySaveStatus(m.drafts, *m.document, m.pasteboard);
    held->drafts.front()->update(QStringLiteral("Mine"));
    m.rewriteNotes(SummaryMeeting::notes(QStringLiteral("Theirs")));
    QCoro::waitFor(held->drafts.front()->flush());
    keep_check::Scene scene;
    scene.keep = held;
    scene.root = keep_check::window(status, {600, 300});
    SummaryDraftNotice *notice = status->notices().value(0);
    scene.pressed = notice ? notice->button(QStringLiteral("Copy")) : nullptr;
    scene.focused = scene.pressed;
    if (!scene.pressed)
        scene.root.reset(); // no notice to hold: the check fails
    scene.publish = [s = held.get(), change] { change(*s); };
    return scene;
}

const QList<keep_check::Row> &noticeKeeping()
{
    static const QList<keep_check::Row> table{
        {"draft notice", "the meeting's notes are read again",
         [] {
             return conflictedOverview([](ConflictedOverview &s) {
                 s.m.rewriteNotes(SummaryMeeting::notes(QStringLiteral("Theirs, again")));
                 QCoro::waitFor(s.m.document->load());
             });
         }},
        {"save status", "another piece is being edited", [] {
             return conflictedOverview([](ConflictedOverview &s) {
                 s.drafts.push_back(s.m.editing.begin(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Question, 0)));
                 s.drafts.back()->update(QStringLiteral("Which room?"));
             });
         }},
        {"summary text", "its item is marked done", [] {
             auto m = std::make_shared<SummaryMeeting>();
             auto *text = new MeetingSummaryText(overviewInputs(*m), m->pasteboard);
             keep_check::Scene scene;
             scene.keep = m;
             scene.root = keep_check::window(text, {440, 120});
             scene.pressed = scene.focused = text->shownText();
             if (!scene.pressed)
                 scene.root.reset();
             scene.publish = [text = QPointer<MeetingSummaryText>(text), m = m.get()] {
                 if (!text)
                     return;
                 auto done = overviewInputs(*m);
                 done.color = &QHColor::taskDoneText;
                 done.struck = true;
                 text->setInputs(std::move(done));
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_SummaryEditing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QApplication::clipboard()->clear(); }

    void theMeetingIsEditable()
    {
        SummaryMeeting m;
        QVERIFY(m.document->notes());
        QVERIFY(!m.document->isReadOnly());
        QVERIFY(m.editing.begin(MeetingSummaryField::overview()));
    }

    void sizingTextKeepsAnEmptyLastLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sized");
        QTest::newRow("empty") << QString() << QStringLiteral(" ");
        QTest::newRow("plain") << QStringLiteral("Done") << QStringLiteral("Done");
        QTest::newRow("line feed") << QStringLiteral("Done\n") << QStringLiteral("Done\n ");
        QTest::newRow("line separator") << QStringLiteral("Done\u2028") << QStringLiteral("Done\u2028 ");
        QTest::newRow("next line") << QStringLiteral("Done\u0085") << QStringLiteral("Done\u0085 ");
    }

    void sizingTextKeepsAnEmptyLastLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, sized);
        QCOMPARE(SummaryNativeField::sizingText(text), sized);
    }

    // "@" and a few letters ask for a person; the choice replaces them with the name and a space,
    // only the name becoming the mention; undo takes name and mention away together.
    void aMentionIsTypedChosenUndoneAndRedone()
    {
        SummaryMeeting m;
        Editor e(m);
        // The picker opens at the "@" (its own search field takes the letters that follow).
        QTest::keyClicks(e.view(), QStringLiteral(" @"));
        QVERIFY(e.field->request());
        QCOMPARE(e.field->request()->query, QString());
        QCOMPARE(e.field->request()->range, (MeetingTextRange{9, 1}));
        QVERIFY(e.view()->presentingMention());

        const QString label = m.document->speakerNames()->nameUsingFirstName(QStringLiteral("S1"));
        QVERIFY(QCoro::waitFor(e.field->mentionSpeaker(QStringLiteral("S1"))));
        const QString mentioned = QStringLiteral("Overview ") + label + u' ';
        QCOMPARE(e.view()->currentText(), mentioned);
        QCOMPARE(e.draft->text(), mentioned);
        QCOMPARE(int(e.draft->references().size()), 1);
        QCOMPARE(e.draft->references()[0].location, 9);
        QCOMPARE(e.draft->references()[0].label, label);
        QCOMPARE(int(e.view()->ink().size()), 1);
        QVERIFY(e.view()->ink()[0].dotted); // no person stands behind the speaker

        e.field->closePicker();
        e.view()->undoEdit();
        QCOMPARE(e.view()->currentText(), QStringLiteral("Overview @"));
        QCOMPARE(e.draft->text(), QStringLiteral("Overview @"));
        QVERIFY(e.draft->references().empty());
        QVERIFY(e.view()->ink().empty());

        e.view()->redoEdit();
        QCOMPARE(e.draft->text(), mentioned);
        QCOMPARE(int(e.draft->references().size()), 1);
        QCOMPARE(e.draft->references()[0].label, label);
    }

    // Cut takes the words away only once the clipboard holds them; a clipboard that refuses them
    // (the desktop's went away) leaves them in the text.
    void aCutTheClipboardRefusesKeepsTheText_data()
    {
        QTest::addColumn<bool>("refuses");
        QTest::newRow("the clipboard takes them") << false;
        QTest::newRow("the clipboard refuses them") << true;
    }
    void aCutTheClipboardRefusesKeepsTheText()
    {
        QFETCH(bool, refuses);
        SummaryMeeting m;
        m.pasteboard.refusesText = refuses;
        Editor e(m, &m.pasteboard);
        const QString before = e.view()->currentText();
        QVERIFY(!before.isEmpty());
        e.view()->selectAll();
        QTest::keySequence(e.view(), QKeySequence::Cut);
        if (refuses) {
            QCOMPARE(e.view()->currentText(), before);
            QCOMPARE(e.draft->text(), before);
            QVERIFY(!m.pasteboard.text);
        } else {
            QCOMPARE(e.view()->currentText(), QString());
            QCOMPARE(m.pasteboard.text, std::optional<QString>(before));
        }
    }

    void deletingIntoAMentionUndoesWithIt()
    {
        SummaryMeeting m;
        Editor e(m);
        QTest::keyClicks(e.view(), QStringLiteral(" @"));
        QVERIFY(QCoro::waitFor(e.field->mentionSpeaker(QStringLiteral("S1"))));
        e.field->closePicker();
        const QString mentioned = e.draft->text();
        const auto references = e.draft->references();
        QTest::keyClick(e.view(), Qt::Key_Backspace); // the space
        QCOMPARE(e.draft->references(), references);
        QTest::keyClick(e.view(), Qt::Key_Backspace); // into the name
        QVERIFY(e.draft->references().empty());
        e.view()->undoEdit();
        QCOMPARE(e.draft->text(), mentioned.chopped(1));
        QCOMPARE(e.draft->references(), references);
    }

    // Text dropped into the middle of a mention breaks it, and undo brings it back with the text,
    // as for a letter typed there.
    void droppingIntoAMentionUndoesWithIt()
    {
        SummaryMeeting m;
        Editor e(m);
        QTest::keyClicks(e.view(), QStringLiteral(" @"));
        QVERIFY(QCoro::waitFor(e.field->mentionSpeaker(QStringLiteral("S1"))));
        e.field->closePicker();
        const QString mentioned = e.draft->text();
        const auto references = e.draft->references();
        QVERIFY(!references.empty());
        QTextCursor inside(e.view()->document());
        inside.setPosition(int(references.front().location + 1));
        const QPoint at = e.view()->cursorRect(inside).center();
        QMimeData data;
        data.setText(QStringLiteral("xy"));
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(e.view()->viewport(), &enter);
        QCoreApplication::sendEvent(e.view()->viewport(), &drop);
        QVERIFY(e.draft->text() != mentioned);
        QVERIFY(e.draft->references().empty());
        e.view()->undoEdit();
        QCOMPARE(e.draft->text(), mentioned);
        QCOMPARE(e.draft->references(), references);
    }

    // The text control also changes the text past the edits the field runs itself: a drag that
    // moves the words out of the field takes them out through the control's own cursor, and
    // Ctrl+Backspace takes the whole word before the caret, beyond the letter either side of it.
    // A mention that goes either way comes back with the undo too.
    void aMentionTakenByTheTextControlUndoesWithIt_data()
    {
        QTest::addColumn<bool>("dragged");
        QTest::newRow("the mention dragged out of the field") << true;
        QTest::newRow("the word before the caret deleted") << false;
    }
    void aMentionTakenByTheTextControlUndoesWithIt()
    {
        QFETCH(bool, dragged);
        SummaryMeeting m;
        Editor e(m);
        QTest::keyClicks(e.view(), QStringLiteral(" @"));
        QVERIFY(QCoro::waitFor(e.field->mentionSpeaker(QStringLiteral("S1"))));
        e.field->closePicker();
        const QString mentioned = e.draft->text();
        const auto references = e.draft->references();
        QCOMPARE(int(references.size()), 1);
        if (dragged) {
            // What the control does once a drag with the move action has left the field.
            QTextCursor cursor = e.view()->textCursor();
            cursor.setPosition(int(references.front().location));
            cursor.setPosition(int(references.front().location + references.front().label.size()), QTextCursor::KeepAnchor);
            e.view()->setTextCursor(cursor);
            e.view()->textCursor().removeSelectedText();
        } else {
            QTest::keyClick(e.view(), Qt::Key_Backspace, Qt::ControlModifier);
        }
        QVERIFY(e.draft->text() != mentioned);
        QVERIFY(e.draft->references().empty());
        e.view()->undoEdit();
        QCOMPARE(e.draft->text(), mentioned);
        QCOMPARE(e.draft->references(), references);
        e.view()->redoEdit();
        QVERIFY(e.draft->references().empty());
        e.view()->undoEdit();
        QCOMPARE(e.draft->references(), references);
    }

    // What is typed or deleted right beside a mention leaves it whole, also when the letter is
    // the one the mention begins or ends with (the edit is where the caret was, not where a
    // comparison of the two texts would put it).
    void editsBesideAMentionKeepIt_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("firstLetter");
        QTest::addColumn<int>("shift"); // of the mention
        QTest::newRow("its first letter before it") << true << true << 1;
        QTest::newRow("another letter before it") << true << false << 1;
        QTest::newRow("its last letter after it") << false << true << 0;
    }
    void editsBesideAMentionKeepIt()
    {
        QFETCH(bool, atStart);
        QFETCH(bool, firstLetter);
        QFETCH(int, shift);
        SummaryMeeting m;
        Editor e(m);
        QTest::keyClicks(e.view(), QStringLiteral(" @"));
        QVERIFY(QCoro::waitFor(e.field->mentionSpeaker(QStringLiteral("S1"))));
        e.field->closePicker();
        const auto before = e.draft->references();
        QCOMPARE(int(before.size()), 1);
        const MeetingMentionSpan span = before.front();
        QTextCursor cursor = e.view()->textCursor();
        cursor.setPosition(int(atStart ? span.location : span.location + span.label.size()));
        e.view()->setTextCursor(cursor);
        const QChar letter = atStart ? (firstLetter ? span.label.front() : QChar(u'q')) : span.label.back();
        QTest::keyClicks(e.view(), QString(letter));
        QCOMPARE(int(e.draft->references().size()), 1);
        QCOMPARE(e.draft->references().front().location, span.location + shift);
        QCOMPARE(e.draft->references().front().label, span.label);
        QCOMPARE(int(e.view()->ink().size()), 1);
        // And the typed letter goes again, the mention staying.
        QTest::keyClick(e.view(), Qt::Key_Backspace);
        QCOMPARE(e.draft->references(), before);
        e.view()->undoEdit();
        QCOMPARE(int(e.draft->references().size()), 1);
        QCOMPARE(e.draft->references().front().location, span.location + shift);
    }

    // The picker's search field takes the keys while it is open: the edit stays open under it, and
    // closing the picker puts the keys back in the text as it was. Another window coming forward
    // leaves the edit open too; only a leave within its own window ends it.
    void thePickerAndOtherWindowsLeaveTheEditOpen()
    {
        SummaryMeeting m;
        QWidget window;
        window.resize(420, 360);
        auto *overlays = new QHOverlayHost(&window);
        int ended = 0;
        auto draft = m.editing.begin(MeetingSummaryField::overview());
        auto *field = new SummaryNativeField(draft, QHTextStyle::prose, std::nullopt, m.document.get(), [&ended] { ++ended; },
                                             &m.pasteboard, &window);
        field->setGeometry(0, 0, 400, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        SummaryEditingTextView *view = field->textView();
        QTRY_VERIFY(view->hasFocus());
        view->moveCursor(QTextCursor::End);

        QTest::keyClicks(view, QStringLiteral(" @"));
        QVERIFY(field->request());
        QTRY_VERIFY(overlays->popovers()->current());
        auto *picker = window.findChild<MeetingPersonPicker *>();
        QVERIFY(picker);
        QTRY_VERIFY(picker->searchField()->isAncestorOf(QApplication::focusWidget())
                    || QApplication::focusWidget() == picker->searchField());
        // The end would come on the next turn.
        QCoreApplication::processEvents();
        QCOMPARE(ended, 0);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!field->request());
        QTRY_VERIFY(view->hasFocus());
        QVERIFY(!view->presentingMention());
        QCOMPARE(draft->text(), QStringLiteral("Overview @"));
        QCOMPARE(ended, 0);

        QWidget other;
        other.resize(200, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QTRY_VERIFY(!window.isActiveWindow());
        QCoreApplication::processEvents();
        QCOMPARE(ended, 0);
        QCOMPARE(window.focusWidget(), view);

        window.activateWindow();
        QTRY_VERIFY(view->hasFocus());
        view->clearFocus();
        QTRY_COMPARE(ended, 1);
    }

    void aStaleChoiceInsertsNothing()
    {
        SummaryMeeting m;
        Editor e(m);
        QTest::keyClicks(e.view(), QStringLiteral(" @"));
        QVERIFY(e.field->request());
        // Typed on after the query was seen.
        QTest::keyClicks(e.view(), QStringLiteral("Spx"));
        QVERIFY(!QCoro::waitFor(e.field->mentionSpeaker(QStringLiteral("S1"))));
        QCOMPARE(e.draft->text(), QStringLiteral("Overview @Spx"));
        QVERIFY(e.draft->references().empty());
    }

    // A right click offers the text menu, and its entries do what the keys do: Copy and Paste
    // keep a mention, Undo takes the pasted name and its mention away together, Redo brings both.
    void theRightClickMenuDoesWhatTheKeysDo()
    {
        SummaryMeeting m;
        Editor e(m, &m.pasteboard);
        QCOMPARE(e.view()->contextMenuPolicy(), Qt::DefaultContextMenu);
        QTest::keyClicks(e.view(), QStringLiteral(" @"));
        QVERIFY(QCoro::waitFor(e.field->mentionSpeaker(QStringLiteral("S1"))));
        e.field->closePicker();
        const QString mentioned = e.draft->text();
        e.view()->selectAll();
        std::unique_ptr<QMenu> menu(e.view()->contextMenu());
        QVERIFY(menuEntry(*menu, "edit-copy") && menuEntry(*menu, "edit-copy")->isEnabled());
        menuEntry(*menu, "edit-copy")->trigger();
        QCOMPARE(m.pasteboard.text, std::optional<QString>(mentioned));

        e.view()->moveCursor(QTextCursor::End);
        menu.reset(e.view()->contextMenu());
        menuEntry(*menu, "edit-paste")->trigger();
        QCOMPARE(e.draft->text(), mentioned + mentioned);
        QCOMPARE(int(e.draft->references().size()), 2);

        menu.reset(e.view()->contextMenu());
        QVERIFY(menuEntry(*menu, "edit-undo")->isEnabled());
        menuEntry(*menu, "edit-undo")->trigger();
        QCOMPARE(e.draft->text(), mentioned);
        QCOMPARE(int(e.draft->references().size()), 1);
        menu.reset(e.view()->contextMenu());
        QVERIFY(menuEntry(*menu, "edit-redo")->isEnabled());
        menuEntry(*menu, "edit-redo")->trigger();
        QCOMPARE(int(e.draft->references().size()), 2);
        QCOMPARE(e.ended, 0);
    }

    void returnEndsAndShiftReturnBreaksTheLine()
    {
        SummaryMeeting m;
        Editor e(m);
        QTest::keyClick(e.view(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(e.view(), QStringLiteral("Next"));
        QCOMPARE(e.draft->text(), QStringLiteral("Overview\nNext"));
        QCOMPARE(e.ended, 0);
        QTest::keyClick(e.view(), Qt::Key_Return);
        QTRY_COMPARE(e.ended, 1);
        QCOMPARE(e.draft->text(), QStringLiteral("Overview\nNext"));
    }

    // The text being edited takes the window's new look: left in the light look's ink it would
    // stand near black on the dark page.
    void theEditedTextFollowsTheWindowsLook()
    {
        SummaryMeeting m;
        Editor e(m);
        AppAppearanceAnchor anchor(&e.window);
        const auto ink = [&e] { return e.view()->palette().color(QPalette::Text); };
        QCOMPARE(ink(), QHColor::foreground.resolve(QHAppearance::light));
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(ink(), QHColor::foreground.resolve(QHAppearance::dark));
        anchor.setChoice(AppAppearance::light);
        QCOMPARE(ink(), QHColor::foreground.resolve(QHAppearance::light));
    }

    // Closing the editor saves at once, before the pause of the debounce has passed.
    void closingTheEditorSavesAtOnce()
    {
        SummaryMeeting m;
        QWidget window;
        auto *text = new MeetingSummaryText(overviewInputs(m), m.pasteboard, &window);
        text->setGeometry(0, 0, 400, 60);
        window.show();
        // The editor takes the keyboard only in the active window (see Editor above).
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        text->beginEditing();
        QVERIFY(text->isEditing());
        auto draft = text->draft();
        QTRY_VERIFY(text->editor()->textView()->hasFocus());
        text->editor()->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(text->editor()->textView(), QStringLiteral(", agreed"));
        QTest::keyClick(text->editor()->textView(), Qt::Key_Escape);
        QTRY_VERIFY(!text->isEditing());
        QTRY_VERIFY(!draft->hasUnsavedChanges());
        QTRY_VERIFY(!draft->isWriting());
        QCOMPARE(m.stored().overview, QStringLiteral("Overview, agreed"));
    }

    void aLateEndFromAnOlderEditorClosesNothing()
    {
        SummaryMeeting m;
        MeetingSummaryText text(overviewInputs(m), m.pasteboard);
        text.beginEditing();
        const auto first = text.draft();
        text.endEditing(first.get());
        QTRY_VERIFY(m.drafts.pending().empty());
        text.beginEditing();
        QVERIFY(text.isEditing());
        QVERIFY(text.draft() != first);
        text.endEditing(first.get()); // the first editor's end, arriving late
        QVERIFY(text.isEditing());
        text.endEditing(text.draft().get());
        QVERIFY(!text.isEditing());
    }

    void aReadOnlyMeetingNeverEdits()
    {
        SummaryMeeting m;
        MeetingSummaryText text(overviewInputs(m, true), m.pasteboard);
        QVERIFY(!text.shownText()->isEditable());
        text.beginEditing();
        QVERIFY(!text.isEditing());
        QVERIFY(m.drafts.pending().empty());
    }

    void aDiskFailureOffersRetryCopyAndDiscard()
    {
        SummaryMeeting m;
        auto draft = m.editing.begin(MeetingSummaryField::overview());
        MeetingSummarySaveStatus status(m.drafts, *m.document, m.pasteboard);
        draft->update(QStringLiteral("Overview, corrected"));
        QCOMPARE(status.notices().size(), 1);
        // Pending, no failure: listed, nothing shown.
        QVERIFY(status.notices()[0]->isHidden());

        m.breakEdits();
        QCoro::waitFor(draft->flush());
        QCOMPARE(draft->failure(), std::optional(MeetingSummaryDraft::Failure::Disk));
        SummaryDraftNotice *notice = status.notices().value(0);
        QVERIFY(notice && !notice->isHidden());
        QCOMPARE(notice->title(), QStringLiteral("Couldn’t save changes"));
        QVERIFY(notice->button(QStringLiteral("Retry")));
        QVERIFY(!notice->button(QStringLiteral("Keep My Edit")));

        notice->button(QStringLiteral("Copy"))->click();
        QCOMPARE(m.pasteboard.text, std::optional<QString>(QStringLiteral("Overview, corrected")));

        m.mendEdits();
        notice->button(QStringLiteral("Retry"))->click();
        QTRY_VERIFY(!draft->failure());
        QTRY_VERIFY(m.drafts.pending().empty());
        QTRY_VERIFY(status.notices().isEmpty());
        QCOMPARE(m.stored().overview, QStringLiteral("Overview, corrected"));
    }

    // The edited text under a failed save can be selected in part and copied, besides "Copy",
    // which copies it whole.
    void aFailedEditsTextIsSelectable()
    {
        SummaryMeeting m;
        auto draft = m.editing.begin(MeetingSummaryField::overview());
        MeetingSummarySaveStatus status(m.drafts, *m.document, m.pasteboard);
        draft->update(QStringLiteral("Overview, corrected"));
        m.breakEdits();
        QCoro::waitFor(draft->flush());
        SummaryDraftNotice *notice = status.notices().value(0);
        QVERIFY(notice);
        status.resize(600, 200);
        status.show();
        QVERIFY(QTest::qWaitForWindowExposed(&status));
        SummaryLabel *excerpt = nullptr;
        for (SummaryLabel *label : notice->findChildren<SummaryLabel *>())
            if (label->text() == QStringLiteral("Overview, corrected"))
                excerpt = label;
        QVERIFY(excerpt && excerpt->isVisible());
        // From the start to the end of "Overview".
        const double end = QFontMetricsF(QHTextStyle::body.font()).horizontalAdvance(QStringLiteral("Overview"));
        const QPoint from(0, excerpt->height() / 2);
        const QPoint to(int(std::lround(end)), excerpt->height() / 2);
        QTest::mousePress(excerpt, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(excerpt, to);
        QTest::mouseRelease(excerpt, Qt::LeftButton, Qt::NoModifier, to);
        QTest::keyClick(excerpt, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(m.pasteboard.text, std::optional<QString>(QStringLiteral("Overview")));
        QTest::keyClick(excerpt, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(excerpt, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(m.pasteboard.text, std::optional<QString>(QStringLiteral("Overview, corrected")));
    }

    // A correction's save is the open meeting's save: its failure shows as "Couldn't save
    // changes" on the page, a later success clears it and the page shows the corrected notes, and
    // the library reads the meeting again (its digest follows the correction).
    void aDraftSaveIsTheMeetingsSave()
    {
        SummaryMeeting m;
        m.indexLibrary();
        auto draft = m.editing.begin(MeetingSummaryField::overview());
        QVERIFY(draft);
        draft->update(QStringLiteral("Overview, corrected"));
        m.breakEdits();
        QCoro::waitFor(draft->flush());
        QVERIFY(draft->failure());
        QTRY_VERIFY(m.document->saveFailed());

        m.mendEdits();
        QCoro::waitFor(draft->flush());
        QVERIFY(!draft->failure());
        QTRY_VERIFY(!m.document->saveFailed());
        QTRY_COMPARE(m.document->notes()->notes.overview, QStringLiteral("Overview, corrected"));
        QTRY_COMPARE(m.library.digests().value(m.id).overview, std::optional<QString>(QStringLiteral("Overview, corrected")));
    }

    void discardingKeepsWhatIsStored()
    {
        SummaryMeeting m;
        auto draft = m.editing.begin(MeetingSummaryField::overview());
        MeetingSummarySaveStatus status(m.drafts, *m.document, m.pasteboard);
        m.breakEdits();
        draft->update(QStringLiteral("Overview, corrected"));
        QCoro::waitFor(draft->flush());
        QVERIFY(draft->failure());
        status.notices().value(0)->button(QStringLiteral("Discard Edit"))->click();
        QVERIFY(draft->isInvalidated());
        QTRY_VERIFY(status.notices().isEmpty());
        m.mendEdits();
        QCoro::waitFor(draft->flush());
        QCOMPARE(m.stored().overview, QStringLiteral("Overview"));
    }

    // A conflict: the notes changed under the edit. Keep My Edit re-reads the meeting and writes
    // the edit over the other change.
    void keepMyEditWinsAConflict()
    {
        SummaryMeeting m;
        auto draft = m.editing.begin(MeetingSummaryField::overview());
        MeetingSummarySaveStatus status(m.drafts, *m.document, m.pasteboard);
        draft->update(QStringLiteral("Mine"));
        m.rewriteNotes(SummaryMeeting::notes(QStringLiteral("Theirs")));
        QCoro::waitFor(draft->flush());
        QCOMPARE(draft->failure(), std::optional(MeetingSummaryDraft::Failure::Conflict));
        SummaryDraftNotice *notice = status.notices().value(0);
        QVERIFY(notice && !notice->isHidden());
        QCOMPARE(notice->title(), QStringLiteral("The summary changed while you were editing."));
        QVERIFY(!notice->button(QStringLiteral("Retry")));
        QHButton *keep = notice->button(QStringLiteral("Keep My Edit"));
        QVERIFY(keep && keep->isEnabled());
        keep->click();
        QTRY_VERIFY(!draft->failure() && !draft->hasUnsavedChanges() && !draft->isWriting());
        QCOMPARE(m.stored().overview, QStringLiteral("Mine"));
    }

    void keepMyEditNeedsThePieceStillThere()
    {
        SummaryMeeting m;
        auto draft = m.editing.begin(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Question, 0));
        QVERIFY(draft);
        MeetingSummarySaveStatus status(m.drafts, *m.document, m.pasteboard);
        draft->update(QStringLiteral("Which room?"));
        m.rewriteNotes(SummaryMeeting::notes(QStringLiteral("Overview"), false));
        QCoro::waitFor(m.document->load());
        QCoro::waitFor(draft->flush());
        QCOMPARE(draft->failure(), std::optional(MeetingSummaryDraft::Failure::Conflict));
        SummaryDraftNotice *notice = status.notices().value(0);
        QVERIFY(notice);
        QVERIFY(!notice->button(QStringLiteral("Keep My Edit"))->isEnabled());
        QVERIFY(notice->button(QStringLiteral("Copy")));
        QVERIFY(notice->button(QStringLiteral("Discard Edit")));
    }

    // An action item renamed on the Tasks tab (through the library, the open document not told)
    // is edited from its new wording, the one the Summary shows, and the edit saves over it.
    void aRenamedTaskIsEditedFromItsNewWording()
    {
        SummaryMeeting m;
        m.indexLibrary();
        const auto task = m.library.tasks(m.id);
        QCOMPARE(task.size(), size_t(1));
        QCoro::waitFor(m.library.apply(MeetingTaskChange::text(QStringLiteral("Send the new deck")), task));
        QCoro::waitFor(m.library.pendingWrites());
        QTRY_COMPARE(m.library.tasks(m.id).front().text, QStringLiteral("Send the new deck"));
        const MeetingSummaryField action = MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, 0);
        auto draft = m.editing.begin(action);
        QVERIFY(draft);
        QCOMPARE(draft->text(), QStringLiteral("Send the new deck"));
        draft->update(QStringLiteral("Send the new deck today"));
        QCoro::waitFor(draft->flush());
        QCOMPARE(draft->failure(), std::nullopt);
        QCOMPARE(m.stored().actionItems.front().text, QStringLiteral("Send the new deck today"));
    }

    // Notes written again (a new generation) before the library read them: the task the library
    // still lists belongs to the old notes' item at that place, not to the new one.
    void aTaskOfOlderNotesDoesNotWordTheNewItem()
    {
        SummaryMeeting m;
        m.indexLibrary();
        QCOMPARE(m.library.tasks(m.id).size(), size_t(1));
        MeetingNotesDocument rewritten = aiNotesDocument(QStringLiteral("g2"), {QStringLiteral("Book the room")});
        m.rewriteNotes(rewritten.toJson());
        QCoro::waitFor(m.document->load());
        QCOMPARE(m.library.tasks(m.id).front().text, QStringLiteral("Send the deck"));
        auto draft = m.editing.begin(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, 0));
        QVERIFY(draft);
        QCOMPARE(draft->text(), QStringLiteral("Book the room"));
        draft->update(QStringLiteral("Book the big room"));
        QCoro::waitFor(draft->flush());
        QCOMPARE(draft->failure(), std::nullopt);
        QCOMPARE(m.stored().actionItems.front().text, QStringLiteral("Book the big room"));
    }

    // An action item edited with a mention whose speaker was renamed since: the task reads it
    // under the new name as the Summary does, which is no renaming on the Tasks tab, so the
    // draft keeps the stored mention.
    void aMentionUnderANewNameIsNoRenamedTask()
    {
        SummaryMeeting m;
        const MeetingSummaryField action = MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, 0);
        const QString label = m.document->speakerNames()->nameUsingFirstName(QStringLiteral("S1"));
        const QString lead = QStringLiteral("Send the deck to ");
        const MeetingMentionSpan span{lead.size(), label, MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true};
        const auto save = MeetingSummaryWiring::draftSave(*m.f.store, m.id);
        const bool saved = QCoro::waitFor([&]() -> QCoro::Task<bool> {
            const auto r = co_await save(MeetingSummaryWiring::fieldKey(action), lead + label, MeetingSummaryDraft::Mentions{span},
                                         *m.document->notes(), QStringLiteral("Send the deck"));
            co_return bool(r);
        }());
        QVERIFY(saved);
        QCoro::waitFor(m.document->load());
        QCoro::waitFor(m.document->renameSpeaker(QStringLiteral("S1"), QStringLiteral("Robin")));
        m.indexLibrary();
        QCOMPARE(m.library.tasks(m.id).front().text, lead + QStringLiteral("Robin"));
        auto draft = m.editing.begin(action);
        QVERIFY(draft);
        QCOMPARE(draft->text(), lead + QStringLiteral("Robin"));
        QCOMPARE(int(draft->references().size()), 1);
        QCOMPARE(draft->references()[0].target, span.target);
    }

    void otherMeetingsDraftsAreNotListed()
    {
        SummaryMeeting m;
        SummaryMeeting other;
        MeetingSummaryDrafts &drafts = m.drafts;
        SummaryEditing elsewhere = other.editing;
        elsewhere.drafts = &drafts;
        auto foreign = elsewhere.begin(MeetingSummaryField::overview());
        auto own = m.editing.begin(MeetingSummaryField::overview());
        foreign->update(QStringLiteral("Theirs"));
        own->update(QStringLiteral("Ours"));
        MeetingSummarySaveStatus status(drafts, *m.document, m.pasteboard);
        QCOMPARE(status.notices().size(), 1);
        QCOMPARE(status.notices()[0]->draft(), own);
    }

    void anEmptyEditHasNoExcerptAndNoCopy()
    {
        SummaryMeeting m;
        auto draft = m.editing.begin(MeetingSummaryField::overview());
        MeetingSummarySaveStatus status(m.drafts, *m.document, m.pasteboard);
        m.breakEdits();
        draft->update(QString());
        QCoro::waitFor(draft->flush());
        QVERIFY(draft->failure());
        SummaryDraftNotice *notice = status.notices().value(0);
        QVERIFY(notice);
        QVERIFY(!notice->button(QStringLiteral("Copy")));
        QVERIFY(notice->button(QStringLiteral("Retry")));
    }

    // The notices are updated in place: a press on a notice's button, or the focus there,
    // outlasts the notes being read again and another piece's edit being listed.
    void keeping_data() { keep_check::addRows(noticeKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(noticeKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // A click on the text puts the caret where it was clicked; the keyboard opens the editor
    // with the caret where the editor puts it, at the end.
    void theCaretGoesWhereTheTextWasClicked_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<int>("caret");
        QTest::newRow("clicked inside") << QStringLiteral("Over") << true << 4;
        QTest::newRow("clicked at the start") << QString() << true << 0;
        QTest::newRow("from the keyboard") << QString() << false << 8;
    }
    void theCaretGoesWhereTheTextWasClicked()
    {
        QFETCH(QString, before);
        QFETCH(bool, clicked);
        QFETCH(int, caret);
        SummaryMeeting m;
        QWidget window;
        auto *text = new MeetingSummaryText(overviewInputs(m), m.pasteboard, &window);
        text->setGeometry(0, 0, 400, 60);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (clicked) {
            const int x = int(QFontMetricsF(QHTextStyle::prose.font()).horizontalAdvance(before));
            QTest::mouseClick(text->shownText(), Qt::LeftButton, {}, QPoint(x + 1, 10));
        } else {
            text->shownText()->setFocus();
            QTest::keyClick(text->shownText(), Qt::Key_Return);
        }
        QTRY_VERIFY(text->isEditing());
        QTRY_VERIFY(text->editor()->textView()->hasFocus());
        QCOMPARE(text->editor()->textView()->toPlainText(), QStringLiteral("Overview"));
        QCOMPARE(text->editor()->textView()->textCursor().position(), caret);
    }
    // The editor takes the text's place without moving it: the letters stand where they stood,
    // on the first line and the next, and the piece keeps its height.
    void editingLeavesTheTextInPlace_data()
    {
        QTest::addColumn<QHTextStyle>("style");
        QTest::addColumn<QString>("words");
        QTest::newRow("prose") << QHTextStyle::prose << QStringLiteral("Overview");
        QTest::newRow("bold heading") << QHTextStyle::proseBold << QStringLiteral("Overview");
        QTest::newRow("body") << QHTextStyle::body << QStringLiteral("Overview");
        QTest::newRow("caption") << QHTextStyle::caption << QStringLiteral("Overview");
        // A line break shows as one: two lines, each where the editor has it.
        QTest::newRow("two lines") << QHTextStyle::prose << QStringLiteral("Overview\nAgreed");
    }
    void editingLeavesTheTextInPlace()
    {
        QFETCH(QHTextStyle, style);
        QFETCH(QString, words);
        SummaryMeeting m;
        // What the editor opens on, as the piece shows it.
        m.editing.begin(MeetingSummaryField::overview())->update(words);
        QWidget window;
        auto in = overviewInputs(m);
        in.display = words;
        in.style = style;
        auto *text = new MeetingSummaryText(in, m.pasteboard, &window);
        text->setGeometry(0, 0, 400, 80);
        window.resize(420, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Where the ink of each line is: the rows holding dark pixels, in runs.
        const auto inkRows = [&] {
            const QImage image = text->grab().toImage();
            QList<int> rows;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor c = image.pixelColor(x, y); c.alpha() > 100 && c.lightness() < 128) {
                        rows << y;
                        break;
                    }
            return rows;
        };
        const QList<int> shown = inkRows();
        const int height = text->heightForWidth(400);
        QVERIFY(!shown.isEmpty());
        text->beginEditing();
        QTRY_VERIFY(text->editor()->textView()->hasFocus());
        QCOMPARE(text->editor()->textView()->toPlainText(), words);
        text->editor()->textView()->setCursorWidth(0);
        QCOMPARE(inkRows(), shown);
        QCOMPARE(text->heightForWidth(400), height);
    }
};

QTEST_MAIN(tst_SummaryEditing)
#include "tst_SummaryEditing.moc"
