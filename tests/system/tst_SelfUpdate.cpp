// Self-updates over a loopback server: the feed, a test-signed archive, the checks, the staging,
// the swap of `current` and the relaunch through the launcher.
#include "FakeUpdateFramework.h"
#include "UpdateTestSigning.h"
#include "system/updates/SelfUpdateFramework.h"
#include "system/updates/UpdaterService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::updates;

namespace {

// Serves fixed bytes by path over plain HTTP on 127.0.0.1.
class LoopbackServer : public QTcpServer {
public:
    // Keyed by the path with its leading slash, such as "/feed.json"; a path that is not in here
    // is answered with 404 and an empty body.
    QHash<QByteArray, QByteArray> files;
    // The raw requests, headers included, in the order they came, so a test can check a header or
    // that nothing was asked for.
    QList<QByteArray> requests;

    LoopbackServer()
    {
        // No port is given, so the system picks a free one and parallel runs don't collide; url()
        // reads it back through serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection may stand for several waiting sockets, so the loop takes them
            // until none is left.
            while (QTcpSocket *peer = nextPendingConnection()) {
                connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                    const QByteArray request = peer->readAll();
                    // The path is the second word of the request line: "GET /feed.json HTTP/1.1"
                    // gives "/feed.json". value(1) gives an empty path when there is no second
                    // word, which ends in a 404.
                    const QByteArray path = request.split(' ').value(1);
                    requests << request;
                    const auto found = files.constFind(path);
                    const QByteArray body = found == files.constEnd() ? QByteArray() : *found;
                    peer->write((found == files.constEnd() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n")
                                + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                                + "\r\nConnection: close\r\n\r\n" + body);
                    // This closes only after the bytes still waiting have been written, so the
                    // answer is not cut short.
                    peer->disconnectFromHost();
                });
                // The server owns its sockets until it goes itself; this frees each one sooner,
                // and later than the signal it is still sending.
                connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QByteArray &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QString::fromLatin1(path)));
    }
};

// A temporary installation with its own server, signing key and clock. The members depend on their
// order: the layout is built from the directory, which must therefore come first. A test declares
// its Install before the framework and the service, since both use the clock and the relaunch
// callback points back here.
struct Install {
    QTemporaryDir dir;
    UpdateLayout layout{dir.filePath(QStringLiteral("Quillhaven"))};
    QString exe;
    LoopbackServer server;
    TestSigner signer;
    ManualClock clock;
    QStringList relaunched;

    Install()
    {
        // The running copy, 2.4.1, in its version folder.
        QDir().mkpath(layout.versionDir(QStringLiteral("2.4.1")) + QStringLiteral("/bin"));
        exe = layout.versionDir(QStringLiteral("2.4.1")) + QStringLiteral("/bin/quillhaven");
        QFile f(exe);
        f.open(QIODevice::WriteOnly);
        f.write("old");
        f.close();
        // The link's target is relative, so it is resolved from the folder that holds `current`
        // and stays right wherever the temporary directory lies.
        QFile::link(QStringLiteral("versions/2.4.1"), layout.current());
    }
    // Builds an archive for the version, signs it and puts both it and the feed on the server. The
    // feed has to be made after the server listens, because the archive's address contains the
    // port.
    void publish(const QString &version, bool tamper = false)
    {
        const QString name = QStringLiteral("Quillhaven-%1.tar.gz").arg(version);
        const QString archive = dir.filePath(name);
        // The new program is a script that prints its version and its arguments, so running it
        // shows which copy was started: version 2.5.0 called with --flag prints "new 2.5.0
        // --flag".
        writeArchive(archive, {{QStringLiteral("bin/quillhaven"), "#!/bin/sh\necho \"new " + version.toUtf8() + " $*\"\n", {}}});
        QFile f(archive);
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        // The signature carries a text that names both version and file, for 2.5.0 "version=2.5.0
        // file=Quillhaven-2.5.0.tar.gz".
        const QByteArray signature = signer.sign(archive, QStringLiteral("version=%1 file=%2").arg(version, name));
        const QJsonObject feed{{"version", version}, {"url", server.url("/" + name.toUtf8()).toString()},
                               {"size", bytes.size()},
                               {"sha256", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())},
                               {"signature", QString::fromUtf8(signature)}};
        // The damage is done after size, hash and signature were taken from the intact bytes.
        // Flipping one bit in the middle keeps the length, so the size in the feed still matches
        // and only a check of the content can notice.
        if (tamper)
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
        server.files.insert("/" + name.toUtf8(), bytes);
        server.files.insert("/feed.json", QJsonDocument(feed).toJson());
    }
    // Returns a fresh copy each time, so a test can change a setting before it hands the
    // configuration to the framework. The callback captures this object, which must outlive the
    // framework.
    SelfUpdateFramework::Config config()
    {
        SelfUpdateFramework::Config c;
        c.feedUrl = server.url("/feed.json");
        c.runningVersion = QStringLiteral("2.4.1");
        c.layout = layout;
        c.executablePath = exe;
        c.keys = {signer.key()};
        c.allowLoopbackHttp = true;
        // The relaunch is only noted down; no second program starts, and the tests can check how
        // often it was asked for and with which launcher.
        c.relaunch = [this](const QString &launcher) { relaunched << launcher; };
        return c;
    }
};

} // namespace

