#include "platform/x11/ProcProcessInspector.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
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

    void exitedProcessIsNotRunning()
    {
        QProcess child;
        child.start(QStringLiteral("/bin/true"));
        QVERIFY(child.waitForFinished());
        const qint32 pid = static_cast<qint32>(child.processId());
        ProcProcessInspector inspector;
        if (pid > 0)
            QCOMPARE(inspector.inspect(pid).kind, FnProcessObservation::Kind::NotRunning);
    }

    void nonPositiveIdentifiersAreUndetermined()
    {
        ProcProcessInspector inspector;
        QCOMPARE(inspector.inspect(0).kind, FnProcessObservation::Kind::Undetermined);
        QCOMPARE(inspector.inspect(-5).kind, FnProcessObservation::Kind::Undetermined);
        QVERIFY(!inspector.startTime(0));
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
