// The token store against a real Secret Service: GNOME Keyring on a private session bus that the
// test starts (with no activatable services, so nothing answers before the keyring does). A
// keyring started after the store was made, and after a store found none, is used at once.
#include "../../ai/AwaitTask.h"

#include "platform/secret/LibsecretTokenStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <optional>

using namespace qh;
using qh::test::awaitTask;

namespace {

// A session bus with no service files: nothing is activated on it.
const char kBusConfig[] = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                          "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

} // namespace

class tst_LibsecretTokenStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;

    void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

    // GNOME Keyring with its login keyring unlocked (made on first use), on the test's bus.
    bool startKeyring()
    {
        m_keyring.setProgram(QStringLiteral("gnome-keyring-daemon"));
        m_keyring.setArguments(
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_keyring.start();
        if (!m_keyring.waitForStarted(5000))
            return false;
        m_keyring.write("test-password");
        m_keyring.closeWriteChannel();
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QElapsedTimer waited;
        waited.start();
        while (!bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) {
            if (waited.elapsed() > 20000 || m_keyring.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty(),
                 "gnome-keyring (scripts/packages.txt) is the Secret Service these tests run against");
        // The keyring's files and sockets, and the bus's, in the test's own folder.
        for (const char *folder : {"home", "data", "runtime", "bus"})
            QVERIFY(QDir(m_dir.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("runtime"))));
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QString::fromLatin1(kBusConfig).arg(m_dir.filePath(QStringLiteral("bus"))).toUtf8());
        config.close();
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted(5000));
        QVERIFY(m_bus.waitForReadyRead(10000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Before anything in this process (Qt's D-Bus, GLib's) opened the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        stop(m_keyring);
        stop(m_bus);
    }

    // No keyring yet: nothing is stored or read. Then the keyring starts: the same store
    // stores, reads and clears in it, each account apart.
    void aKeyringStartedLaterIsUsed()
    {
        LibsecretTokenStore store(QStringLiteral("ai-server https://ai.example.org:443"), QStringLiteral("Test key"));
        LibsecretTokenStore other(QStringLiteral("ai-server http://127.0.0.1:8080"), QStringLiteral("Test key"));
        QVERIFY(!store.isAvailable());
        QCOMPARE(awaitTask(store.read()), std::nullopt);
        QVERIFY(!awaitTask(store.write(QStringLiteral("sk-before"))));

        QVERIFY2(startKeyring(), "gnome-keyring-daemon starts on the test's bus");
        QVERIFY(store.isAvailable());
        QVERIFY(awaitTask(store.write(QStringLiteral("sk-after"))));
        QCOMPARE(awaitTask(store.read()), QStringLiteral("sk-after"));
        QCOMPARE(awaitTask(other.read()), std::nullopt);
        QVERIFY(awaitTask(other.write(QStringLiteral("sk-other"))));
        QCOMPARE(awaitTask(store.read()), QStringLiteral("sk-after"));
        QVERIFY(awaitTask(store.clear()));
        QCOMPARE(awaitTask(store.read()), std::nullopt);
        QCOMPARE(awaitTask(other.read()), QStringLiteral("sk-other"));
    }
};

QTEST_GUILESS_MAIN(tst_LibsecretTokenStore)
#include "tst_LibsecretTokenStore.moc"
