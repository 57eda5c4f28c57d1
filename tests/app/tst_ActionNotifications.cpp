// An action run from the desktop entry ("quillhaven --action NAME --notify") has no terminal: its
// answer reaches the user as a desktop notification. The real executable runs as the launcher
// starts it, on a private bus (dbus-daemon) with a stand-in notification service; this process
// holds the data folder and answers as the running application does.
#include "shell/SingleInstance.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <mutex>

using namespace qh;

namespace {

// The desktop's notification service, on a thread of its own so that a blocking call from a
// process of this test's own still gets answered.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList bodies() const
    {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    QVariantMap lastHints() const
    {
        std::lock_guard lock(m_mutex);
        return m_hints;
    }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesID, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(appName);
        Q_UNUSED(replacesID);
        Q_UNUSED(icon);
        Q_UNUSED(summary);
        Q_UNUSED(actions);
        Q_UNUSED(timeout);
        std::lock_guard lock(m_mutex);
        m_bodies << body;
        m_hints = hints;
        return uint(m_bodies.size());
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_bodies;
    QVariantMap m_hints;
};

} // namespace

class tst_ActionNotifications : public QObject {
    Q_OBJECT

    const QString executable = QStringLiteral(QUILLHAVEN_BINARY_DIR "/src/app/quillhaven");
    QProcess m_daemon;
    QString m_address;
    QThread m_serviceThread;
    FakeNotifications *m_service = nullptr;

    // Runs the executable as the desktop entry's action does; its exit status, -1 when it hung.
    int launch(const QString &dataDir, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("QUILLHAVEN_DATA_DIR"), dataDir);
        process.setProcessEnvironment(env);
        process.start(executable, arguments);
        if (!process.waitForStarted(10000))
            return -1;
        // This process answers the action meanwhile: the wait runs the event loop.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
            return -1;
        return process.exitCode();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY2(m_daemon.waitForStarted(5000), "dbus-daemon is needed for this test");
        QTRY_VERIFY(m_daemon.canReadLine());
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        m_serviceThread.start();
        m_service = new FakeNotifications;
        m_service->moveToThread(&m_serviceThread);
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("notifications"));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
        m_serviceThread.quit();
        m_serviceThread.wait();
        delete m_service;
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    void theAnswerIsANotification_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<int>("status");
        QTest::newRow("copied") << "copy_last" << "done" << "Your last transcript is on the clipboard." << 0;
        QTest::newRow("nothing to copy") << "copy_last" << "blocked" << "There’s no transcript to copy yet." << 1;
        QTest::newRow("a start blocker") << "dictate" << "blocked" << "Download a speech model to start dictating." << 1;
    }
    // What the running application answers is what the notification says.
    void theAnswerIsANotification()
    {
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(QString, sentence);
        QFETCH(int, status);
        QTemporaryDir data;
        std::unique_ptr<SingleInstance> running = SingleInstance::claim(data.path());
        QVERIFY(running);
        QString asked;
        running->setActionHandler([&](const QString &name, const QString &, std::function<void(const SingleInstance::ActionReply &)> reply) {
            asked = name;
            reply({code, sentence});
        });
        const int before = int(m_service->bodies().size());
        QCOMPARE(launch(data.path(), {QStringLiteral("--action"), action, QStringLiteral("--notify")}), status);
        QCOMPARE(asked, action);
        QTRY_COMPARE(int(m_service->bodies().size()), before + 1);
        QCOMPARE(m_service->bodies().last(), sentence);
        QCOMPARE(m_service->lastHints().value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.quillhaven.Quillhaven"));
    }

    // Without --notify (a terminal, a script) the answer is printed only.
    void aTerminalRunIsNotNotified()
    {
        QTemporaryDir data;
        std::unique_ptr<SingleInstance> running = SingleInstance::claim(data.path());
        QVERIFY(running);
        running->setActionHandler([](const QString &, const QString &, std::function<void(const SingleInstance::ActionReply &)> reply) {
            reply({QStringLiteral("done"), QStringLiteral("Your last transcript is on the clipboard.")});
        });
        const int before = int(m_service->bodies().size());
        QCOMPARE(launch(data.path(), {QStringLiteral("--action"), QStringLiteral("copy_last")}), 0);
        QCOMPARE(int(m_service->bodies().size()), before);
    }
};

QTEST_MAIN(tst_ActionNotifications)
#include "tst_ActionNotifications.moc"
