#include "platform/dbus/LogindActivityInhibitor.h"
#include "platform/dbus/LogindMeetingActivity.h"
#include "platform/dbus/LogindRecordingSleep.h"
#include "platform/dbus/LogindSession.h"
#include "platform/dbus/LogindClient.h"
#include "platform/dbus/ScreenSaverWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <functional>

#include <poll.h>
#include <unistd.h>

using namespace qh::platform;

namespace {

// A stand-in login manager on a private bus. It lives on its own thread so that the client's
// blocking calls from the main thread get answered.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(bool LidClosed READ lidClosed)
public:
    std::atomic<bool> lid{true};
    std::atomic<int> lockReadEnd{-1};
    QString lastWhat;
    QString lastMode;
    // While set, an inhibit request waits for `proceed` after it has made its lock: a logind slow
    // to answer.
    std::atomic<bool> holdReplies{false};
    QSemaphore entered;
    QSemaphore proceed;

    bool lidClosed() const { return lid; }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        Q_UNUSED(who);
        Q_UNUSED(why);
        lastWhat = what;
        lastMode = mode;
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        lockReadEnd = fds[0];
        QDBusUnixFileDescriptor handed(fds[1]);
        ::close(fds[1]);
        if (holdReplies) {
            entered.release();
            proceed.acquire();
        }
        return handed;
    }
};

// The caller's session, with the lock screen's hint. Its id is numeric, as logind's usually are,
// so its real object path is escaped (.../session/_32).
class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
    Q_PROPERTY(QString Id READ id)
public:
    std::atomic<bool> locked{false};
    bool lockedHint() const { return locked; }
    QString id() const { return QStringLiteral("2"); }
};

const QString ownSessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");

// Hears the signal a test sends after the ones it checks.
class Marker : public QObject {
    Q_OBJECT
public:
    bool heard = false;
public Q_SLOTS:
    void hit() { heard = true; }
};

