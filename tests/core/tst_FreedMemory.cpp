#include "core/FreedMemory.h"
#include "core/IcuFormat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QTest>

#include <barrier>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace qh;

class tst_FreedMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ICU reads its data file again after the pages a task read were let go: the same text in
    // several languages (each locale's tables from elsewhere in the file).
    void icuFormatsTheSameAfterItsDataWasLetGo()
    {
        const QDateTime at(QDate(2026, 3, 9), QTime(14, 5), QTimeZone::utc());
        const auto texts = [&at] {
            QStringList out;
            for (const char *name : {"en_US", "de_DE", "ja_JP", "ar_EG"}) {
                const QLocale locale(QString::fromLatin1(name));
                out << intl::formatSkeleton(at, QStringLiteral("yMMMMEEEEd jm"), locale, QTimeZone::utc())
                    << intl::relativePhrase(-3, intl::RelativeUnit::Day, locale) << intl::languageDisplayName(QStringLiteral("fr"), locale.name());
            }
            return out;
        };
        const QStringList before = texts();
        QVERIFY(!before.contains(QString()));
        returnMemoryAfterUse();
        QCOMPARE(texts(), before);
    }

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

    // A library's pages are let go while it stays mapped: what it reads afterwards is the file's
    // content again. A mapping with pages of its own (written before it was made read-only, as a
    // library's relocated tables are) or one that can still be written keeps them: read back
    // from the file, they would lose what was written.
    void releasedPagesReadTheFileAgainAndWrittenOnesStay()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("Linux's /proc/self/smaps only");
#else
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("qh-release-pages.bin")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const long page = sysconf(_SC_PAGESIZE);
        QByteArray content(int(page * 8), 'a');
        for (int i = 0; i < content.size(); ++i)
            content[i] = char('a' + i % 26);
        QCOMPARE(file.write(content), qint64(content.size()));
        QVERIFY(file.flush());
        const auto map = [&](int protection) {
            void *at = ::mmap(nullptr, size_t(content.size()), protection, MAP_PRIVATE, int(file.handle()), 0);
            return at == MAP_FAILED ? nullptr : static_cast<char *>(at);
        };
        char *untouched = map(PROT_READ);
        char *relocated = map(PROT_READ | PROT_WRITE);
        char *writable = map(PROT_READ | PROT_WRITE);
        QVERIFY(untouched && relocated && writable);
        volatile char sum = 0;
        for (int i = 0; i < content.size(); i += int(page))
            sum = char(sum + untouched[i]); // resident in this process
        relocated[0] = 'R';
        QCOMPARE(::mprotect(relocated, size_t(content.size()), PROT_READ), 0);
        writable[1] = 'W';

        QVERIFY(releaseMappedPages({QByteArrayLiteral("qh-release-")}) >= page);
        QCOMPARE(QByteArray(untouched, content.size()), content);
        QCOMPARE(relocated[0], 'R');
        QCOMPARE(QByteArray(relocated + 1, content.size() - 1), content.mid(1));
        QCOMPARE(writable[1], 'W');
        QCOMPARE(releaseMappedPages({QByteArrayLiteral("qh-no-such-file")}), qint64(0));
        for (char *at : {untouched, relocated, writable})
            ::munmap(at, size_t(content.size()));
#endif
    }
};

QTEST_GUILESS_MAIN(tst_FreedMemory)
#include "tst_FreedMemory.moc"
