#include "shell/SingleInstance.h"

#include "../meetings/SmallFilesystem.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_SingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartAsksFirstToReopen()
    {
        QTemporaryDir dir;
        auto first = SingleInstance::claim(dir.path());
        QVERIFY(first);
        QSignalSpy reopen(first.get(), &SingleInstance::reopenRequested);
        QVERIFY(!SingleInstance::claim(dir.path()));
        QTRY_COMPARE(reopen.count(), 1);
        first.reset();
        QVERIFY(SingleInstance::claim(dir.path())); // released with the first
    }

    // On a full disk the lock file cannot be written: the application still starts (it ended at
    // once, taking itself for a second start), and later starts, before and after space comes
    // back, reach it instead of starting another.
    void aDiskThatRefusesTheLockStillStartsOne()
    {
        test::SmallFilesystem disk(256 * 1024);
        if (!disk.mounted())
            QSKIP("needs a tmpfs (root)");
        const QString data = disk.path() + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(data));
        QVERIFY(disk.fill());
        auto first = SingleInstance::claim(data);
        QVERIFY(first);
        QSignalSpy reopen(first.get(), &SingleInstance::reopenRequested);
        QVERIFY(!SingleInstance::claim(data));
        disk.free();
        QVERIFY(!SingleInstance::claim(data));
        QTRY_COMPARE(reopen.count(), 2);
        first.reset();
        QVERIFY(SingleInstance::claim(data));
    }

    // Two starts at once on a full disk both find no socket yet; the later one's would take the
    // place of the earlier one's, and both would run. Here the first's socket is gone, as it is
    // before it listens: a second start must still see the first and not run beside it.
    void aDiskThatRefusesTheLockStillKeepsASecondStartOut()
    {
        test::SmallFilesystem disk(256 * 1024);
        if (!disk.mounted())
            QSKIP("needs a tmpfs (root)");
        QTemporaryDir runtime;
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", oldRuntime); });
        const QString data = disk.path() + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(data));
        QVERIFY(disk.fill());
        auto first = SingleInstance::claim(data);
        QVERIFY(first);
        QVERIFY(QFile::remove(SingleInstance::socketPath(data)));
        QVERIFY(!SingleInstance::claim(data));
        first.reset();
        QVERIFY(SingleInstance::claim(data));
    }

    void otherDataFoldersRunSideBySide()
    {
        QTemporaryDir a, b;
        auto first = SingleInstance::claim(a.path());
        auto second = SingleInstance::claim(b.path());
        QVERIFY(first && second);
        QVERIFY(SingleInstance::socketPath(a.path()) != SingleInstance::socketPath(b.path()));
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
