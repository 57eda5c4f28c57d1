/*
 * Builds the synthetic inputs of the processing tests: audio samples, and the WAV, timing and
 * record files that go into a meeting's folder. Samples from speechLike go through writeWav, while
 * captureJournal wraps the segments from journalSegment into a stopped recording that the caller
 * saves. The frame counts in a journal are the caller's to match with the audio written. Times and
 * random seeds are fixed or passed in, so a test gets the same input on each run.
 */
#pragma once

#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/capture/MeetingTrackWriter.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QtEndian>

#include <cmath>
#include <fcntl.h>
#include <numbers>
#include <random>
#include <unistd.h>
#include <vector>

namespace qh::test {

inline constexpr int kRate = 16000;

// A 16 kHz mono 16-bit WAV file.
inline bool writeWav(const QString &path, const std::vector<float> &samples)
{
    QByteArray data;
    data.resize(qsizetype(samples.size() * 2));
    for (size_t i = 0; i < samples.size(); ++i) {
        // Clamping comes first so that a loud sample saturates instead of wrapping in 16 bits.
        // Scaling by 32767 keeps both signs symmetric: 1.0 gives 32767, -1.0 gives -32767 and 0.5
        // gives 16384.
        const auto v = qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
        qToLittleEndian<qint16>(v, data.data() + i * 2);
    }
    QByteArray header(44, 0);
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, header.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, header.data() + at); };
    memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 header bytes plus the data. One second of
    // audio has 32000 data bytes, so 32036 goes here and 32000 at offset 40.
    put32(4, quint32(36 + data.size()));
    memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, kRate);
    put32(28, kRate * 2);
    put16(32, 2);
    put16(34, 16);
    memcpy(header.data() + 36, "data", 4);
    put32(40, quint32(data.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(header + data) == header.size() + data.size();
}

inline bool writeTiming(const QString &path, const std::vector<MeetingTimingAnchor> &anchors)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    // After the first failed record the && skips the rest, but the loop still ends at the close,
    // so the descriptor is released either way. No anchors give an empty file and true.
    bool ok = true;
    for (const auto &a : anchors)
        ok = ok && MeetingTrackWriter::writeTimingRecord(fd, a);
    ::close(fd);
    return ok;
}

// Voiced "speech": a buzz with harmonics at `pitch`, syllables at 4 Hz.
inline std::vector<float> speechLike(double seconds, unsigned seed, double amplitude = 0.3, double pitch = 140)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.7, 1.0);
    const auto n = size_t(seconds * kRate);
    std::vector<float> out(n);
    double syllableGain = jitter(random);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // A new gain is drawn every 4000 samples, where the envelope's sine is zero, so the
        // loudness changes at the quietest point of a syllable.
        if (i % (kRate / 4) == 0)
            syllableGain = jitter(random);
        // Syllables at 4 Hz that never fall silent inside a phrase, as voiced speech rarely does.
        const double envelope = (0.3 + 0.7 * std::pow(std::sin(std::numbers::pi * std::fmod(t * 4, 1.0)), 2)) * syllableGain;
        double v = 0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2 * std::numbers::pi * pitch * h * t) / h;
        // The harmonics' weights 1 + 1/2 + ... + 1/6 add up to 2.45, so dividing by 2.5 keeps
        // every sample below `amplitude`.
        out[i] = float(amplitude * envelope * v / 2.5);
    }
    return out;
}

inline MeetingCaptureJournal::Segment journalSegment(MeetingTrack track, int64_t index, int64_t frames, uint64_t startHostNanos = 0)
{
    MeetingCaptureJournal::Segment s;
    s.track = track;
    s.index = index;
    s.frames = frames;
    s.startHostNanos = startHostNanos;
    s.startedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    s.closed = true;
    return s;
}

inline MeetingCaptureJournal captureJournal(std::vector<MeetingCaptureJournal::Segment> segments)
{
    MeetingCaptureJournal j;
    j.stage = MeetingCaptureJournal::Stage::Stopped;
    j.startedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // The stop time is a flat 60 s after the start, whatever the segments' frames add up to.
    j.stoppedAt = j.startedAt.addSecs(60);
    j.capturesSystemAudio = true;
    j.segments = std::move(segments);
    return j;
}

// A done record of a speech segment; words (text, start, end) relative to the segment's audio.
inline MeetingSegmentRecord doneRecord(MeetingTrack track, int64_t captureSegment, int64_t start, int64_t end,
                                       const QString &text, std::vector<MeetingWord> words = {},
                                       MeetingSegmentRecord::Status status = MeetingSegmentRecord::Status::Done)
{
    MeetingSegmentRecord r;
    r.job.track = track;
    r.job.captureSegment = captureSegment;
    r.job.speech.start = start;
    r.job.speech.end = end;
    r.job.speech.speechStart = start;
    r.job.speech.speechEnd = end;
    // The key is computed from the job, so the track, segment and speech range have to be set
    // before it.
    r.key = r.job.key();
    r.status = status;
    r.text = text;
    if (!words.empty())
        r.words = std::move(words);
    r.language = QStringLiteral("en");
    r.attempts = 1;
    return r;
}

inline bool writeRecords(const QString &folder, const std::vector<MeetingSegmentRecord> &records)
{
    QFile file(QDir(folder).filePath(MeetingSegmentRecord::fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const auto &r : records) {
        // A record that can't be encoded or written in full ends the write with false; the lines
        // before it may already be in the file.
        auto line = r.encodeLine();
        if (!line || file.write(*line) != line->size())
            return false;
    }
    return true;
}

// Words spaced evenly over [from, to) seconds of a segment's audio.
inline std::vector<MeetingWord> spacedWords(const QStringList &texts, double from, double to)
{
    std::vector<MeetingWord> out;
    // Each word fills the first 80% of its slot, leaving a gap before the next. Four words over
    // [0, 2) get a step of 0.5: the first lasts from 0 to 0.4, the last from 1.5 to 1.9. With no
    // texts the step is never used and the result is empty.
    const double step = (to - from) / texts.size();
    for (qsizetype i = 0; i < texts.size(); ++i)
        out.push_back({QStringLiteral(" ") + texts[i], from + i * step, from + (i + 0.8) * step, 0.9f});
    return out;
}

} // namespace qh::test
