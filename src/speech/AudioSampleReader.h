#pragma once

#include "speech/LocalTranscriptionError.h"

#include "core/Result.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qh {

// Reads a dictation recording (16-bit mono PCM WAVE) into float samples.
class AudioSampleReading {
public:
    virtual ~AudioSampleReading() = default;
    // Strict: the header sizes must be final.
    virtual Result<std::vector<float>, LocalTranscriptionError> readSamples(const QString &path) const = 0;
    // Tolerant: a "data" size of 0 or beyond the file means "to the end of the file".
    virtual Result<std::vector<float>, LocalTranscriptionError> readSamples(const QString &path, int64_t limit) const = 0;
};

// Stateless; any thread. The file is mapped, not copied, where possible.
class DefaultAudioSampleReader final : public AudioSampleReading {
public:
    Result<std::vector<float>, LocalTranscriptionError> readSamples(const QString &path) const override;
    Result<std::vector<float>, LocalTranscriptionError> readSamples(const QString &path, int64_t limit) const override;

    // The parsing on its own, for bytes already in memory.
    static Result<std::vector<float>, LocalTranscriptionError> parse(const uchar *bytes, int64_t length, bool tolerant,
                                                                     int64_t limit);
};

} // namespace qh
