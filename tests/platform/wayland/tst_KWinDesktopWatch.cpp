// What KWin tells of the user's output and its native windows, through the script the watch
// loads, on kwin_wayland --virtual (scripts/test-env with QUILLHAVEN_TEST_WAYLAND=kwin, which the
// test starts for itself).
#include "platform/wayland/CompositorDesktop.h"
#include "testenv/TestEnvRelaunch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <memory>
#include <vector>

using namespace qh;

namespace {

// Runs a script of the test's own in KWin: how a native window is put into full screen here.
// KWin reads the file once the script has started: it is kept until the test ends.
bool runInKWin(const QByteArray &code, const QString &name, std::vector<std::unique_ptr<QTemporaryFile>> &files)
{
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open() || file->write(code) < 0 || !file->flush())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage load = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"));
    load << file->fileName() << name;
    files.push_back(std::move(file));
    const QDBusReply<int> id = bus.call(load);
    if (!id.isValid() || id.value() < 0)
        return false;
    const QDBusMessage run = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                                                     QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("start")));
    return run.type() != QDBusMessage::ErrorMessage;
}

} // namespace

class tst_KWinDesktopWatch : public QObject {
    Q_OBJECT
    std::vector<std::unique_ptr<QTemporaryFile>> m_scripts;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "no kwin: run under QUILLHAVEN_TEST_WAYLAND=kwin scripts/test-env");
    }

    // The output under KWin's pointer arrives once the script runs; a native window's activation
    // and each change of its full screen are told as the passes they call for.
    void tellsTheOutputAndTheNativeWindows()
    {
        wayland::KWinDesktopWatch watch;
        QSignalSpy changes(&watch, &wayland::CompositorDesktopWatch::desktopChanged);
        QTRY_VERIFY_WITH_TIMEOUT(watch.userOutput().has_value(), 20000);
        const wayland::UserOutput output = *watch.userOutput();
        QCOMPARE(output.geometry, QRect(0, 0, 1280, 720));
        QVERIFY(output.geometry.contains(output.point));

        QProcess editor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        editor.setProcessEnvironment(environment);
        editor.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_EDITOR)});
        const auto stop = qScopeGuard([&editor] {
            editor.kill();
            editor.waitForFinished(5000);
        });
        const auto told = [&changes](const QString &reason) {
            for (const QList<QVariant> &change : changes) {
                if (change.at(0).toString() == reason)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(told(QStringLiteral("app activation")), 20000);
        for (const char *fullScreen : {"true", "false"}) {
            changes.clear();
            QVERIFY(runInKWin(QByteArray("workspace.activeClient.fullScreen = ") + fullScreen + ";",
                              QStringLiteral("quillhaven-test-fullscreen-") + QLatin1String(fullScreen), m_scripts));
            QTRY_VERIFY_WITH_TIMEOUT(told(QStringLiteral("presentation options changed")), 10000);
        }
    }

    // Any other client of the session bus may call the watch: only KWin's calls are taken.
    void takesOnlyKWinsReports()
    {
        wayland::KWinDesktopWatch watch;
        QTRY_VERIFY_WITH_TIMEOUT(watch.userOutput().has_value(), 20000);
        const wayland::UserOutput before = *watch.userOutput();
        QSignalSpy changes(&watch, &wayland::CompositorDesktopWatch::desktopChanged);

        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        QVERIFY(other.isConnected());
        QDBusMessage report = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                             QStringLiteral("/org/quillhaven/KWinDesktop"),
                                                             QStringLiteral("org.quillhaven.KWinDesktop"),
                                                             QStringLiteral("Report"));
        report << QStringLiteral("app activation") << QStringLiteral("5000 5000 4000 4000 800 600");
        // Answered once the call was served (the watch replies to every call).
        const QDBusMessage reply = other.call(report, QDBus::BlockWithGui, 10000);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(*watch.userOutput(), before);
        QCOMPARE(changes.size(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }
};

// Outside kwin the test hands itself to a run of scripts/test-env with kwin_wayland.
int main(int argc, char *argv[])
{
    if (qgetenv("QUILLHAVEN_TEST_WAYLAND") != "kwin")
        return qh::test::relaunchInTestEnv("kwin", "tst_KWinDesktopWatch", argc, argv);
    QCoreApplication app(argc, argv);
    tst_KWinDesktopWatch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_KWinDesktopWatch.moc"
