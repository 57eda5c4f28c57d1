#include "QuestionsTestSession.h"
#include "design/AccessibilityEvents.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/questions/ChatHistory.h"
#include "ui/meetings/questions/ChatHistoryRail.h"
#include "ui/meetings/questions/ChatRailButtons.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

const QTimeZone kBerlin("Europe/Berlin");

QDateTime berlin(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    date.setTimeZone(kBerlin);
    return date;
}

MeetingChatSummary chat(int n, const QDateTime &updated = {})
{
    return {QUuid(quint32(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), QString::number(n), updated, std::nullopt, std::nullopt};
}

// A chat row at rest, in a window; the change is the scene's.
motion_check::Scene chatRow(const std::function<void(ChatHistoryRow &)> &change)
{
    auto clock = std::make_shared<ManualClock>();
    auto *row = new ChatHistoryRow(chat(1), *clock);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(row, {280, 80});
    scene.moves = row;
    scene.change = [row, change] { change(*row); };
    return scene;
}

const QList<motion_check::Row> &chatRowMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        {"chat row", "the pointer enters", QHMotion::ease150(), "the highlight and the Chat actions button",
         QHReducedMotion::Fade, [] { return chatRow([](ChatHistoryRow &row) { motion_check::hoverTracker(&row)->setHovered(true); }); }},
        {"chat row", "the keyboard reaches it", QHMotion::ease150(), "the highlight, the focus ring and the button",
         QHReducedMotion::Fade, [] { return chatRow([](ChatHistoryRow &row) { row.setState({false, false, false, false, true}); }); }},
        {"chat row", "its chat opens", QHMotion::ease150(), "the highlight", QHReducedMotion::Fade,
         [] { return chatRow([](ChatHistoryRow &row) { row.setState({true, false, false, false, false}); }); }},
    };
    return table;
}

// The rail's back and "New chat" buttons change their fill at once under the pointer, coming and
// going, with motion or without.
const QList<motion_check::Row> &railButtonMotion()
{
    using motion_check::Row;
    const auto scene = [](bool back, bool enters) {
        auto clock = std::make_shared<ManualClock>();
        QAbstractButton *button = back ? static_cast<QAbstractButton *>(new RailBackButton(QStringLiteral("Back"), *clock))
                                       : new RailNewChatButton(QStringLiteral("New chat"), *clock);
        motion_check::Scene made;
        made.keep = clock;
        made.root = motion_check::window(button, {240, 80});
        made.moves = button;
        if (!enters)
            motion_check::hoverTracker(button)->setHovered(true);
        made.change = [button, enters] { motion_check::hoverTracker(button)->setHovered(enters); };
        return made;
    };
    static const QList<Row> table{
        {"rail back button", "the pointer enters", {}, "its fill", QHReducedMotion::Instant,
         [scene] { return scene(true, true); }, std::nullopt, {}, true},
        {"rail back button", "the pointer leaves", {}, "its fill", QHReducedMotion::Instant,
         [scene] { return scene(true, false); }, std::nullopt, {}, true},
        {"rail new chat button", "the pointer enters", {}, "its ghost fill", QHReducedMotion::Instant,
         [scene] { return scene(false, true); }, std::nullopt, {}, true},
        {"rail new chat button", "the pointer leaves", {}, "its ghost fill", QHReducedMotion::Instant,
         [scene] { return scene(false, false); }, std::nullopt, {}, true},
    };
    return table;
}

// The rail over two stored chats, the first one's row held while another chat is stored and
// the list is read again: its actions button and menu, and its title while it is renamed.
struct RailScene {
    test::QuestionsSession f;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    MeetingChat held = f.store(QStringLiteral("What did we decide?"), QDateTime::currentDateTimeUtc());
    MeetingChat other = f.store(QStringLiteral("Who owns the launch?"), QDateTime::currentDateTimeUtc().addDays(-3));
};

const QList<keep_check::Row> &railKeeping()
{
    const auto scene = [](bool renaming) {
        auto r = std::make_shared<RailScene>();
        auto *rail = new ChatHistoryRail(*r->f.session, r->clock, kBerlin);
        rail->setMinimumSize(272, 400);
        r->f.session->loadChats();
        keep_check::Scene scene;
        scene.keep = r;
        scene.root = QTest::qWaitFor([&] { return rail->row(r->other.id) != nullptr; }) ? keep_check::window(rail, {320, 480}) : nullptr;
        ChatHistoryRow *row = rail->row(r->held.id);
        if (!row)
            return scene;
        if (renaming) {
            rail->beginRename(row->chat());
            scene.focused = row->renameField();
            scene.selectable = row->renameField();
        } else {
            motion_check::hoverTracker(row)->setHovered(true);
            QPointer<QHIconButton> actions = row->actionsButton();
            scene.pressed = actions;
            scene.focused = actions;
            scene.openMenu = [actions] {
                if (actions)
                    actions->click();
                return QHMenuWindow::shared().isOpen();
            };
            scene.menuIsOpen = [] { return QHMenuWindow::shared().isOpen(); };
        }
        RailScene *s = r.get();
        QPointer<ChatHistoryRail> shown = rail;
        scene.publish = [s, shown] {
            const MeetingChat added = s->f.store(QStringLiteral("What is next?"), QDateTime::currentDateTimeUtc());
            s->f.session->loadChats();
            (void)QTest::qWaitFor([&] { return !shown || shown->row(added.id); });
        };
        return scene;
    };
    static const QList<keep_check::Row> table{
        {"chat history rail", "another chat is stored", [scene] { return scene(false); }},
        {"chat history rail, renaming", "another chat is stored", [scene] { return scene(true); }},
    };
    return table;
}

} // namespace

