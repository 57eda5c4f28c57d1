// Runs on an offscreen 1280x1024 screen (see main below), narrower than the designed window.
#include "app/MainWindow.h"
#include "core/AppDefaults.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_MainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizesForScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("1920x1080: as designed") << QSize(1920, 1052) << QMargins(1, 30, 1, 1) << QSize(1350, 850)
                                                << QSize(1200, 720);
        QTest::newRow("1280x1024 with a panel") << QSize(1280, 996) << QMargins(2, 30, 2, 2) << QSize(1276, 850)
                                                << QSize(1200, 720);
        QTest::newRow("1366x768 laptop") << QSize(1366, 740) << QMargins(0, 40, 0, 0) << QSize(1350, 700)
                                         << QSize(1200, 700);
        QTest::newRow("1024x768") << QSize(1024, 768) << QMargins(0, 40, 0, 0) << QSize(1024, 728) << QSize(1024, 720);
        QTest::newRow("frame larger than the screen") << QSize(20, 20) << QMargins(0, 40, 0, 0) << QSize(20, 1)
                                                      << QSize(20, 1);
    }

    void sizesForScreen()
    {
        QFETCH(QSize, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        QCOMPARE(MainWindow::sizesForScreen(available, frame), (MainWindow::Sizes{size, minimum}));
    }

    // The menu bar's height comes on top of the designed sizes, which are the content's; the
    // screen still bounds the whole.
    void sizesForScreenWithAMenuBar_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("1920x1080") << QSize(1920, 1052) << QSize(1350, 872) << QSize(1200, 742);
        QTest::newRow("1366x768 laptop") << QSize(1366, 740) << QSize(1350, 710) << QSize(1200, 710);
    }

    void sizesForScreenWithAMenuBar()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        QCOMPARE(MainWindow::sizesForScreen(available, QMargins(0, 30, 0, 0), 22), (MainWindow::Sizes{size, minimum}));
    }

    // The whole window, frame included, stays on the screen; it is as tall as designed and
    // cannot be made smaller than its minimum.
    void fitsItsScreen()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("w.conf")), QStringLiteral("Test"));
        MainWindow window(defaults);
        const QRect available = window.screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(1280, 1024));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(available.contains(window.frameGeometry()), qPrintable(QDebug::toString(window.frameGeometry())));
        QCOMPARE(window.height(), MainWindow::defaultSize.height());
        QVERIFY(window.width() < MainWindow::defaultSize.width());
        window.resize(800, 500);
        QCOMPARE(window.size(), QSize(1200, 720)); // cannot be made smaller
    }

    // The screen fitting again (a panel added, another screen) keeps a window the user made
    // larger than its first size, and only takes back what no longer fits.
    void fittingAgainKeepsTheUsersSize()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("w.conf")), QStringLiteral("Test"));
        MainWindow window(defaults);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScreen *screen = window.screen();
        const QRect available = screen->availableGeometry();
        const QSize frame = window.frameGeometry().size() - window.size();
        const QSize tall(1200, MainWindow::defaultSize.height() + 80);
        QVERIFY(tall.height() + frame.height() <= available.height());
        window.resize(tall);
        QTRY_COMPARE(window.size(), tall);
        Q_EMIT screen->availableGeometryChanged(available);
        QCOMPARE(window.size(), tall);
        // Wider than the screen has room for: brought back inside it, its height kept.
        window.resize(available.width() + 200, tall.height());
        Q_EMIT screen->availableGeometryChanged(available);
        QTRY_COMPARE(window.size(), QSize(available.width() - frame.width(), tall.height()));
    }

    void onboardingThenContent()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("w.conf")), QStringLiteral("Test"));
        MainWindow window(defaults);
        int completions = 0;
        window.onOnboardingCompleted = [&] { ++completions; };
        QVERIFY(window.showsOnboarding());
        window.show();
        defaults.setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        QVERIFY(!window.showsOnboarding());
        QCOMPARE(completions, 1);
        defaults.setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), false);
        defaults.setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        QCOMPARE(completions, 2); // reacts to changes to true only
    }

    void completedAtLaunchShowsContentWithoutReaction()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("w.conf")), QStringLiteral("Test"));
        defaults.setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        MainWindow window(defaults);
        int completions = 0;
        window.onOnboardingCompleted = [&] { ++completions; };
        window.show();
        QVERIFY(!window.showsOnboarding());
        QCOMPARE(completions, 0);
    }

    // Onboarding is light whatever the user chose; once it is done the stored choice applies,
    // and a later change of the choice reaches the open window.
    void appearanceIsLightDuringOnboarding()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("w.conf")), QStringLiteral("Test"));
        defaults.setValue(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("dark"));
        MainWindow window(defaults);
        const auto background = [&] { return window.palette().color(QPalette::Window).rgb() & 0xFFFFFF; };
        QCOMPARE(window.appearance()->choice(), AppAppearance::light);
        QCOMPARE(background(), 0xFCFCFBu);
        defaults.setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        QCOMPARE(window.appearance()->choice(), AppAppearance::dark);
        QCOMPARE(background(), 0x1A1A1Au);
        defaults.setValue(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("light"));
        QCOMPARE(background(), 0xFCFCFBu);
    }
};

int main(int argc, char *argv[])
{
    // One 1280x1024 offscreen screen whose windows have frames.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    const QJsonObject screen{{QStringLiteral("name"), QStringLiteral("Screen1280")}, {QStringLiteral("x"), 0},
                             {QStringLiteral("y"), 0}, {QStringLiteral("width"), 1280}, {QStringLiteral("height"), 1024},
                             {QStringLiteral("logicalDpi"), 96}, {QStringLiteral("logicalBaseDpi"), 96},
                             {QStringLiteral("dpr"), 1}};
    const QJsonObject settings{{QStringLiteral("windowFrameMargins"), true}, {QStringLiteral("screens"), QJsonArray{screen}}};
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(settings).toJson()) < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    tst_MainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MainWindow.moc"
