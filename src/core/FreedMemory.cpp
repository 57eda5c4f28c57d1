#include "core/FreedMemory.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qh {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    // Trims every arena, not only the top of the main heap.
    malloc_trim(0);
#endif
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

} // namespace qh
