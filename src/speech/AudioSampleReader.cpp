/*
 * Turns a WAVE file into float samples between -1 and 1. Both readSamples overloads go through
 * readFile, which maps the file or, failing that, loads it, and hands the bytes to parse. parse
 * walks the RIFF chunks, noting the format and the place of the data, and converts once the walk
 * is done. Failing to open or read the file gives a read error, while content that does not fit
 * gives invalidAudioData.
 */
#include "speech/AudioSampleReader.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>

namespace qh {

namespace {

uint32_t le32(const uchar *p)
{
    // Each byte is widened before its shift, as shifting a promoted int by 24 could reach the sign
    // bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t le16(const uchar *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

Result<std::vector<float>, LocalTranscriptionError> readFile(const QString &path, bool tolerant, int64_t limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LocalTranscriptionError::fileReadFailed(file.errorString());
    const int64_t size = file.size();
    // A zero-length file cannot be mapped; parse rejects the length before it touches the null
    // pointer.
    if (size <= 0)
        return DefaultAudioSampleReader::parse(nullptr, 0, tolerant, limit);
    if (uchar *mapped = file.map(0, size)) {
        // parse copies the samples into its own vector, so the result outlives the mapping.
        auto result = DefaultAudioSampleReader::parse(mapped, size, tolerant, limit);
        file.unmap(mapped);
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return LocalTranscriptionError::fileReadFailed(file.errorString());
    return DefaultAudioSampleReader::parse(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), tolerant, limit);
}

} // namespace

Result<std::vector<float>, LocalTranscriptionError> DefaultAudioSampleReader::readSamples(const QString &path) const
{
    return readFile(path, false, std::numeric_limits<int64_t>::max());
}

Result<std::vector<float>, LocalTranscriptionError> DefaultAudioSampleReader::readSamples(const QString &path,
                                                                                          int64_t limit) const
{
    return readFile(path, true, limit);
}

Result<std::vector<float>, LocalTranscriptionError> DefaultAudioSampleReader::parse(const uchar *bytes, int64_t length,
                                                                                    bool tolerant, int64_t limit)
{
    const auto invalid = LocalTranscriptionError::invalidAudioData();
    if (length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return invalid;

    bool haveFormat = false, haveData = false;
    uint16_t format = 0, channels = 0, bits = 0;
    int64_t dataOffset = 0, dataSize = 0;
    // The first chunk follows the 12 bytes of "RIFF", the size and "WAVE". The RIFF size itself is
    // not checked.
    int64_t offset = 12;
    while (offset + 8 <= length) {
        const uchar *id = bytes + offset;
        const int64_t body = offset + 8;
        int64_t size = le32(bytes + offset + 4);
        const bool isData = std::memcmp(id, "data", 4) == 0;
        if (tolerant && isData) {
            const int64_t left = std::max<int64_t>(0, length - body);
            // With 1001 bytes left, a stored size of 0 or 5000 becomes 1001, then 1000 below, so
            // that a half-written last sample is dropped.
            size = size == 0 ? left : std::min(left, size);
            size &= ~int64_t(1);
        }
        // Applies to other chunks in tolerant mode too: just the data chunk may claim more than
        // the file holds.
        if (body + size > length)
            return invalid;
        if (isData) {
            haveData = true;
            dataOffset = body;
            dataSize = size;
        } else if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16)
                return invalid;
            haveFormat = true;
            format = le16(bytes + body);
            channels = le16(bytes + body + 2);
            bits = le16(bytes + body + 14);
        }
        // RIFF chunks start at even offsets, so a chunk of 5 bytes is followed by one pad byte
        // that its size leaves out.
        offset = body + size + (size & 1);
    }
    // Checked after the walk, so the order of the two chunks does not matter. Format 1 is PCM.
    if (!haveFormat || !haveData || format != 1 || channels != 1 || bits != 16 || dataSize <= 0 || (dataSize & 1))
        return invalid;

    int64_t count = dataSize / 2;
    // A negative limit counts as 0 and gives an empty, successful result.
    if (tolerant)
        count = std::min(count, std::max<int64_t>(0, limit));
    std::vector<float> samples(static_cast<size_t>(count));
    const uchar *p = bytes + dataOffset;
    for (int64_t i = 0; i < count; ++i) {
        const auto s = static_cast<int16_t>(le16(p + 2 * i));
        // 32767 maps to exactly 1; -32768 would come out just below -1, hence the clamp.
        samples[static_cast<size_t>(i)] = std::clamp(static_cast<float>(s) / 32767.0f, -1.0f, 1.0f);
    }
    return samples;
}

} // namespace qh
