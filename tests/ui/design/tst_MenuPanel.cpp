/*
 * Drives popup menus with key events, mouse events and a clock that is moved by hand. Most tests
 * open a menu in a MenuWindow: the popover centre holds what is presented, the host's layer holds
 * the panels that show it, and a test sends input to a panel and then reads the centre, the panel
 * and a log. The log takes an entry when the menu is dismissed and when a logging row runs, so its
 * order shows which came first. Several tests of layout, scrolling and painting need no host and
 * build a panel directly on a bare centre. Tests that check keyboard focus activate the window
 * first.
 */
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QWheelEvent>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// The id doubles as the title. The row's closure keeps the log pointer, so the log must live as
// long as the menu; with a null log the row runs without a trace.
QHMenuItem action(const QString &id, QStringList *log = nullptr, bool enabled = true)
{
    // The fields are filled in by position, so a change to their order in QHMenuItem::Action has
    // to be followed here.
    return {QHMenuItem::Action{id, id, {}, {}, {}, false, enabled, [log, id] {
                                   if (log)
                                       *log << id;
                               }}};
}
// Like action, but for a row with a selected state, which assistive technologies read as checked.
QHMenuItem choice(const QString &id, bool selected = false, QStringList *log = nullptr)
{
    return {QHMenuItem::Choice{id, id, {}, selected, [log, id] {
                                   if (log)
                                       *log << id;
                               }}};
}
QHMenuItem submenu(const QString &id, QList<QHMenuItem> items, bool enabled = true)
{
    return {QHMenuItem::Submenu{id, id, {}, enabled, std::move(items)}};
}
QHMenuItem header(const QString &title)
{
    return {QHMenuItem::Header{title}};
}
QHMenuItem divider(const QString &id)
{
    return {QHMenuItem::Divider{id}};
}

// A window with an overlay host on a manual clock, showing a context menu at (50, 50).
struct MenuWindow {
    // Declared first, so the clock exists before the constructor hands it to the host and is
    // destroyed after the window.
    ManualClock clock;
    QWidget content;
    QHOverlayHost *host;
    QStringList log;
    int dismissed = 0;

    MenuWindow()
    {
        content.resize(800, 600);
        // Set before the host is built and the window is shown, so that both already find the
        // value.
        env::set(&content, qhStaticRendering, true);
        host = new QHOverlayHost(&content, clock);
        content.show();
    }
    // A menu takes the keyboard only in the active window; without a window manager nothing
    // activates a shown window by itself.
    bool activate()
    {
        content.activateWindow();
        return QTest::qWaitForWindowActive(&content);
    }

    // Opens a root menu and returns its panel, which is there as soon as presentMenu returns. A
    // new id is made on each call, so opening a second menu counts as another menu and not as new
    // rows for the first.
    QHMenuPanel *open(QList<QHMenuItem> items, std::function<void()> onDismiss = {})
    {
        // The dismissal is counted and logged before the caller's own handler runs, so whatever
        // that handler logs comes after "dismissed".
        QHMenuPresentation menu{QUuid::createUuid(), QPointF(50, 50), std::move(items), {}, [this, onDismiss] {
                                    ++dismissed;
                                    log << QStringLiteral("dismissed");
                                    if (onDismiss)
                                        onDismiss();
                                }};
        host->popovers()->presentMenu(menu);
        return panel(0);
    }

    // Finds the panel on screen for a level: 0 is the menu itself, 1 its submenu, 2 the submenu of
    // that one. The result is null when the level is not open or its popover shows something other
    // than a menu.
    QHMenuPanel *panel(int level) const
    {
        const QHPopoverCenter *c = host->popovers();
        // The pointer leads into the centre's own state, so it is used at once and not kept across
        // a call that may change what is presented.
        const QHPopoverPresentation *p = level == 0 ? (c->current() ? &*c->current() : nullptr) : c->submenu(level);
        if (!p)
            return nullptr;
        QHPopoverPanelFrame *frame = host->popoverLayer()->panel(p->id);
        return frame ? qobject_cast<QHMenuPanel *>(frame->content()) : nullptr;
    }

    QPoint rowCentre(QHMenuPanel *panel, int row) const
    {
        // A row's rectangle is in panel coordinates while the mouse helpers below take window
        // coordinates. The result holds until the rows or the panel move, so tests ask for it
        // again before each use.
        return panel->mapTo(&content, panel->rowRect(row).center().toPoint());
    }
    // The mouse events go to the window and not to a panel, so Qt itself decides which widget lies
    // under the point. That is what lets a test see a submenu cover a row or a click land outside
    // the menu.
    void moveTo(QPoint at) { QTest::mouseMove(content.windowHandle(), at); }
    void click(QPoint at) { QTest::mouseClick(content.windowHandle(), Qt::LeftButton, {}, at); }
};

