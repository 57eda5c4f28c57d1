#include "shell/LaunchAtLogin.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace qh;

namespace {
struct Logged {
    QtMsgType type;
    QString category;
    QString text;
};
QList<Logged> s_logged;
QtMessageHandler s_previous = nullptr;
std::atomic<bool> s_heardWaiting{false};
void noteWaiting(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("waiting for the change in progress")))
        s_heardWaiting = true;
}
void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_logged.append({type, QString::fromLatin1(context.category ? context.category : ""), message});
}
} // namespace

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

    // An entry the desktop's own settings turned off (or one written by hand) counts as off, and
    // turning the setting on writes ours in its place.
    void hiddenEntryCountsAsOff_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nHidden=true\n") << false;
        QTest::newRow("hidden, spaced") << QByteArray("[Desktop Entry]\nType=Application\nHidden = true\n") << false;
        QTest::newRow("autostart disabled, spaced")
            << QByteArray("[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled =false\n") << false;
        QTest::newRow("not hidden") << QByteArray("[Desktop Entry]\nType=Application\nHidden = false\n") << true;
        QTest::newRow("hidden in another group") << QByteArray("[Desktop Entry]\nType=Application\n[Desktop Action x]\nHidden=true\n")
                                                 << true;
    }
    void hiddenEntryCountsAsOff()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        LaunchAtLogin login(QStringLiteral("/usr/bin/quillhaven"), dir.path());
        QFile file(login.entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry);
        file.close();
        QCOMPARE(login.isEnabled(), enabled);
        QVERIFY(login.setEnabled(true));
        // An entry that is already on is the user's and stays as it is, written by hand or not.
        if (enabled) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), entry);
        }
    }

    void failureReturnsStateInForce()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        LaunchAtLogin login(QStringLiteral("/usr/bin/quillhaven"), blocker.fileName());
        s_logged.clear();
        s_previous = qInstallMessageHandler(keepMessage);
        const bool result = login.setEnabled(true);
        qInstallMessageHandler(s_previous);
        QVERIFY(!result);
        // One error line, under the setting's own category, so a log filtered to it shows why.
        QCOMPARE(s_logged.size(), 1);
        QCOMPARE(s_logged.constFirst().type, QtCriticalMsg);
        QCOMPARE(s_logged.constFirst().category, QStringLiteral("quillhaven.shell.launchatlogin"));
        QVERIFY(s_logged.constFirst().text.startsWith(QStringLiteral("Failed to enable launch at login: ")));
    }

    void failedRemovalIsLoggedWithItsReason()
    {
        QTemporaryDir dir;
        LaunchAtLogin login(QStringLiteral("/usr/bin/quillhaven"), dir.path(), {}, [](const QString &) -> Status {
            return Error{QStringLiteral("file_remove"), QStringLiteral("The file could not be removed."),
                         QStringLiteral("Permission denied"), 0};
        });
        QVERIFY(login.setEnabled(true));
        s_logged.clear();
        s_previous = qInstallMessageHandler(keepMessage);
        const bool result = login.setEnabled(false);
        qInstallMessageHandler(s_previous);
        // The entry stays, so the answer is the state in force: still on.
        QVERIFY(result);
        QVERIFY(login.isEnabled());
        QCOMPARE(s_logged.size(), 1);
        QCOMPARE(s_logged.constFirst().type, QtCriticalMsg);
        QCOMPARE(s_logged.constFirst().category, QStringLiteral("quillhaven.shell.launchatlogin"));
        QCOMPARE(s_logged.constFirst().text, QStringLiteral("Failed to disable launch at login: Permission denied"));
    }

    // The switch flipped on and at once off again: the second change runs while the first one's
    // write is still on its way. It must decide on what the first leaves, so that its answer,
    // the one the switch shows, is the state in force.
    void aChangeDuringAnotherAnswersTheStateInForce()
    {
        QTemporaryDir dir;
        QSemaphore writing, gate;
        LaunchAtLogin slow(QStringLiteral("/usr/bin/quillhaven"), dir.path(), [&](const QByteArray &text, const QString &path) {
            writing.release();
            gate.acquire();
            return writeFileAtomically(text, path);
        });
        LaunchAtLogin other(QStringLiteral("/usr/bin/quillhaven"), dir.path());
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.shell.launchatlogin.debug=true"));
        s_heardWaiting = false;
        s_previous = qInstallMessageHandler(noteWaiting);
        std::atomic<bool> on{false}, off{true}, offDone{false};
        std::thread first([&] { on = slow.setEnabled(true); });
        writing.acquire(); // the first change is writing its entry
        std::thread second([&] {
            off = other.setEnabled(false);
            offDone = true;
        });
        // Either the second change waits its turn, or it has already answered without one.
        QTRY_VERIFY(s_heardWaiting || offDone);
        gate.release();
        first.join();
        second.join();
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(on);
        QVERIFY(!off);
        QCOMPARE(other.isEnabled(), bool(off));
        QVERIFY(!QFile::exists(other.entryPath()));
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

    // What a login or a restart starts: a self-updated copy goes through its launcher, which
    // follows `current` to the newest version; the version's own binary would stay old.
    void startsWhatOutlivesThisCopy_data()
    {
        QTest::addColumn<QString>("binary");   // relative to a temporary root
        QTest::addColumn<QString>("appImage"); // relative; empty: none
        QTest::addColumn<QString>("launcher"); // relative; empty: none made
        QTest::addColumn<QString>("expected");
        QTest::newRow("installed copy") << "usr/bin/quillhaven" << "" << "" << "usr/bin/quillhaven";
        QTest::newRow("self-updated copy") << "q/versions/1.2.0/bin/quillhaven" << "" << "q/quillhaven" << "q/quillhaven";
        QTest::newRow("version folder, no launcher") << "q/versions/1.2.0/bin/quillhaven" << "" << "" << "q/versions/1.2.0/bin/quillhaven";
        QTest::newRow("a bin folder elsewhere") << "q/other/1.2.0/bin/quillhaven" << "" << "q/quillhaven" << "q/other/1.2.0/bin/quillhaven";
        QTest::newRow("AppImage first") << "mnt/usr/bin/quillhaven" << "Quillhaven.AppImage" << "" << "Quillhaven.AppImage";
    }
    void startsWhatOutlivesThisCopy()
    {
        QFETCH(QString, binary);
        QFETCH(QString, appImage);
        QFETCH(QString, launcher);
        QFETCH(QString, expected);
        QTemporaryDir root;
        const auto make = [&](const QString &relative, bool executable) {
            const QString path = root.filePath(relative);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            if (executable)
                QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        };
        make(binary, true);
        if (!appImage.isEmpty())
            make(appImage, true);
        if (!launcher.isEmpty())
            make(launcher, true);
        QCOMPARE(LaunchAtLogin::executableToStart(root.filePath(binary), appImage.isEmpty() ? QString() : root.filePath(appImage)),
                 root.filePath(expected));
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
