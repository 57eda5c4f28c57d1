#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHMenuWindow.h"

#include <QScreen>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

QList<QHMenuItem> rows(QStringList *log = nullptr)
{
    auto action = [log](const QString &id) {
        return QHMenuItem{QHMenuItem::Action{id, id, {}, {}, {}, false, true, [log, id] {
                                                 if (log)
                                                     *log << id;
                                             }}};
    };
    return {action("hide"), action("settings"),
            QHMenuItem{QHMenuItem::Submenu{"microphone", "Microphone", {}, true, {action("mic-1"), action("mic-2")}}}};
}

} // namespace

class tst_MenuWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placedInsideTheAvailableArea_data()
    {
        QTest::addColumn<QPoint>("fromCorner"); // the point relative to the area's bottom-right corner
        QTest::addColumn<bool>("opensLeft");
        QTest::addColumn<bool>("opensUp");
        QTest::newRow("room everywhere") << QPoint(-600, -500) << false << false;
        QTest::newRow("near the right edge") << QPoint(-20, -500) << true << false;
        QTest::newRow("near the bottom edge") << QPoint(-600, -10) << false << true;
    }
    void placedInsideTheAvailableArea()
    {
        QFETCH(QPoint, fromCorner);
        QFETCH(bool, opensLeft);
        QFETCH(bool, opensUp);
        ManualClock clock;
        QHMenuWindow menu(clock);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint point = area.bottomRight() + QPoint(1, 1) + fromCorner;
        menu.show(rows(), point, [] {});
        QVERIFY(menu.isOpen());
        QHMenuWindowPopup *popup = menu.popup(0);
        QVERIFY(popup);
        QVERIFY(popup->windowFlags().testFlag(Qt::Popup));
        const QRect g = popup->geometry();
        QCOMPARE(g.right() + 1 == point.x(), opensLeft);
        QCOMPARE(g.left() == point.x(), !opensLeft);
        QCOMPARE(g.bottom() + 1 == point.y(), opensUp);
        QVERIFY(area.adjusted(8, 8, -8, -8).contains(g));
        // Menu-sized: the popup is the panel, not a screen-covering pane.
        QCOMPARE(g.size(), popup->panel()->size());
    }

    // Where the desktop composites, a level is translucent and larger than its menu by the
    // menu's shadow: the menu stands where it would without it, its rounded corners stay clear,
    // the shadow shows below it, a click on the shadow is a click outside and the rows still
    // take theirs. Elsewhere the popup is the menu itself (above).
    void onACompositingDesktopTheMenuCastsItsShadow()
    {
        ManualClock clock;
        QHMenuWindow menu(clock);
        menu.setDesktopComposites([] { return true; });
        QStringList log;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint point = area.topLeft() + QPoint(300, 200);
        for (const bool onTheShadow : {true, false}) {
            log.clear();
            menu.show(rows(&log), point, [&] { log << "closed"; });
            QHMenuWindowPopup *popup = menu.popup(0);
            QVERIFY(QTest::qWaitForWindowExposed(popup));
            QHMenuPanel *panel = popup->panel();
            const QRect inPopup = panel->geometry();
            QCOMPARE(panel->mapToGlobal(QPoint(0, 0)), point);
            QVERIFY(QRect(QPoint(0, 0), popup->size()).contains(inPopup.adjusted(0, 0, 0, 4)));
            const QImage picture = popup->grab().toImage();
            QVERIFY(qAlpha(picture.pixel(inPopup.topLeft())) < 255);
            QVERIFY(qAlpha(picture.pixel(inPopup.center().x(), inPopup.bottom() + 4)) > 0);
            const QPoint click = onTheShadow ? QPoint(inPopup.center().x(), inPopup.bottom() + 3)
                                             : inPopup.topLeft() + panel->rowRect(1).center().toPoint();
            QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, click);
            QCOMPARE(log, onTheShadow ? QStringList{"closed"} : (QStringList{"closed", "settings"}));
            QVERIFY(!menu.isOpen());
        }
    }

    // Told to cover the screen (a Wayland session), the first level's clear room fills the
    // available area, so a click anywhere on that screen lands on it: it closes the menu and
    // reaches nothing else. A right click on the menu still does nothing; deeper levels keep
    // their own size above it.
    void coveringTheScreenTheClearRoomTakesAClickAnywhere()
    {
        ManualClock clock;
        QHMenuWindow menu(clock);
        menu.setDesktopComposites([] { return true; });
        menu.setCoversScreen([] { return true; });
        int closed = 0;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        menu.show(rows(), area.topLeft() + QPoint(300, 200), [&] { ++closed; });
        QHMenuWindowPopup *root = menu.popup(0);
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QCOMPARE(root->geometry(), area);
        QCOMPARE(root->panel()->mapToGlobal(QPoint(0, 0)), area.topLeft() + QPoint(300, 200));
        QTest::keyClick(root->windowHandle(), Qt::Key_Up);
        QTest::keyClick(root->windowHandle(), Qt::Key_Right);
        QHMenuWindowPopup *sub = menu.popup(1);
        QVERIFY(sub);
        QVERIFY(QTest::qWaitForWindowExposed(sub));
        QVERIFY(sub->width() < area.width() / 2);
        QTest::keyClick(sub->windowHandle(), Qt::Key_Left);
        QTRY_VERIFY(!menu.popup(1));
        QTest::mouseClick(root->windowHandle(), Qt::RightButton, {}, root->panel()->geometry().center());
        QVERIFY(menu.isOpen());
        const QPoint farCorner = root->mapFromGlobal(area.bottomRight() - QPoint(10, 10));
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, farCorner);
        QCOMPARE(closed, 1);
        QVERIFY(!menu.isOpen());
    }

    // With shadows, the levels still hand clicks to each other by where their menus are.
    void aLowerLevelTakesItsClickAcrossTheShadows()
    {
        ManualClock clock;
        QHMenuWindow menu(clock);
        menu.setDesktopComposites([] { return true; });
        QStringList log;
        menu.show(rows(&log), QPoint(100, 100), [&] { log << "closed"; });
        QHMenuWindowPopup *root = menu.popup(0);
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QTest::keyClick(root->windowHandle(), Qt::Key_Up);
        QTest::keyClick(root->windowHandle(), Qt::Key_Right);
        QHMenuWindowPopup *sub = menu.popup(1);
        QVERIFY(sub);
        QVERIFY(QTest::qWaitForWindowExposed(sub));
        const QPoint row = root->panel()->mapToGlobal(root->panel()->rowRect(0).center().toPoint());
        QTest::mouseClick(sub->windowHandle(), Qt::LeftButton, {}, sub->mapFromGlobal(row));
        QCOMPARE(log, (QStringList{"closed", "hide"}));
    }

    void showCloseAndOnClose()
    {
        ManualClock clock;
        QHMenuWindow menu(clock);
        QStringList log;
        menu.show(rows(), QPoint(100, 100), [&] { log << "first closed"; });
        menu.show(rows(), QPoint(120, 120), [&] { log << "second closed"; }); // the first goes first
        QCOMPARE(log, QStringList{"first closed"});
        QVERIFY(menu.isOpen());
        menu.show({}, QPoint(120, 120), [&] { log << "never"; }); // closes and shows nothing
        QCOMPARE(log, (QStringList{"first closed", "second closed"}));
        QVERIFY(!menu.isOpen());
        QVERIFY(menu.popups().isEmpty());
        menu.close(); // closed already: nothing
        QCOMPARE(log.size(), 2);
    }

    // The screen under an open menu is unplugged, or moves or changes its size: the menu stood in
    // an area that is gone, and closes once, with its submenu.
    void aMenuWhoseScreenGoesOrMovesCloses_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("its screen is unplugged") << true;
        QTest::newRow("its screen moves") << false;
    }
    void aMenuWhoseScreenGoesOrMovesCloses()
    {
        QFETCH(bool, unplugged);
        ManualClock clock;
        QHMenuWindow menu(clock);
        QStringList log;
        QScreen *screen = QGuiApplication::primaryScreen();
        menu.show(rows(), screen->availableGeometry().topLeft() + QPoint(100, 100), [&] { log << "closed"; });
        QHMenuWindowPopup *root = menu.popup(0);
        QVERIFY(QTest::qWaitForWindowExposed(root));
        // Its submenu open from the keyboard, as in submenusAreLevelsOfTheirOwn.
        QTest::keyClick(root->windowHandle(), Qt::Key_Up);
        QTest::keyClick(root->windowHandle(), Qt::Key_Right);
        QVERIFY(menu.popup(1));
        if (unplugged)
            Q_EMIT qGuiApp->screenRemoved(screen);
        else
            Q_EMIT screen->geometryChanged(screen->geometry().translated(640, 0));
        QVERIFY(!menu.isOpen());
        QCOMPARE(log, QStringList{"closed"});
        QTRY_VERIFY(menu.popups().isEmpty());
        // A later menu on that screen stays open as long as it does.
        menu.show(rows(), screen->availableGeometry().topLeft() + QPoint(100, 100), [&] { log << "second closed"; });
        QVERIFY(menu.isOpen());
        menu.close();
        QCOMPARE(log, (QStringList{"closed", "second closed"}));
    }

    void choosingARowClosesTheMenuOnce()
    {
        ManualClock clock;
        QHMenuWindow menu(clock);
        QStringList log;
        menu.show(rows(&log), QPoint(100, 100), [&] { log << "closed"; });
        QHMenuWindowPopup *popup = menu.popup(0);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QHMenuPanel *panel = popup->panel();
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, panel->rowRect(1).center().toPoint());
        QCOMPARE(log, (QStringList{"closed", "settings"}));
        QVERIFY(!menu.isOpen());
    }

    void submenusAreLevelsOfTheirOwn()
    {
        ManualClock clock;
        QHMenuWindow menu(clock);
        QStringList log;
        menu.show(rows(&log), QPoint(100, 100), [&] { log << "closed"; });
        QHMenuWindowPopup *root = menu.popup(0);
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QTest::keyClick(root->windowHandle(), Qt::Key_Up);
        QTest::keyClick(root->windowHandle(), Qt::Key_Right);
        QHMenuWindowPopup *sub = menu.popup(1);
        QVERIFY(sub);
        QVERIFY(QTest::qWaitForWindowExposed(sub));
        QCOMPARE(sub->geometry().left(), root->geometry().left() + int(root->panel()->rowRect(2).right()) + 8);
        QCOMPARE(sub->panel()->highlighted(), QString("mic-1"));
        // A click on the root's row, seen first by the newest level, still reaches the root.
        QTest::mouseClick(sub->windowHandle(), Qt::LeftButton, {},
                          sub->mapFromGlobal(root->mapToGlobal(root->panel()->rowRect(0).center().toPoint())));
        QCOMPARE(log, (QStringList{"closed", "hide"}));
    }

    void aClickOutsideEveryLevelCloses_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void aClickOutsideEveryLevelCloses()
    {
        QFETCH(Qt::MouseButton, button);
        ManualClock clock;
        QHMenuWindow menu(clock);
        int closed = 0;
        menu.show(rows(), QPoint(100, 100), [&] { ++closed; });
        QHMenuWindowPopup *popup = menu.popup(0);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QTest::mouseClick(popup->windowHandle(), Qt::RightButton, {}, popup->panel()->rowRect(0).center().toPoint());
        QVERIFY(menu.isOpen()); // a right click inside does nothing
        QTest::mouseClick(popup->windowHandle(), button, {}, QPoint(-40, -40));
        QCOMPARE(closed, 1);
        QVERIFY(!menu.isOpen());
    }
};

QTEST_MAIN(tst_MenuWindow)
#include "tst_MenuWindow.moc"
