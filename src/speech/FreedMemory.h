#pragma once

namespace qh {

// Hands the memory an engine freed back to the system. glibc keeps freed blocks in its arenas
// (every whisper.cpp worker thread has one, and the large-block threshold rises to 32 MB after
// the first large free), so an unloaded model's buffers stayed resident: call it on the thread
// that freed them, right after the free.
void returnFreedMemory();

} // namespace qh