// Holds a sleep handler until the test lets it finish.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// True once every copy of the lock's descriptor is closed.
bool lockReleased(int readEnd)
{
    pollfd p{readEnd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

} // namespace

class tst_LogindClient : public QObject {
    Q_OBJECT
private:
    QProcess m_daemon;
    QString m_address;
    QThread m_serviceThread;
    FakeLogind *m_fake = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY2(m_daemon.waitForStarted(5000), "dbus-daemon is needed for this test");
        QTRY_VERIFY(m_daemon.canReadLine());
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void absentLogindIsUnknown()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client-absent"));
        QVERIFY(bus.isConnected());
        LogindClient client(bus);
        QVERIFY(!client.isAvailable());
        QVERIFY(!client.lidClosed().has_value());
        QVERIFY(!client.sessionLocked().has_value());
        QVERIFY(!client.inhibit(QStringLiteral("shutdown"), QStringLiteral("test")));
        QVERIFY(!LogindActivityInhibitor(client).begin(QStringLiteral("test")));
        // Refused locks are empty, so that a meeting asks again at its next change.
        LogindMeetingActivity meeting(client);
        QVERIFY(!meeting.holdAwake(QStringLiteral("test")));
        QVERIFY(!meeting.delaySleep(QStringLiteral("test")));
        QDBusConnection::disconnectFromBus(QStringLiteral("client-absent"));
    }

    void talksToLogind()
    {
        m_serviceThread.start();
        m_fake = new FakeLogind;
        m_fake->moveToThread(&m_serviceThread);
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), m_fake,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        auto *session = new FakeSession;
        session->moveToThread(&m_serviceThread);
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1/session/auto"), session,
                                       QDBusConnection::ExportAllProperties));
        QVERIFY(service.registerObject(ownSessionPath, session, QDBusConnection::ExportAllProperties));
        QVERIFY(service.registerService(LogindClient::serviceName));

        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        LogindClient client(bus);
        QVERIFY(client.isAvailable());
        QCOMPARE(client.lidClosed(), std::optional<bool>(true));
        m_fake->lid = false;
        QCOMPARE(client.lidClosed(), std::optional<bool>(false));
        QCOMPARE(client.sessionLocked(), std::optional<bool>(false));
        session->locked = true;
        QCOMPARE(client.sessionLocked(), std::optional<bool>(true));

        InhibitorLock lock = client.inhibit(QStringLiteral("shutdown"), QStringLiteral("Saving notes"));
        QVERIFY(lock);
        QCOMPARE(m_fake->lastWhat, QStringLiteral("shutdown"));
        const int readEnd = m_fake->lockReadEnd;
        QVERIFY(!lockReleased(readEnd));
        lock.reset();
        QTRY_VERIFY(lockReleased(readEnd));
        ::close(readEnd);

        // A finishing dictation blocks idling until its handle goes, never a sleep the user asks for.
        LogindActivityInhibitor activity(client);
        m_fake->lastWhat.clear();
        std::shared_ptr<void> held = activity.begin(QStringLiteral("Finishing a dictation"));
        QVERIFY(held);
        QTRY_COMPARE(m_fake->lastWhat, QStringLiteral("idle"));
        QCOMPARE(m_fake->lastMode, QStringLiteral("block"));
        const int heldReadEnd = m_fake->lockReadEnd;
        held.reset();
        QTRY_VERIFY(lockReleased(heldReadEnd));
        ::close(heldReadEnd);

        // A meeting blocks idling while it records and delays sleep while it finishes.
        LogindMeetingActivity meeting(client);
        const struct {
            std::function<std::shared_ptr<void>()> take;
            QString what;
            QString mode;
        } meetingLocks[] = {
            {[&] { return meeting.holdAwake(QStringLiteral("Recording a meeting")); }, QStringLiteral("idle"), QStringLiteral("block")},
            {[&] { return meeting.delaySleep(QStringLiteral("Finishing the meeting recording")); }, QStringLiteral("sleep"),
             QStringLiteral("delay")},
        };
        for (const auto &expected : meetingLocks) {
            std::shared_ptr<void> meetingLock = expected.take();
            QVERIFY(meetingLock);
            QCOMPARE(m_fake->lastWhat, expected.what);
            QCOMPARE(m_fake->lastMode, expected.mode);
            const int meetingReadEnd = m_fake->lockReadEnd;
            meetingLock.reset();
            QTRY_VERIFY(lockReleased(meetingReadEnd));
            ::close(meetingReadEnd);
        }

        QSignalSpy shutdown(&client, &LogindClient::prepareForShutdown);
        QSignalSpy sleep(&client, &LogindClient::prepareForSleep);
        QSignalSpy meetingSleep(&meeting, &qh::MeetingSystemActivity::sleepChanged);
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForShutdown"));
        signal << true;
        QVERIFY(service.send(signal));
        QDBusMessage sleeping = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                                           QStringLiteral("PrepareForSleep"));
        sleeping << false;
        QVERIFY(service.send(sleeping));
        QTRY_COMPARE(shutdown.count(), 1);
        QCOMPARE(shutdown.first().first().toBool(), true);
        QTRY_COMPARE(sleep.count(), 1);
        QCOMPARE(sleep.first().first().toBool(), false);
        QCOMPARE(meetingSleep.count(), 1);
        QCOMPARE(meetingSleep.first().first().toBool(), false);
    }

    // Only this process's own session turning active again is a wake: not it going to the
    // background, not another property, not another user's session.
    void ownSessionComingBackIsAWake_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("wakes");
        QTest::newRow("own session active") << ownSessionPath << QStringLiteral("Active") << true << true;
        QTest::newRow("own session inactive") << ownSessionPath << QStringLiteral("Active") << false << false;
        QTest::newRow("own session locked") << ownSessionPath << QStringLiteral("LockedHint") << true << false;
        QTest::newRow("another session active") << QStringLiteral("/org/freedesktop/login1/session/c7") << QStringLiteral("Active")
                                                << true << false;
    }

    void ownSessionComingBackIsAWake()
    {
        QFETCH(QString, path);
        QFETCH(QString, property);
        QFETCH(bool, value);
        QFETCH(bool, wakes);
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        LogindClient client(bus);
        QSignalSpy active(&client, &LogindClient::sessionBecameActive);
        QSignalSpy marker(&client, &LogindClient::prepareForShutdown);
        auto send = [&](const QString &from, const QString &name, bool to) {
            QDBusMessage signal = QDBusMessage::createSignal(from, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("PropertiesChanged"));
            signal << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{name, to}} << QStringList();
            QVERIFY(service.send(signal));
        };
        // Signals from one sender arrive in order: once this one is heard, those before it were.
        int markers = 0;
        auto sendMarker = [&] {
            QDBusMessage done = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                                           QStringLiteral("PrepareForShutdown"));
            done << false;
            QVERIFY(service.send(done));
            const int sent = ++markers;
            QTRY_COMPARE(marker.count(), sent);
        };
        // The client subscribes once it has asked for its session's id: wait until it hears ours.
        for (int tries = 0; active.isEmpty() && tries < 100; ++tries) {
            send(ownSessionPath, QStringLiteral("Active"), true);
            sendMarker();
        }
        QVERIFY(!active.isEmpty());
        active.clear();

        send(path, property, value);
        sendMarker();
        QCOMPARE(active.count(), wakes ? 1 : 0);
    }

    // The end of a blanking is one wake, whichever of the desktop's interfaces and paths tell it;
    // an end with no start heard (blanked before the launch) counts.
    void screenSaverEndIsOneWake_data()
    {
        QTest::addColumn<QStringList>("announced"); // path interface active, in order
        QTest::addColumn<int>("wakes");
        const QString fd = QStringLiteral("/org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver ");
        const QString kde = QStringLiteral("/ScreenSaver org.freedesktop.ScreenSaver ");
        const QString gnome = QStringLiteral("/org/gnome/ScreenSaver org.gnome.ScreenSaver ");
        QTest::newRow("end heard alone") << QStringList{fd + u"false"} << 1;
        QTest::newRow("blank and end") << QStringList{gnome + u"true", gnome + u"false"} << 1;
        QTest::newRow("start only") << QStringList{fd + u"true"} << 0;
        QTest::newRow("one end on two paths and two interfaces")
            << QStringList{fd + u"true", fd + u"false", kde + u"false", gnome + u"false"} << 1;
        QTest::newRow("two blankings") << QStringList{fd + u"true", fd + u"false", gnome + u"true", gnome + u"false"} << 2;
    }

    void screenSaverEndIsOneWake()
    {
        QFETCH(QStringList, announced);
        QFETCH(int, wakes);
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QDBusConnection saver = QDBusConnection::connectToBus(m_address, QStringLiteral("screensaver"));
        const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("screensaver")); });
        for (const char *name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            QVERIFY(saver.registerService(QString::fromLatin1(name)));
        ScreenSaverWatch watch(bus);
        QSignalSpy woke(&watch, &ScreenSaverWatch::screensWoke);
        Marker marker;
        QVERIFY(bus.connect(QString(), QStringLiteral("/marker"), QStringLiteral("org.quillhaven.Test"), QStringLiteral("Done"),
                            &marker, SLOT(hit())));
        // A round trip to the bus after the subscriptions: every match is in place before we send.
        QVERIFY(bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.ScreenSaver")).value());
        for (const QString &line : announced) {
            const QStringList parts = line.split(u' ');
            QDBusMessage signal = QDBusMessage::createSignal(parts[0], parts[1], QStringLiteral("ActiveChanged"));
            signal << (parts[2] == u"true");
            QVERIFY(saver.send(signal));
        }
        // Signals from one sender arrive in order: once this one is heard all of the row's were.
        QVERIFY(saver.send(QDBusMessage::createSignal(QStringLiteral("/marker"), QStringLiteral("org.quillhaven.Test"),
                                                      QStringLiteral("Done"))));
        QTRY_VERIFY(marker.heard);
        QCOMPARE(woke.count(), wakes);
    }

    // The session holds a delay lock from launch, so that logind waits for the forced quit's
    // saves; it lets go once they are done, and takes a new lock when a shutdown is cancelled.
    void sessionHoldsShutdownUntilSavesAreDone()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        LogindClient client(bus);
        qh::LogindSession session(&client);
        QVERIFY(session.holdsShutdownLock());
        const int firstLock = m_fake->lockReadEnd;
        QSignalSpy ending(&session, &qh::SystemSession::endingAnnounced);

        auto announce = [&](bool start) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForShutdown"));
            signal << start;
            QVERIFY(service.send(signal));
        };
        announce(true);
        QTRY_COMPARE(ending.count(), 1);
        QVERIFY(session.isEnding());
        QVERIFY(!lockReleased(firstLock)); // still held while the quit saves
        session.releaseShutdownHold();
        QTRY_VERIFY(lockReleased(firstLock));
        ::close(firstLock);

        announce(false); // shutdown cancelled: hold again for the next one
        QTRY_VERIFY(session.holdsShutdownLock());
        QVERIFY(!session.isEnding());
        ::close(m_fake->lockReadEnd);
    }

    // A dictation that records delays sleep until its recording is stopped and kept: the lock is
    // let go once the sleep handling is done, and taken again after the wake while it records.
    void aRecordingDelaysSleepUntilItIsKept()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        LogindClient client(bus);
        int kept = 0;
        bool stopInHandler = false;
        bool handled = false;
        Gate gate;
        LogindRecordingSleep *recording = nullptr;
        LogindRecordingSleep sleep(client, [&]() -> QCoro::Task<void> {
            ++kept;
            if (!stopInHandler)
                co_return;
            // Like the dictation's own handling: the recording stops first, then the handler goes
            // on (the file kept or deleted, the audio restored) before the machine may sleep.
            recording->setRecording(false);
            co_await qCoro(&gate, &Gate::opened);
            handled = true;
        });
        recording = &sleep;
        auto announce = [&](bool start) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForSleep"));
            signal << start;
            QVERIFY(service.send(signal));
        };
        QVERIFY(!sleep.holdsLock());
        sleep.setRecording(true);
        QTRY_VERIFY(sleep.holdsLock());
        QCOMPARE(m_fake->lastWhat, QStringLiteral("sleep"));
        QCOMPARE(m_fake->lastMode, QStringLiteral("delay"));
        const int beforeSleep = m_fake->lockReadEnd;
        QVERIFY(!lockReleased(beforeSleep));

        announce(true);
        QTRY_COMPARE(kept, 1);
        QTRY_VERIFY(lockReleased(beforeSleep));
        ::close(beforeSleep);
        QVERIFY(!sleep.holdsLock());

        announce(false); // awake, still recording
        QTRY_VERIFY(sleep.holdsLock());
        const int afterWake = m_fake->lockReadEnd;

        // The recording stops inside the handler: the lock stays until the handler ends.
        stopInHandler = true;
        announce(true);
        QTRY_COMPARE(kept, 2);
        QVERIFY(sleep.holdsLock());
        QVERIFY(!lockReleased(afterWake));
        Q_EMIT gate.opened();
        QTRY_VERIFY(handled);
        QVERIFY(!sleep.holdsLock());
        QTRY_VERIFY(lockReleased(afterWake));
        ::close(afterWake);
        announce(false);

        sleep.setRecording(true);
        QTRY_VERIFY(sleep.holdsLock());
        const int nextRecording = m_fake->lockReadEnd;
        sleep.setRecording(false);
        QVERIFY(!sleep.holdsLock());
        QTRY_VERIFY(lockReleased(nextRecording));
        ::close(nextRecording);
    }

    // A logind slow to answer holds up neither the recording's start nor anything else on the
    // main thread; its lock is held once it comes, and let go at once when it comes after the
    // recording ended.
    void aSlowLogindHoldsNothingUp()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        LogindClient client(bus);
        LogindRecordingSleep sleep(client, {});
        m_fake->holdReplies = true;
        const auto answer = qScopeGuard([this] {
            if (m_fake->holdReplies.exchange(false))
                m_fake->proceed.release();
        });
        sleep.setRecording(true);
        QTRY_VERIFY(m_fake->entered.available() > 0);
        m_fake->entered.acquire();
        bool turned = false;
        QMetaObject::invokeMethod(this, [&turned] { turned = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(turned);
        QVERIFY(!sleep.holdsLock());
        const int held = m_fake->lockReadEnd;
        m_fake->proceed.release();
        QTRY_VERIFY(sleep.holdsLock());
        QVERIFY(!lockReleased(held));
        sleep.setRecording(false);
        QTRY_VERIFY(lockReleased(held));
        ::close(held);

        sleep.setRecording(true);
        QTRY_VERIFY(m_fake->entered.available() > 0);
        m_fake->entered.acquire();
        sleep.setRecording(false);
        const int late = m_fake->lockReadEnd;
        m_fake->holdReplies = false;
        m_fake->proceed.release();
        QTRY_VERIFY(lockReleased(late));
        ::close(late);
        QVERIFY(!sleep.holdsLock());
    }

    // A logind slow to answer holds up no dictation's stop: the handle comes at once, the lock is
    // held from its answer until the handle goes, and one that comes after the handle went is let
    // go at once.
    void aSlowLogindHoldsUpNoStop()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        LogindClient client(bus);
        LogindActivityInhibitor activity(client);
        m_fake->holdReplies = true;
        const auto answer = qScopeGuard([this] {
            if (m_fake->holdReplies.exchange(false))
                m_fake->proceed.release();
        });
        for (const bool endsFirst : {false, true}) {
            std::shared_ptr<void> held = activity.begin(QStringLiteral("Finishing a dictation"));
            QVERIFY(held);
            QTRY_VERIFY(m_fake->entered.available() > 0);
            m_fake->entered.acquire();
            bool turned = false;
            QMetaObject::invokeMethod(this, [&turned] { turned = true; }, Qt::QueuedConnection);
            QTRY_VERIFY(turned);
            const int readEnd = m_fake->lockReadEnd;
            if (endsFirst)
                held.reset();
            m_fake->proceed.release();
            if (!endsFirst) {
                // A request made after it is answered after it: once that one is back, so is the
                // first lock.
                m_fake->holdReplies = false;
                InhibitorLock probe = client.inhibit(QStringLiteral("shutdown"), QStringLiteral("probe"));
                QVERIFY(probe);
                const int probeEnd = m_fake->lockReadEnd;
                probe.reset();
                ::close(probeEnd);
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
                QVERIFY(!lockReleased(readEnd));
                held.reset();
                m_fake->holdReplies = true;
            }
            QTRY_VERIFY(lockReleased(readEnd));
            ::close(readEnd);
        }
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        m_serviceThread.quit();
        m_serviceThread.wait();
        delete m_fake;
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(tst_LogindClient)
#include "tst_LogindClient.moc"
