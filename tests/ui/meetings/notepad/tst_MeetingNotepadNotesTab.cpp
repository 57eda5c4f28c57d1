#include "ui/meetings/notepad/MeetingNotepadNotesTab.h"

#include "../../../meetings/store/StoreFixture.h"
#include "../people/FakePasteboard.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHMotion.h"
#include "meetings/notes/MeetingNotepad.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"
#include "ui/meetings/people/NoteMentionTextView.h"
#include "ui/meetings/kit/SelectableText.h"
#include "design/AccessibilityEvents.h"
#include "ui/design/lists/ListPage.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>
#include <QTextCursor>

using namespace qh;
using namespace qh::test;

namespace {
MeetingMentionSpan mention(qint64 at, const QString &label)
{
    MeetingMentionSpan span;
    span.location = at;
    span.label = label;
    span.target = MeetingMentionTarget::forSpeaker(QStringLiteral("S1"));
    span.isExplicit = true;
    return span;
}
// The notes tab over two typed lines, the first held while the notepad publishes `change`.
keep_check::Scene notesTabScene(std::function<void(MeetingNotepad &)> change)
{
    struct Stands {
        StoreFixture fixture;
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
        MeetingNotepad pad{*fixture.store, fixture.clock, [this] { return now; }};
        FakePasteboard clipboard;
    };
    auto stands = std::make_shared<Stands>();
    stands->pad.start(stands->fixture.create(), stands->now, QStringLiteral("Standup"));
    stands->pad.setText(QStringLiteral("Budget agreed"), stands->pad.lines().back().id);
    const QUuid second = *stands->pad.insertLine(stands->pad.lines().back().id);
    stands->pad.setText(QStringLiteral("Timeline"), second);
    auto *tab = new MeetingNotepadNotesTab(stands->pad, stands->fixture.clock, stands->clipboard);
    keep_check::Scene scene;
    scene.keep = stands;
    scene.root = keep_check::window(tab, {600, 500});
    auto *held = tab->editors().value(0);
    scene.focused = held ? held->textView() : nullptr;
    scene.selectable = scene.focused;
    Stands *raw = stands.get();
    scene.publish = [raw, change] { change(raw->pad); };
    return scene;
}

// The notes tab over `lines` typed lines and last time's recap (collapsed), in a window of
// `height`; `change` is what the user does.
motion_check::Scene motionScene(int lines, int height, std::function<void(MeetingNotepadNotesTab &, MeetingNotepad &)> change)
{
    struct Stands {
        StoreFixture fixture;
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
        MeetingNotepad pad{*fixture.store, fixture.clock, [this] { return now; }};
        FakePasteboard clipboard;
    };
    auto stands = std::make_shared<Stands>();
    stands->pad.start(stands->fixture.create(), stands->now, QStringLiteral("Standup"));
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            stands->pad.insertLine(stands->pad.lines().back().id);
        stands->pad.setText(QStringLiteral("Line %1").arg(i + 1), stands->pad.lines().back().id);
    }
    auto *tab = new MeetingNotepadNotesTab(stands->pad, stands->fixture.clock, stands->clipboard);
    MeetingsLibrary::LastTime last;
    last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
    last.tasks << QStringLiteral("Send the deck");
    tab->setLastTime(last);
    motion_check::Scene scene;
    scene.keep = stands;
    scene.root = motion_check::window(tab, {420, height});
    scene.moves = tab;
    Stands *raw = stands.get();
    QPointer<MeetingNotepadNotesTab> shown = tab;
    scene.change = [raw, shown, change] {
        if (shown)
            change(*shown, raw->pad);
    };
    return scene;
}

