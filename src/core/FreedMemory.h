#pragma once

namespace qh {

// Hands the memory a large owner freed back to the system. glibc keeps freed blocks in its arenas
// (every whisper.cpp worker thread has one, and the large-block threshold rises to 32 MB after
// the first large free), so an unloaded model's buffers or a closed dictionary stayed resident:
// call it right after the free, on the thread that freed them where it has an arena of its own.
void returnFreedMemory();

} // namespace qh
