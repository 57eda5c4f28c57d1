#include "speech/FreedMemory.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qh {

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

namespace {
// At load time: the first threads and the first large buffers come later.
[[maybe_unused]] const bool kLargeBlocksApart = (keepLargeBlocksApart(), true);
} // namespace

} // namespace qh