// The recap folds with its spring (response 0.18445 s, critically damped) and its chevron turns
// with it; the header's fill follows the pointer with the kit's 150 ms spring; a line focused
// out of sight is scrolled to with a quick spring (0.07905 s). Under reduce motion the springs
// are the kit's fade (ease-out, 0.12 s); the hover keeps its spring.
const QList<motion_check::Row> &notesTabMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        {"notepad notes tab", "the recap's header is pressed", QHAnimation::spring(0.18445, 1), "the chevron and the recap list",
         QHReducedMotion::Fade, [] { return motionScene(1, 500, [](MeetingNotepadNotesTab &tab, MeetingNotepad &) { tab.recapHeader()->click(); }); }},
        {"notepad notes tab", "the pointer reaches the recap's header", QHMotion::spring150(), "the header's fill",
         QHReducedMotion::Keep, [] {
             return motionScene(1, 500, [](MeetingNotepadNotesTab &tab, MeetingNotepad &) {
                 motion_check::hoverTracker(tab.recapHeader())->setHovered(true);
             });
         }},
        {"notepad notes tab", "a line out of sight is focused", QHAnimation::spring(0.07905, 1), "the lines' scroll",
         QHReducedMotion::Fade, [] {
             // Shown, the tab stands at its last line: the first is out of sight.
             return motionScene(30, 260, [](MeetingNotepadNotesTab &tab, MeetingNotepad &pad) { tab.setFocusedLine(pad.lines().front().id); });
         }},
    };
    return table;
}

// The notepad publishes around a held line (another line typed, a line added, another removed,
// a save): the held line keeps the focus and its selection.
const QList<keep_check::Row> &notesTabKeeping()
{
    static const QList<keep_check::Row> table{
        {"notepad notes tab", "another line typed", [] {
             return notesTabScene([](MeetingNotepad &pad) { pad.setText(QStringLiteral("Timeline moved"), pad.lines()[1].id); });
         }},
        {"notepad notes tab", "a line added after the other", [] {
             return notesTabScene([](MeetingNotepad &pad) {
                 const QUuid added = *pad.insertLine(pad.lines()[1].id);
                 pad.setText(QStringLiteral("Hiring"), added);
             });
         }},
        {"notepad notes tab", "the other line removed", [] {
             return notesTabScene([](MeetingNotepad &pad) {
                 pad.setText(QString(), pad.lines()[1].id);
                 pad.removeLine(pad.lines()[1].id);
             });
         }},
    };
    return table;
}

} // namespace

class tst_MeetingNotepadNotesTab : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<MeetingNotepad> m_pad;
    FakePasteboard m_clipboard;
    std::unique_ptr<MeetingNotepadNotesTab> m_tab;
    QDateTime m_now;

    QUuid line(int i) const { return m_pad->lines()[size_t(i)].id; }
    int count() const { return int(m_pad->lines().size()); }

