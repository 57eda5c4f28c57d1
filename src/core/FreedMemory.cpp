#include "core/FreedMemory.h"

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

} // namespace qh
