/*
 * Exercises the desktop's accessibility switches over a real session bus: turning them on through
 * the access object, following them through a watch, and meeting a bus that can't be reached. The
 * launcher's state is shared by the cases, so they depend on the setup and cleanup around each
 * one. Changes arrive asynchronously, so waits that run the event loop stand wherever another
 * client's change must first be delivered.
 */
#include "platform/dbus/AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QScopeGuard>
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
    // Runs after a failed or skipped case too, so a case that stopped with the switch off doesn't
    // pass that state on.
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
        // An empty result means there is no guidance to show: the switch itself was turned on, so
        // the opener passed above is never called and its count stays 0.
        QCOMPARE(requestAccessibilityAccess(access), std::nullopt);
        QCOMPARE(platform::accessibilityEnabled(), std::optional<bool>(true));
        // Already on: nothing opens.
        QCOMPARE(requestAccessibilityAccess(access), std::nullopt);
        QCOMPARE(opened, 0);
    }

    // The watch answers from the launcher's change signals: switches turned on and off by another
    // client (a desktop's settings) reach it, the screen reader's alone as well.
    void theWatchFollowsTheSwitchesTurnedElsewhere()
    {
        const QDBusConnection elsewhere = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("elsewhere"));
        QVERIFY(elsewhere.isConnected());
        // True only for a proper reply; an error or a timeout after 2000 ms gives false. Set takes
        // a variant as its third argument, hence the QDBusVariant around the bool.
        auto setReader = [&](bool on) {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
            call << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled") << QVariant::fromValue(QDBusVariant(QVariant(on)));
            return QDBusConnection(elsewhere).call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
        };
        // cleanup() restores only the other switch, so the guard turns the reader off even when a
        // check returns early.
        const auto readerOff = qScopeGuard([&] { setReader(false); });
        QVERIFY(setReader(false));
        QVERIFY(platform::setAccessibilityEnabled(true, elsewhere));

        // The watch is on while either switch is. As (technologies, reader), the steps are on/off:
        // true, off/off: false, off/on: true, off/off: false, on/off: true.
        platform::AccessibilityStatusWatch watch(QDBusConnection::sessionBus());
        QCOMPARE(watch.assistiveTechnologiesOn(), std::optional<bool>(true));
        QVERIFY(platform::setAccessibilityEnabled(false, elsewhere));
        QTRY_COMPARE(watch.assistiveTechnologiesOn(), std::optional<bool>(false));
        QVERIFY(setReader(true));
        QVERIFY(platform::setAccessibilityEnabled(false, elsewhere)); // the reader's switch alone
        // Waiting for this switch to read off first leaves the reader as the only reason for the
        // watch to answer true.
        QTRY_COMPARE(platform::accessibilityEnabled(), std::optional<bool>(false));
        QTRY_COMPARE(watch.assistiveTechnologiesOn(), std::optional<bool>(true));
        QVERIFY(setReader(false));
        QTRY_COMPARE(watch.assistiveTechnologiesOn(), std::optional<bool>(false));
        QVERIFY(platform::setAccessibilityEnabled(true, elsewhere));
        QTRY_COMPARE(watch.assistiveTechnologiesOn(), std::optional<bool>(true));
    }

    // Without a launcher nothing can be switched, and the guidance never claims settings opened.
    void noLauncherNeverClaimsSettingsOpened()
    {
        const QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                     QStringLiteral("nowhere"));
        platform::SessionAccessibilityAccess access(nowhere);
        // Unknown is kept apart from off, which would be false.
        QCOMPARE(access.isEnabled(), std::nullopt);
        const std::optional<QString> guidance = requestAccessibilityAccess(access);
        QVERIFY(guidance);
        QVERIFY(!guidance->contains(QStringLiteral("opened")));
    }
};

QTEST_GUILESS_MAIN(tst_SessionAccessibilityAccess)
#include "tst_SessionAccessibilityAccess.moc"
