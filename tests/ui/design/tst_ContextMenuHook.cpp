/*
 * Sends mouse clicks, key events and accessibility actions to a small window and checks which
 * region's context menu opens. The events go to the native window handle, so the hook has to work
 * out the target itself, including children, scroll areas and text fields. Each region builds a
 * one-item menu whose id names the region, and the popover centre of the QHOverlayHost tells which
 * one is showing. The registry behind it must follow the views as they hide, move and die.
 */
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHOverlayHost.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

// The single item's id is the region's letter, which shownMenu() reads back.
QList<QHMenuItem> menuOf(const QString &id)
{
    return {QHMenuItem{QHMenuItem::Action{id, id, {}, {}, {}, false, true, [] {}}}};
}

// A row of our own, built straight on QWidget, as the application's list rows are.
class RegionRow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A window: two rows with context menus (a button on the first, a text field in the second), a
// scroll area holding a third, and empty background.
struct Window {
    // Owns the widgets below, directly or through their parents; the other pointers are only for
    // access.
    QWidget content;
    QHOverlayHost *host;
    QPushButton *rowA;
    QWidget *rowB;
    QLineEdit *field;
    QScrollArea *scroll;
    QWidget *rowC;
    // Set by callbacks that hold this, so a Window must stay where it was built; the tests keep it
    // as a local.
    bool aShown = false;
    bool bShown = false;

    Window()
    {
        content.resize(800, 600);
        // Set before anything is built, so that the popovers' state can be read right after an
        // event without waiting for animations.
        env::set(&content, qhStaticRendering, true);
        host = new QHOverlayHost(&content);
        rowA = new QPushButton(QStringLiteral("row a"), &content);
        rowA->setGeometry(20, 20, 300, 40);
        QHContextMenuRegion::attach(rowA, [] { return menuOf("a"); }, [this](bool s) { aShown = s; });
        rowB = new QWidget(&content);
        rowB->setGeometry(20, 80, 300, 40);
        field = new QLineEdit(rowB);
        field->setGeometry(150, 5, 140, 30);
        QHContextMenuRegion::attach(rowB, [] { return menuOf("b"); }, [this](bool s) { bShown = s; });
        scroll = new QScrollArea(&content);
        scroll->setGeometry(400, 20, 300, 100);
        auto *inner = new QWidget;
        inner->resize(280, 400);
        rowC = new QWidget(inner);
        // Spans 60 to 140 in a viewport about 100 high, so roughly 80 to 120 in window coordinates
        // is visible.
        rowC->setGeometry(0, 60, 280, 80); // half inside the 100-high viewport
        QHContextMenuRegion::attach(rowC, [] { return menuOf("c"); });
        // The scroll area takes ownership of inner. The region was attached while inner was still
        // outside the window, so it has to notice the move into it.
        scroll->setWidget(inner);
        content.show();
    }

    // Takes window coordinates and clicks on the QWindow rather than on a widget, so the event
    // passes through the window as a real one does. The handle exists only once the window has
    // been shown.
    void press(QPoint at, Qt::MouseButton button = Qt::RightButton, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(content.windowHandle(), button, mods, at);
    }
    // Empty when nothing is open, and also for a popover that is not a menu.
    QString shownMenu() const
    {
        const auto &current = host->popovers()->current();
        return current && current->menu ? current->menu->items.first().id() : QString();
    }
};

} // namespace