class tst_SelfUpdate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stagedSwappedAndRelaunched()
    {
        Install i;
        i.publish(QStringLiteral("2.5.0"));
        SelfUpdateFramework framework(i.config(), i.clock);
        QVERIFY(framework.isSelfUpdatingCopy());
        UpdaterService::Inputs inputs;
        inputs.isApplicationActive = [] { return false; };
        UpdaterService service(&framework, inputs, i.clock);
        QVERIFY(service.canCheckForUpdates());
        service.checkForUpdates();
        // Check, download, staging and swap run through the event loop, so the test polls until
        // the relaunch is asked for, for at most 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(i.relaunched.size(), 1, 20000);
        QCOMPARE(i.relaunched.constFirst(), framework.launcherPath());
        QCOMPARE(i.layout.currentVersion(), QStringLiteral("2.5.0"));
        // The launcher starts whatever `current` names, with the arguments it was given.
        QProcess launcher;
        launcher.start(framework.launcherPath(), {QStringLiteral("--flag")});
        QVERIFY(launcher.waitForFinished(10000));
        QCOMPARE(launcher.readAllStandardOutput(), QByteArray("new 2.5.0 --flag\n"));
        QVERIFY(!service.hasPendingAutomaticInstall());
        // The archive was asked for without content encoding.
        QVERIFY(i.server.requests.last().contains("Accept-Encoding: identity"));
    }

    // With automatic downloads off a checked update waits for the quit, and is installed then,
    // without a restart.
    void withoutAutomaticDownloadsTheUpdateWaitsForTheQuit()
    {
        Install i;
        i.publish(QStringLiteral("2.5.0"));
        SelfUpdateFramework::Config config = i.config();
        // Set on the copy before the framework is built from it.
        config.automaticallyDownloads = false;
        SelfUpdateFramework framework(config, i.clock);
        UpdaterService::Inputs inputs;
        inputs.isApplicationActive = [] { return false; };
        UpdaterService service(&framework, inputs, i.clock);
        service.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(service.hasPendingAutomaticInstall(), 20000);
        // The wait above returned with a pending install, so there is a message to dereference.
        QCOMPARE(*service.pendingInstallMessage(),
                 QStringLiteral("Version 2.5.0 is downloaded and installs when you quit Quillhaven."));
        // Waiting means the swap has not happened: `current` still names the running version until
        // the call below.
        QCOMPARE(i.layout.currentVersion(), QStringLiteral("2.4.1"));
        // Called directly, as the quit would; the link is checked on the next line, so the swap
        // must be finished when this returns.
        framework.installPendingAtQuit();
        QCOMPARE(i.layout.currentVersion(), QStringLiteral("2.5.0"));
        QVERIFY(i.relaunched.isEmpty());
    }

    // A damaged archive is refused: nothing is staged and the running copy stays current.
    void aDamagedArchiveIsRefused()
    {
        Install i;
        i.publish(QStringLiteral("2.5.0"), true);
        SelfUpdateFramework framework(i.config(), i.clock);
        UpdaterService::Inputs inputs;
        inputs.isApplicationActive = [] { return false; };
        UpdaterService service(&framework, inputs, i.clock);
        service.checkForUpdates();
        // A refused update ends in a completed cycle too, so the test waits for that and then
        // reads the reason from its outcome.
        QTRY_VERIFY_WITH_TIMEOUT(service.diagnostics().lastCompletedCycle.has_value(), 20000);
        QCOMPARE(service.diagnostics().lastCompletedCycle->outcome.failure, QStringLiteral("The downloaded update is damaged."));
        QVERIFY(i.relaunched.isEmpty());
        QCOMPARE(i.layout.currentVersion(), QStringLiteral("2.4.1"));
        QVERIFY(!QFileInfo::exists(i.layout.versionDir(QStringLiteral("2.5.0"))));
    }

    void upToDate()
    {
        Install i;
        // The feed offers the very version that is running, so the cycle must end as "no update"
        // and not as a failure.
        i.publish(QStringLiteral("2.4.1"));
        SelfUpdateFramework framework(i.config(), i.clock);
        UpdaterService::Inputs inputs;
        UpdaterService service(&framework, inputs, i.clock);
        service.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(service.diagnostics().lastCompletedCycle.has_value(), 20000);
        QCOMPARE(service.diagnostics().lastCompletedCycle->outcome.kind, UpdaterCompletedCycleOutcome::Kind::noUpdate);
    }

    // A copy outside the version folders (a build folder, a distribution package) checks nothing.
    void otherCopiesCheckNothing()
    {
        Install i;
        i.publish(QStringLiteral("2.5.0"));
        SelfUpdateFramework::Config config = i.config();
        // The test program's own path lies outside the temporary version folders, which makes this
        // a copy that must not replace itself.
        config.executablePath = QCoreApplication::applicationFilePath();
        SelfUpdateFramework framework(config, i.clock);
        QVERIFY(!framework.isSelfUpdatingCopy());
        UpdaterService service(&framework, {}, i.clock);
        QVERIFY(!service.canCheckForUpdates());
        QVERIFY(!service.allowsAutomaticUpdates());
        QCOMPARE(service.schedulerState().kind, UpdaterSchedulerState::Kind::notScheduled);
        // The service already refuses; this goes past it, straight to the framework, which must
        // refuse by itself.
        framework.checkForUpdates();
        // There is no signal for something that does not happen, so the event loop runs for a
        // moment, long enough for a loopback request to show up in the server's list.
        QTest::qWait(200);
        QVERIFY(i.server.requests.isEmpty());
    }
};

// Sockets, files and processes need an event loop but no windows, so this runs without a display.
QTEST_GUILESS_MAIN(tst_SelfUpdate)
#include "tst_SelfUpdate.moc"
