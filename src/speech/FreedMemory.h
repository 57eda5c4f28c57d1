#pragma once

namespace qh {

// Hands the memory an engine freed back to the system. glibc keeps freed blocks in its arenas
// (every whisper.cpp worker thread has one, and the large-block threshold rises to 32 MB after
// the first large free), so an unloaded model's buffers stayed resident: call it on the thread
// that freed them, right after the free.
void returnFreedMemory();

// Fixes glibc's thresholds so that blocks of 256 KB and more get mappings of their own (unmapped
// at their free) and an arena's free top goes back once it passes 1 MB. With the dynamic
// thresholds a dictation's buffers (the recording, the spectrogram, the engines' scratch) stayed
// resident in the worker threads' arenas after the model was unloaded: malloc_trim releases the
// free blocks inside an arena, not a thread arena's top. Set once when the library loads, before
// any thread starts; callable again (tests).
void keepLargeBlocksApart();

} // namespace qh
