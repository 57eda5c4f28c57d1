// What the onboarding tells the user about the running system, where a rule decides it.

#include "ui/onboarding/services/LiveOnboardingServices.h"

#include <QTest>

using namespace qh;

class tst_LiveOnboardingServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The Screen Recording card says "Allowed" for the text of every app only where a window
    // picture can be taken of every app: an X11 session's display. Through XWayland in a
    // Wayland session the Wayland apps (a browser, most of GNOME's and KDE's own) give none.
    void screenRecordingIsAllowedOnlyWhereEveryWindowIsSeen_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("waylandSession");
        QTest::addColumn<bool>("reachesEveryApp");
        QTest::newRow("X11 session") << QStringLiteral("xcb") << false << true;
        QTest::newRow("XWayland in a Wayland session") << QStringLiteral("xcb") << true << false;
        QTest::newRow("Wayland without XWayland") << QStringLiteral("wayland") << true << false;
        QTest::newRow("no display") << QStringLiteral("offscreen") << false << false;
    }
    void screenRecordingIsAllowedOnlyWhereEveryWindowIsSeen()
    {
        QFETCH(QString, platform);
        QFETCH(bool, waylandSession);
        QFETCH(bool, reachesEveryApp);
        QCOMPARE(LiveOnboardingServices::windowPicturesReachEveryApp(platform, waylandSession), reachesEveryApp);
    }
};

QTEST_MAIN(tst_LiveOnboardingServices)
#include "tst_LiveOnboardingServices.moc"
