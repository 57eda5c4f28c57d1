#include "platform/dbus/AccessibilityBus.h"

#include <QDBusConnection>
#include <QTest>

using namespace qh;

// Runs on the private session bus of scripts/test-env, whose accessibility bus launcher starts
// with assistive technologies on; each case leaves them on again.
class tst_SessionAccessibilityAccess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY2(platform::accessibilityEnabled().has_value(), "no accessibility bus launcher on the session bus");
    }
    void cleanup() { platform::setAccessibilityEnabled(true); }

    void switchesAssistiveTechnologiesOn()
    {
        QVERIFY(platform::setAccessibilityEnabled(false));
        QTRY_COMPARE(platform::accessibilityEnabled(), std::optional<bool>(false));
        int opened = 0;
        platform::SessionAccessibilityAccess access(QDBusConnection::sessionBus(), [&] {
            ++opened;
            return true;
        });
        if (platform::accessibilityStatus(QStringLiteral("ScreenReaderEnabled")).value_or(false))
            QSKIP("the launcher reports a screen reader");
        QCOMPARE(access.isEnabled(), std::optional<bool>(false));
        QCOMPARE(requestAccessibilityAccess(access), std::nullopt);
        QCOMPARE(platform::accessibilityEnabled(), std::optional<bool>(true));
        // Already on: nothing opens.
        QCOMPARE(requestAccessibilityAccess(access), std::nullopt);
        QCOMPARE(opened, 0);
    }

    // Without a launcher nothing can be switched, and the guidance never claims settings opened.
    void noLauncherNeverClaimsSettingsOpened()
    {
        const QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                     QStringLiteral("nowhere"));
        platform::SessionAccessibilityAccess access(nowhere);
        QCOMPARE(access.isEnabled(), std::nullopt);
        const std::optional<QString> guidance = requestAccessibilityAccess(access);
        QVERIFY(guidance);
        QVERIFY(!guidance->contains(QStringLiteral("opened")));
    }
};

QTEST_GUILESS_MAIN(tst_SessionAccessibilityAccess)
#include "tst_SessionAccessibilityAccess.moc"
