/*
 * Checks the page where the user asks about their meetings, on two levels. The static functions of
 * AskPageModel get plain values: turns and index entries built by two helpers that share one
 * meeting id. AskPageView is built over a new test session in each test that needs it, with an
 * AskPageServices holding just the collaborators that test watches, and is then driven through its
 * own methods; the outcome is read from the session, the navigator, the toasts or the widgets'
 * geometry. Loading, deleting and streaming finish through the event loop, so their results are
 * awaited with the QTRY macros before anything builds on them. A slot ending in _data fills the
 * rows for the test of the same name.
 */
#include "QuestionsTestSession.h"
#include "../people/FakePasteboard.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/AskPageModel.h"
#include "ui/meetings/questions/AskPageView.h"
#include "ui/meetings/questions/MeetingAskConversation.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>

using namespace qh;

namespace {

const QUuid kMeeting("{0b7d4d35-0000-4000-8000-000000000001}");
// The zone is fixed so that the meeting's day does not depend on the machine running the test.
const QTimeZone kZone("Europe/Berlin");

// A finished turn that cites line u1 of kMeeting, 75 seconds in, which the tests expect as
// "01:15". A name is found in two steps: the speaker id leads to the label S1, and S1 to "Ana".
// Only spk_1 has a label, so any other speaker passed in stays without a name.
MeetingAskTurn citingTurn(const QString &text, const QString &speaker = QStringLiteral("spk_1"))
{
    MeetingAskTurn turn = test::QuestionsSession::turn(QStringLiteral("Q"), {MeetingAskTurn::State::Kind::Done, {}});
    turn.cited.insert(MeetingAskTurn::citedKey({kMeeting, QStringLiteral("u1")}), {speaker, 75, text});
    turn.speakers.insert(QStringLiteral("S1"), {kMeeting, QStringLiteral("spk_1")});
    turn.names.insert(QStringLiteral("S1"), QStringLiteral("Ana"));
    return turn;
}

// An index entry whose id matches the citation's meeting; a null title stands for a meeting that
// was never named.
MeetingStore::IndexEntry entry(std::optional<QString> title)
{
    MeetingStore::IndexEntry e;
    e.id = kMeeting;
    e.startedAt = QDateTime(QDate(2026, 3, 3), QTime(9, 0), kZone);
    e.title = std::move(title);
    return e;
}

} // namespace

using Question = std::optional<QString>;
// Question is the same type as std::optional<QString>, so this declaration also serves the title
// column of citedLines.
Q_DECLARE_METATYPE(Question)

