/*
 * Asks the sound server about its sources through pactl, writes 16 kHz mono WAV files of known
 * content, and measures how loud and how tonal samples are. Files are written with
 * MeetingWAVWriter and read with PCM16WAVFile, the program's own code. A recorded track goes from
 * trackSamples into measureTrack, which cuts it into windows and asks toneShare about the loud
 * ones. No state is kept between calls, and the arithmetic assumes 16 kHz.
 */
#pragma once

#include "audio/PCM16WAVFile.h"
#include "meetings/capture/MeetingWAVWriter.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <optional>
#include <vector>

// What the PulseAudio capture tests share: pactl, tone files and measures of recorded tracks.
namespace qh::test {

// Blocks for up to 10 s. A pactl that cannot start gives an empty string, which the callers below
// read as an empty listing.
inline QString pactlOutput(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline std::optional<uint32_t> sourceIndex(const QString &name)
{
    for (const QString &line : pactlOutput({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split('\n')) {
        const QStringList fields = line.split('\t');
        // The short listing is tab-separated, index first and name second. The name must match
        // whole, so looking for a sink's name does not find its ".monitor" source.
        if (fields.size() > 1 && fields[1] == name)
            return fields[0].toUInt();
    }
    return std::nullopt;
}

// The source that client `application`'s record stream `stream` is on, as the server lists its
// source outputs: the source's name, empty while the server lists no such stream.
inline QString recordingSourceOf(const QString &application, const QString &stream)
{
    const QString outputs = pactlOutput({QStringLiteral("list"), QStringLiteral("source-outputs")});
    // Splitting at the heading gives one block per stream, so both names have to be in the same
    // block.
    for (const QString &block : outputs.split(QStringLiteral("Source Output #"))) {
        if (!block.contains(QStringLiteral("application.name = \"%1\"").arg(application))
            || !block.contains(QStringLiteral("media.name = \"%1\"").arg(stream)))
            continue;
        for (const QString &line : block.split('\n')) {
            const QString field = line.trimmed();
            if (!field.startsWith(QStringLiteral("Source: ")))
                continue;
            // The block gives the source as an index, the text after the 8 characters of "Source:
            // "; the short listing turns it into a name.
            const QString index = field.mid(8);
            for (const QString &source : pactlOutput({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split('\n')) {
                const QStringList fields = source.split('\t');
                if (fields.size() > 1 && fields[0] == index)
                    return fields[1];
            }
        }
    }
    return {};
}

// A 16 kHz mono WAV of a sine (amplitude `level`) or of silence with one click.
inline QString writeTone(const QString &path, double seconds, double frequency, float level)
{
    auto writer = MeetingWAVWriter::create(path, 0, 60);
    std::vector<float> samples(size_t(seconds * 16000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = level * float(std::sin(2 * M_PI * frequency * double(i) / 16000.0));
    (void)(*writer)->append(samples.data(), samples.size());
    (void)(*writer)->writeHeader();
    return path;
}

// The click is 32 samples (2 ms) of 0.9, and `after` has to leave room for them: with 1 and 1 it
// covers samples 16000 to 16031 of 32000.
inline QString writeClick(const QString &path, double before, double after)
{
    auto writer = MeetingWAVWriter::create(path, 0, 60);
    std::vector<float> samples(size_t((before + after) * 16000), 0.0f);
    const size_t at = size_t(before * 16000);
    for (size_t i = 0; i < 32; ++i)
        samples[at + i] = 0.9f;
    (void)(*writer)->append(samples.data(), samples.size());
    (void)(*writer)->writeHeader();
    return path;
}

inline std::vector<float> trackSamples(const QString &path)
{
    auto header = PCM16WAVFile::readHeader(path);
    if (!header)
        return {};
    auto samples = PCM16WAVFile::readSamples(path, 0, header->sampleCount);
    return samples ? *samples : std::vector<float>();
}

// Share of a window's power at `frequency` (Goertzel), 1 for a pure tone at that frequency.
inline double toneShare(const float *x, size_t n, double frequency)
{
    const double w = 2 * M_PI * frequency / 16000.0;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0, power = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        power += double(x[i]) * x[i];
    }
    // For a sine of amplitude A with whole cycles in the window this is (A*n/2) squared. Scaled by
    // 2/n/n it becomes A*A/2, which is also the mean power, so the share is 1.
    const double magnitude = s1 * s1 + s2 * s2 - c * s1 * s2;
    if (power <= 0)
        return 0;
    return (magnitude * 2 / double(n) / double(n)) / (power / double(n));
}

struct TrackMeasure {
    int loudWindows = 0;     // 100 ms windows above -40 dBFS
    int toneWindows = 0;     // of those, mostly the tone
    double peakRms = 0;
};

inline TrackMeasure measureTrack(const std::vector<float> &samples, double toneFrequency)
{
    TrackMeasure m;
    constexpr size_t window = 1600;
    // A last stretch shorter than a window is left out: 4000 samples give two windows.
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += double(samples[i]) * samples[i];
        const double rms = std::sqrt(sum / window);
        // Taken before the loudness test, so a track without a loud window still reports its peak.
        m.peakRms = std::max(m.peakRms, rms);
        if (rms < 0.01)
            continue;
        ++m.loudWindows;
        if (toneShare(samples.data() + start, window, toneFrequency) > 0.8)
            ++m.toneWindows;
    }
    return m;
}

} // namespace qh::test