private Q_SLOTS:
    void init()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        m_fixture = std::make_unique<StoreFixture>();
        const QUuid meeting = m_fixture->create();
        m_now = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
        m_pad = std::make_unique<MeetingNotepad>(*m_fixture->store, m_fixture->clock, [this] { return m_now; });
        m_pad->start(meeting, m_now, QStringLiteral("Standup"));
        m_tab = std::make_unique<MeetingNotepadNotesTab>(*m_pad, m_fixture->clock, m_clipboard);
    }
    void cleanup()
    {
        m_tab.reset();
        m_pad.reset();
        m_fixture.reset();
    }

    void keeping_data() { keep_check::addRows(notesTabKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(notesTabKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void motion_data() { motion_check::addRows(notesTabMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(notesTabMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void freshNotepadShowsThePlaceholderUntilTyping()
    {
        QCOMPARE(m_tab->editors().size(), 1);
        QCOMPARE(m_tab->editors().front()->line().placeholder, std::optional<QString>(MeetingNotepadNotesTab::placeholderText()));
        QCOMPARE(m_tab->timeText(line(0)), QString());
        m_now = m_now.addSecs(65);
        m_tab->editors().front()->line().write(QStringLiteral("H"), {});
        QCOMPARE(m_tab->timeText(line(0)), QStringLiteral("01:05"));
        QVERIFY(!m_tab->editors().front()->line().placeholder);
    }

    // The invitation stands in a fresh notepad only: an empty line among others is just a line.
    void thePlaceholderIsOnlyALoneEmptyLines()
    {
        m_tab->write(line(0), QStringLiteral("one"), {});
        m_tab->editor(line(0))->line().submit();
        QCOMPARE(count(), 2);
        QVERIFY(!m_tab->editor(line(1))->line().placeholder);
        m_tab->write(line(0), QString(), {});
        QVERIFY(!m_tab->editor(line(0))->line().placeholder);
        QVERIFY(!m_tab->editor(line(1))->line().placeholder);
    }

    void pasteSplitsIntoLinesAndKeepsMentions()
    {
        // "Ask @Ana" / "" / "Then @Bo": the blank line is dropped; each mention stays on its line.
        const QString text = QStringLiteral("Ask @Ana\n\nThen @Bo");
        m_tab->editors().front()->line().write(text, {mention(4, QStringLiteral("@Ana")), mention(15, QStringLiteral("@Bo"))});
        QCOMPARE(count(), 2);
        QCOMPARE(m_pad->lines()[0].text, QStringLiteral("Ask @Ana"));
        QCOMPARE(m_pad->lines()[1].text, QStringLiteral("Then @Bo"));
        QCOMPARE(m_pad->lines()[0].mentions, (std::vector<MeetingMentionSpan>{mention(4, QStringLiteral("@Ana"))}));
        QCOMPARE(m_pad->lines()[1].mentions, (std::vector<MeetingMentionSpan>{mention(5, QStringLiteral("@Bo"))}));
        QCOMPARE(m_tab->focusedLine(), std::optional<QUuid>(line(1)));
        QVERIFY(m_tab->editor(line(1))->line().focused);
    }

    // A line's copy goes to the tab's clipboard (where its mentions are remembered), not to the
    // toolkit's behind a dictation's loan.
    void aLinesCopyGoesToTheTabsClipboard()
    {
        m_tab->editors().front()->line().write(QStringLiteral("Ask Ana"), {});
        NoteMentionTextView *view = m_tab->editors().front()->textView();
        view->selectAll();
        view->copySelection();
        QCOMPARE(m_clipboard.text, std::optional<QString>(QStringLiteral("Ask Ana")));
    }

    void returnReachesTheFollowingEmptyLine()
    {
        m_tab->write(line(0), QStringLiteral("one"), {});
        m_tab->editor(line(0))->line().submit();
        QCOMPARE(count(), 2);
        QCOMPARE(m_tab->focusedLine(), std::optional<QUuid>(line(1)));
        m_tab->editor(line(0))->line().submit(); // line 1 is empty: no third line
        QCOMPARE(count(), 2);
        QCOMPARE(m_tab->focusedLine(), std::optional<QUuid>(line(1)));
    }

    void deleteInEmptyLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("swallowed");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("focus");
        QTest::newRow("the only line stays and the key passes") << 1 << 0 << false << 1 << -1;
        QTest::newRow("a second line goes, the caret to the first") << 2 << 1 << true << 1 << 0;
        QTest::newRow("the first of three goes, the caret to the new first") << 3 << 0 << true << 2 << 0;
    }
    void deleteInEmptyLines()
    {
        QFETCH(int, lines);
        QFETCH(int, at);
        QFETCH(bool, swallowed);
        QFETCH(int, left);
        QFETCH(int, focus);
        for (int i = 1; i < lines; ++i)
            m_pad->insertLine(line(i - 1));
        if (lines == 3)
            m_tab->write(line(1), QStringLiteral("keep"), {});
        QCOMPARE(m_tab->editor(line(at))->line().removeEmpty(), swallowed);
        QCOMPARE(count(), left);
        QCOMPARE(m_tab->focusedLine(), focus < 0 ? std::nullopt : std::optional<QUuid>(line(focus)));
    }

    void arrowsStopAtTheEnds()
    {
        m_pad->insertLine(line(0));
        QVERIFY(!m_tab->editor(line(0))->line().move(-1));
        QVERIFY(!m_tab->editor(line(1))->line().move(1));
        QVERIFY(m_tab->editor(line(0))->line().move(1));
        QCOMPARE(m_tab->focusedLine(), std::optional<QUuid>(line(1)));
    }

    void returnKeyInTheEditor()
    {
        QWidget window;
        m_tab->setParent(&window);
        // The tab is the fixture's: it leaves the window however the test ends.
        const auto giveBack = qScopeGuard([this] { m_tab->setParent(nullptr); });
        window.resize(500, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        m_tab->focusLastLine();
        QWidget *view = m_tab->editor(line(0))->textView();
        // Focus follows through queued calls and window events: on two busy cores it once took
        // longer than Qt's five seconds to arrive. The window's focus widget is what the line
        // moves; whether the window is still the active one is the platform's affair.
        QTRY_VERIFY_WITH_TIMEOUT(window.focusWidget() == view, 30000);
        QTest::keyClicks(view, QStringLiteral("hello"));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(count(), 2);
        QCOMPARE(m_pad->lines()[0].text, QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(window.focusWidget() == m_tab->editor(line(1))->textView(), 30000);
    }

    // A line put in between others is Tabbed to in its place: Tab walks the lines as they read.
    void tabWalksTheLinesAsTheyRead()
    {
        QWidget window;
        m_tab->setParent(&window);
        const auto giveBack = qScopeGuard([this] { m_tab->setParent(nullptr); });
        window.resize(500, 400);
        window.show();
        m_tab->write(line(0), QStringLiteral("one"), {});
        m_pad->insertLine(line(0));
        m_tab->write(line(1), QStringLiteral("three"), {});
        m_pad->insertLine(line(0));
        m_tab->write(line(1), QStringLiteral("two"), {});
        QCOMPARE(count(), 3);
        const auto rowOf = [this](QWidget *w) {
            for (int i = 0; i < count(); ++i)
                if (m_tab->editor(line(i))->isAncestorOf(w))
                    return i;
            return -1;
        };
        QList<int> rows;
        for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window) && rowOf(w) >= 0
                && (rows.isEmpty() || rows.last() != rowOf(w)))
                rows << rowOf(w);
        QCOMPARE(rows, (QList<int>{0, 1, 2}));
    }

    // A press anywhere in the notes area that no line takes puts the caret at the end of the
    // line it is level with (the last one below them all), taking the keyboard from wherever it
    // was, and never reaches the window, whose background presses move it.
    void aPressAroundTheLinesFocusesTheirField_data()
    {
        QTest::addColumn<bool>("below");
        QTest::addColumn<int>("focused");
        QTest::newRow("below the lines") << true << 1;
        QTest::newRow("beside the first line") << false << 0;
    }
    void aPressAroundTheLinesFocusesTheirField()
    {
        QFETCH(bool, below);
        QFETCH(int, focused);
        struct Window final : QWidget {
            int presses = 0;
            void mousePressEvent(QMouseEvent *) override { ++presses; }
        } window;
        auto *elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(0, 0, 500, 30);
        m_tab->setParent(&window);
        const auto giveBack = qScopeGuard([this] { m_tab->setParent(nullptr); });
        m_tab->setGeometry(0, 30, 500, 370);
        m_tab->write(line(0), QStringLiteral("first line"), {});
        m_tab->submit(line(0));
        m_tab->write(line(1), QStringLiteral("second"), {});
        window.resize(500, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        elsewhere->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(window.focusWidget() == elsewhere, 30000);
        QTRY_VERIFY(!m_tab->focusedLine());

        QWidget *first = m_tab->editor(line(0))->parentWidget();
        const QPoint at = below ? QPoint(250, m_tab->height() - 20)
                                : QPoint(8, m_tab->widget()->mapTo(m_tab.get(), first->geometry().center()).y());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, m_tab->mapTo(&window, at));
        QCOMPARE(window.presses, 0);
        QCOMPARE(m_tab->focusedLine(), std::optional<QUuid>(line(focused)));
        NoteMentionTextView *view = m_tab->editor(line(focused))->textView();
        QTRY_VERIFY_WITH_TIMEOUT(window.focusWidget() == view, 30000);
        QCOMPARE(view->textCursor().position(), int(m_pad->lines()[size_t(focused)].text.size()));
        QTest::keyClicks(view, QStringLiteral("!"));
        QVERIFY(m_pad->lines()[size_t(focused)].text.endsWith(u'!'));
    }

    // The lines stand 16 points below the top when no recap is shown (none, or the meeting's end
    // took it away), and 16 below the recap when it is: its own 8 and the column's spacing.
    void theLinesStandBelowTheRecapOrTheTop_data()
    {
        QTest::addColumn<bool>("recap");
        QTest::addColumn<bool>("finished");
        QTest::newRow("no recap") << false << false;
        QTest::newRow("a recap") << true << false;
        QTest::newRow("a recap the meeting's end took away") << true << true;
    }
    void theLinesStandBelowTheRecapOrTheTop()
    {
        QFETCH(bool, recap);
        QFETCH(bool, finished);
        if (recap) {
            MeetingsLibrary::LastTime last;
            last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
            last.tasks << QStringLiteral("Send the deck");
            m_tab->setLastTime(last);
        }
        m_tab->resize(420, 300);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        m_tab->setMeetingFinished(finished);
        m_tab->widget()->layout()->activate();
        QWidget *card = m_tab->recapHeader()->parentWidget();
        const bool shown = recap && !finished;
        QCOMPARE(card->isVisible(), shown);
        const int above = shown ? card->geometry().bottom() + 1 : 0;
        QCOMPARE(m_tab->editor(line(0))->parentWidget()->geometry().top() - above, 16);
    }

    // The recap's header, reached by Tab, wears the focus ring round its hover shape; clicked
    // into focus, or left by the keyboard, it wears none.
    void theKeyboardsRecapHeaderWearsTheFocusRing()
    {
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        last.tasks << QStringLiteral("Send the deck");
        m_tab->setLastTime(last);
        m_tab->resize(420, 300);
        m_tab->show();
        m_tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
        QAbstractButton *header = m_tab->recapHeader();
        const QPoint edge(header->width() - 8, 1); // on the ring's 2-point line, right of the caption
        const auto drawn = [&] { return header->grab().toImage().pixel(edge); };
        header->setFocus(Qt::MouseFocusReason);
        QVERIFY(header->hasFocus());
        const QRgb plain = drawn();
        header->clearFocus();
        header->setFocus(Qt::TabFocusReason);
        QVERIFY(header->hasFocus());
        QVERIFY(drawn() != plain);
        header->clearFocus();
        QCOMPARE(drawn(), plain);
    }

    void recapListsFiveTasksThenThreeQuestions()
    {
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        for (int i = 0; i < 7; ++i)
            last.tasks << QStringLiteral("t%1").arg(i);
        for (int i = 0; i < 4; ++i)
            last.questions << QStringLiteral("q%1").arg(i);
        m_tab->setLastTime(last);
        QVERIFY(m_tab->showsRecap());
        m_tab->recapHeader()->click();
        QVERIFY(m_tab->showsLastTime());
        QCOMPARE(m_tab->recapItems(), (QStringList{"t0", "t1", "t2", "t3", "t4", "q0", "q1", "q2"}));
        QCOMPARE(QAccessible::queryAccessibleInterface(m_tab->recapHeader())->text(QAccessible::Value), QStringLiteral("Expanded"));
        m_tab->setMeetingFinished(true);
        QVERIFY(!m_tab->showsRecap());
    }

    // A reader on the bus hears the recap's header as a disclosure: expanded or collapsed, told
    // as it changes, never as a toggle that is pressed.
    void theRecapHeaderIsHeardExpandedOrCollapsed()
    {
        test::AccessibilityEvents heard;
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        last.tasks << QStringLiteral("Send the deck");
        m_tab->setLastTime(last);
        heard.clear(); // the header as it is made
        QAccessibleInterface *header = QAccessible::queryAccessibleInterface(m_tab->recapHeader());
        for (const bool expanded : {false, true, false}) {
            if (expanded != m_tab->showsLastTime())
                m_tab->recapHeader()->click();
            const QAccessible::State state = header->state();
            QVERIFY(state.expandable);
            QCOMPARE(bool(state.expanded), expanded);
            QCOMPARE(bool(state.collapsed), !expanded);
            QVERIFY(!state.checkable && !state.checked);
        }
        QList<QAccessible::State> told;
        for (const auto &e : heard.events())
            if (e.type == QAccessible::StateChanged && e.isStateChange && e.object == m_tab->recapHeader())
                told << e.changedStates;
        QCOMPARE(told.size(), 2);
        for (const QAccessible::State &changed : told)
            QVERIFY(changed.expanded && changed.collapsed);
    }

    // The header's hover fill reaches 4 points beyond its chevron and title, which stand on the
    // recap's 10-point padding; the list keeps its 15-point indent from there.
    void theRecapHeaderReachesBeyondItsColumn()
    {
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        last.tasks << QStringLiteral("Send the deck");
        m_tab->setLastTime(last);
        m_tab->setShowsLastTime(true);
        m_tab->resize(420, 300);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QAbstractButton *header = m_tab->recapHeader();
        QWidget *card = header->parentWidget();
        QTRY_VERIFY(card->width() > 0);
        QCOMPARE(header->geometry().left(), 6);
        QCOMPARE(card->width() - 1 - header->geometry().right(), 6);
        SelectableText *item = m_tab->findChild<SelectableText *>();
        QVERIFY(item);
        // The glyph (14 points, then 6) stands at 10 + 15.
        QCOMPARE(item->mapTo(card, QPoint()).x(), 10 + 15 + 14 + 6);
    }

    // Each item's glyph stands level with its text's first line: the square's middle on the
    // middle of the line's capitals, a point either way at most.
    void aRecapGlyphIsLevelWithItsText()
    {
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        last.tasks << QStringLiteral("HHHH EEEE");
        m_tab->setLastTime(last);
        m_tab->setShowsLastTime(true);
        m_tab->resize(420, 300);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        SelectableText *text = m_tab->findChild<SelectableText *>();
        QVERIFY(text);
        QWidget *row = text->parentWidget();
        QTRY_VERIFY(row->height() > 0);
        const QImage image = row->grab().toImage();
        const QRgb background = image.pixel(image.width() - 1, 0);
        // The middle of what is drawn between two columns, in the row's points.
        const auto inkMiddle = [&](int from, int to) {
            int top = -1, bottom = -1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = from; x < to; ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (std::abs(qGray(p) - qGray(background)) > 60) {
                        if (top < 0)
                            top = y;
                        bottom = y;
                        break;
                    }
                }
            }
            return top < 0 ? -1.0 : (top + bottom + 1) / 2.0 / image.devicePixelRatio();
        };
        const double dpr = image.devicePixelRatio();
        const int textLeft = int(text->geometry().left() * dpr);
        const double glyph = inkMiddle(0, textLeft);
        const double capitals = inkMiddle(textLeft, image.width());
        QVERIFY2(glyph > 0 && capitals > 0, qPrintable(QStringLiteral("%1 %2").arg(glyph).arg(capitals)));
        QVERIFY2(std::abs(glyph - capitals) <= 1.0, qPrintable(QStringLiteral("glyph %1, capitals %2").arg(glyph).arg(capitals)));
    }

    // A line without a time has nothing in its time column for a reader; its time, once
    // stamped, is read before the line.
    void anEmptyTimeColumnIsLeftOutOfTheReadersTree()
    {
        m_tab->resize(420, 300);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QWidget *row = m_tab->editors().front()->parentWidget();
        const auto texts = [row] {
            QStringList names;
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row);
            for (int i = 0; node && i < node->childCount(); ++i)
                if (QAccessibleInterface *child = node->child(i); child && child->role() == QAccessible::StaticText)
                    names << child->text(QAccessible::Name);
            return names;
        };
        QCOMPARE(texts(), QStringList());
        m_now = m_now.addSecs(65);
        m_tab->editors().front()->line().write(QStringLiteral("H"), {});
        QCOMPARE(texts(), QStringList{QStringLiteral("01:05")});
    }

    // Each publish lays the lines out again: a line's time, or a line's empty time column, is not
    // told to a reader again (the sentinel fails a name told again unchanged).
    void aPublishTellsNoLinesTimeAgain()
    {
        m_tab->resize(420, 300);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        m_now = m_now.addSecs(65);
        m_pad->setText(QStringLiteral("Budget"), line(0));
        QVERIFY(m_pad->insertLine(line(0)));
        QCOMPARE(m_tab->editors().size(), 2);
        AccessibilityEvents told;
        m_pad->setText(QStringLiteral("Budget agreed"), line(0));
        m_pad->setText(QStringLiteral("Budget agreed today"), line(0));
        const QList<QObject *> names = told.objects(QAccessible::NameChanged);
        for (MeetingNoteMentionInput *editor : m_tab->editors())
            for (QObject *time : editor->parentWidget()->findChildren<ListText *>(QString(), Qt::FindDirectChildrenOnly))
                QCOMPARE(names.count(time), 0);
    }

    // A line's time sits on the line's first baseline: digits and capitals end on one row.
    void aLinesTimeSharesItsFirstBaseline()
    {
        m_now = m_now.addSecs(65);
        m_tab->editors().front()->line().write(QStringLiteral("HHHH EEEE"), {});
        m_tab->resize(420, 300);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QWidget *row = m_tab->editors().front()->parentWidget();
        QTRY_VERIFY(row->height() > 0);
        // Shown, the caret stands at the text's end; at its start it is left out of the measure.
        m_tab->editors().front()->textView()->moveCursor(QTextCursor::Start);
        const QImage image = row->grab().toImage();
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        // The last row of ink between two columns, in the row's points.
        const auto inkBottom = [&](int from, int to) {
            int bottom = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = from; x < to; ++x)
                    if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60) {
                        bottom = y;
                        break;
                    }
            return bottom < 0 ? -1.0 : (bottom + 1) / image.devicePixelRatio();
        };
        const double dpr = image.devicePixelRatio();
        const int editorLeft = int(m_tab->editors().front()->geometry().left() * dpr);
        const double digits = inkBottom(0, editorLeft);
        // Past the caret, which blinks at the line's start and reaches below the letters.
        const double capitals = inkBottom(editorLeft + int(3 * dpr), image.width());
        QVERIFY2(digits > 0 && capitals > 0, qPrintable(QStringLiteral("%1 %2").arg(digits).arg(capitals)));
        QVERIFY2(std::abs(digits - capitals) <= 1.0, qPrintable(QStringLiteral("digits %1, capitals %2").arg(digits).arg(capitals)));
    }

    // What was left open last time can be selected and copied, as plain text.
    void recapItemsCanBeSelectedAndCopied()
    {
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        last.tasks << QStringLiteral("Send the deck");
        last.questions << QStringLiteral("Who owns the launch?");
        m_tab->setLastTime(last);
        m_tab->setShowsLastTime(true);
        for (const QString &item : {QStringLiteral("Send the deck"), QStringLiteral("Who owns the launch?")}) {
            SelectableText *text = nullptr;
            for (SelectableText *candidate : m_tab->findChildren<SelectableText *>())
                if (candidate->plainText() == item)
                    text = candidate;
            QVERIFY2(text, qPrintable(item));
            QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
            QVERIFY(text->wordWrap());
            text->copySelection();
            QCOMPARE(m_clipboard.text, std::optional(item));
        }
    }

    // On screen, the recap opens and closes with its spring: the chevron turns and the list comes
    // and goes over time, and the header's value follows at once.
    void theRecapFoldsWithItsSpring()
    {
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        last.tasks << QStringLiteral("Send the deck");
        m_tab->setLastTime(last);
        m_tab->resize(420, 500);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QAccessibleInterface *header = QAccessible::queryAccessibleInterface(m_tab->recapHeader());
        QCOMPARE(header->text(QAccessible::Value), QStringLiteral("Collapsed"));
        m_tab->recapHeader()->click();
        QCOMPARE(header->text(QAccessible::Value), QStringLiteral("Expanded"));
        QVERIFY(m_tab->recapListShows());
        QCOMPARE(m_tab->recapChevronTurn(), 0.0);
        m_fixture->clock.advance(std::chrono::milliseconds(40));
        QTRY_VERIFY(m_tab->recapChevronTurn() > 0.05);
        QVERIFY(m_tab->recapChevronTurn() < 0.95);
        m_fixture->clock.advance(std::chrono::seconds(2));
        QTRY_COMPARE(m_tab->recapChevronTurn(), 1.0);
        m_tab->recapHeader()->click();
        QCOMPARE(header->text(QAccessible::Value), QStringLiteral("Collapsed"));
        QVERIFY(!m_tab->recapListShows());
        m_fixture->clock.advance(std::chrono::seconds(2));
        QTRY_COMPARE(m_tab->recapChevronTurn(), 0.0);
    }

    // Focusing a line below the view scrolls it into view with the scroll's spring, not at once.
    void theFocusedLineIsScrolledToOverTime()
    {
        QUuid last = line(0);
        for (int i = 0; i < 30; ++i)
            last = *m_pad->insertLine(last);
        m_tab->resize(420, 300);
        QScrollBar *bar = m_tab->verticalScrollBar();
        m_tab->show();
        // Coming on screen puts the caret in the last line, and the scroll goes there over time.
        QCOMPARE(m_tab->focusedLine(), std::optional<QUuid>(last));
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QTRY_COMPARE(m_tab->focusWidget(), m_tab->editor(last)->textView());
        m_fixture->clock.advance(std::chrono::seconds(1));
        // The least scrolling that shows the row: the column's 16-point end margin may stay out.
        QTRY_VERIFY2(bar->value() > 0 && bar->value() >= bar->maximum() - 16, qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
        const int bottom = bar->value();
        m_tab->setFocusedLine(line(0));
        QCOMPARE(bar->value(), bottom);
        m_fixture->clock.advance(std::chrono::seconds(1));
        // Back up to the first row, below the column's 16-point top margin.
        QTRY_VERIFY2(bar->value() <= 16, qPrintable(QString::number(bar->value())));
        QTRY_COMPARE(m_tab->focusWidget(), m_tab->editor(line(0))->textView());
    }

    // A line that comes below the view, from Return in the last line or a pasted block, is
    // scrolled wholly into view, though the list had not yet grown to hold it when it was focused.
    void aNewLineBelowTheViewIsScrolledTo_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::newRow("return in the last line") << false;
        QTest::newRow("three lines pasted into it") << true;
    }
    void aNewLineBelowTheViewIsScrolledTo()
    {
        QFETCH(bool, paste);
        QUuid last = line(0);
        for (int i = 0; i < 20; ++i) {
            m_pad->setText(QStringLiteral("Line %1").arg(i), last);
            last = *m_pad->insertLine(last);
        }
        m_tab->resize(420, 300);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QScrollBar *bar = m_tab->verticalScrollBar();
        m_fixture->clock.advance(std::chrono::seconds(1));
        QTRY_VERIFY(bar->value() > 0 && bar->value() >= bar->maximum() - 16);
        if (paste)
            m_tab->write(last, QStringLiteral("Budget\nTimeline\nHiring"), {});
        else {
            m_tab->write(last, QStringLiteral("Budget"), {});
            m_tab->submit(last);
        }
        const QUuid added = m_pad->lines().back().id;
        QVERIFY(added != last);
        QCOMPARE(m_tab->focusedLine(), std::optional<QUuid>(added));
        m_fixture->clock.advance(std::chrono::seconds(1));
        QWidget *row = m_tab->editor(added)->parentWidget();
        const auto inView = [&] {
            const QRect at(row->mapTo(m_tab->viewport(), QPoint()), row->size());
            return m_tab->viewport()->rect().contains(at);
        };
        QTRY_VERIFY2(inView(), qPrintable(QStringLiteral("row at %1, view %2 high, scrolled %3 of %4")
                                              .arg(row->mapTo(m_tab->viewport(), QPoint()).y())
                                              .arg(m_tab->viewport()->height())
                                              .arg(bar->value())
                                              .arg(bar->maximum())));
    }

    // Shown again (the panel brought back), the tab puts the caret in its last line wherever it
    // was; a line taken away with the caret in it hands the caret to the line before it.
    void comingOnScreenFocusesTheLastLine()
    {
        const QUuid second = *m_pad->insertLine(line(0));
        const QUuid third = *m_pad->insertLine(second);
        m_pad->setText(QStringLiteral("Budget"), line(0));
        m_pad->setText(QStringLiteral("Timeline"), second);
        QWidget window;
        m_tab->setParent(&window);
        const auto giveBack = qScopeGuard([this] { m_tab->setParent(nullptr); });
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.focusWidget(), m_tab->editor(third)->textView());
        QCOMPARE(m_tab->focusedLine(), std::optional<QUuid>(third));
        // Shown again over a written last line, the caret stands at its end, to type on.
        m_pad->setText(QStringLiteral("Hiring"), third);
        window.hide();
        window.show();
        QTRY_COMPARE(window.focusWidget(), m_tab->editor(third)->textView());
        QVERIFY(m_tab->editor(third)->textView()->textCursor().atEnd());
        m_pad->setText(QString(), third);

        m_tab->setFocusedLine(line(0));
        QTRY_COMPARE(window.focusWidget(), m_tab->editor(line(0))->textView());
        window.hide();
        window.show();
        QTRY_COMPARE(m_tab->focusedLine(), std::optional<QUuid>(third));
        QTRY_COMPARE(window.focusWidget(), m_tab->editor(third)->textView());

        QVERIFY(m_pad->removeLine(third));
        QCOMPARE(m_tab->focusedLine(), std::optional<QUuid>(second));
        QCOMPARE(window.focusWidget(), m_tab->editor(second)->textView());
    }
};

QTEST_MAIN(tst_MeetingNotepadNotesTab)
#include "tst_MeetingNotepadNotesTab.moc"
