#pragma once

#include "audio/PCM16WAVFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace qh::test {

// A 16 kHz mono 16-bit WAV file as the meeting recorder writes them.
inline bool writeWav(const QString &path, const std::vector<int16_t> &samples)
{
    QByteArray bytes;
    const quint32 dataBytes = quint32(samples.size() * 2);
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); };
    bytes.append("RIFF");
    u32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    bytes.append("data");
    u32(dataBytes);
    for (int16_t s : samples)
        u16(quint16(s));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One sentence spoken by espeak-ng with the given voice, as 16 kHz samples; none (with a
// message) when espeak-ng or sox is missing.
inline std::optional<std::vector<int16_t>> speak(const QString &folder, const QString &voice, int pitch, const QString &text)
{
    static int n = 0;
    const QString raw = folder + QStringLiteral("/raw%1.wav").arg(n);
    const QString resampled = folder + QStringLiteral("/speech%1.wav").arg(n++);
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-p"), QString::number(pitch),
                                                        QStringLiteral("-w"), raw, text}) != 0) {
        qWarning("espeak-ng is needed for this test (scripts/packages.txt)");
        return std::nullopt;
    }
    if (QProcess::execute(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                                  QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), resampled}) != 0) {
        qWarning("sox is needed for this test (scripts/packages.txt)");
        return std::nullopt;
    }
    auto header = PCM16WAVFile::readHeader(resampled);
    if (!header)
        return std::nullopt;
    auto floats = PCM16WAVFile::readSamples(resampled, 0, header->sampleCount);
    if (!floats)
        return std::nullopt;
    std::vector<int16_t> samples;
    samples.reserve(floats->size());
    for (float f : *floats)
        samples.push_back(int16_t(std::lround(f * 32767.0f)));
    return samples;
}

} // namespace qh::test