class TestAskPageView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins what a default QLocale() means for the whole run; the tests of dates pass their locale
    // explicitly.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void composerState()
    {
        using S = AskPageModel::ComposerState;
        QCOMPARE(AskPageModel::composerState(false, true),
                 (S{QStringLiteral("Turn on AI notes in Settings to ask about your meetings."), false}));
        QCOMPARE(AskPageModel::composerState(true, true),
                 (S{QStringLiteral("Ask anything about your meetings, or type / for skills"), true}));
        // The second argument alone is enough to disable the composer, even when the first one
        // allows asking. The placeholder is left unchecked for this case.
        QVERIFY(!AskPageModel::composerState(true, false).enabled);
    }

    // A slash and a single word is a command, so it yields no plain question; with more words
    // after it, the whole text is a question, slash included. Blank text and text sent while an
    // answer is running yield nothing.
    void plainQuestion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("answering");
        QTest::addColumn<Question>("expected");
        QTest::newRow("lone slash") << "/" << false << Question();
        QTest::newRow("command") << "/recap-week" << false << Question();
        QTest::newRow("command and words") << "/recap-week please" << false << Question(QStringLiteral("/recap-week please"));
        QTest::newRow("blank") << " \n " << false << Question();
        QTest::newRow("answering") << "hello" << true << Question();
        QTest::newRow("trimmed") << "  hello\n" << false << Question(QStringLiteral("hello"));
    }
    void plainQuestion()
    {
        QFETCH(QString, text);
        QFETCH(bool, answering);
        QFETCH(Question, expected);
        QCOMPARE(AskPageModel::plainQuestion(text, answering, true), expected);
        // With the last argument false no row gives a question, not even those that do above.
        QCOMPARE(AskPageModel::plainQuestion(text, answering, false), Question());
    }

    void suggestions()
    {
        const auto builtIns = MeetingAskSkill::libraryBuiltIns();
        const auto picks = AskPageModel::suggestions(builtIns);
        QCOMPARE(picks.size(), size_t(3));
        QCOMPARE(picks[0].command, QStringLiteral("recap-week"));
        QCOMPARE(picks[2].command, QStringLiteral("decisions"));
        // With a single built-in on offer one suggestion comes back: the list is not padded to
        // three.
        QCOMPARE(AskPageModel::suggestions({builtIns[0]}).size(), size_t(1));
    }

    // The preview holds at most 140 characters as a reader counts them, then an ellipsis inside
    // the closing quote. The rows stand on both sides of that limit, then cover a missing name, a
    // missing title and a missing meeting.
    void citedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<bool>("inLibrary");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("preview");
        const QString exact(140, QLatin1Char('a'));
        QTest::newRow("140 characters whole") << exact << "spk_1" << true << std::optional<QString>(QStringLiteral("Sync"))
                                              << "Mar 3 · 01:15" << QStringLiteral("Ana: “%1”").arg(exact);
        QTest::newRow("141 characters cut") << exact + "b" << "spk_1" << true << std::optional<QString>(QStringLiteral("Sync"))
                                            << "Mar 3 · 01:15" << QStringLiteral("Ana: “%1…”").arg(exact);
        // One visible character made of two code points, the thumb and its skin tone, which take
        // four QChars. Repeated 140 times it is 560 QChars long, so a limit counted in QChars
        // would cut a text that must stay whole.
        const QString thumb = QStringLiteral("👍🏽");
        QTest::newRow("emoji count as one each") << thumb.repeated(140) << "spk_1" << true << std::optional<QString>(QStringLiteral("Sync"))
                                                 << "Mar 3 · 01:15" << QStringLiteral("Ana: “%1”").arg(thumb.repeated(140));
        // The emoji is character 140 and "b" is character 141, so the cut falls right after the
        // emoji. Taking the first 140 QChars instead would keep 139 letters and half of a
        // surrogate pair.
        QTest::newRow("emoji at the cut kept whole")
            << exact.left(139) + thumb + "b" << "spk_1" << true << std::optional<QString>(QStringLiteral("Sync")) << "Mar 3 · 01:15"
            << QStringLiteral("Ana: “%1…”").arg(exact.left(139) + thumb);
        // The turn has no label for spk_9, so the preview falls back to "Someone".
        QTest::newRow("unnamed speaker") << "Hi" << "spk_9" << true << std::optional<QString>(QStringLiteral("Sync"))
                                         << "Mar 3 · 01:15" << "Someone: “Hi”";
        QTest::newRow("untitled meeting") << "Hi" << "spk_1" << true << std::optional<QString>() << "Mar 3 · 01:15"
                                          << "Ana: “Hi”";
        // Without an index entry there is no start date to show: the clock keeps only the offset
        // into the recording, and the title is null.
        QTest::newRow("meeting gone") << "Hi" << "spk_1" << false << std::optional<QString>() << "01:15" << "Ana: “Hi”";
    }
    void citedLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, speaker);
        QFETCH(bool, inLibrary);
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, clock);
        QFETCH(QString, preview);
        const std::vector<MeetingAskTurn> turns{citingTurn(text, speaker)};
        std::vector<MeetingStore::IndexEntry> entries;
        if (inLibrary)
            entries.push_back(entry(title));
        const auto line = AskPageModel::citedLine(turns, {kMeeting, QStringLiteral("u1")}, entries,
                                                  QLocale(QLocale::English, QLocale::UnitedStates), kZone);
        // A failed QVERIFY returns from the test, so the optional is not dereferenced below when
        // it is empty.
        QVERIFY(line);
        QCOMPARE(line->clock, clock);
        QCOMPARE(line->preview, preview);
        // Two kinds of missing title are kept apart: a listed meeting without one reads "Untitled
        // meeting", while a meeting that is not listed gives a null title.
        const std::optional<QString> expectedTitle =
            inLibrary ? std::optional<QString>(title.value_or(QStringLiteral("Untitled meeting"))) : std::nullopt;
        QCOMPARE(line->meetingTitle, expectedTitle);
        // No turn cites u2, so there is no line at all rather than one with empty fields.
        QCOMPARE(AskPageModel::citedLine(turns, {kMeeting, QStringLiteral("u2")}, entries, QLocale(), kZone), std::nullopt);
    }

    // The meeting's day in the locale's own order and punctuation, as the window's other dates.
    void citedLineDatesFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("clock");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("Mar 3 · 01:15");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("3. März · 01:15");
        QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << QStringLiteral("3 mars · 01:15");
    }
    void citedLineDatesFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, clock);
        const std::vector<MeetingAskTurn> turns{citingTurn(QStringLiteral("Hi"))};
        const auto line = AskPageModel::citedLine(turns, {kMeeting, QStringLiteral("u1")}, {entry(QStringLiteral("Sync"))}, locale, kZone);
        QVERIFY(line);
        QCOMPARE(line->clock, clock);
    }

    // The first turn has the label for spk_1 but no name under it. The search must go on to the
    // second turn instead of stopping at the first label that matches.
    void namesAcrossTurns()
    {
        MeetingAskTurn unnamed = citingTurn(QStringLiteral("x"));
        unnamed.names.clear();
        const std::vector<MeetingAskTurn> turns{unnamed, citingTurn(QStringLiteral("y"))};
        QCOMPARE(AskPageModel::speakerName(turns, {kMeeting, QStringLiteral("spk_1")}), std::optional<QString>(QStringLiteral("Ana")));
        QCOMPARE(AskPageModel::speakerName(turns, {kMeeting, QStringLiteral("spk_2")}), std::nullopt);
    }

    // Follows one chat through delete, undo and a delete that fails, looking at both the store and
    // the session's list, as the two do not change at the same moment.
    void deleteAndUndoThroughTheStore()
    {
        test::QuestionsSession f;
        ManualClock clock;
        // The services hold the addresses of these locals. They are declared before the page, so
        // they are destroyed after it.
        ToastCenter toasts(clock);
        QUndoStack undo;
        const MeetingChat stored = f.store(QStringLiteral("What did we decide?"), QDateTime::currentDateTimeUtc());
        AskPageServices services;
        services.toasts = &toasts;
        services.undo = &undo;
        services.clock = &clock;
        AskPageView page(*f.session, std::nullopt, services, m_clipboard);
        f.session->loadChats();
        // The list must have arrived before front() is called on it below.
        QTRY_VERIFY(f.session->hasLoadedChats());

        page.deleteChat(f.session->historyChats().front());
        QTRY_VERIFY(toasts.current());
        QCOMPARE(toasts.current()->message, QStringLiteral("Chat deleted."));
        QVERIFY(toasts.current()->undo && toasts.current()->undo->takesCommandZ);
        // Checked without waiting: by the time the toast is up, the chat must already be out of
        // the store. The session's list may follow later.
        QVERIFY(!f.stored(stored.id));
        QTRY_VERIFY(f.session->historyChats().empty());

        // The window's Undo brings it back.
        QCOMPARE(undo.count(), 1);
        undo.undo();
        QTRY_VERIFY(f.stored(stored.id));
        QTRY_COMPARE(f.session->historyChats().size(), size_t(1));

        // A chat that is not there cannot be deleted.
        page.deleteChat({QUuid::createUuid(), QStringLiteral("gone"), QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt});
        // The earlier toast may still be showing, so this waits for the message to change rather
        // than for a toast to exist.
        QTRY_COMPARE(toasts.current()->message, QStringLiteral("Couldn’t delete this chat."));
    }

    // With openLine set, a citation goes to that callback. A chat that belongs to a meeting is not
    // opened on this page: the navigator moves to the meeting, and setPendingChat receives the
    // meeting's id, not the chat's.
    void citingAndMeetingChatsLeaveThePage()
    {
        test::QuestionsSession f;
        MeetingsNavigator navigator;
        navigator.open(MeetingsNavigator::Route::ask());
        std::optional<QUuid> pending;
        std::pair<QUuid, QString> opened;
        AskPageServices services;
        services.navigator = &navigator;
        services.setPendingChat = [&](const QUuid &meeting) { pending = meeting; };
        services.openLine = [&](const QUuid &meeting, const QString &line) { opened = {meeting, line}; };
        AskPageView page(*f.session, std::nullopt, services, m_clipboard);

        page.cite(kMeeting, QStringLiteral("u7"));
        QCOMPARE(opened, (std::pair<QUuid, QString>{kMeeting, QStringLiteral("u7")}));

        page.openChat({QUuid::createUuid(), QStringLiteral("About the sync"), QDateTime::currentDateTimeUtc(), std::nullopt, kMeeting});
        QCOMPARE(pending, std::optional<QUuid>(kMeeting));
        QCOMPARE(navigator.current(), MeetingsNavigator::Route::meeting(kMeeting));
    }

    // With no openLine callback the page falls back on the navigator: it opens the meeting on its
    // Transcript tab and leaves the line id in pendingLine.
    void citingThroughTheNavigator()
    {
        test::QuestionsSession f;
        MeetingsNavigator navigator;
        // Puts the questions page on top of Home, which gives the two steps back below somewhere
        // to land.
        navigator.open(MeetingsNavigator::Route::ask());
        AskPageServices services;
        services.navigator = &navigator;
        AskPageView page(*f.session, std::nullopt, services, m_clipboard);
        page.cite(kMeeting, QStringLiteral("u9"));
        QCOMPARE(navigator.currentRoute(), MeetingsNavigator::Route::meeting(kMeeting, MeetingPageTab::Transcript));
        QCOMPARE(navigator.pendingLine(), std::optional<QString>(QStringLiteral("u9")));
        // Back from the meeting, and Escape in the composer goes back again from the questions page.
        navigator.goBack();
        QCOMPARE(navigator.currentRoute().kind, MeetingsNavigator::Route::Kind::Ask);
        page.composer()->onExit();
        QCOMPARE(navigator.currentRoute().kind, MeetingsNavigator::Route::Kind::Home);
        // With the questions page alone there is nowhere to go back to.
        const size_t depth = navigator.stack().size();
        page.composer()->onExit();
        QCOMPARE(navigator.stack().size(), depth);
    }

    void withoutAClientNothingIsAsked()
    {
        test::QuestionsSession f;
        AskPageView page(*f.session, std::nullopt, {}, m_clipboard);
        QVERIFY(page.showsEmptyState());
        QVERIFY(!page.isComposerEnabled());
        const auto chips = page.suggestionChips();
        QCOMPARE(chips.size(), 3);
        for (QHChip *chip : chips)
            QVERIFY(!chip->isEnabled());
        // Calls ask() directly, past the disabled composer, so the page itself has to refuse when
        // there is no client.
        page.ask(QStringLiteral("hello"), std::nullopt);
        QVERIFY(f.session->turns().empty());
    }

    // The empty state's heading takes the display style's 52-point lines, one or several.
    void theHeadingTakesItsLineBoxes()
    {
        test::QuestionsSession f;
        AskPageView page(*f.session, std::nullopt, {}, m_clipboard);
        page.resize(1110, 850);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Found by object name, so the heading widget has to keep the name "askHeading".
        auto *heading = page.findChild<QWidget *>(QStringLiteral("askHeading"));
        QVERIFY(heading);
        QTRY_COMPARE(heading->height(), 52);
        page.resize(640, 850); // a narrow column wraps it
        QTRY_VERIFY(heading->height() > 52);
        // Whole lines only: two lines give 104 and three give 156, while a height such as 110
        // would fail.
        QCOMPARE(heading->height() % 52, 0);
    }

    // The composer's padding (24 on both sides and below, 24 from the chat area above) and its
    // 696-point width are the question field's rounded shape, not the halo room kept around it.
    void theComposerIsMeasuredFromTheFieldsShape_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide: the shape at its widest") << 1400;
        QTest::newRow("narrow: the shape fills the column") << 700;
    }
    void theComposerIsMeasuredFromTheFieldsShape()
    {
        QFETCH(int, width);
        test::QuestionsSession f;
        AskPageView page(*f.session, std::nullopt, {}, m_clipboard);
        page.resize(width, 850);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The test depends on this nesting: the composer sits in a column, the column in the main
        // area, and the main area's layout has the chat area as its first item.
        QWidget *column = page.composer()->parentWidget();
        QWidget *main = column ? column->parentWidget() : nullptr;
        QVERIFY(main && main->layout() && main->layout()->count() >= 2);
        QWidget *chatArea = main->layout()->itemAt(0)->widget();
        QVERIFY(chatArea);
        // Applies pending layout work now so the geometry read below is current. The outer layout
        // goes first, because it sets the size the column then divides.
        main->layout()->activate();
        column->layout()->activate();
        const int halo = int(AskInputField::haloRoom);
        AskInputField *field = page.composer()->field();
        // The field's rectangle in the main area's coordinates, shrunk by the halo on all four
        // sides to leave the visible shape.
        const QRect shape = QRect(field->mapTo(main, QPoint(0, 0)), field->size()).adjusted(halo, halo, -halo, -halo);
        // QRect::bottom() is the last row inside the rectangle, hence the -1 when measuring
        // against a height. In a main area 850 high, a shape ending at row 825 leaves 849 - 825 =
        // 24 rows.
        QCOMPARE(main->height() - 1 - shape.bottom(), 24);
        QCOMPARE(shape.top() - 1 - chatArea->geometry().bottom(), 24);
        // The main area's width decides, not the window's. From 744 up, the shape stays at 696 and
        // is centred; below that it keeps 24 on each side, so a main area 700 wide gives a shape
        // of 652.
        if (main->width() >= 696 + 48) {
            QCOMPARE(shape.width(), 696);
            // An odd remainder cannot be split evenly: a main area 1101 wide leaves 405, which is
            // 202 on one side and 203 on the other.
            QVERIFY(std::abs((shape.left()) - (main->width() - 1 - shape.right())) <= 1);
        } else {
            QCOMPARE(shape.left(), 24);
            QCOMPARE(main->width() - 1 - shape.right(), 24);
        }
    }

    void askingClearsTheField()
    {
        test::QuestionsSession f;
        test::SilentAsker asker;
        f.asker = &asker;
        AskPageView page(*f.session, std::nullopt, {}, m_clipboard);
        QVERIFY(page.isComposerEnabled());
        page.composer()->setText(QStringLiteral("/"));
        // A lone slash is not a question, so nothing is sent and the user's text must stay in the
        // field.
        page.ask(QStringLiteral("/"), std::nullopt);
        QCOMPARE(page.composer()->text(), QStringLiteral("/"));
        page.composer()->setText(QStringLiteral("  What changed?  "));
        page.ask(page.composer()->text(), std::nullopt);
        QCOMPARE(page.composer()->text(), QString());
        // Exactly one turn also shows that the slash above was never asked.
        QCOMPARE(f.session->turns().size(), size_t(1));
        QCOMPARE(f.session->turns().front().question, QStringLiteral("What changed?"));
        QVERIFY(!page.showsEmptyState());
    }

    // While an answer streams the conversation keeps its end in view; the user scrolling up
    // stops that and offers "Jump to Bottom"; the page's own scrolling never does; a new
    // question follows again.
    void theConversationFollowsItsEnd()
    {
        test::QuestionsSession f;
        test::StreamingAsker asker;
        f.asker = &asker;
        f.sources = test::QuestionsSession::oneMeeting();
        AskPageView page(*f.session, std::nullopt, {}, m_clipboard);
        page.resize(900, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QString paragraph = QStringLiteral("A paragraph of the answer that goes on for a while. ").repeated(3) + u'\n';
        // Sends whole paragraphs and runs the event loop once. Scrolling may need further turns of
        // the loop, so where the page should move by itself the checks wait.
        const auto stream = [&](int paragraphs) {
            for (int i = 0; i < paragraphs; ++i)
                asker.say(paragraph);
            QCoreApplication::processEvents();
        };
        page.ask(QStringLiteral("What happened?"), std::nullopt);
        QTRY_VERIFY(asker.isAnswering());
        QScrollArea *area = nullptr;
        // Climbs from the conversation through its parents to the nearest scroll area around it.
        for (QWidget *w = page.conversation(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        QScrollBar *bar = area->verticalScrollBar();
        QAbstractButton *jump = nullptr;
        // The button is found by its accessible name, so changing that text means changing it here
        // too.
        for (auto *button : area->findChildren<QAbstractButton *>())
            if (button->accessibleName() == QStringLiteral("Jump to Bottom"))
                jump = button;
        QVERIFY(jump);
        const auto atEnd = [bar] { return bar->value() == bar->maximum(); };

        stream(12);
        // Needed before atEnd() means anything: while everything fits, value and maximum are both
        // 0 and it is trivially true.
        QTRY_VERIFY(bar->maximum() > 200);
        QTRY_VERIFY(atEnd());
        QVERIFY(jump->isHidden());

        // The program's own scroll (a layout, a caret brought into view) is not the user's.
        bar->setValue(0);
        stream(2);
        QTRY_VERIFY(atEnd());
        QVERIFY(jump->isHidden());

        // The user scrolls up: the answer goes on growing below.
        bar->setSliderPosition(bar->maximum() / 3);
        // triggerAction emits actionTriggered, as a drag of the bar does, whereas the setValue(0)
        // above emits only the value change. That is how the test tells the user's scrolling from
        // the program's.
        bar->triggerAction(QAbstractSlider::SliderMove);
        QVERIFY(jump->isVisible());
        const int kept = bar->value();
        stream(4);
        // New text raises the maximum, but the value must stay where the user left it.
        QCOMPARE(bar->value(), kept);
        QVERIFY(!atEnd());

        jump->click();
        QTRY_VERIFY(atEnd());
        QVERIFY(jump->isHidden());

        // Scrolled away again, the next question brings the end back.
        bar->setSliderPosition(0);
        bar->triggerAction(QAbstractSlider::SliderMove);
        QVERIFY(jump->isVisible());
        // plainQuestion gives nothing while an answer is running, so the first answer has to end
        // before the second question is asked.
        asker.finish();
        QTRY_VERIFY(!f.session->isAnswering());
        page.ask(QStringLiteral("And then?"), std::nullopt);
        QTRY_VERIFY(asker.isAnswering());
        stream(1);
        QTRY_VERIFY(atEnd());
        QVERIFY(jump->isHidden());

        // Scrolled away, the page leaves the screen (another section of the window) and comes
        // back: the conversation is shown afresh, at its end and following it.
        bar->setSliderPosition(0);
        bar->triggerAction(QAbstractSlider::SliderMove);
        QVERIFY(jump->isVisible());
        // Hiding the page is what resets the scrolled-away state here; no new question is asked,
        // and the second answer is still streaming.
        page.hide();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        stream(1);
        QTRY_VERIFY(atEnd());
        QVERIFY(jump->isHidden());
        asker.finish();
    }

private:
    // Handed to each page in place of the system clipboard, so the tests leave the user's own
    // clipboard alone. As a member it outlives the pages, which are locals of the tests.
    test::FakePasteboard m_clipboard;
};

// Widgets need the application object this main creates. The moc file is included below because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestAskPageView)
#include "tst_AskPageView.moc"
