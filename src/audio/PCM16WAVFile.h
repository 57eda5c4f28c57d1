#pragma once

#include "core/Result.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qh {

// Reads the system's 16-bit mono PCM WAV files, including files still being written: the
// sample count comes from the file's current size, never from the header's data size.
// Stateless; safe from any thread.
namespace PCM16WAVFile {

struct ReadError {
    enum class Kind {
        IoFailure,        // errnoValue holds the error number
        NotPCM16Mono,
        MalformedHeader,
        RangeOutOfBounds,
        FileTooLarge,     // repair: the file does not fit the 32-bit RIFF sizes
    };
    Kind kind = Kind::MalformedHeader;
    int32_t errnoValue = 0;

    QString description() const;
    bool operator==(const ReadError &) const = default;
};

struct Header {
    int64_t dataOffset = 0;
    int64_t sampleCount = 0;
    uint32_t sampleRate = 0;
};

// Only positional reads; the descriptor's position is untouched and it stays open.
Result<Header, ReadError> readHeader(int fileDescriptor);
Result<Header, ReadError> readHeader(const QString &path);

// Samples [begin, end) as floats s / 32767, clamped to [-1, 1].
Result<std::vector<float>, ReadError> readSamples(const QString &path, int64_t begin, int64_t end);

// Makes the header sizes agree with the file's length after a crash (dropping a trailing odd
// byte) and returns the sample count. Refuses a file whose sizes a WAV header cannot hold.
Result<int64_t, ReadError> repairHeader(const QString &path);

} // namespace PCM16WAVFile

} // namespace qh
