#pragma once

#include "../processing/ProcessingFixture.h"

#include "meetings/processing/MeetingAudioCompressor.h"
#include "meetings/processing/MeetingTrackTimeline.h"

#include <QString>

#include <cmath>
#include <numbers>
#include <vector>

// What the playback tests share: meeting audio written as processing writes it, tones, and
// measures of played sound.
namespace qh::test {

inline std::vector<float> tone(double seconds, double frequency, float level)
{
    std::vector<float> samples(size_t(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = level * float(std::sin(2 * std::numbers::pi * frequency * double(i) / kRate));
    return samples;
}

inline std::vector<float> silence(double seconds)
{
    return std::vector<float>(size_t(seconds * kRate), 0.0f);
}

// Puts a short burst of 2 kHz at `at` seconds.
inline void addClick(std::vector<float> &samples, double at)
{
    const auto start = size_t(at * kRate);
    for (size_t i = 0; i < 160 && start + i < samples.size(); ++i)
        samples[start + i] = 0.8f * float(std::sin(2 * std::numbers::pi * 2000.0 * double(i) / kRate));
}

// "audio.m4a" in `folder` as meeting processing makes it: stereo AAC at 16 kHz, the microphone on
// channel 0 and the system on channel 1. Empty when it could not be written.
inline QString writeMeetingAudio(const QString &folder, const std::vector<float> &microphone, const std::vector<float> &system)
{
    constexpr uint64_t kBase = 9'000'000'000'000ULL;
    if (!writeWav(folder + QStringLiteral("/microphone-0000.wav"), microphone) || !writeWav(folder + QStringLiteral("/system-0000.wav"), system))
        return {};
    const MeetingTrackTimeline timeline(captureJournal({journalSegment(MeetingTrack::Microphone, 0, int64_t(microphone.size()), kBase),
                                                        journalSegment(MeetingTrack::System, 0, int64_t(system.size()), kBase)}),
                                        folder);
    if (!MeetingAudioCompressor::compress(folder, timeline))
        return {};
    MeetingAudioCompressor::deleteTrackFiles(folder);
    return folder + QStringLiteral("/") + MeetingAudioCompressor::kFileName;
}

// The frequency of a steady tone from its rising zero crossings (first to last crossing).
inline double zeroCrossingFrequency(const float *samples, size_t count, double sampleRate)
{
    std::optional<double> first;
    double last = 0;
    int crossings = 0;
    for (size_t i = 1; i < count; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // Where the line between the two samples crosses zero.
            const double at = double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]);
            if (!first)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    if (!first || crossings == 0)
        return 0;
    return double(crossings) * sampleRate / (last - *first);
}

inline double rms(const float *samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

} // namespace qh::test
