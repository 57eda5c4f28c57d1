#include "core/FreedMemory.h"

#include <QTest>

#include <barrier>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace qh;

class tst_FreedMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Threads that allocate at the same time share the two arenas instead of each making one.
    void manyThreadsShareTwoArenas()
    {
#if !defined(__GLIBC__)
        QSKIP("glibc's arenas only");
#endif
        qunsetenv("MALLOC_ARENA_MAX");
        limitMallocArenas();
        const int before = mallocArenas();
        QVERIFY(before >= 1);
        constexpr int kThreads = 8;
        std::barrier allocating(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&allocating] {
                void *block = std::malloc(4096);
                allocating.arrive_and_wait(); // all of them hold a block at once
                std::free(block);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY2(mallocArenas() <= std::max(before, 2), qPrintable(QString::number(mallocArenas())));
    }
};

QTEST_GUILESS_MAIN(tst_FreedMemory)
#include "tst_FreedMemory.moc"
