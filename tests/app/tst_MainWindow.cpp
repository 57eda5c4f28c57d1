#include "app/MainWindow.h"
#include "core/AppDefaults.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_MainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizes()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("w.conf")), QStringLiteral("Test"));
        MainWindow window(defaults);
        window.show();
        QCOMPARE(window.size(), QSize(1350, 850));
        window.resize(800, 500);
        QCOMPARE(window.size(), QSize(1200, 720)); // cannot be made smaller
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
};

QTEST_MAIN(tst_MainWindow)
#include "tst_MainWindow.moc"
