#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The executable itself: --version without a display, and an orderly end on SIGTERM.
class tst_QuillhavenProcess : public QObject {
    Q_OBJECT
private:
    const QString executable = QStringLiteral(QUILLHAVEN_BINARY_DIR "/src/app/quillhaven");

private Q_SLOTS:
    void versionWithoutDisplay()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(executable, {QStringLiteral("--version")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("Quillhaven 0.1.0"));
    }

    void endsCleanlyOnTerminationSignal()
    {
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUILLHAVEN_DATA_DIR"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(executable);
        QVERIFY(process.waitForStarted(5000));
        // Running once the settings are prepared (the first log line).
        QTRY_VERIFY_WITH_TIMEOUT(process.readAll().contains("stored preferences") || QFile::exists(home.filePath(QStringLiteral("data/Preferences.plist"))), 10000);
        QVERIFY(process.state() == QProcess::Running);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("data/Preferences.plist"))));
    }
};

QTEST_GUILESS_MAIN(tst_QuillhavenProcess)
#include "tst_QuillhavenProcess.moc"
