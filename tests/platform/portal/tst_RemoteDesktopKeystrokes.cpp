#include "StandInRemoteDesktopPortal.h"

#include <qcoro/qcorotask.h>

#include <QTest>

using namespace qh;

namespace {
constexpr int ControlL = 0xffe3, ShiftL = 0xffe1, V = 0x0076;
}

class tst_RemoteDesktopKeystrokes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run under scripts/test-env");
        m_portal = std::make_unique<StandInRemoteDesktopPortal>();
        QVERIFY(m_portal->start());
        m_token.clear();
    }
    void cleanup()
    {
        m_portal->stop();
        m_portal.reset();
    }

    // The chord as keysyms, in a session of its own that is closed afterwards (no indicator stays
    // lit); the user is asked once, later pastes start with the kept token.
    void consentOnceSessionPerPaste()
    {
        RemoteDesktopKeystrokes keys(QDBusConnection::sessionBus(), [this] { return m_token; },
                                     [this](const QString &t) { m_token = t; });
        QVERIFY(QCoro::waitFor(keys.postPaste(0, PasteChord::ControlV)));
        QVERIFY(QCoro::waitFor(keys.postPaste(0, PasteChord::ControlShiftV)));
        QCOMPARE(m_portal->dialogs, 1);
        QCOMPARE(m_portal->sessionsMade, 2);
        QVERIFY(QTest::qWaitFor([&] { return m_portal->openSessions.isEmpty(); }, 5000));
        const QList<std::pair<int, bool>> expected{
            {ControlL, true}, {V, true}, {V, false}, {ControlL, false},
            {ControlL, true}, {ShiftL, true}, {V, true}, {V, false}, {ShiftL, false}, {ControlL, false}};
        QCOMPARE(m_portal->keysyms, expected);
        QCOMPARE(QSet<QString>(m_portal->keysymSessions.begin(), m_portal->keysymSessions.end()).size(), 2);
    }

    // The user declines: nothing is posted and the paste is reported as failed.
    // Debian 12's portal (version 1) remembers no consent: a session per paste would ask at every
    // dictation. The consented session is kept for the next pastes; once it is ended, the next
    // paste asks again in a new one.
    void olderPortalKeepsTheConsentedSession()
    {
        m_portal->version = 1;
        RemoteDesktopKeystrokes keys(QDBusConnection::sessionBus(), [this] { return m_token; },
                                     [this](const QString &t) { m_token = t; });
        QVERIFY(QCoro::waitFor(keys.postPaste(0, PasteChord::ControlV)));
        QVERIFY(QCoro::waitFor(keys.postPaste(0, PasteChord::ControlV)));
        QVERIFY(QCoro::waitFor(keys.postReturn()));
        QCOMPARE(m_portal->dialogs, 1);
        QCOMPARE(m_portal->sessionsMade, 1);
        QCOMPARE(m_portal->openSessions.size(), 1);
        QCOMPARE(m_portal->keysyms.size(), 4 + 4 + 2);

        m_portal->endSessions();
        QVERIFY(QCoro::waitFor(keys.postPaste(0, PasteChord::ControlV)));
        QCOMPARE(m_portal->dialogs, 2);
        QCOMPARE(m_portal->sessionsMade, 2);
        QCOMPARE(m_portal->keysyms.size(), 4 + 4 + 2 + 4);
    }

    void declinedConsentPostsNothing()
    {
        m_portal->consent = false;
        RemoteDesktopKeystrokes keys(QDBusConnection::sessionBus(), [this] { return m_token; },
                                     [this](const QString &t) { m_token = t; });
        QVERIFY(!QCoro::waitFor(keys.postPaste(0, PasteChord::ControlV)));
        QVERIFY(m_portal->keysyms.isEmpty());
        QVERIFY(m_token.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return m_portal->openSessions.isEmpty(); }, 5000));
    }

private:
    std::unique_ptr<StandInRemoteDesktopPortal> m_portal;
    QString m_token;
};

QTEST_GUILESS_MAIN(tst_RemoteDesktopKeystrokes)
#include "tst_RemoteDesktopKeystrokes.moc"
