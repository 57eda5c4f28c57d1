#include "core/FreedMemory.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib> // defines __GLIBC__ where glibc is the C library
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace qh {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    // Trims every arena, not only the top of the main heap.
    malloc_trim(0);
#endif
}

void returnMemoryAfterUse()
{
    (void)releaseMappedPages({QByteArrayLiteral("libicudata.so"), QByteArrayLiteral("libicuuc.so"), QByteArrayLiteral("libicui18n.so")});
    returnFreedMemory();
}

void limitMallocArenas()
{
#if defined(__GLIBC__)
    if (qEnvironmentVariableIsSet("MALLOC_ARENA_MAX") || qgetenv("GLIBC_TUNABLES").contains("arena_max"))
        return;
    mallopt(M_ARENA_MAX, 2);
#endif
}

int mallocArenas()
{
#if defined(__GLIBC__)
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    if (!stream)
        return 0;
    const bool written = malloc_info(0, stream) == 0;
    std::fclose(stream);
    const int heaps = written ? int(QByteArray(text, qsizetype(size)).count("<heap nr=")) : 0;
    std::free(text);
    return heaps;
#else
    return 0;
#endif
}

qint64 releaseMappedPages(const QList<QByteArray> &names)
{
#if defined(Q_OS_LINUX)
    if (names.isEmpty())
        return 0;
    // Read a line at a time into one buffer: the maps of a Qt application run to some 30,000
    // lines, and reading them whole, right before a trim, left a megabyte of freed blocks.
    std::FILE *smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps)
        return 0;
    struct Mapping {
        unsigned long start = 0;
        unsigned long end = 0;
        long residentKB = 0;
        long anonymousKB = -1; // unknown until its line is read
    };
    std::vector<Mapping> candidates;
    bool matching = false;
    char line[4096];
    // A mapping's header is "start-end perms offset dev inode path"; its fields follow on lines of
    // their own ("Rss:  12 kB").
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[8] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, perms, &pathAt) == 3 && pathAt > 0) {
            matching = false;
            const char *path = line + pathAt;
            // Private mappings that cannot be written, of a file.
            if (std::strlen(perms) < 4 || perms[1] == 'w' || perms[3] != 'p' || path[0] != '/' || end <= start)
                continue;
            const char *slash = std::strrchr(path, '/');
            const QByteArrayView file(slash + 1);
            if (std::none_of(names.begin(), names.end(), [&](const QByteArray &n) { return file.startsWith(n); }))
                continue;
            candidates.push_back({start, end});
            matching = true;
        } else if (matching) {
            long kb = 0;
            if (std::sscanf(line, "Rss: %ld kB", &kb) == 1)
                candidates.back().residentKB = kb;
            else if (std::sscanf(line, "Anonymous: %ld kB", &kb) == 1)
                candidates.back().anonymousKB = kb;
        }
    }
    std::fclose(smaps);
    qint64 released = 0;
    for (const Mapping &m : candidates) {
        // Pages copied on write (a library's relocated tables, made read-only after) would be read
        // again from the file, without their changes: such a mapping is left alone.
        if (m.anonymousKB != 0 || m.residentKB == 0)
            continue;
        if (::madvise(reinterpret_cast<void *>(m.start), m.end - m.start, MADV_DONTNEED) == 0)
            released += qint64(m.residentKB) * 1024;
    }
    return released;
#else
    Q_UNUSED(names);
    return 0;
#endif
}

} // namespace qh
