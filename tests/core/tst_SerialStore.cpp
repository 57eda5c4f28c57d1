#include "core/SerialStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A small store of the kind the application has: one file written whole on every change, by
// operations that run on the store's thread.
class NumberStore : public qh::SerialStore<NumberStore> {
public:
    explicit NumberStore(QString path) : SerialStore(QStringLiteral(".numbers")), m_path(std::move(path)) {}
    ~NumberStore() { finishOperations(); }

    // Appends `n` and writes the whole list; throws when the file cannot be written.
    void add(int n)
    {
        m_numbers.push_back(n);
        m_threads.push_back(QThread::currentThread());
        QSaveFile file(m_path);
        QByteArray text;
        for (int each : m_numbers)
            text += QByteArray::number(each) + ' ';
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw std::runtime_error("cannot write the numbers");
    }
    const std::vector<int> &numbers() const { return m_numbers; }
    const std::vector<QThread *> &threads() const { return m_threads; }

private:
    QString m_path;
    std::vector<int> m_numbers;
    std::vector<QThread *> m_threads;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class tst_SerialStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Operations asked for through run() and sync() run one after another, in the order asked
    // for, all on one thread that is not the caller's; run() resumes the caller on its thread.
    void operationsRunInOrderOnTheStoresThread()
    {
        QTemporaryDir dir;
        NumberStore store(dir.filePath(QStringLiteral("numbers")));
        std::vector<QCoro::Task<void>> pending;
        for (int i = 1; i <= 3; ++i)
            pending.push_back(store.run([i](NumberStore &s) { s.add(i); }));
        store.sync([](NumberStore &s) { s.add(4); });
        QThread *resumedOn = nullptr;
        auto last = [&]() -> QCoro::Task<std::size_t> {
            const std::size_t count = co_await store.run([](NumberStore &s) {
                s.add(5);
                return s.numbers().size();
            });
            resumedOn = QThread::currentThread();
            co_return count;
        };
        QCOMPARE(QCoro::waitFor(last()), std::size_t(5));
        QCOMPARE(resumedOn, QThread::currentThread());
        for (auto &task : pending)
            QCoro::waitFor(std::move(task));

        QCOMPARE(store.sync([](NumberStore &s) { return s.numbers(); }), (std::vector<int>{1, 2, 3, 4, 5}));
        const auto threads = store.sync([](NumberStore &s) { return s.threads(); });
        QVERIFY(threads.front() != QThread::currentThread());
        QVERIFY(std::all_of(threads.begin(), threads.end(), [&](QThread *t) { return t == threads.front(); }));
        QCOMPARE(contents(dir.filePath(QStringLiteral("numbers"))), QByteArray("1 2 3 4 5 "));
    }

    // A write that fails reaches the one who asked for it, through sync() and through run(),
    // and the store goes on with the next operation.
    void aFailedWriteIsReportedToTheCaller()
    {
        QTemporaryDir dir;
        // The file's folder does not exist: every write fails.
        NumberStore store(dir.filePath(QStringLiteral("missing/numbers")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.sync([](NumberStore &s) { s.add(1); }));
        bool caught = false;
        auto asked = [&]() -> QCoro::Task<void> {
            try {
                co_await store.run([](NumberStore &s) { s.add(2); });
            } catch (const std::runtime_error &) {
                caught = true;
            }
        };
        QCoro::waitFor(asked());
        QVERIFY(caught);
        QCOMPARE(store.sync([](NumberStore &s) { return s.numbers(); }), (std::vector<int>{1, 2}));
    }

    // Operations still queued when the store goes (the application quitting) all run before
    // it is gone, on the store's members while they are still alive: the file holds every one.
    void operationsQueuedAtQuitAreWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("numbers"));
        std::vector<QCoro::Task<void>> pending;
        {
            auto store = std::make_unique<NumberStore>(path);
            // The first operation holds the thread until all the others are queued.
            QSemaphore queued;
            pending.push_back(store->run([&queued](NumberStore &s) {
                queued.acquire();
                s.add(0);
            }));
            for (int i = 1; i <= 20; ++i)
                pending.push_back(store->run([i](NumberStore &s) { s.add(i); }));
            queued.release();
        }
        QByteArray expected;
        for (int i = 0; i <= 20; ++i)
            expected += QByteArray::number(i) + ' ';
        QCOMPARE(contents(path), expected);
        for (auto &task : pending)
            QCoro::waitFor(std::move(task));
    }
};

QTEST_GUILESS_MAIN(tst_SerialStore)
#include "tst_SerialStore.moc"