class tst_ContextMenuHook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gestures_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("menu");  // empty: none opens
        QTest::addColumn<bool>("buttonFires");
        QTest::newRow("right click") << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(40, 40) << "a" << false;
        QTest::newRow("right click with shift") << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                << QPoint(40, 40) << "a" << false;
        QTest::newRow("ctrl+click is a toggle, not a menu")
            << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << QPoint(40, 40) << "" << true;
        QTest::newRow("empty background") << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(200, 400) << ""
                                          << false;
        // The field covers x 170 to 310 and y 85 to 115 in the window, so (200, 100) hits it,
        // while (60, 100) in the next row hits only the row around it.
        QTest::newRow("text field keeps its own menu") << Qt::RightButton << Qt::KeyboardModifiers()
                                                       << QPoint(200, 100) << "" << false;
        QTest::newRow("the rest of its row") << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(60, 100) << "b"
                                             << false;
        QTest::newRow("visible half of a scrolled row") << Qt::RightButton << Qt::KeyboardModifiers()
                                                        << QPoint(500, 100) << "c" << false;
    }
    void gestures()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QPoint, at);
        QFETCH(QString, menu);
        QFETCH(bool, buttonFires);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        QSignalSpy clicked(w.rowA, &QPushButton::clicked);
        w.press(at, button, mods);
        QCOMPARE(w.shownMenu(), menu);
        // Also proves that a click which opens a menu does not press the button, and that
        // Ctrl+click still does.
        QCOMPARE(clicked.count(), buttonFires ? 1 : 0);
    }

    // Assistive technologies open a region's menu through its "Show Menu" action; a Qt button
    // with a region keeps its own interface, and an occluder offers nothing.
    void regionsOfferShowMenuToAssistiveTechnology()
    {
        Window w;
        auto *row = new RegionRow(&w.content);
        row->setGeometry(20, 140, 300, 40);
        QHContextMenuRegion::attach(row, [] { return menuOf("row"); });
        auto *backdrop = new RegionRow(&w.content);
        backdrop->setGeometry(20, 200, 300, 40);
        QHContextMenuRegion::attachOccluder(backdrop);
        // Children added to a window that is already visible stay hidden until shown.
        row->show();
        backdrop->show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));

        QAccessibleInterface *rowInterface = QAccessible::queryAccessibleInterface(row);
        QVERIFY(rowInterface && rowInterface->actionInterface());
        QVERIFY(rowInterface->actionInterface()->actionNames().contains(QStringLiteral("Show Menu")));
        rowInterface->actionInterface()->doAction(QStringLiteral("Show Menu"));
        QCOMPARE(w.shownMenu(), QStringLiteral("row"));

        QAccessibleInterface *backdropInterface = QAccessible::queryAccessibleInterface(backdrop);
        QVERIFY(backdropInterface);
        // Having no action interface at all is as good as having one without this action.
        QVERIFY(!backdropInterface->actionInterface()
                || !backdropInterface->actionInterface()->actionNames().contains(QStringLiteral("Show Menu")));
        // Attaching a region must not replace the button's interface, or it would lose its role.
        QCOMPARE(QAccessible::queryAccessibleInterface(w.rowA)->role(), QAccessible::Button);
    }

    void scrolledOutOpensNothing()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        // Moves the third row to between -240 and -160 in the viewport, well above its top edge.
        // The click still lands in the scroll area, but not on the row.
        w.scroll->verticalScrollBar()->setValue(300);
        w.press(QPoint(500, 60));
        QVERIFY(w.shownMenu().isEmpty());
    }

    void menusReplaceEachOtherAndReportTheirState()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.press(QPoint(40, 40));
        QVERIFY(w.aShown);
        // A right click inside the open menu does nothing.
        const QRectF frame = w.host->popovers()->frames().value(w.host->popovers()->current()->id);
        w.press(frame.center().toPoint());
        QCOMPARE(w.shownMenu(), QString("a"));
        w.press(QPoint(60, 100)); // the second region replaces the first
        QCOMPARE(w.shownMenu(), QString("b"));
        // The replaced region is told that its menu closed, not only the new one that its menu
        // opened.
        QVERIFY(!w.aShown);
        QVERIFY(w.bShown);
        w.host->popovers()->dismiss();
        QVERIFY(!w.bShown);
    }

    void nothingOpensUnderADialog()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        QHDialogCenter::Dialog dialog;
        dialog.title = QStringLiteral("Delete?");
        w.host->dialogs()->present(dialog);
        // The same point opens menu "a" when no dialog is present.
        w.press(QPoint(40, 40));
        QVERIFY(w.shownMenu().isEmpty());
    }

    void theMenuKeyOpensTheFocusedRegionsMenu()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.content.activateWindow();
        // Focus only takes effect in an active window, and the key event is resolved through the
        // focused widget.
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        w.rowA->setFocus();
        // The position (0, 0) lies on empty background, so the menu can only be found through
        // focus, not through the coordinates.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
        QCoreApplication::sendEvent(w.content.windowHandle(), &key);
        QCOMPARE(w.shownMenu(), QString("a"));
        w.host->popovers()->dismiss();
        // The field sits inside the second row, which has a region; its own menu still takes
        // precedence over that of the row.
        w.field->setFocus(); // a text field: its own menu
        QContextMenuEvent again(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
        QCoreApplication::sendEvent(w.content.windowHandle(), &again);
        QVERIFY(w.shownMenu().isEmpty());
    }

    // A row painted by a child that fills it (a frame with its own opaque background, a text
    // view's viewport) still owns the clicks on it.
    void aRowCoveredByAnOpaqueChildOpensItsMenu()
    {
        Window w;
        auto *row = new RegionRow(&w.content);
        row->setGeometry(20, 140, 300, 40);
        auto *fill = new QWidget(row);
        fill->setAutoFillBackground(true);
        // Fills the whole row, so the click at (60, 160) lands on this child and the region has to
        // be found through its parent.
        fill->setGeometry(row->rect());
        QHContextMenuRegion::attach(row, [] { return menuOf("row"); });
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.press(QPoint(60, 160));
        QCOMPARE(w.shownMenu(), QStringLiteral("row"));
    }

    void regionsFollowTheirView()
    {
        Window w;
        QHContextMenuRegistry *registry = w.host->contextMenus();
        // Counts are compared with this starting value, so adding a region to Window does not
        // break the test.
        const int before = registry->entryCount();
        w.rowA->hide();
        QCOMPARE(registry->entryCount(), before - 1);
        w.rowA->show();
        w.rowA->move(30, 30);
        auto *region = w.rowA->findChild<QHContextMenuRegion *>();
        // The size is unchanged and the origin follows the move, in window coordinates.
        QCOMPARE(region->entry()->frame, QRectF(30, 30, 300, 40));
        region->showMenu(); // opens at the bottom-left corner
        // The row's top is at 30 and it is 40 high, so its bottom edge is at 70.
        QCOMPARE(w.host->popovers()->current()->anchor.topLeft(), QPointF(30, 70));
        // The region is a child object of the button and goes with it. Its entry had come back
        // with show(), so one fewer remains, and neither pointer may be used from here on.
        delete w.rowA;
        QCOMPARE(registry->entryCount(), before - 1);
    }
};

QTEST_MAIN(tst_ContextMenuHook)
#include "tst_ContextMenuHook.moc"
