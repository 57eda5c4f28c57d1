#include "ui/design/overlays/ReachableWindow.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <qpa/qplatformnativeinterface.h>

using namespace qh;

namespace {
const QString kScreens = QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/ui/design/two-screens.json");
const QRect kScreen(0, 0, 1280, 1024);
const QRect kBelowPanel(0, 24, 1280, 1000);
const QRect kRight(1280, 0, 1920, 1080);
constexpr int kHeader = 52;
} // namespace

class tst_ReachableWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fit_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        const QList<QRect> one{kScreen};
        const QList<QRect> two{kScreen, kRight};
        const QSize none;

        QTest::newRow("on the screen") << QRect(100, 100, 500, 600) << one << none << QRect(100, 100, 500, 600);
        QTest::newRow("above the top") << QRect(726, -112, 500, 831) << one << none << QRect(726, 0, 500, 831);
        QTest::newRow("above the top, under a top panel") << QRect(726, -112, 500, 831) << QList<QRect>{kBelowPanel} << none
                                                           << QRect(726, 24, 500, 831);
        QTest::newRow("under a top panel by a few pixels") << QRect(726, 10, 500, 600) << QList<QRect>{kBelowPanel} << none
                                                            << QRect(726, 24, 500, 600);
        QTest::newRow("hanging off the right") << QRect(1000, 100, 500, 600) << one << none << QRect(780, 100, 500, 600);
        QTest::newRow("hanging off the left") << QRect(-40, 100, 500, 600) << one << none << QRect(0, 100, 500, 600);
        // Only the header must be in reach: the rest may hang below the foot.
        QTest::newRow("below the foot, header in reach") << QRect(100, 900, 500, 600) << one << none << QRect(100, 900, 500, 600);
        QTest::newRow("header below the foot") << QRect(100, 1000, 500, 600) << one << none << QRect(100, 424, 500, 600);
        QTest::newRow("on a screen that is gone, right") << QRect(1400, 100, 500, 600) << one << none << QRect(780, 100, 500, 600);
        QTest::newRow("on a screen that is gone, left") << QRect(-1500, 300, 500, 600) << one << none << QRect(0, 300, 500, 600);
        QTest::newRow("larger than the screen") << QRect(-20, -20, 1600, 1200) << one << none << kScreen;
        QTest::newRow("larger than a small screen, not below the minimum")
            << QRect(50, 50, 500, 640) << QList<QRect>{QRect(0, 0, 400, 500)} << QSize(420, 520) << QRect(0, 0, 420, 520);
        QTest::newRow("two screens: on the second") << QRect(1500, 100, 500, 600) << two << none << QRect(1500, 100, 500, 600);
        QTest::newRow("two screens: header across both") << QRect(1000, 100, 500, 600) << two << none << QRect(1000, 100, 500, 600);
        QTest::newRow("two screens: off the second's right") << QRect(3000, 100, 500, 600) << two << none
                                                              << QRect(2700, 100, 500, 600);
        QTest::newRow("two screens: above both, onto the one it overlaps most")
            << QRect(1200, -200, 500, 600) << two << none << QRect(1280, 0, 500, 600);
        // The second screen is shorter: the header's right part stands over no screen.
        QTest::newRow("two screens: header past the shorter one's foot")
            << QRect(1100, 700, 500, 300) << QList<QRect>{kScreen, QRect(1280, 0, 1920, 600)} << none << QRect(780, 700, 500, 300);
        QTest::newRow("two screens: on neither, to the nearest") << QRect(-3000, -3000, 500, 600) << QList<QRect>{kRight, kScreen}
                                                                 << none << QRect(0, 0, 500, 600);
        QTest::newRow("taller than the screen it overlaps most") << QRect(1500, 0, 500, 1200) << two << none
                                                                  << QRect(1500, 0, 500, 1080);
        QTest::newRow("no screens") << QRect(-500, -500, 500, 600) << QList<QRect>{} << none << QRect(-500, -500, 500, 600);
        QTest::newRow("only an empty screen") << QRect(-500, -500, 500, 600) << QList<QRect>{QRect()} << none
                                              << QRect(-500, -500, 500, 600);
    }
    void fit()
    {
        QFETCH(QRect, frame);
        QFETCH(QList<QRect>, areas);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(reachable_frame::fit(frame, areas, kHeader, minimum), fitted);
    }

    // The screen a shown window stands on is unplugged: once Qt has settled the change, the
    // window comes onto the screen that stays, its header in reach; a hidden one is left for its
    // owner to fit when it shows it. The owner's own rule runs in place of the fit, once.
    void windowsFollowAnUnpluggedScreen()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QWidget shown(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        QWidget hidden(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        QWidget docked(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        ReachableWindow keepShown(&shown, kHeader);
        ReachableWindow keepHidden(&hidden, kHeader);
        ReachableWindow keepDocked(&docked, kHeader);
        int refits = 0;
        keepDocked.refit = [&refits] { ++refits; };
        shown.setGeometry(2000, 100, 500, 600);
        hidden.setGeometry(2000, 100, 500, 600);
        docked.setGeometry(2600, 0, 600, 1080);
        shown.show();
        docked.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));

        QVERIFY2(setScreens({screenAt(0)}), "the offscreen platform takes no new screen list");
        QTRY_COMPARE(shown.geometry(), QRect(780, 100, 500, 600));
        QCOMPARE(hidden.geometry(), QRect(2000, 100, 500, 600));
        keepHidden.fitNow();
        QCOMPARE(hidden.geometry(), QRect(780, 100, 500, 600));
        // One change comes as several signals (the screen removed, the primary's geometry).
        QTRY_COMPARE(refits, 1);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(refits, 1);
        QCOMPARE(docked.geometry(), QRect(2600, 0, 600, 1080));

        // Plugged in again and taller than the one left: a window moved onto it that stands
        // taller than the remaining screen comes back shrunk to it.
        QVERIFY(setScreens({screenAt(0), screenAt(1)}));
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        shown.setGeometry(1400, 0, 500, 1080);
        QVERIFY(setScreens({screenAt(0)}));
        QTRY_COMPARE(shown.geometry(), QRect(780, 0, 500, 1024));
    }

private:
    static QJsonObject configuration()
    {
        QFile file(kScreens);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static QJsonValue screenAt(int index) { return configuration().value(QStringLiteral("screens")).toArray().at(index); }

    // The offscreen platform takes a new screen list at run time through its native interface.
    static bool setScreens(const QJsonArray &screens)
    {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        using Set = void (*)(const QJsonObject &, QPlatformNativeInterface *);
        auto set = reinterpret_cast<Set>(native ? native->nativeResourceForIntegration("setConfiguration") : nullptr);
        if (!set)
            return false;
        QJsonObject changed = configuration();
        changed[QStringLiteral("screens")] = screens;
        set(changed, native);
        return true;
    }
};

// Two screens side by side (tests/ui/design/two-screens.json), which the test changes at run time.
int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + kScreens.toLocal8Bit());
    QApplication app(argc, argv);
    tst_ReachableWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ReachableWindow.moc"
