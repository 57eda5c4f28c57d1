#pragma once

namespace qh {

// Hands the memory a large owner freed back to the system. glibc keeps freed blocks in its arenas
// (every whisper.cpp worker thread has one, and the large-block threshold rises to 32 MB after
// the first large free), so an unloaded model's buffers or a closed dictionary stayed resident:
// call it right after the free, on the thread that freed them where it has an arena of its own.
void returnFreedMemory();

// Keeps glibc to two arenas for the whole process (the main heap and one more), unless the
// environment chose (MALLOC_ARENA_MAX, GLIBC_TUNABLES). Any thread that allocates while another
// does gets an arena of its own, up to eight for each processor: 46 after a dictation, a meeting
// and a note on fifteen cores, each holding a few live blocks and the pages around them that no
// trim gives back. With two, an application left after that session held 2.6 MB less. Call it
// first in main, before any thread starts: arenas made before stay.
void limitMallocArenas();
// The arenas glibc has made so far (from malloc_info); 0 where that cannot be read.
int mallocArenas();

} // namespace qh
