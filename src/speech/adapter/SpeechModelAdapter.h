#pragma once

#include "core/Result.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

namespace qh {

// The meeting code's only way to the speech-model toolkit (whisper.cpp's Parakeet engine and
// our own diarizer). Nothing here downloads: models come from the installed packs.
namespace SpeechModelAdapter {
// The process-wide offline switch. Nothing needs to turn it on: the toolkit here has no way to
// download a model, so a missing pack always fails to prepare, whatever its value.
void setOfflineMode(bool on);
bool isOfflineMode();
} // namespace SpeechModelAdapter

// A mono 16 kHz recording the diarizer reads in ranges; positions past the end read as 0.
class QuillSampleSource {
public:
    virtual ~QuillSampleSource() = default;
    virtual int64_t sampleCount() const = 0;
    virtual Status readSamples(float *into, int64_t startingAt, int64_t count) const = 0;
};

} // namespace qh
