#pragma once

#include "audio/PCM16WAVFile.h"
#include "core/Result.h"
#include "audio/CaptureRing.h"
#include "meetings/capture/CaptureTypes.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qh {

class MeetingWAVWriter;
class MonoResampler;

// Errors of the capture writers as they reach the recorder's log.
Error captureWriteError(const PCM16WAVFile::ReadError &error);

// One capture segment of one track: "<track>-%04d.wav" and its ".timing" file, which pairs
// frames of the WAV with the host time of their capture (16-byte little-endian records, at most
// one per 16000 frames). Brings every drained chunk to 16 kHz, fills short clock gaps with
// silence, asks for a new segment after a gap of more than 60 s, silences dictation masks and
// hands what it wrote to the live sink.
//
// Threads: every call on the recorder's capture queue. The sink is held weakly.
class MeetingTrackWriter {
public:
    using HostToNanos = std::function<uint64_t(uint64_t)>;
    static constexpr double kSampleRate = 16000;
    static constexpr int64_t kAnchorSpacing = 16000;
    static constexpr double kMaximumGapSeconds = 60;

    static Result<std::unique_ptr<MeetingTrackWriter>> create(MeetingTrack track, int64_t segment, const QString &folder,
                                                              std::weak_ptr<MeetingAudioSink> sink, HostToNanos hostToNanos,
                                                              bool maskOpen);
    ~MeetingTrackWriter();
    Q_DISABLE_COPY_MOVE(MeetingTrackWriter)

    // Writes the stamps' runs from `samples` in order; returns how many stamps it consumed
    // (fewer than given only when a long gap asks for a new segment).
    Result<size_t> append(const float *samples, size_t sampleCount, const std::vector<CaptureRing::Stamp> &stamps,
                          size_t firstStamp = 0);
    Result<int64_t> beginMask(uint64_t hostNanos);
    std::optional<std::pair<int64_t, int64_t>> endMask(uint64_t hostNanos);
    // (frames written, gap frames).
    Result<std::pair<int64_t, int64_t>> close();

    std::optional<int64_t> frame(uint64_t hostNanos) const;

    MeetingTrack track() const { return m_track; }
    int64_t segment() const { return m_segment; }
    const std::vector<MeetingTimingAnchor> &anchors() const { return m_anchors; }
    int64_t gapFrames() const { return m_gapFrames; }
    bool needsNewSegment() const { return m_needsNewSegment; }
    int64_t sampleCount() const;
    const QString &wavPath() const { return m_wavPath; }
    const QString &timingPath() const { return m_timingPath; }

    static Status writeTimingRecord(int fd, const MeetingTimingAnchor &anchor);
    static Result<std::vector<MeetingTimingAnchor>> readTimingFile(const QString &path);

private:
    MeetingTrackWriter() = default;
    Status write(const float *samples, size_t count, std::optional<uint64_t> hostNanos);
    Status flushResampler();

    MeetingTrack m_track = MeetingTrack::Microphone;
    int64_t m_segment = 0;
    QString m_wavPath;
    QString m_timingPath;
    std::unique_ptr<MeetingWAVWriter> m_wav;
    int m_timing = -1;
    std::weak_ptr<MeetingAudioSink> m_sink;
    HostToNanos m_hostToNanos;
    std::unique_ptr<MonoResampler> m_resampler;
    std::optional<uint64_t> m_expectedNextHostNanos;
    std::optional<int64_t> m_lastAnchorFrame;
    int64_t m_gapFrames = 0;
    std::vector<MeetingTimingAnchor> m_anchors;
    int64_t m_maskEnd = 0;
    std::optional<int64_t> m_openMaskStart;
    bool m_needsNewSegment = false;
    std::vector<float> m_scratch;
};

} // namespace qh
