#pragma once

#include <QByteArray>
#include <QList>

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

// After a task that read text (a dictation, a meeting's processing, a note's spell check, a card's
// text): the heap's free pages go back (returnFreedMemory) and so do the pages of ICU's data file
// and code that the word breaking and formatting ran (after a session, 2.3 MB more than fresh;
// see releaseMappedPages). Walks every arena and the process's maps (some milliseconds): off the main
// thread where the caller can.
void returnMemoryAfterUse();

// Lets go of this process's resident pages of the files whose names start with one of `names`
// ("libtesseract.so"): a library that served one task stays mapped, and the code and tables it
// ran stayed counted against the application long after. Only mappings that cannot be written and
// hold no page of their own (relocated tables copied on write keep theirs) are touched: their
// pages stay in the system's file cache and come back on the next use with a minor fault, the
// same as after the kernel reclaimed them. Returns the bytes that were resident.
qint64 releaseMappedPages(const QList<QByteArray> &names);

} // namespace qh