Q_DECLARE_METATYPE(ChatHistoryGroup)

class TestChatHistoryRail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void groups_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("title");
        using G = ChatHistoryGroup;
        QTest::newRow("a minute before midnight") << "2026-05-14T23:59:00" << "2026-05-15T00:01:00" << G{G::Kind::yesterday}.title();
        QTest::newRow("later today") << "2026-05-15T00:00:00" << "2026-05-15T23:00:00" << "Today";
        QTest::newRow("in the future") << "2026-06-01T10:00:00" << "2026-05-15T10:00:00" << "Today";
        QTest::newRow("6 days") << "2026-05-09T10:00:00" << "2026-05-15T08:00:00" << "Last week";
        QTest::newRow("7 days") << "2026-05-08T10:00:00" << "2026-05-15T10:00:00" << "2 weeks ago";
        QTest::newRow("13 days") << "2026-05-02T10:00:00" << "2026-05-15T10:00:00" << "2 weeks ago";
        QTest::newRow("14 days, same month") << "2026-05-01T10:00:00" << "2026-05-15T10:00:00" << "1 month ago";
        QTest::newRow("previous month, 10 days") << "2026-04-28T10:00:00" << "2026-05-08T10:00:00" << "2 weeks ago";
        QTest::newRow("30 March seen 2 May") << "2026-03-30T10:00:00" << "2026-05-02T10:00:00" << "2 months ago";
        QTest::newRow("December seen February") << "2025-12-20T10:00:00" << "2026-02-10T10:00:00" << "2 months ago";
        QTest::newRow("January seen February") << "2026-01-20T10:00:00" << "2026-02-10T10:00:00" << "1 month ago";
        // Across the spring change a calendar day is 23 hours: still two days.
        QTest::newRow("over the clock change") << "2026-03-28T23:30:00" << "2026-03-30T00:30:00" << "Last week";
    }
    void groups()
    {
        QFETCH(QString, date);
        QFETCH(QString, now);
        QFETCH(QString, title);
        QCOMPARE(ChatHistoryGroup::of(berlin(date), berlin(now), kBerlin).title(), title);
    }

    void sectionsFollowTheList()
    {
        const QDateTime now = berlin("2026-05-15T12:00:00");
        const auto sections = chatHistorySections(
            {chat(1, now), chat(2, now.addSecs(-3600)), chat(3, now.addDays(-1)), chat(4, now.addDays(-40))}, now, kBerlin);
        QCOMPARE(sections.size(), size_t(3));
        QCOMPARE(sections[0].chats.size(), size_t(2));
        QCOMPARE(sections[2].group, (ChatHistoryGroup{ChatHistoryGroup::Kind::monthsAgo, 1}));
        QVERIFY(chatHistorySections({}, now, kBerlin).empty());
    }

    void keyboardWalk_data()
    {
        QTest::addColumn<int>("focused"); // 0: none, 9: a chat no longer listed
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("renaming");
        QTest::addColumn<int>("expected"); // 0: not handled
        QTest::newRow("down from nothing") << 0 << 1 << false << 1;
        QTest::newRow("up from nothing") << 0 << -1 << false << 3;
        QTest::newRow("down") << 1 << 1 << false << 2;
        QTest::newRow("down on the last stays") << 3 << 1 << false << 3;
        QTest::newRow("up on the first stays") << 1 << -1 << false << 1;
        QTest::newRow("gone counts as none") << 9 << 1 << false << 1;
        QTest::newRow("renaming passes the key on") << 1 << 1 << true << 0;
    }
    void keyboardWalk()
    {
        QFETCH(int, focused);
        QFETCH(int, step);
        QFETCH(bool, renaming);
        QFETCH(int, expected);
        const std::vector<MeetingChatSummary> chats{chat(1), chat(2), chat(3)};
        const std::optional<QUuid> from = focused ? std::optional<QUuid>(chat(focused).id) : std::nullopt;
        const auto next = ChatHistoryKeys::move(chats, from, step, renaming);
        QCOMPARE(next, expected ? std::optional<QUuid>(chat(expected).id) : std::nullopt);
        QCOMPARE(ChatHistoryKeys::home({}, false), std::nullopt);
        QCOMPARE(ChatHistoryKeys::end(chats, false), std::optional<QUuid>(chat(3).id));
    }

    void renameResult_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("same") << "Plans" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
        QTest::newRow("blanks") << "  \n " << std::optional<QString>();
        QTest::newRow("trimmed") << "  Budget  " << std::optional<QString>(QStringLiteral("Budget"));
        QTest::newRow("same after trimming") << " Plans " << std::optional<QString>();
    }
    void renameResult()
    {
        QFETCH(QString, draft);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(chatRenameResult(draft, QStringLiteral("Plans")), expected);
    }

    void spinnerFrames()
    {
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        QCOMPARE(brailleSpinnerFrame(reference.addMSecs(350), false), QChar(0x2838));
        QCOMPARE(brailleSpinnerFrame(reference.addMSecs(1050), false), QChar(0x280B));
        QCOMPARE(brailleSpinnerFrame(reference.addMSecs(350), true), QChar(0x280B));
    }

    void statusAndRenameThroughTheStore()
    {
        test::QuestionsSession f;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat stored = f.store(QStringLiteral("What did we decide?"), QDateTime::currentDateTimeUtc());
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        QCOMPARE(rail.statusMessage(), QStringLiteral("Loading chats…"));
        QSignalSpy loaded(f.session.get(), &MeetingAskSession::hasLoadedChatsChanged);
        f.session->loadChats();
        QTRY_VERIFY(f.session->hasLoadedChats());
        QCOMPARE(rail.statusMessage(), QString());
        QCOMPARE(rail.sectionTitles(), QStringList{QStringLiteral("Today")});

        ChatHistoryRow *row = rail.row(stored.id);
        QVERIFY(row);
        rail.show();
        rail.beginRename(row->chat());
        QVERIFY(row->state().isRenaming);
        int commits = 0;
        auto commit = row->onCommitRename;
        row->onCommitRename = [&](std::optional<QString> title) {
            ++commits;
            commit(title);
        };
        // Typed over the selected title, as the user renames.
        QTest::keyClicks(row->renameField(), QStringLiteral("  Decisions  "));
        QTest::keyClick(row->renameField(), Qt::Key_Return);
        row->renameField()->clearFocus(); // the focus loss after Return commits nothing more
        QCOMPARE(commits, 1);
        QVERIFY(!rail.renaming());
        QTRY_COMPARE(f.stored(stored.id)->customTitle, std::optional<QString>(QStringLiteral("Decisions")));
        QTRY_COMPARE(rail.row(stored.id)->chat().title, QStringLiteral("Decisions"));
    }

    void arrowsWalkTheRows()
    {
        test::QuestionsSession f;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat newer = f.store(QStringLiteral("Newer"), QDateTime::currentDateTimeUtc());
        const MeetingChat older = f.store(QStringLiteral("Older"), QDateTime::currentDateTimeUtc().addDays(-3));
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        f.session->loadChats();
        QTRY_VERIFY(rail.row(older.id));
        QVERIFY(rail.handleKey(Qt::Key_Down));
        QCOMPARE(rail.focusedChat(), std::optional<QUuid>(newer.id));
        QVERIFY(rail.row(newer.id)->state().hasKeyboard);
        QVERIFY(rail.handleKey(Qt::Key_End));
        QCOMPARE(rail.focusedChat(), std::optional<QUuid>(older.id));
        QVERIFY(!rail.row(newer.id)->state().hasKeyboard);
        QVERIFY(rail.handleKey(Qt::Key_Down)); // stays on the last
        QCOMPARE(rail.focusedChat(), std::optional<QUuid>(older.id));
        QVERIFY(!rail.handleKey(Qt::Key_Left));
        rail.beginRename(rail.row(older.id)->chat());
        QVERIFY(!rail.handleKey(Qt::Key_Up)); // a rename keeps the keys
    }

    // The rail's back and "New chat" buttons wear the kit's focus ring when the keyboard reaches
    // them, and none after a click: without it, Tab into the rail shows no place at all.
    void railButtonsShowWhereTheKeyboardIs_data()
    {
        QTest::addColumn<bool>("back");
        QTest::newRow("Back") << true;
        QTest::newRow("New chat") << false;
    }
    void railButtonsShowWhereTheKeyboardIs()
    {
        QFETCH(bool, back);
        ManualClock clock(QDateTime::currentDateTimeUtc());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        RailButtonBase *button = back ? static_cast<RailButtonBase *>(new RailBackButton(QStringLiteral("Back"), clock, &window))
                                      : new RailNewChatButton(QStringLiteral("New chat"), clock, &window);
        layout->addWidget(before);
        layout->addWidget(button);
        window.resize(240, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QPoint edge(1, button->height() / 2); // inside the ring's 2-point line
        button->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->hasFocus());
        QVERIFY(!button->showsFocusRing());
        const QRgb plain = button->grab().toImage().pixel(edge);
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(button->showsFocusRing());
        QVERIFY(button->grab().toImage().pixel(edge) != plain);
        QTest::keyClick(button, Qt::Key_Backtab);
        QTRY_VERIFY(before->hasFocus());
        QCOMPARE(button->grab().toImage().pixel(edge), plain);
    }

    // A row wears its focus ring, highlight and actions button for the keyboard: a click that
    // gives it the focus shows none of them (the open chat's own highlight aside), and the
    // arrows from there bring the ring to the row they reach.
    void aClickedRowWearsNoFocusRing()
    {
        test::QuestionsSession f;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat newer = f.store(QStringLiteral("Newer"), QDateTime::currentDateTimeUtc());
        const MeetingChat older = f.store(QStringLiteral("Older"), QDateTime::currentDateTimeUtc().addSecs(-60));
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        rail.resize(272, 400);
        rail.show();
        rail.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rail));
        f.session->loadChats();
        QTRY_VERIFY(rail.row(older.id));
        ChatHistoryRow *row = rail.row(newer.id);
        QTRY_VERIFY(row->isVisible());
        const QPoint edge(1, row->height() / 2); // inside the ring's 2-point line
        const QRgb plain = row->grab().toImage().pixel(edge);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 3, row->height() / 2));
        QVERIFY(row->hasFocus());
        QCOMPARE(rail.focusedChat(), std::optional<QUuid>(newer.id));
        QVERIFY(!row->state().hasKeyboard);
        clock.advance(std::chrono::seconds(1));
        QCOMPARE(row->grab().toImage().pixel(edge), plain);
        QTest::keyClick(row, Qt::Key_Down);
        ChatHistoryRow *below = rail.row(older.id);
        QTRY_VERIFY(below->hasFocus());
        QVERIFY(below->state().hasKeyboard);
        QVERIFY(!row->state().hasKeyboard);
    }

    // The focus that comes back to a row keeps the look the row had: a clicked row gets no ring
    // when a menu over it closes, its window is active again or a rename begun from the pointer
    // ends; a row the keyboard reached keeps its ring through the same.
    void theFocusComingBackKeepsTheRowsLook_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::addColumn<QString>("via");
        for (const bool keyboard : {false, true}) {
            const char *how = keyboard ? "reached by Tab, " : "clicked, ";
            QTest::newRow(qPrintable(QString::fromLatin1(how) + QStringLiteral("a menu closes"))) << keyboard << QStringLiteral("popup");
            QTest::newRow(qPrintable(QString::fromLatin1(how) + QStringLiteral("the window comes back"))) << keyboard << QStringLiteral("window");
        }
        QTest::newRow("its actions button clicked, a rename ends") << false << QStringLiteral("rename");
        QTest::newRow("its actions button reached by Tab, a rename ends") << true << QStringLiteral("rename");
    }
    void theFocusComingBackKeepsTheRowsLook()
    {
        QFETCH(bool, byKeyboard);
        QFETCH(QString, via);
        test::QuestionsSession f;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat newer = f.store(QStringLiteral("Newer"), QDateTime::currentDateTimeUtc());
        const MeetingChat older = f.store(QStringLiteral("Older"), QDateTime::currentDateTimeUtc().addSecs(-60));
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        auto *elsewhere = new QLineEdit(&rail);
        elsewhere->setGeometry(0, 380, 100, 20);
        rail.resize(272, 400);
        rail.show();
        rail.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rail));
        f.session->loadChats();
        QTRY_VERIFY(rail.row(older.id));
        ChatHistoryRow *row = rail.row(newer.id);
        QTRY_VERIFY(row->isVisible());
        const Qt::FocusReason arrives = byKeyboard ? Qt::TabFocusReason : Qt::MouseFocusReason;
        if (via == QLatin1String("rename")) {
            row->setFocus(Qt::TabFocusReason); // shows the button, as the pointer over the row does
            QTRY_VERIFY(row->actionsButton()->isVisible());
            row->actionsButton()->setFocus(arrives);
            QVERIFY(row->actionsButton()->hasFocus());
            rail.beginRename(row->chat());
            QTRY_VERIFY(row->renameField()->hasFocus());
            QTest::keyClick(row->renameField(), Qt::Key_Return);
            QTRY_VERIFY(!row->state().isRenaming);
        } else {
            row->setFocus(arrives);
            QCOMPARE(row->state().hasKeyboard, byKeyboard);
            const Qt::FocusReason away = via == QLatin1String("popup") ? Qt::PopupFocusReason : Qt::ActiveWindowFocusReason;
            elsewhere->setFocus(away);
            QVERIFY(!row->hasFocus());
            row->setFocus(away);
        }
        QVERIFY(row->hasFocus());
        QCOMPARE(rail.focusedChat(), std::optional<QUuid>(newer.id));
        QCOMPARE(row->state().hasKeyboard, byKeyboard);
        QVERIFY(!rail.row(older.id)->state().hasKeyboard);
    }

    // Tab from a row goes on to its "Chat actions" button, which stays while it holds the
    // keyboard (it shows while its row has the keyboard, and would otherwise go as it arrives,
    // taking the focus with it); Tab again leaves it for what follows.
    void tabReachesTheRowsActionsButton()
    {
        test::QuestionsSession f;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat newer = f.store(QStringLiteral("Newer"), QDateTime::currentDateTimeUtc());
        const MeetingChat older = f.store(QStringLiteral("Older"), QDateTime::currentDateTimeUtc().addSecs(-60));
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        rail.resize(272, 400);
        rail.show();
        rail.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rail));
        f.session->loadChats();
        QTRY_VERIFY(rail.row(older.id));
        ChatHistoryRow *row = rail.row(newer.id);
        QTRY_VERIFY(row->isVisible());
        rail.setFocusedChat(newer.id);
        QTRY_VERIFY(row->hasFocus());
        clock.advance(std::chrono::seconds(1));
        QHIconButton *actions = row->actionsButton();
        QVERIFY(actions->isVisible());
        QTest::keyClick(row, Qt::Key_Tab);
        QTRY_VERIFY(actions->hasFocus());
        clock.advance(std::chrono::seconds(1));
        QVERIFY(actions->isVisible());
        QVERIFY(actions->hasFocus());
        QVERIFY(actions->showsFocusRing());
        QTest::keyClick(actions, Qt::Key_Tab);
        QTRY_VERIFY(!actions->hasFocus());
        QVERIFY(QApplication::focusWidget() != nullptr);
        QTRY_VERIFY((clock.advance(std::chrono::milliseconds(100)), !actions->isVisible()));
    }

    void sectionsStandEightApartAndRowsTwo()
    {
        test::QuestionsSession f;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const MeetingChat first = f.store(QStringLiteral("First"), now);
        const MeetingChat second = f.store(QStringLiteral("Second"), now.addSecs(-60));
        const MeetingChat older = f.store(QStringLiteral("Older"), now.addDays(-3));
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        rail.resize(272, 600);
        rail.show();
        f.session->loadChats();
        QTRY_VERIFY(rail.row(older.id));
        QCOMPARE(rail.sectionTitles().size(), 2);
        QLabel *lastWeek = nullptr;
        for (QLabel *label : rail.findChildren<QLabel *>())
            if (label->text() == QStringLiteral("LAST WEEK"))
                lastWeek = label;
        QVERIFY(lastWeek);
        const auto top = [&rail](QWidget *w) { return w->mapTo(&rail, QPoint(0, 0)).y(); };
        const auto bottom = [&](QWidget *w) { return top(w) + w->height(); };
        QTRY_COMPARE(top(rail.row(second.id)) - bottom(rail.row(first.id)), 2);
        // The title's own 12 points above its text lie inside the label.
        QCOMPARE(top(lastWeek) - bottom(rail.row(second.id)), 8);
        QCOMPARE(top(rail.row(older.id)) - bottom(lastWeek), 0);
        // A later title: 12 above its 20-point line, 4 below.
        QCOMPARE(lastWeek->height(), 36);
    }

    // A group's title is a heading to assistive technologies (a screen reader's heading keys
    // reach it), not a text described as "header".
    void groupTitlesAreHeadings()
    {
        test::QuestionsSession f;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat chat = f.store(QStringLiteral("What did we decide?"), QDateTime::currentDateTimeUtc());
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        f.session->loadChats();
        QTRY_VERIFY(rail.row(chat.id));
        QLabel *today = nullptr;
        for (QLabel *label : rail.findChildren<QLabel *>())
            if (label->text() == QStringLiteral("TODAY"))
                today = label;
        QVERIFY(today);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(today);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Heading);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("TODAY"));
        QVERIFY(face->text(QAccessible::Description).isEmpty());
    }

    // An answer streams in the open chat: each piece of it publishes the session's turns, but
    // nothing the rail shows changes, so its headings are not made again under a screen
    // reader resting on one.
    void aStreamingAnswerLeavesTheHeadingsStanding()
    {
        test::QuestionsSession f;
        test::StreamingAsker asker;
        f.asker = &asker;
        f.sources = test::QuestionsSession::oneMeeting();
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat chat = f.store(QStringLiteral("What did we decide?"), QDateTime::currentDateTimeUtc());
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        f.session->loadChats();
        QTRY_VERIFY(rail.row(chat.id));
        QVERIFY(f.session->ask(QStringLiteral("Who owns the launch?")));
        QTRY_VERIFY(asker.isAnswering());
        asker.say(QStringLiteral("Ada "));
        QCoreApplication::processEvents();
        QPointer<QLabel> today;
        for (QLabel *label : rail.findChildren<QLabel *>())
            if (label->text() == QStringLiteral("TODAY"))
                today = label;
        QVERIFY(today);
        QSignalSpy turns(f.session.get(), &MeetingAskSession::turnsChanged);
        for (const char *words : {"owns ", "the ", "launch."}) {
            asker.say(QString::fromLatin1(words));
            QCoreApplication::processEvents();
        }
        QVERIFY(turns.count() >= 3);
        QVERIFY(today);
        QCOMPARE(today->text(), QStringLiteral("TODAY"));
        asker.finish();
        QTRY_VERIFY(!f.session->isAnswering());
    }

    // Each change of the session's chats hands every row its chat again: a row's name is told to
    // a reader only when the chat is renamed (the sentinel fails one told again unchanged).
    void aRowsNameIsToldOnlyWhenItChanges()
    {
        test::QuestionsSession f;
        test::StreamingAsker asker;
        f.asker = &asker;
        f.sources = test::QuestionsSession::oneMeeting();
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat chat = f.store(QStringLiteral("What did we decide?"), QDateTime::currentDateTimeUtc());
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        rail.resize(260, 400);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        f.session->loadChats();
        QTRY_VERIFY(rail.row(chat.id));
        ChatHistoryRow *row = rail.row(chat.id);
        test::AccessibilityEvents told;
        QVERIFY(f.session->ask(QStringLiteral("Who owns the launch?")));
        QTRY_VERIFY(asker.isAnswering());
        for (const char *words : {"Ada ", "owns ", "the ", "launch."}) {
            asker.say(QString::fromLatin1(words));
            QCoreApplication::processEvents();
        }
        asker.finish();
        QTRY_VERIFY(!f.session->isAnswering());
        QCOMPARE(rail.row(chat.id), row);
        QCOMPARE(told.objects(QAccessible::NameChanged).count(row), 0);
    }

    void escapeGivesUpTheRename()
    {
        test::QuestionsSession f;
        ManualClock clock;
        const MeetingChat stored = f.store(QStringLiteral("Question"), QDateTime::currentDateTimeUtc());
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        f.session->loadChats();
        QTRY_VERIFY(rail.row(stored.id));
        ChatHistoryRow *row = rail.row(stored.id);
        rail.beginRename(row->chat());
        std::vector<std::optional<QString>> commits;
        row->onCommitRename = [&](std::optional<QString> title) { commits.push_back(title); };
        row->renameField()->setText(QStringLiteral("Dropped"));
        QTest::keyClick(row->renameField(), Qt::Key_Escape);
        row->commitRename();
        QCOMPARE(commits, (std::vector<std::optional<QString>>{std::nullopt}));
    }

    // The field's focus goes away for a while and comes back: its own right-click menu (to paste)
    // or another window. The rename stays open with its text; a click or Tab elsewhere ends it.
    void aRenameOutlivesAPopupOrAnotherWindow_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("ends");
        QTest::newRow("the field's context menu") << int(Qt::PopupFocusReason) << false;
        QTest::newRow("another window") << int(Qt::ActiveWindowFocusReason) << false;
        QTest::newRow("a click elsewhere") << int(Qt::MouseFocusReason) << true;
        QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
    }
    void aRenameOutlivesAPopupOrAnotherWindow()
    {
        QFETCH(int, reason);
        QFETCH(bool, ends);
        test::QuestionsSession f;
        ManualClock clock;
        const MeetingChat stored = f.store(QStringLiteral("Question"), QDateTime::currentDateTimeUtc());
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *rail = new ChatHistoryRail(*f.session, clock, kBerlin);
        auto *elsewhere = new QLineEdit;
        column->addWidget(rail);
        column->addWidget(elsewhere);
        window.resize(272, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        f.session->loadChats();
        QTRY_VERIFY(rail->row(stored.id));
        ChatHistoryRow *row = rail->row(stored.id);
        rail->beginRename(row->chat());
        QTRY_VERIFY(row->renameField()->hasFocus());
        QTest::keyClicks(row->renameField(), QStringLiteral("Budget"));

        QMenu menu;
        QWidget other;
        switch (Qt::FocusReason(reason)) {
        case Qt::PopupFocusReason:
            menu.addAction(QStringLiteral("Paste"));
            menu.popup(window.mapToGlobal(QPoint(20, 20)));
            QTRY_VERIFY(menu.isVisible());
            break;
        case Qt::ActiveWindowFocusReason:
            other.resize(100, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            break;
        default:
            // The focus moves within the window the user is in, from the field that has the
            // keyboard: a window of an earlier row may still be taking the activation back, and a
            // focus moved while the field does not hold the keyboard tells it nothing.
            // Under load the window may lose the activation between the look and the move, and a
            // move into an inactive window lands nowhere: the move is made again until the
            // keyboard has left the field (the rail's answer to it is checked below); a window
            // that lost the activation is asked for it again, as nothing else gives it back.
            // A move that reached the other field through the activation coming back (which
            // tells the field nothing of the user's move) is made again from the field.
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                if (!rail->renaming())
                    return true;
                if (!window.isActiveWindow())
                    window.activateWindow();
                else if (row->renameField()->hasFocus())
                    elsewhere->setFocus(Qt::FocusReason(reason));
                else if (elsewhere->hasFocus())
                    row->renameField()->setFocus(Qt::OtherFocusReason);
                return false;
            }(), 30000);
            break;
        }
        QCoreApplication::processEvents();
        const auto renamed = [&] { return f.stored(stored.id)->customTitle == std::optional<QString>(QStringLiteral("Budget")); };
        if (ends) {
            QTRY_VERIFY(!rail->renaming());
            QTRY_VERIFY(renamed());
            return;
        }
        QVERIFY(rail->renaming());
        QVERIFY(row->renameField()->isVisible());
        QCOMPARE(row->renameField()->text(), QStringLiteral("Budget"));
        QVERIFY(!f.stored(stored.id)->customTitle);
        // Back in the field, Return ends it with what was typed.
        menu.close();
        other.hide();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(row->renameField()->hasFocus());
        QTest::keyClick(row->renameField(), Qt::Key_Return);
        QVERIFY(!rail->renaming());
        QTRY_VERIFY(renamed());
    }

    // Rename on a second chat while the first is being renamed: the first row lets go of its
    // field, and the rename is the second chat's, whichever of the two stands higher.
    // Ending a rename from its field leaves the keyboard on that chat's row: hiding the field
    // must not hand it to the row below, which would then wear the focus ring and its actions.
    void endingARenameKeepsTheKeyboardOnItsRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("renames");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void endingARenameKeepsTheKeyboardOnItsRow()
    {
        QFETCH(int, key);
        QFETCH(bool, renames);
        test::QuestionsSession f;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat newer = f.store(QStringLiteral("Newer"), QDateTime::currentDateTimeUtc());
        const MeetingChat older = f.store(QStringLiteral("Older"), QDateTime::currentDateTimeUtc().addSecs(-60));
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        rail.resize(272, 400);
        rail.show();
        rail.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rail));
        f.session->loadChats();
        QTRY_VERIFY(rail.row(older.id));
        ChatHistoryRow *row = rail.row(newer.id);
        rail.beginRename(row->chat());
        QTRY_VERIFY(row->renameField()->hasFocus());
        QTest::keyClicks(row->renameField(), QStringLiteral("Budget"));
        QTest::keyClick(row->renameField(), Qt::Key(key));
        QTRY_VERIFY(!row->state().isRenaming);
        QVERIFY(!row->renameField()->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(row));
        QCOMPARE(rail.focusedChat(), std::optional<QUuid>(newer.id));
        QVERIFY(!rail.row(older.id)->state().hasKeyboard);
        const std::optional<QString> expected = renames ? std::optional<QString>(QStringLiteral("Budget")) : std::nullopt;
        QTRY_COMPARE(f.stored(newer.id)->customTitle, expected);
    }

    void aRenameMovesToAnotherChat_data()
    {
        QTest::addColumn<bool>("upwards");
        QTest::newRow("to a chat below") << false;
        QTest::newRow("to a chat above") << true;
    }
    void aRenameMovesToAnotherChat()
    {
        QFETCH(bool, upwards);
        test::QuestionsSession f;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const MeetingChat newer = f.store(QStringLiteral("Newer"), QDateTime::currentDateTimeUtc());
        const MeetingChat older = f.store(QStringLiteral("Older"), QDateTime::currentDateTimeUtc().addSecs(-60));
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        rail.resize(272, 400);
        rail.show();
        rail.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rail));
        f.session->loadChats();
        QTRY_VERIFY(rail.row(older.id));
        const MeetingChat &first = upwards ? older : newer;
        const MeetingChat &second = upwards ? newer : older;
        rail.beginRename(rail.row(first.id)->chat());
        QTRY_VERIFY(rail.row(first.id)->renameField()->hasFocus());
        rail.beginRename(rail.row(second.id)->chat());
        QCoreApplication::processEvents();
        QCOMPARE(rail.renaming(), std::optional<QUuid>(second.id));
        QVERIFY(rail.row(second.id)->state().isRenaming);
        QVERIFY(rail.row(second.id)->renameField()->isVisible());
        QVERIFY(!rail.row(first.id)->state().isRenaming);
        QVERIFY(rail.row(second.id)->renameField()->hasFocus());
    }

    // The field's text has the title's colour, over the row's own white field (the field paints
    // no background of its own over it), in either appearance.
    void theRenameFieldTakesTheTokens()
    {
        test::QuestionsSession f;
        ManualClock clock;
        const MeetingChat stored = f.store(QStringLiteral("Question"), QDateTime::currentDateTimeUtc());
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        rail.resize(272, 400);
        rail.show();
        f.session->loadChats();
        QTRY_VERIFY(rail.row(stored.id));
        ChatHistoryRow *row = rail.row(stored.id);
        rail.beginRename(row->chat());
        const QPalette palette = row->renameField()->palette();
        QCOMPARE(palette.color(QPalette::Text), QHColor::foreground.resolve(QHDrawContext::of(row).appearance));
        QCOMPARE(palette.color(QPalette::Base).alpha(), 0);
    }

    // While "Chat actions" shows, the last 40 points of the title's space stay empty, beside the
    // ready dot too: a long title fades out before them.
    void aLongTitleStopsShortOfTheActions()
    {
        ManualClock clock;
        ChatHistoryRow row({chat(1).id, QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), {}, std::nullopt, std::nullopt},
                           clock);
        row.resize(240, 36);
        row.setState({false, false, true, false, true}); // ready, keyboard on it: the button shows
        QVERIFY(row.showsTrailingControl());
        const QImage picture = row.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const double scale = picture.width() / 240.0;
        // The dot's leading edge: 10 of padding, 28 beside the button, 8 of dot.
        const int dot = 240 - 10 - 28 - 8;
        const QRgb ground = picture.pixel(int((dot - 4) * scale), int(6 * scale));
        int inked = 0;
        for (int x = int((dot - 10 - 40) * scale); x < int((dot - 10) * scale); ++x)
            for (int y = int(10 * scale); y < int(26 * scale); ++y)
                if (const QRgb p = picture.pixel(x, y);
                    std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) + std::abs(qBlue(p) - qBlue(ground)) > 24)
                    ++inked;
        QCOMPARE(inked, 0);
    }

    void emptyAndUntitled()
    {
        test::QuestionsSession f;
        ManualClock clock;
        ChatHistoryRail rail(*f.session, clock, kBerlin);
        f.session->loadChats();
        QTRY_COMPARE(rail.statusMessage(), QStringLiteral("No chats yet"));
        ChatHistoryRow row(chat(1), clock);
        row.setChat({chat(1).id, QString(), {}, std::nullopt, std::nullopt});
        QCOMPARE(row.shownTitle(), QStringLiteral("Untitled chat"));
    }

    // The spinner and the dot are only drawn: the row's one element says them after the title.
    void aRowSaysItsStatus_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("answering");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("name");
        QTest::newRow("quiet") << "Budget" << false << false << "Budget";
        QTest::newRow("answering") << "Budget" << true << false << "Budget, Answering";
        QTest::newRow("ready") << "Budget" << false << true << "Budget, New response ready";
        QTest::newRow("answering wins over ready") << "Budget" << true << true << "Budget, Answering";
        QTest::newRow("untitled") << "" << false << true << "Untitled chat, New response ready";
    }
    void aRowSaysItsStatus()
    {
        QFETCH(QString, title);
        QFETCH(bool, answering);
        QFETCH(bool, ready);
        QFETCH(QString, name);
        ManualClock clock;
        ChatHistoryRow row({chat(1).id, title, {}, std::nullopt, std::nullopt}, clock);
        row.setState({false, answering, ready, false, false});
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        row.setState({});
        QCOMPARE(accessible->text(QAccessible::Name), title.isEmpty() ? QStringLiteral("Untitled chat") : title);
    }

    void keeping_data() { keep_check::addRows(railKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(railKeeping().at(row));
        QHMenuWindow::shared().close();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void buttonMotion_data() { motion_check::addRows(railButtonMotion()); }
    void buttonMotion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(railButtonMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void motion_data() { motion_check::addRows(chatRowMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(chatRowMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void rowMarksAndHighlight()
    {
        ManualClock clock;
        ChatHistoryRow row(chat(1), clock);
        QVERIFY(!row.isHighlighted());
        row.setState({true, false, false, false, false});
        QVERIFY(row.isHighlighted());
        QVERIFY(!row.showsTrailingControl());
        row.setState({false, false, false, false, true});
        QVERIFY(row.showsTrailingControl());
        int opened = 0;
        row.onOpen = [&] { ++opened; };
        QTest::keyClick(&row, Qt::Key_Return);
        QCOMPARE(opened, 1);
        // Assistive technologies see a selected button that opens, renames and deletes.
        row.setState({true, false, false, false, false});
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QVERIFY(accessible->state().selected);
        int renames = 0;
        row.onRename = [&] { ++renames; };
        accessible->actionInterface()->doAction(QStringLiteral("Rename"));
        QCOMPARE(renames, 1);
        const QList<QHMenuItem> items = row.menuItems();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1].id(), QStringLiteral("delete"));
        QVERIFY(std::get<QHMenuItem::Action>(items[1].row).isDestructive);
    }

    // A row keeps its menus in mind for as long as they are on screen: with the "Chat actions"
    // menu open, the pointer gone onto the menu leaves the row highlighted and its button shown
    // in its active look; the right-click menu highlights the row too, without the button.
    // A screen reader opens the row's menu as the right button does, through "Show Menu".
    void assistiveTechnologyOpensTheMenu()
    {
        ManualClock clock;
        QWidget window;
        window.resize(280, 80);
        auto *overlays = new QHOverlayHost(&window, clock);
        auto *row = new ChatHistoryRow(chat(1), clock, &window);
        row->setGeometry(0, 0, 280, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
        QVERIFY(face && face->actionInterface());
        QVERIFY(face->actionInterface()->actionNames().contains(QStringLiteral("Show Menu")));
        face->actionInterface()->doAction(QStringLiteral("Show Menu"));
        QVERIFY(overlays->popovers()->current() && overlays->popovers()->current()->menu);
        QVERIFY(row->showsContextMenu());
    }

    // "Chat actions" hangs its menu off the button, 160 wide and flush with the button's
    // trailing edge, not at a point; a second press closes it, as the popover closing does.
    void theActionsMenuHangsOffItsButton()
    {
        ManualClock clock;
        QWidget window;
        window.resize(280, 80);
        auto *overlays = new QHOverlayHost(&window, clock);
        auto *row = new ChatHistoryRow(chat(1), clock, &window);
        row->setGeometry(0, 0, 280, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        motion_check::hoverTracker(row)->setHovered(true);
        row->actionsButton()->click();
        const std::optional<QHPopoverPresentation> &shown = overlays->popovers()->current();
        QVERIFY(shown && shown->menu);
        QVERIFY(shown->placement == QHPopoverPlacementMode::anchored(QHPopoverAlignment::Trailing));
        QCOMPARE(shown->width, std::optional<double>(160));
        QCOMPARE(shown->anchor, overlays->overlayRect(row->actionsButton()));
        QVERIFY(!shown->allowsOutsideInteraction);
        QStringList ids;
        for (const QHMenuItem &item : shown->menu->items)
            ids << item.id();
        QCOMPARE(ids, (QStringList{QStringLiteral("rename"), QStringLiteral("delete")}));
        QVERIFY(row->showsMenu());
        QVERIFY(row->actionsButton()->buttonStyle().isActive);
        row->actionsButton()->click();
        QVERIFY(!overlays->popovers()->current());
        QVERIFY(!row->showsMenu());
        row->actionsButton()->click();
        overlays->popovers()->dismiss();
        QVERIFY(!row->showsMenu());
        QVERIFY(!row->actionsButton()->buttonStyle().isActive);
        // A row that goes while its menu is open (its chat deleted elsewhere) takes the menu along.
        row->actionsButton()->click();
        QVERIFY(overlays->popovers()->current());
        delete row;
        QVERIFY(!overlays->popovers()->current());
    }

    void menusKeepTheRowMarkedWhileOpen()
    {
        ManualClock clock;
        QWidget window;
        window.resize(280, 80);
        ChatHistoryRow row(chat(1), clock, &window);
        row.setGeometry(0, 0, 280, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        motion_check::hoverTracker(&row)->setHovered(true);
        row.actionsButton()->click();
        QVERIFY(QHMenuWindow::shared().isOpen());
        motion_check::hoverTracker(&row)->setHovered(false);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(row.showsMenu());
        QVERIFY(row.isHighlighted());
        QVERIFY(row.showsTrailingControl());
        QVERIFY(row.actionsButton()->buttonStyle().isActive);
        QHMenuWindow::shared().close();
        QTRY_VERIFY(!row.showsMenu());
        QVERIFY(!row.isHighlighted());
        QVERIFY(!row.showsTrailingControl());
        QVERIFY(!row.actionsButton()->buttonStyle().isActive);

        auto *region = row.findChild<QHContextMenuRegion *>();
        QVERIFY(region);
        region->entry()->onPresent();
        QVERIFY(row.showsContextMenu());
        QVERIFY(row.isHighlighted());
        QVERIFY(!row.showsTrailingControl());
        region->entry()->onDismiss();
        QVERIFY(!row.isHighlighted());
    }
};

QTEST_MAIN(TestChatHistoryRail)
#include "tst_ChatHistoryRail.moc"
