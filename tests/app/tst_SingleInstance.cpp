#include "shell/SingleInstance.h"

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
