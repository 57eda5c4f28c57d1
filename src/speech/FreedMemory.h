#pragma once

// returnFreedMemory(), which the spelling dictionary's release calls too.
#include "core/FreedMemory.h"

namespace qh {

// Fixes glibc's thresholds so that blocks of 256 KB and more get mappings of their own (unmapped
// at their free) and an arena's free top goes back once it passes 1 MB. With the dynamic
// thresholds a dictation's buffers (the recording, the spectrogram, the engines' scratch) stayed
// resident in the worker threads' arenas after the model was unloaded: malloc_trim releases the
// free blocks inside an arena, not a thread arena's top. Set once when the library loads, before
// any thread starts; callable again (tests).
void keepLargeBlocksApart();

} // namespace qh