// Returns whether the key was handled. The event goes straight to the given widget, which
// therefore need not have the focus, and a key that the widget ignores is offered to its parents,
// as Qt does for key events.
bool sendKey(QWidget *to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Events start out accepted, so the flag is cleared first; otherwise a key that nobody touched
    // could look handled.
    press.setAccepted(false);
    QCoreApplication::sendEvent(to, &press);
    return press.isAccepted();
}

} // namespace

class tst_MenuPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void moveHighlight_data()
    {
        QTest::addColumn<QString>("start"); // empty: nothing highlighted
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("end"); // empty: nothing highlighted
        QTest::newRow("down from nothing: first") << "" << 1 << "a";
        QTest::newRow("up from nothing: last") << "" << -1 << "c";
        QTest::newRow("down skips header, divider and disabled") << "a" << 1 << "b";
        QTest::newRow("no wrap at the end") << "c" << 1 << "c";
        QTest::newRow("no wrap at the start") << "a" << -1 << "a";
        // The highlight can stand on a row that the arrow keys skip, such as a disabled one under
        // the pointer. A move then starts afresh, down to the first row and up to the last, rather
        // than from that row's neighbours.
        QTest::newRow("unknown highlight counts as none: down") << "header.H" << 1 << "a";
        QTest::newRow("unknown highlight counts as none: up") << "off" << -1 << "c";
    }
    void moveHighlight()
    {
        QFETCH(QString, start);
        QFETCH(int, step);
        QFETCH(QString, end);
        MenuWindow w;
        // Six rows, of which the arrow keys reach three: the header, the divider and the disabled
        // action are skipped, while a row that opens a submenu counts like any other.
        QHMenuPanel *panel = w.open({header("H"), action("a"), divider("d"), action("off", nullptr, false),
                                     choice("b"), submenu("c", {action("x")})});
        QCOMPARE(panel->navigableIDs(), (QStringList{"a", "b", "c"}));
        // Hovering sets the highlight to the given id without asking whether the arrow keys could
        // reach it, so it can set up starts such as "off".
        if (!start.isEmpty())
            panel->rowHoverChanged(true, start);
        panel->moveHighlight(step);
        QCOMPARE(panel->highlighted().value_or(QString()), end);
    }

    void menuOfOnlyCaptionsIgnoresArrows()
    {
        MenuWindow w;
        QVERIFY(w.activate());
        QHMenuPresentation menu{QUuid::createUuid(), QPointF(10, 10), {header("H"), divider("d")}, {}, {}};
        // Presented as a plain popover instead of through open(), because the true in its Menu
        // part asks for the first row to be highlighted as the menu opens.
        w.host->popovers()->present({menu.id, QRectF(10, 10, 0, 0), QHPopoverPlacementMode::point(), {}, {},
                                     QHPopoverPresentation::Menu{menu.items, 0, true, {}}, {}, {}, false, {}, {}});
        QHMenuPanel *panel = w.panel(0);
        QTRY_VERIFY(panel->hasFocus());
        QVERIFY(!panel->highlighted()); // highlightsFirst finds nothing
        // The key counts as handled although there is no row to go to, so it does not reach
        // whatever lies behind the menu.
        QVERIFY(sendKey(panel, Qt::Key_Down));
        QVERIFY(!panel->highlighted());
    }

    void returnClosesTheMenuBeforeTheRowRuns_data()
    {
        QTest::addColumn<bool>("choiceRow");
        QTest::newRow("choice") << true;
        QTest::newRow("action") << false;
    }
    void returnClosesTheMenuBeforeTheRowRuns()
    {
        QFETCH(bool, choiceRow);
        MenuWindow w;
        QVERIFY(w.activate());
        QHMenuPanel *panel = w.open({choiceRow ? choice("row", false, &w.log) : action("row", &w.log)});
        QTRY_VERIFY(panel->hasFocus());
        QVERIFY(sendKey(panel, Qt::Key_Down));
        QVERIFY(sendKey(panel, Qt::Key_Return));
        // The dismissal must be logged first: a row's code may open another popover, and closing
        // the menu afterwards would take that one away.
        QCOMPARE(w.log, (QStringList{"dismissed", "row"}));
        QVERIFY(!w.host->popovers()->current());
    }

    void aPerformThatPresentsKeepsItsPopover()
    {
        MenuWindow w;
        QHMenuPanel *panel = nullptr;
        // Running this row opens a second menu from inside the first one's Return key. The closure
        // refers to w, which outlives the menu.
        QHMenuItem next{QHMenuItem::Action{"next", "next", {}, {}, {}, false, true, [&w] { w.open({action("z")}); }}};
        panel = w.open({next});
        panel->moveHighlight(1);
        QVERIFY(sendKey(panel, Qt::Key_Return));
        // The first menu has closed by the time the row runs, so what is still presented is the
        // new menu, and the next check finds its row "z".
        QVERIFY(w.host->popovers()->current());
        QCOMPARE(w.panel(0)->items().first().id(), QString("z"));
    }

    void keysThatPassOnAndKeysThatAreSwallowed()
    {
        MenuWindow w;
        QHMenuPanel *panel = w.open({action("off", &w.log, false), action("a", &w.log)});
        // The arrow keys cannot reach a disabled row, so the pointer puts the highlight there.
        panel->rowHoverChanged(true, "off");
        QVERIFY(sendKey(panel, Qt::Key_Return)); // a disabled action: handled, nothing runs
        QVERIFY(w.log.isEmpty());
        // From the disabled row, which is no starting point for the arrows, a step down lands on
        // the first enabled row, "a".
        panel->moveHighlight(1);
        QVERIFY(!sendKey(panel, Qt::Key_Right)); // not a submenu: passes on
        QVERIFY(!sendKey(panel, Qt::Key_Left));  // the root: passes on
        QVERIFY(w.host->popovers()->current());
        QVERIFY(sendKey(panel, Qt::Key_Escape)); // the root closes the whole menu
        QCOMPARE(w.log, QStringList{"dismissed"});
    }

    // Follows the keyboard two levels down and back: Right or Return opens the submenu of the
    // highlighted row, Left or Escape closes the level it is sent to, and the focus moves along
    // each time. Focus is awaited with QTRY_VERIFY since it may arrive only after events have been
    // processed.
    void keyboardSubmenus()
    {
        MenuWindow w;
        QVERIFY(w.activate());
        QHMenuPanel *root = w.open({action("a"), submenu("s", {action("s1"), submenu("t", {action("t1")})})});
        QTRY_VERIFY(root->hasFocus());
        // Nothing is highlighted when the root opens, so it takes two steps to reach "s": the
        // first lands on "a".
        root->moveHighlight(1);
        root->moveHighlight(1);
        QVERIFY(sendKey(root, Qt::Key_Right));
        QHMenuPanel *level1 = w.panel(1);
        QVERIFY(level1);
        QCOMPARE(level1->highlighted(), QString("s1")); // opened by keyboard: first row highlighted
        QTRY_VERIFY(level1->hasFocus());
        QVERIFY(root->isRowActive("s")); // stays drawn active while its submenu shows
        // Beside the row, 6 + 2 points to its right and 6 points higher.
        const QRectF rowFrame = root->rowFrames().value("s");
        // rowFrames gives rows in the same coordinates as the centre's frames, so the two compare
        // directly, whereas rowRect is in panel coordinates.
        QCOMPARE(w.host->popovers()->frames().value(w.host->popovers()->submenu(1)->id).topLeft(),
                 QPointF(rowFrame.right() + 8, rowFrame.top() - 6));

        // Moves from "s1" to "t", whose Return opens the next level just as Right did on the root.
        level1->moveHighlight(1);
        QVERIFY(sendKey(level1, Qt::Key_Return));
        QHMenuPanel *level2 = w.panel(2);
        QVERIFY(level2);
        QTRY_VERIFY(level2->hasFocus());
        // Sent to a submenu, Escape closes that level and gives the focus back to its parent; sent
        // to the root it would close the whole menu.
        QVERIFY(sendKey(level2, Qt::Key_Escape)); // closes level 2 only
        QCOMPARE(w.host->popovers()->submenus().size(), 1);
        QTRY_VERIFY(level1->hasFocus());
        QVERIFY(sendKey(level1, Qt::Key_Left));
        QVERIFY(w.host->popovers()->submenus().isEmpty());
        QTRY_VERIFY(root->hasFocus());

        // Moving the highlight off the row of an open submenu closes it.
        QVERIFY(sendKey(root, Qt::Key_Right));
        // The highlight was still on "s" after the submenu closed, so Right could open it again
        // without another move.
        QCOMPARE(w.host->popovers()->submenus().size(), 1);
        // Up goes from "s" to "a", and the submenu must not stay open beside a row it does not
        // belong to.
        QVERIFY(sendKey(root, Qt::Key_Up));
        QVERIFY(w.host->popovers()->submenus().isEmpty());
    }

    void hoverIntentOpensAndClosesSubmenus()
    {
        MenuWindow w;
        QHMenuPanel *root = w.open({action("a"), submenu("s", {action("s1")}), action("b")});
        // The mouse events are addressed to the native window, so it has to be on screen before
        // they are sent.
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        // Leaving the row within 0.12 s opens nothing.
        w.moveTo(w.rowCentre(root, 1));
        // Two waits of 100 ms add up to more than the 120 ms delay, but the pointer spent them on
        // different rows. Leaving the row has to drop its pending opening.
        w.clock.advance(100ms);
        w.moveTo(w.rowCentre(root, 0));
        w.clock.advance(100ms);
        QVERIFY(w.host->popovers()->submenus().isEmpty());

        w.moveTo(w.rowCentre(root, 1));
        // One millisecond short of the delay, then the last one: this pins the opening to exactly
        // 120 ms of rest.
        w.clock.advance(119ms);
        QVERIFY(w.host->popovers()->submenus().isEmpty());
        w.clock.advance(1ms);
        QCOMPARE(w.host->popovers()->submenus().size(), 1);
        QHMenuPanel *sub = w.panel(1);
        QVERIFY(sub);
        QVERIFY(!sub->highlighted()); // opened by hover: nothing highlighted

        // Crossing another row on the way into the submenu keeps it open.
        w.moveTo(w.rowCentre(root, 2));
        // The pointer stays 60 ms on row "b", half of what closes the submenu, before it enters
        // the submenu. The 100 ms that follow would bring the total to 160 ms, so entering must
        // cancel the pending closing and not just put it off.
        w.clock.advance(60ms);
        w.moveTo(w.rowCentre(sub, 0));
        QVERIFY(w.host->popovers()->hoveredLevels().contains(1));
        w.clock.advance(100ms);
        QCOMPARE(w.host->popovers()->submenus().size(), 1);

        // Resting on another plain row of the parent closes it.
        w.moveTo(w.rowCentre(root, 2));
        QVERIFY(!w.host->popovers()->hoveredLevels().contains(1));
        // The same row "b" now gets the full 120 ms while the pointer is no longer inside the
        // submenu, so nothing holds it open.
        w.clock.advance(120ms);
        QVERIFY(w.host->popovers()->submenus().isEmpty());
    }

    // A disabled row takes the pointer's highlight like any other (drawn faint) and, rested on,
    // closes an open submenu; a click on it runs nothing and leaves the menu open, and only
    // enabled rows show the pointing hand.
    void disabledRowsFollowThePointer()
    {
        MenuWindow w;
        QHMenuPanel *root = w.open({submenu("s", {action("s1")}), action("off", &w.log, false)});
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.moveTo(w.rowCentre(root, 0));
        QCOMPARE(root->cursor().shape(), Qt::PointingHandCursor);
        // A rest of 120 ms opens the submenu, so that there is one to close when the pointer moves
        // to the disabled row.
        w.clock.advance(120ms);
        QCOMPARE(w.host->popovers()->submenus().size(), 1);
        w.moveTo(w.rowCentre(root, 1));
        QCOMPARE(root->highlighted().value_or(QString()), QString("off"));
        // The attribute tells whether the panel has set a cursor of its own. Asking cursor() would
        // not do, as it gives the parent's cursor when the widget has none.
        QVERIFY(!root->testAttribute(Qt::WA_SetCursor)); // no hand over a row that does nothing
        w.clock.advance(120ms);
        QVERIFY(w.host->popovers()->submenus().isEmpty());
        w.click(w.rowCentre(root, 1));
        QVERIFY(w.log.isEmpty());
        QVERIFY(w.host->popovers()->current());
    }

    void rowsChangeInTheOpenPanel_data()
    {
        QTest::addColumn<QStringList>("rows"); // the new rows' ids, "-" a disabled one
        QTest::addColumn<QString>("highlighted"); // empty: nothing highlighted
        QTest::addColumn<bool>("submenuOpen");
        // Row "b" moves from index 2 to index 3. The highlight goes by id, so it moves along; kept
        // by index it would end up on "s".
        QTest::newRow("a row added before the pointer's") << QStringList{"new", "a", "s", "b"} << "b" << true;
        QTest::newRow("the pointer's row disabled") << QStringList{"a", "s", "-b"} << "b" << true;
        // The highlight goes with its row, but the submenu stays because its own row "s" is still
        // offered.
        QTest::newRow("the pointer's row gone") << QStringList{"a", "s"} << "" << true;
        QTest::newRow("the open submenu's row gone") << QStringList{"a", "b"} << "b" << false;
    }
    // New rows reach the open panel itself: the row under the pointer stays highlighted and
    // still answers a click where a row of its id is offered; a submenu whose row went closes.
    void rowsChangeInTheOpenPanel()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, highlighted);
        QFETCH(bool, submenuOpen);
        MenuWindow w;
        QHMenuPanel *root = w.open({action("a", &w.log), submenu("s", {action("s1")}), action("b", &w.log)});
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        QHPopoverPresentation sub;
        sub.id = QUuid::createUuid();
        sub.anchor = QRectF(600, 400, 1, 1); // clear of the root's rows
        sub.placement = QHPopoverPlacementMode::submenu();
        sub.menu = QHPopoverPresentation::Menu{{action("s1")}, 1, false, std::nullopt};
        // The key names the parent's row that the submenu belongs to. When that row is missing
        // from the new rows, the submenu closes.
        sub.key = QStringLiteral("s");
        // Opened on the centre directly and not by hovering, so the pointer is free to go to "b".
        // The clock stands still from here on, so resting on "b" cannot close the submenu and only
        // the new rows can.
        w.host->popovers()->openSubmenu(sub, 1);
        w.moveTo(w.rowCentre(root, 0));
        w.moveTo(w.rowCentre(root, 2));
        QCOMPARE(root->highlighted(), std::optional<QString>("b"));
        // A leading "-" is cut off and yields a disabled row, "s" yields a submenu, and other ids
        // yield actions that log.
        QList<QHMenuItem> items;
        for (const QString &id : rows)
            items << (id.startsWith('-') ? action(id.mid(1), &w.log, false) : id == "s" ? submenu("s", {action("s1")}) : action(id, &w.log));
        w.host->popovers()->updateMenu(items, w.host->popovers()->current()->id);
        // The same panel object has to take the new rows. A replaced panel would lose the
        // highlight and the pointer's place.
        QCOMPARE(w.panel(0), root);
        QCOMPARE(root->items().size(), items.size());
        QCOMPARE(root->highlighted().value_or(QString()), highlighted);
        QCOMPARE(w.host->popovers()->submenus().size(), submenuOpen ? 1 : 0);
        // "-b" does not match, so the click is tried just where "b" is present and enabled. Its
        // position is looked up again because the rows may have moved.
        const int row = rows.indexOf(QStringLiteral("b"));
        if (row >= 0) {
            w.click(w.rowCentre(root, row));
            QCOMPARE(w.log, (QStringList{"dismissed", "b"}));
        }
    }

    // A menu presented again under its own id while it shows (its owner's state changed) shows
    // the new rows in the same panel, the pointer's row still highlighted, and is not dismissed.
    void presentingTheShownMenuAgainShowsItsNewRows()
    {
        MenuWindow w;
        QHMenuPanel *root = w.open({action("a", &w.log), action("b", &w.log, false)});
        QVERIFY(root);
        w.moveTo(w.rowCentre(root, 0));
        QCOMPARE(root->highlighted(), std::optional<QString>("a"));
        // A copy keeps the id of the menu on screen, and that id is what makes present() update
        // the menu instead of replacing it.
        QHPopoverPresentation again = *w.host->popovers()->current();
        again.menu->items = {action("a", &w.log), action("b", &w.log)};
        w.host->popovers()->present(again);
        QCOMPARE(w.panel(0), root);
        QCOMPARE(w.dismissed, 0);
        QVERIFY(std::get<QHMenuItem::Action>(root->items().at(1).row).isEnabled);
        QCOMPARE(root->highlighted(), std::optional<QString>("a"));
        // Row "b" was disabled when the menu opened. The click shows that the panel runs the new
        // row and does not just draw it.
        w.click(w.rowCentre(root, 1));
        QCOMPARE(w.log, (QStringList{"dismissed", "b"}));
    }

    void theLastRowGoneClosesTheMenu()
    {
        MenuWindow w;
        w.open({action("a")});
        // An update without rows ends the menu as a dismissal does: the owner's handler runs,
        // once.
        w.host->popovers()->updateMenu({}, w.host->popovers()->current()->id);
        QVERIFY(!w.host->popovers()->current());
        QCOMPARE(w.dismissed, 1);
    }

    void clicksRunRowsAndOpenSubmenus()
    {
        MenuWindow w;
        QHMenuPanel *root = w.open({action("a", &w.log), submenu("s", {action("s1", &w.log)}),
                                    action("off", &w.log, false)});
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.click(w.rowCentre(root, 2)); // disabled: nothing
        QVERIFY(w.log.isEmpty());
        // A click opens the submenu at once; the clock is not advanced, so the hover delay plays
        // no part.
        w.click(w.rowCentre(root, 1));
        QHMenuPanel *sub = w.panel(1);
        QVERIFY(sub);
        w.click(w.rowCentre(sub, 0));
        // A single "dismissed" although two levels were open: running a row in a submenu closes
        // the menu as a whole, and does so before the row runs.
        QCOMPARE(w.log, (QStringList{"dismissed", "s1"}));
    }

    void submenuRowNotLaidOutOpensNothing()
    {
        QHPopoverCenter center;
        // A root popover is presented first, so the empty list at the end does not merely come
        // from having nothing to attach a submenu to.
        center.present({});
        QHMenuPanel panel(&center, {submenu("s", {action("x")})}, 0, false);
        // The panel was never put on screen, so the row has no frame to place a submenu beside.
        // The call must then do nothing instead of opening it at a meaningless position.
        panel.openSubmenuRow("s");
        QVERIFY(center.submenus().isEmpty());
    }

    void maxHeightScrollsTheRows()
    {
        QHPopoverCenter center;
        QList<QHMenuItem> many;
        for (int i = 0; i < 20; ++i)
            many << action(QString::number(i));
        QHMenuPanel scrolling(&center, many, 0, false, 200.0);
        QHMenuPanel growing(&center, many, 0, false);
        // The maximum height limits the rows alone; the padding of 6 above and below comes on top:
        // 200 + 12 = 212.
        QCOMPARE(scrolling.heightForWidth(200), 212);
        // Without a maximum the panel takes the height of all its rows: 12 of padding, 20 rows of
        // 36 and 19 gaps of 2 make 770.
        QCOMPARE(growing.heightForWidth(200), 12 + 20 * 36 + 19 * 2);
    }

    // The arrow keys bring the row they highlight into view in a panel that scrolls: every row
    // reached on the way down and back up shows whole between the paddings.
    void theKeyboardHighlightScrollsIntoView()
    {
        QHPopoverCenter center;
        QList<QHMenuItem> many;
        for (int i = 0; i < 20; ++i)
            many << action(QString::number(i));
        QHMenuPanel panel(&center, many, 0, false, 200.0);
        // No host or layout sizes this panel, so it is given the height it asks for; the visible
        // band and the row positions depend on it.
        panel.resize(200, panel.heightForWidth(200));
        // How many points of the visible band show row `index`.
        const auto shown = [&panel](int index) {
            int points = 0;
            // Samples the middle of each point between the paddings, halfway across the panel.
            // rowAt takes the scroll position into account, so a row that is partly scrolled out
            // counts fewer points than its height.
            for (int y = int(QHMenuPanel::padding); y < panel.height() - int(QHMenuPanel::padding); ++y)
                points += panel.rowAt(QPointF(100, y + 0.5)) == index ? 1 : 0;
            return points;
        };
        const int rowHeight = int(panel.rowRect(0).height());
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(&panel, Qt::Key_Down);
            QCOMPARE(panel.highlighted(), std::optional<QString>(QString::number(i)));
            QVERIFY2(shown(i) == rowHeight, qPrintable(QStringLiteral("row %1 shows %2 of %3").arg(i).arg(shown(i)).arg(rowHeight)));
        }
        // Row 19 is highlighted after the way down, so the first Up reaches row 18.
        for (int i = 18; i >= 0; --i) {
            QTest::keyClick(&panel, Qt::Key_Up);
            QVERIFY2(shown(i) == rowHeight, qPrintable(QStringLiteral("row %1 shows %2 of %3").arg(i).arg(shown(i)).arg(rowHeight)));
        }
        // Back on row 0 the rows must be scrolled to the very top, not merely far enough to show
        // the row.
        QCOMPARE(panel.scrollIndicatorRect().top(), QHMenuPanel::padding + QHScrollBar::edgeInset);
    }

    // Rows taller than the maximum height show a scroll indicator at the panel's right edge, in
    // the padding beside the rows, that follows the scrolling; rows that fit show none.
    void aScrollingMenuShowsWhereItsRowsStand()
    {
        QHPopoverCenter center;
        QList<QHMenuItem> many;
        for (int i = 0; i < 20; ++i)
            many << action(QString::number(i));
        QHMenuPanel scrolling(&center, many, 0, false, 200.0);
        scrolling.resize(200, scrolling.heightForWidth(200));
        const QRectF top = scrolling.scrollIndicatorRect();
        QVERIFY(!top.isEmpty());
        // With a padding of 6 the indicator has to lie between 194 and 200, where it covers no
        // part of a row.
        QVERIFY(top.left() >= 200 - QHMenuPanel::padding && top.right() <= 200);
        QCOMPARE(top.top(), QHMenuPanel::padding + QHScrollBar::edgeInset);
        QVERIFY(top.height() < 200 / 2); // 200 of 758 points of rows are in view

        const QImage drawn = scrolling.grab().toImage();
        const QPoint inside = top.center().toPoint();
        // Compares a pixel in the middle of the indicator with one 6 points below its end, in the
        // same column, so the difference comes from the indicator and not from the panel behind
        // it.
        QVERIFY(drawn.pixelColor(inside) != drawn.pixelColor(inside.x(), int(top.bottom()) + 6));

        // Forty wheel notches in one event. Of the 758 points of rows 558 are out of view, and the
        // scrolling has to stop at the last of them, with the indicator just as long and resting
        // at the lower end.
        QWheelEvent down(QPointF(100, 100), scrolling.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120 * 40),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&scrolling, &down);
        const QRectF bottom = scrolling.scrollIndicatorRect();
        QCOMPARE(bottom.height(), top.height());
        QCOMPARE(bottom.bottom(), scrolling.height() - QHMenuPanel::padding - QHScrollBar::edgeInset);

        // Three rows need 3 * 36 + 2 * 2 = 112 points, well below the 200 allowed, so nothing
        // scrolls.
        QHMenuPanel fitting(&center, many.mid(0, 3), 0, false, 200.0);
        fitting.resize(200, fitting.heightForWidth(200));
        QVERIFY(fitting.scrollIndicatorRect().isEmpty());
        // Twenty rows again, but with no maximum the panel grows to hold them, so there is no
        // indicator either.
        QHMenuPanel growing(&center, many, 0, false);
        growing.resize(200, growing.heightForWidth(200));
        QVERIFY(growing.scrollIndicatorRect().isEmpty());
    }

    // A title longer than two lines ends the second in an ellipsis, and the row's icon stands on
    // the middle of the two lines, not beside the first.
    void longTitleKeepsTwoLinesAndCentresItsIcon()
    {
        QHPopoverCenter center;
        const QString title = QStringLiteral("A microphone whose name runs on and on ").repeated(4);
        QHMenuPanel panel(&center, {{QHMenuItem::Action{QStringLiteral("long"), title, QHIcon::identifier(QHIconName::mic),
                                                       {}, {}, false, true, [] {}}}},
                          0, false, std::nullopt);
        panel.resize(220, panel.heightForWidth(220));
        const QRectF row = panel.rowRect(0);
        // Two text lines of 20 with 8 above and below make 56, although the title would need more
        // lines.
        QCOMPARE(row.height(), 8 + 2 * 20 + 8.0);
        // The text starts after an inset of 10, the icon's 14 and a gap of 8. Its width is the row
        // less both insets (20) and less the icon with its gap (22).
        const QRectF text(row.left() + 10 + 14 + 8, row.top() + 8, row.width() - 20 - 22, 40);
        const QHTextLayout layout(title, QHTextStyle::body);
        QVERIFY(layout.lines(text.width()).size() > 2); // the fixture is long enough
        const QImage drawn = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QHDrawContext ctx = QHDrawContext::of(&panel);
        const QColor ink = QHColor::foreground.resolve(ctx.appearance);
        // Starts from the panel's own picture and redraws just the content of the row, so a
        // difference can come from the icon or the text alone.
        QImage expected = drawn;
        {
            // The inner scope ends the painter before the image is compared.
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF content = row.adjusted(10, 8, -10, -8);
            // Wipes out the icon and text that the panel drew, so an icon in the wrong place
            // cannot survive in the expected picture.
            painter.fillRect(content, QHColor::background.resolve(ctx.appearance));
            // An icon of 14 whose top is 7 above the row's centre stands on the middle of the two
            // lines. Beside the first line it would be 10 points higher, as the lines are 20
            // apart.
            QHIcon::paint(painter, QRectF(content.left(), row.center().y() - 7, 14, 14), QHIconName::mic, ink,
                          {14.0, std::nullopt, false}, ctx.iconSize, ctx.iconStroke);
            painter.setClipRect(text);
            layout.draw(painter, text.topLeft(), text.width(), 2, ink);
        }
        // An exact comparison of pixels, so the expected picture must be drawn with the same
        // appearance, icon size and stroke as the panel's.
        QCOMPARE(drawn, expected);
    }

    // The frame paints the menu's shadow around the content, which keeps the presented frame; a
    // click in the shadow lands outside the menu and dismisses it.
    void menusCastTheirShadowFromTheirFrame()
    {
        MenuWindow w;
        QHMenuPanel *panel = w.open({action("a"), action("b")});
        QHPopoverPanelFrame *frame = w.host->popoverLayer()->panel(w.host->popovers()->current()->id);
        QVERIFY(frame->castsShadow());
        // frame() is the menu as the user sees it, without the shadow, and the content has to fill
        // exactly that.
        QCOMPARE(QRectF(panel->mapTo(&w.content, QPoint(0, 0)), panel->size()), frame->frame());
        const QMargins reach = frame->shadowMargins().toMargins();
        QVERIFY(reach.bottom() > 0);
        // The widget itself is larger than the menu by the shadow's margins on each side, so
        // geometry() must not be taken for the menu's rectangle.
        QCOMPARE(frame->geometry(), frame->frame().toRect().marginsAdded(reach));
        QVERIFY(w.host->popoverLayer()->mask().isEmpty()
                || w.host->popoverLayer()->mask().contains(frame->geometry()));

        const QImage picture = w.content.grab().toImage();
        const QRect menu = frame->frame().toRect();
        // Taken 120 points beyond the corner as the plain page colour, against which the shade
        // just below the menu has to be darker.
        const QColor page = picture.pixelColor(menu.right() + 120, menu.bottom() + 120);
        const QColor shade = picture.pixelColor(menu.center().x(), menu.bottom() + 4);
        QVERIFY2(shade.lightness() < page.lightness(), qPrintable(shade.name()));

        // Halfway into the lower shadow margin, the point is inside the frame widget but outside
        // the menu. The click must count as outside, though a widget of the menu receives it.
        w.click(QPoint(menu.center().x(), menu.bottom() + reach.bottom() / 2));
        QCOMPARE(w.dismissed, 1);
    }

    void rowsAreMenuItemsForAssistiveTechnologies()
    {
        MenuWindow w;
        QHMenuPanel *panel = w.open({header("Sort"), choice("Name", true, &w.log), action("off", nullptr, false)});
        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(panel);
        QVERIFY(menu);
        QCOMPARE(menu->role(), QAccessible::PopupMenu);
        // The header counts as a child as well, so child indexes match the indexes of the menu's
        // rows and "Name" is child 1.
        QCOMPARE(menu->childCount(), 3);
        QAccessibleInterface *name = menu->child(1);
        QCOMPARE(name->role(), QAccessible::MenuItem);
        QCOMPARE(name->text(QAccessible::Name), QString("Name"));
        QVERIFY(name->state().checked);
        QVERIFY(menu->child(2)->state().disabled);
        // A disabled row offers no action at all, so an assistive technology cannot run what a
        // click would not run.
        QVERIFY(menu->child(2)->actionInterface()->actionNames().isEmpty());
        QCOMPARE(menu->indexOfChild(name), 1);
        // Pressing goes the way of a click: the menu closes, then the row runs. It comes last
        // because the interfaces above belong to the menu that it closes.
        name->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(w.log, (QStringList{"dismissed", "Name"}));
    }

    // In a menu scrolled inside its maximum height, assistive technologies find each row where it
    // is drawn: its rectangle is the scrolled one, and the point at its centre gives the row back.
    void scrolledRowsAreWhereTheyAreDrawnForAssistiveTechnologies()
    {
        QHPopoverCenter center;
        QList<QHMenuItem> many;
        for (int i = 0; i < 20; ++i)
            many << action(QString::number(i));
        QHMenuPanel panel(&center, many, 0, false, 200.0);
        panel.resize(200, panel.heightForWidth(200));
        // Accessible rectangles are in screen coordinates, so the panel is shown as a window of
        // its own and has a real position.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Twenty steps down highlight row 19 and scroll the rows to their end.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(&panel, Qt::Key_Down);
        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(&panel);
        QVERIFY(menu);
        QAccessibleInterface *last = menu->child(19);
        QVERIFY(last);
        const QRect band = QRect(panel.mapToGlobal(QPoint(0, 0)), panel.size());
        const QRect row = last->rect();
        // Unscrolled, row 19 would start at 6 + 19 * 38 = 728, far below a panel 212 high, so a
        // rectangle that ignored the scrolling fails here.
        QVERIFY2(band.contains(row), qPrintable(QStringLiteral("row at y %1, panel from %2 to %3")
                                                    .arg(row.top()).arg(band.top()).arg(band.bottom())));
        QCOMPARE(menu->childAt(row.center().x(), row.center().y()), last);
        // The panel's own hit test must agree with the accessible one about the same point, once
        // that is turned back into panel coordinates.
        QCOMPARE(panel.rowAt(panel.mapFromGlobal(row.center())), 19);
    }
};

// Unlike the list test, this one needs an application object, since it creates widgets and
// windows.
QTEST_MAIN(tst_MenuPanel)
#include "tst_MenuPanel.moc"
