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
