/*
 * Runs the built application as a child process on prepared data and config directories, then
 * checks its output and the files it leaves. The notes, the saved shortcut and the competing key
 * grab must all be in place before the process starts. One buffer collects the output from start
 * to exit, so the final count covers the whole run.
 */
#include "core/AppDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <memory>

// The real application on the test desktop: a scratchpad shortcut that another client holds is
// reported once, and notes it cannot read or that a newer release wrote survive the launch.
class tst_ScratchpadLaunch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launchKeepsNotesAndReportsAHeldShortcut()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("This test needs the test desktop: run it through scripts/test-env (DISPLAY is not set).");
        // Locals are destroyed in reverse order, so the process object goes before the directory
        // it works in.
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        const QString notes = data + QStringLiteral("/Scratchpad/notes/");
        QVERIFY(QDir().mkpath(notes));
        const QByteArray unreadable = "{\"id\": \"not even close";
        const QByteArray newer = R"({"createdAt":5,"document":{"blocks":[{"callout":{}}]},"id":"22222222-3333-4444-5555-666666666666","title":"From later","version":2})";
        const QString unreadablePath = notes + QStringLiteral("11111111-2222-3333-4444-555555555555.json");
        const QString newerPath = notes + QStringLiteral("22222222-3333-4444-5555-666666666666.json");
        // Each QFile is closed at the end of its pass, which flushes the bytes before the
        // application starts.
        for (const auto &[path, bytes] : {std::pair{unreadablePath, unreadable}, std::pair{newerPath, newer}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        {
            const QString config = home.filePath(QStringLiteral("config/Quillhaven"));
            QVERIFY(QDir().mkpath(config));
            qh::AppDefaults defaults(config + QLatin1Char('/') + qh::AppDefaults::domainName() + QStringLiteral(".conf"),
                                     qh::AppDefaults::domainName());
            defaults.setValue(QStringLiteral("Quillhaven.Scratchpad.Shortcut"), QStringLiteral("115:2048")); // Alt+S
            // The settings must be on disk here, because another process reads them.
            QVERIFY(defaults.sync());
        }

        // Another client holds Alt+S.
        std::unique_ptr<Display, int (*)(Display *)> other(XOpenDisplay(nullptr), XCloseDisplay);
        QVERIFY(other);
        XGrabKey(other.get(), XKeysymToKeycode(other.get(), XK_s), Mod1Mask, DefaultRootWindow(other.get()), True, GrabModeAsync,
                 GrabModeAsync);
        // Xlib buffers requests. Without this round trip the application could start before the
        // server has seen the grab, and would get the key itself. The grab lasts as long as this
        // connection stays open.
        XSync(other.get(), False);

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child must not inherit a platform plugin chosen for the tests, as it has to meet the
        // grab on the X server.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QUILLHAVEN_DATA_DIR"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillhaven.scratchpad.info=true"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QUILLHAVEN_BINARY_DIR "/src/app/quillhaven"));
        QVERIFY(process.waitForStarted(5000));
        QByteArray output;
        // The macro evaluates its expression again on each poll, so new output is appended until
        // the text is complete, even when it arrives in pieces.
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAll()).contains("scratchpad_shortcut_unavailable"), 20000);
        // The note library has loaded by now or shortly: the unreadable note is moved aside.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(unreadablePath), 20000);
        QTest::qWait(1000); // the check at the end of launch comes and goes without a second notice
        output += process.readAll();
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(10000));
        // Read once more after the exit, so a second notice written during shutdown would be
        // counted too.
        output += process.readAll();
        QCOMPARE(output.count("scratchpad_shortcut_unavailable"), 1);

        const QStringList aside = QDir(notes).entryList({QStringLiteral("*.unreadable-*.json")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(notes + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Moving the note aside must keep its bytes exactly, broken JSON included.
        QCOMPARE(kept.readAll(), unreadable);
        QFile later(newerPath);
        QVERIFY(later.open(QIODevice::ReadOnly));
        QCOMPARE(later.readAll(), newer);
    }
};

QTEST_GUILESS_MAIN(tst_ScratchpadLaunch)
#include "tst_ScratchpadLaunch.moc"
