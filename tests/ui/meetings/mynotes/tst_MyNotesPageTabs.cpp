/*
 * Builds the tabs that the meeting page shows for own notes and live capture, and checks how they
 * act on the page around them. A fixture supplies the record, transcript and AI notes, and opening
 * it on a tab gives the page model. The tab is built from that model, worked through its widgets,
 * and the result is read from the model, the pasteboard or the drawn text.
 */
#include "../page/PageFixture.h"
#include "../../../meetings/document/DocumentFixture.h"

#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/meetings/kit/LiveTranscriptContent.h"
#include "ui/meetings/kit/SelectableText.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/meetings/kit/CitationPills.h"
#include "ui/meetings/mynotes/LiveNotesTab.h"
#include "ui/meetings/mynotes/MyNotesEditor.h"
#include "ui/meetings/mynotes/MyNotesEditorModel.h"
#include "ui/meetings/mynotes/MyNotesLineRow.h"
#include "ui/meetings/mynotes/MyNotesPageTabs.h"
#include "ui/meetings/page/MeetingPageCommands.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;
using namespace qh::test;

namespace {

// Ties the two helpers below together: the addition is found only because the saved note has this
// very id.
const QUuid noteID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// AI notes that add to the one note and cite the transcript's second line.
Json notesCitingTheNote()
{
    MeetingNotesDocument d = aiNotesDocument(QStringLiteral("g1"), {});
    d.notes.userNotes = {{noteID.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Finance agreed"), {QStringLiteral("m10000")}}};
    return d.toJson();
}

// The user's own note the AI notes above cite, written five seconds in.
bool saveTheNote(PageFixture &p)
{
    // Reports whether the save went through, so a test stops there and not at a missing row later.
    // The callers save before they open the page, so the note is there when the editor is built.
    MeetingUserNote note;
    note.id = noteID;
    // Differs from the 00:10 expected on the pill, which shows that the pill takes its time from
    // the cited line and not from the note.
    note.at = 5;
    note.text = QStringLiteral("Budget");
    return QCoro::waitFor(p.document->saveUserNotes({note}, std::nullopt, p.f.clock.wallNow())).has_value();
}

} // namespace

// Most slots get their tab without a parent and hold it in a unique_ptr declared after the model
// it uses, so the tab is destroyed first.
class tst_MyNotesPageTabs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A pill under a note opens the cited line and leaves the way back to that note.
    void citationFromANoteRemembersItsAnchor()
    {
        PageFixture p(readyRecord(QStringLiteral("Weekly")),
                      transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}, {QStringLiteral("S1"), QStringLiteral("Hi")}}),
                      notesCitingTheNote());
        QVERIFY(saveTheNote(p));
        MeetingPageModel &model = p.open(MeetingPageTab::Thoughts);
        MeetingPageCommands commands(model);
        std::unique_ptr<QWidget> tab(MyNotesPageTabs::editor(model, commands, p.pasteboard, p.library, nullptr));
        auto *editor = qobject_cast<MyNotesEditor *>(tab.get());
        QVERIFY(editor);
        QVERIFY(p.document->notes());
        // Checks the loaded notes before the row, so a missing pill points to the row and not to
        // the fixture.
        QCOMPARE(p.document->notes()->notes.userNotes.size(), size_t(1));
        MyNotesLineRow *row = editor->row(noteID);
        QVERIFY(row);
        QVERIFY(row->pills());
        QCOMPARE(row->pills()->buttons().size(), 1);
        QCOMPARE(row->pills()->pills().front().label, QStringLiteral("00:10"));
        row->pills()->buttons().front()->click();
        // The origin is a tab plus an anchor, the anchor being the row's "note-" name with the id
        // in upper case. The model compares it as a whole, so a change in spelling would break the
        // way back.
        const MeetingPageModel::CitationOrigin origin{MeetingPageTab::Thoughts, QStringLiteral("note-") + noteID.toString(QUuid::WithoutBraces).toUpper()};
        QCOMPARE(model.citationOrigin(), std::optional(origin));
        QCOMPARE(model.currentTab(), MeetingPageTab::Transcript);
        // The tab changes within the click, but the highlight may come later, so it alone is
        // waited for.
        QTRY_COMPARE(model.highlighted(), std::optional<QString>(QStringLiteral("m10000")));
    }

    // Own notes edited after the notes were written offer writing them again whenever there are
    // notes to write again, as the Summary does, transcript or not.
    void rewriteOfferFollowsTheNotes_data()
    {
        QTest::addColumn<bool>("transcript");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("offered");
        QTest::newRow("transcript and notes") << true << true << true;
        QTest::newRow("notes without a transcript") << false << true << true;
        // Without AI notes there is nothing to write again, even though a transcript and an own
        // note are there.
        QTest::newRow("transcript without notes") << true << false << false;
    }
    void rewriteOfferFollowsTheNotes()
    {
        QFETCH(bool, transcript);
        QFETCH(bool, notes);
        QFETCH(bool, offered);
        PageFixture p(readyRecord(QStringLiteral("Weekly")),
                      transcript ? transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}}) : Json(),
                      notes ? aiNotes(QStringLiteral("g1"), {}) : Json());
        // An empty Json has to leave the document without that part; these two checks make sure
        // that the case is the one its row names.
        QCOMPARE(p.document->transcript().has_value(), transcript);
        QCOMPARE(p.document->notes().has_value(), notes);
        QVERIFY(saveTheNote(p));
        MeetingPageModel &model = p.open(MeetingPageTab::Thoughts);
        MeetingPageCommands commands(model);
        std::unique_ptr<QWidget> tab(MyNotesPageTabs::editor(model, commands, p.pasteboard, p.library, nullptr));
        auto *editor = qobject_cast<MyNotesEditor *>(tab.get());
        QVERIFY(editor);
        // Asked relative to the editor because the tab is never put on screen: plain isVisible
        // would be false in all three cases.
        QCOMPARE(editor->offer()->isVisibleTo(editor), offered);
    }

    void liveNotesOpenTheNotepad()
    {
        PageFixture p;
        MeetingPageModel &model = p.open(MeetingPageTab::Thoughts);
        MeetingNotepad notepad(*p.f.store, p.f.clock, [&p] { return p.f.clock.wallNow(); });
        int shown = 0;
        std::unique_ptr<QWidget> tab(MyNotesPageTabs::live(model, &notepad, [&shown] { ++shown; }, nullptr));
        auto *live = qobject_cast<LiveNotesTab *>(tab.get());
        QVERIFY(live);
        live->openButton()->click();
        QCOMPARE(shown, 1);
        // Without a notepad the function gives null and no empty tab, which leaves the choice of
        // what to show to the page.
        QVERIFY2(!MyNotesPageTabs::live(model, nullptr, {}, nullptr), "no notepad: the page's stand-in");
    }

    // New live lines move the page to its end only while the user is there already.
    void liveTranscriptFollowsOnlyAtTheEnd_data()
    {
        QTest::addColumn<bool>("nearBottom");
        QTest::addColumn<int>("requests");
        QTest::newRow("at the end") << true << 1;
        QTest::newRow("scrolled away") << false << 0;
    }
    void liveTranscriptFollowsOnlyAtTheEnd()
    {
        QFETCH(bool, nearBottom);
        QFETCH(int, requests);
        PageFixture p;
        MeetingPageModel &model = p.open(MeetingPageTab::Transcript);
        // Set before any line arrives, since the position at that moment decides whether the page
        // is asked to scroll.
        model.setNearBottom(nearBottom);
        MeetingLiveTranscript live(p.f.clock);
        std::unique_ptr<QWidget> tab(MyNotesPageTabs::liveTranscript(model, &live, nullptr));
        QVERIFY(tab);
        QVERIFY(tab->findChild<LiveTranscriptContent *>()->showsPlaceholder());
        // The model counts requests upwards, so the test compares the growth from here and not the
        // total.
        const int before = model.liveScrollRequest();
        QTemporaryDir folder;
        MeetingSegmentRecord record;
        record.key = QStringLiteral("a");
        record.status = MeetingSegmentRecord::Status::Done;
        record.text = QStringLiteral("Hello there");
        QFile file(QDir(folder.path()).filePath(MeetingSegmentRecord::fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*record.encodeLine());
        // Closed before the transcript starts, so the whole line is on disk when the folder is
        // first read.
        file.close();
        live.start(folder.path());
        // The line arrives some time after start, so it is waited for, up to ten seconds; the
        // widget gets a wait of its own because it may follow later.
        QTRY_COMPARE_WITH_TIMEOUT(live.lines().size(), size_t(1), 10000);
        QTRY_VERIFY(!tab->findChild<LiveTranscriptContent *>()->showsPlaceholder());
        QCOMPARE(model.liveScrollRequest() - before, requests);
        // A line's words are copied through the page's clipboard.
        auto *words = tab->findChild<SelectableText *>();
        QVERIFY(words);
        // Nothing has been selected here, and the whole line is copied.
        words->copySelection();
        QCOMPARE(p.pasteboard.text, std::optional<QString>(QStringLiteral("Hello there")));
        // The folder is declared after the transcript and so is deleted before it; stopping comes
        // first, while the folder still exists.
        live.stop();
    }

    // The page builds its tabs unparented and places them afterwards: a note line still takes
    // the look of the window it joins, in its text's own ink.
    void noteLineTakesTheLookOfItsWindow()
    {
        PageFixture p;
        MeetingPageModel &model = p.open(MeetingPageTab::Thoughts);
        MeetingPageCommands commands(model);
        QWidget window;
        AppAppearanceAnchor::pinAppearance(&window, QHAppearance::dark);
        auto *column = new QVBoxLayout(&window);
        QWidget *tab = MyNotesPageTabs::editor(model, commands, p.pasteboard, p.library, nullptr);
        auto *editor = qobject_cast<MyNotesEditor *>(tab);
        QVERIFY(editor);
        // Written while the tab has no window, so the text is first coloured without knowing of
        // the dark look; joining the window has to colour it again.
        editor->model()->write(editor->rows().front()->inputs().line.id, QStringLiteral("Dark ink"), {});
        // Gives the tab its parent: from here on the window owns it, which is why it is held as a
        // plain pointer above.
        column->addWidget(tab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        NoteMentionTextView *view = editor->rows().front()->input()->textView();
        QVERIFY(view);
        QTextCursor cursor(view->document());
        // charFormat describes the character before the cursor, so one step forward reads the
        // colour of the "D".
        cursor.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(cursor.charFormat().foreground().color(), QHColor::foreground.resolve(QHAppearance::dark));
    }
};

QTEST_MAIN(tst_MyNotesPageTabs)
#include "tst_MyNotesPageTabs.moc"
