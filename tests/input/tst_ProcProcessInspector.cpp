#include "platform/x11/ProcProcessInspector.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_ProcProcessInspector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ownProcessIsRunningWithItsStartTime()
    {
        ProcProcessInspector inspector;
        const qint32 pid = static_cast<qint32>(QCoreApplication::applicationPid());
        const auto start = inspector.startTime(pid);
        QVERIFY(start);
        QVERIFY(start->microseconds < 1'000'000);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(qint64(start->seconds) <= now && qint64(start->seconds) > now - 3600);
        QCOMPARE(inspector.startTime(pid), start); // stable
        const auto observation = inspector.inspect(pid);
        QCOMPARE(observation.kind, FnProcessObservation::Kind::Running);
        QVERIFY(observation.identity.executablePath);
        // Not this application's executable, no application id: another program.
        QCOMPARE(observation.identity.belongsToThisApplication(), std::optional<bool>(false));
    }

    void parentOfAProcess()
    {
        ProcProcessInspector inspector;
        QProcess child;
        child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("5")});
        QVERIFY(child.waitForStarted());
        QCOMPARE(inspector.parentPid(qint32(child.processId())), qint32(QCoreApplication::applicationPid()));
        child.kill();
        child.waitForFinished();

        // A command name with spaces and parentheses does not shift the fields.
        QTemporaryDir proc;
        QVERIFY(QDir(proc.path()).mkpath(QStringLiteral("77")));
        QFile stat(proc.filePath(QStringLiteral("77/stat")));
        QVERIFY(stat.open(QIODevice::WriteOnly));
        stat.write("77 (web (audio) 2) S 41 77 77 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 100 0 0\n");
        stat.close();
        QCOMPARE(ProcProcessInspector(proc.path()).parentPid(77), 41);
        QCOMPARE(ProcProcessInspector(proc.path()).parentPid(78), std::nullopt);
    }

    // A process that is gone is not running, also where what was read of it is still there
    // (entries a stale /proc view, or a slow reader, still shows): the signal probe decides.
    // The identifier is taken while the child runs: once it has exited, QProcess names none.
    void exitedProcessIsNotRunning_data()
    {
        QTest::addColumn<bool>("staleEntries");
        QTest::newRow("nothing left to read") << false;
        QTest::newRow("stale entries still readable") << true;
    }
    void exitedProcessIsNotRunning()
    {
        QFETCH(bool, staleEntries);
        QProcess child;
        child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("5")});
        QVERIFY(child.waitForStarted());
        const qint32 pid = static_cast<qint32>(child.processId());
        QVERIFY(pid > 0);
        child.kill();
        QVERIFY(child.waitForFinished());

        QTemporaryDir proc;
        if (staleEntries) {
            const auto write = [&](const QString &file, const QByteArray &content) {
                QVERIFY(QDir(proc.path()).mkpath(QFileInfo(proc.filePath(file)).path()));
                QFile out(proc.filePath(file));
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(content);
            };
            write(QStringLiteral("stat"), "cpu 1 2 3\nbtime 1700000000\n");
            write(QStringLiteral("%1/stat").arg(pid),
                  QByteArray::number(pid) + " (sleep) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 4242 0 0\n");
            write(QStringLiteral("%1/cgroup").arg(pid), "0::/user.slice/app.slice/app-org.example.Tool-1.scope\n");
            // What was read is enough to call it running, were the probe not asked.
            QVERIFY(ProcProcessInspector(proc.path()).startTime(pid));
        }
        const ProcProcessInspector inspector(staleEntries ? proc.path() : QStringLiteral("/proc"));
        QCOMPARE(inspector.inspect(pid).kind, FnProcessObservation::Kind::NotRunning);
    }

    void nonPositiveIdentifiersAreUndetermined()
    {
        ProcProcessInspector inspector;
        QCOMPARE(inspector.inspect(0).kind, FnProcessObservation::Kind::Undetermined);
        QCOMPARE(inspector.inspect(-5).kind, FnProcessObservation::Kind::Undetermined);
        QVERIFY(!inspector.startTime(0));
    }

    // The application a process was launched as, from the unit its launcher put it in; a process
    // that application started (a terminal's shell) is not it.
    void applicationIdFromTheLaunchersUnit_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QByteArray>("parentUnit");
        QTest::addColumn<QString>("id"); // empty: none
        const QByteArray session = "session-2.scope";
        QTest::newRow("scope with launcher") << QByteArray("app-gnome-org.quillhaven.Quillhaven-4242.scope") << session
                                             << "org.quillhaven.Quillhaven";
        QTest::newRow("scope without launcher") << QByteArray("app-org.kde.dolphin-a1b2.scope") << session << "org.kde.dolphin";
        QTest::newRow("service with instance") << QByteArray("app-org.quillhaven.Quillhaven@autostart.service") << session
                                               << "org.quillhaven.Quillhaven";
        QTest::newRow("service with launcher") << QByteArray("app-gnome-org.example.Tool@1f.service") << session << "org.example.Tool";
        QTest::newRow("flatpak") << QByteArray("app-flatpak-org.example.Tool-77.scope") << session << "org.example.Tool";
        QTest::newRow("escaped dash") << QByteArray("app-gnome-my\\x2dtool-9.scope") << session << "my-tool";
        QTest::newRow("started by the application") << QByteArray("app-org.kde.konsole-5.scope")
                                                    << QByteArray("app-org.kde.konsole-5.scope") << QString();
        QTest::newRow("a login session") << session << QByteArray("init.scope") << QString();
        QTest::newRow("a terminal's own scope") << QByteArray("vte-spawn-0c9e.scope") << session << QString();
        QTest::newRow("too many parts") << QByteArray("app-gnome-org.example.Tool-extra-9.scope") << session << QString();
    }
    void applicationIdFromTheLaunchersUnit()
    {
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, parentUnit);
        QFETCH(QString, id);
        // The fixture describes this very process, so that it is running when inspected.
        const qint32 pid = qint32(QCoreApplication::applicationPid());
        const qint32 parent = pid + 1;
        QTemporaryDir proc;
        const auto write = [&](qint32 process, const char *file, const QByteArray &content) {
            QVERIFY(QDir(proc.path()).mkpath(QString::number(process)));
            QFile out(proc.filePath(QStringLiteral("%1/%2").arg(process).arg(QLatin1String(file))));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        };
        const QByteArray slice = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";
        write(pid, "cgroup", "1:name=systemd:/\n" + slice + unit + "\n");
        write(pid, "stat", QByteArray::number(pid) + " (quillhaven) S " + QByteArray::number(parent) + " 1 1 0 -1 0\n");
        write(parent, "cgroup", slice + parentUnit + "\n");
        const ProcProcessInspector inspector(proc.path());
        const std::optional<QString> expected = id.isEmpty() ? std::nullopt : std::optional(id);
        QCOMPARE(inspector.applicationId(pid), expected);
        // The fixture gives no start time or executable: with an id, that is what is known.
        const FnProcessObservation observation = inspector.inspect(pid);
        QCOMPARE(observation.kind, expected ? FnProcessObservation::Kind::Running : FnProcessObservation::Kind::Undetermined);
        if (expected)
            QCOMPARE(observation.identity.belongsToThisApplication(),
                     std::optional<bool>(*expected == FnProcessIdentity::thisApplicationId()));
    }

    // A running copy of this application whose file an upgrade replaced still reads as a copy
    // of it (undecided), never as another program that took its process identifier.
    void anExecutableRemovedWhileItRunsKeepsItsName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(FnProcessIdentity::thisExecutableName());
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path));
        QProcess child;
        child.start(path, {QStringLiteral("5")});
        QVERIFY(child.waitForStarted());
        QVERIFY(QFile::remove(path));
        const auto observation = ProcProcessInspector().inspect(qint32(child.processId()));
        child.kill();
        child.waitForFinished();
        QCOMPARE(observation.kind, FnProcessObservation::Kind::Running);
        QCOMPARE(observation.identity.executablePath, std::optional<QString>(path));
        QCOMPARE(observation.identity.belongsToThisApplication(), std::nullopt);
    }

    void identityRules()
    {
        FnProcessIdentity sameName{std::nullopt, QStringLiteral("/opt/x/quillhaven"), std::nullopt};
        QVERIFY(!sameName.belongsToThisApplication().has_value());
        FnProcessIdentity withId{std::nullopt, std::nullopt, FnProcessIdentity::thisApplicationId()};
        QCOMPARE(withId.belongsToThisApplication(), std::optional<bool>(true));
        QVERIFY(!FnProcessIdentity{}.belongsToThisApplication().has_value());
    }
};

QTEST_GUILESS_MAIN(tst_ProcProcessInspector)
#include "tst_ProcProcessInspector.moc"
