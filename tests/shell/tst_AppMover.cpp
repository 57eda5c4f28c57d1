#include "shell/AppMover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

// "Restart Quillhaven": the copy to start comes up only once the quitting process is gone (it
// still holds the instance lock until then), and its path reaches the shell as an argument.
class tst_AppMover : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void moveCheckLetsTheApplicationStart() { QVERIFY(!AppMover::moveToApplicationsIfNeeded()); }

    void relaunchStartsOnceTheProcessHasEnded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess quitting;
        quitting.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(quitting.waitForStarted());
        const QString marker = dir.filePath(QStringLiteral("started"));
        // A folder name a pasted path would break the script with.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("it's \"here\" $HOME")));
        const QString program = dir.filePath(QStringLiteral("it's \"here\" $HOME/quillhaven"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nif /bin/kill -0 %1 2>/dev/null; then echo alive; else echo gone; fi > '%2'\n")
                         .arg(quitting.processId())
                         .arg(marker)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        // Beside it, a relaunch for a process that has already ended: once its program has run,
        // a relaunch that did not wait would have started ours too.
        QProcess ended;
        ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        QVERIFY(ended.waitForFinished());
        const qint64 endedPid = ended.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY(endedPid > 0);
        const QString reference = dir.filePath(QStringLiteral("reference"));
        const QString referenceProgram = dir.filePath(QStringLiteral("reference.sh"));
        QFile referenceScript(referenceProgram);
        QVERIFY(referenceScript.open(QIODevice::WriteOnly));
        referenceScript.write(QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(reference).toUtf8());
        referenceScript.close();
        QVERIFY(referenceScript.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        QVERIFY(AppMover::relaunch(program, quitting.processId()));
        QVERIFY(AppMover::relaunch(referenceProgram, endedPid));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(reference).size() > 0, 10000);
        QVERIFY(!QFile::exists(marker));
        quitting.kill();
        QVERIFY(quitting.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 10000);
        QFile started(marker);
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(started.readAll().trimmed(), QByteArray("gone"));
    }
};

QTEST_GUILESS_MAIN(tst_AppMover)
#include "tst_AppMover.moc"
