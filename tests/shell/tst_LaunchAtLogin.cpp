#include "shell/LaunchAtLogin.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_LaunchAtLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enableAndDisable()
    {
        QTemporaryDir dir;
        LaunchAtLogin login(QStringLiteral("/opt/Quill haven/bin/quillhaven"), dir.filePath(QStringLiteral("autostart")));
        QVERIFY(!login.isEnabled());
        QVERIFY(login.setEnabled(true));
        QVERIFY(login.isEnabled());
        QFile entry(login.entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("Exec=\"/opt/Quill haven/bin/quillhaven\"\n"));
        QVERIFY(login.setEnabled(true)); // already on: nothing to do
        QVERIFY(!login.setEnabled(false));
        QVERIFY(!QFile::exists(login.entryPath()));
    }

    void hiddenEntryCountsAsOff()
    {
        QTemporaryDir dir;
        LaunchAtLogin login(QStringLiteral("/usr/bin/quillhaven"), dir.path());
        QFile entry(login.entryPath());
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nHidden=true\n");
        entry.close();
        QVERIFY(!login.isEnabled());
        QVERIFY(login.setEnabled(true));
    }

    void failureReturnsStateInForce()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        LaunchAtLogin login(QStringLiteral("/usr/bin/quillhaven"), blocker.fileName());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to enable launch at login")));
        QVERIFY(!login.setEnabled(true));
    }

    // An entry that is on follows the binary that runs; one that is off, or already names this
    // binary, is left as it is.
    void entryFollowsTheRunningBinary_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("from the build folder") << QByteArray("[Desktop Entry]\nType=Application\nExec=\"/home/u/src/build/quillhaven\"\n")
                                               << true;
        QTest::newRow("already this binary") << QByteArray("[Desktop Entry]\nType=Application\nExec=\"/usr/bin/quill haven\"\n")
                                             << false;
        QTest::newRow("turned off elsewhere") << QByteArray("[Desktop Entry]\nExec=\"/old/quillhaven\"\nHidden=true\n") << false;
        QTest::newRow("none") << QByteArray() << false;
    }
    void entryFollowsTheRunningBinary()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, rewritten);
        QTemporaryDir dir;
        LaunchAtLogin login(QStringLiteral("/usr/bin/quill haven"), dir.path());
        if (!entry.isEmpty()) {
            QFile file(login.entryPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(entry);
        }
        QCOMPARE(login.followExecutable(), rewritten);
        QFile file(login.entryPath());
        if (entry.isEmpty()) {
            QVERIFY(!file.exists());
            return;
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text == entry, !rewritten);
        if (rewritten) {
            QVERIFY(text.contains("Exec=\"/usr/bin/quill haven\"\n"));
            QVERIFY(login.isEnabled());
        }
    }

    void defaultFolderFollowsXdgConfigHome()
    {
        qputenv("XDG_CONFIG_HOME", "/tmp/some-config");
        QCOMPARE(LaunchAtLogin::defaultAutostartDir(), QStringLiteral("/tmp/some-config/autostart"));
        qputenv("XDG_CONFIG_HOME", "relative/ignored");
        QVERIFY(LaunchAtLogin::defaultAutostartDir().endsWith(QStringLiteral("/.config/autostart")));
    }
};

QTEST_GUILESS_MAIN(tst_LaunchAtLogin)
#include "tst_LaunchAtLogin.moc"
