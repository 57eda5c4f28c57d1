#include "platform/canberra/SoundFileDuration.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace qh {

namespace {

// Theme sounds are a few seconds long; anything far larger is not one.
constexpr qint64 kMaximumSoundFileBytes = 16 * 1024 * 1024;

template<typename T>
T readLE(const QByteArray &data, qsizetype at)
{
    T value = 0;
    for (qsizetype i = qsizetype(sizeof(T)) - 1; i >= 0; --i)
        value = T(value << 8) | T(uint8_t(data[at + i]));
    return value;
}

bool startsWith(const QByteArray &data, qsizetype at, const char *text)
{
    const auto n = qsizetype(std::strlen(text));
    return at >= 0 && at + n <= data.size() && std::memcmp(data.constData() + at, text, size_t(n)) == 0;
}

std::optional<double> oggDuration(const QByteArray &data)
{
    // The first page holds the stream's identification header.
    if (data.size() < 28)
        return std::nullopt;
    const int segments = uint8_t(data[26]);
    const qsizetype body = 27 + segments;
    double rate = 0;
    uint16_t preSkip = 0;
    if (startsWith(data, body, "\x01vorbis") && body + 16 <= data.size()) {
        rate = readLE<uint32_t>(data, body + 12);
    } else if (startsWith(data, body, "OpusHead") && body + 12 <= data.size()) {
        rate = 48000; // Opus granule positions always count 48 kHz samples
        preSkip = readLE<uint16_t>(data, body + 10);
    }
    if (rate <= 0)
        return std::nullopt;

    // The last page that ends a packet carries the total sample count.
    for (qsizetype at = data.lastIndexOf("OggS"); at >= 0; at = at > 0 ? data.lastIndexOf("OggS", at - 1) : -1) {
        if (at + 27 > data.size())
            continue;
        const auto granule = readLE<uint64_t>(data, at + 6);
        if (granule == ~uint64_t(0))
            continue;
        // Only header pages (position 0) are left of a cut file: its length is unknown.
        if (granule <= preSkip)
            return std::nullopt;
        return double(granule - preSkip) / rate;
    }
    return std::nullopt;
}

std::optional<double> wavDuration(const QByteArray &data)
{
    if (data.size() < 12 || !startsWith(data, 8, "WAVE"))
        return std::nullopt;
    uint32_t byteRate = 0;
    for (qsizetype at = 12; at + 8 <= data.size();) {
        const auto size = readLE<uint32_t>(data, at + 4);
        if (startsWith(data, at, "fmt ") && at + 8 + 12 <= data.size())
            byteRate = readLE<uint32_t>(data, at + 8 + 8);
        if (startsWith(data, at, "data")) {
            if (byteRate == 0)
                return std::nullopt;
            // A streamed file may carry a placeholder size; the bytes present are what plays.
            const qint64 present = qMin<qint64>(size, data.size() - (at + 8));
            return double(present) / byteRate;
        }
        at += 8 + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<double> soundDataDuration(const QByteArray &data)
{
    if (startsWith(data, 0, "OggS"))
        return oggDuration(data);
    if (startsWith(data, 0, "RIFF"))
        return wavDuration(data);
    return std::nullopt;
}

std::optional<double> soundFileDuration(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumSoundFileBytes)
        return std::nullopt;
    return soundDataDuration(file.readAll());
}

} // namespace qh
