// Freed engine memory goes back to the system: glibc keeps freed heap blocks resident until
// trimmed, which left an unloaded model's buffers in memory.

#include "speech/FreedMemory.h"

#include <QFile>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace qh;

namespace {

// Resident memory in MB, from /proc/self/statm (pages of 4 KB).
double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

} // namespace

class FreedMemoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void returnsFreedHeapBlocks();
};

void FreedMemoryTest::returnsFreedHeapBlocks()
{
#if !defined(__GLIBC__)
    QSKIP("only glibc keeps freed blocks until trimmed");
#elif defined(QUILLHAVEN_SANITIZE)
    // AddressSanitizer's allocator takes the place of glibc's (mallopt fails, freed blocks wait
    // in its quarantine): there is no glibc heap here to trim.
    QSKIP("built with AddressSanitizer, whose allocator replaces glibc's");
#else
    // As after an engine's first large free: blocks of a few MB come from the heap, not from
    // their own mappings, and the heap is not trimmed on its own.
    QVERIFY(mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 1);
    QVERIFY(mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024) == 1);
    std::vector<char *> blocks;
    for (int i = 0; i < 48; ++i) {
        char *block = static_cast<char *>(std::malloc(2 * 1024 * 1024));
        QVERIFY(block);
        std::memset(block, 1, 2 * 1024 * 1024);
        blocks.push_back(block);
    }
    // A live block after them keeps them off the top of the heap.
    char *pin = static_cast<char *>(std::malloc(64));
    QVERIFY(pin);
    for (char *block : blocks)
        std::free(block);
    const double before = residentMB();
    returnFreedMemory();
    const double after = residentMB();
    std::free(pin);
    QVERIFY2(before - after > 64, qPrintable(QStringLiteral("resident %1 MB before, %2 MB after").arg(before).arg(after)));
#endif
}

QTEST_GUILESS_MAIN(FreedMemoryTest)
#include "tst_FreedMemory.moc"
