#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingTrack.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qh {

class CaptureRing;

// The two tracks (MeetingTrack) come from the meeting records, so that the capture files and the
// transcript name them with one type. The raw value names segment files, journal entries and
// records.

QString trackRawValue(MeetingTrack track);
std::optional<MeetingTrack> trackFromRawValue(const QString &raw);

// A track's capture segment as named on disk: "<track>-%04d" ("microphone-0001").
QString segmentName(MeetingTrack track, int64_t segment);

// A frame of a 16 kHz track segment and the host time (CLOCK_MONOTONIC nanoseconds) at which it
// was captured.
struct MeetingTimingAnchor {
    int64_t frame = 0;
    uint64_t hostNanos = 0;
    bool operator==(const MeetingTimingAnchor &) const = default;
};

// Failures of the capture sources and the resampler, with the status of the call that failed.
struct MeetingCaptureError {
    enum class Kind {
        ConverterUnavailable, // the resampler could not be made
        TapUnavailable,       // the system-audio stream could not be created or has no format
        AggregateUnavailable, // no default output (sink) to record the monitor of
        IoProcUnavailable,    // the record stream could not be connected
        StartFailed,          // the record stream did not start
        NoInputDevice,        // no usable microphone; the recorder without any source
    };
    Kind kind = Kind::NoInputDevice;
    int32_t status = 0;

    QString code() const;
    QString description() const;
    Error toError() const;
    bool operator==(const MeetingCaptureError &) const = default;
};

// What happens to a capture segment, as the segment writer tells its sink.
struct MeetingCaptureEvent {
    enum class Kind { SegmentStarted, SegmentEnded, GapFilled, MaskBegan, MaskEnded };
    Kind kind = Kind::SegmentStarted;
    MeetingTrack track = MeetingTrack::Microphone;
    int64_t segment = 0;
    int64_t frames = 0;     // SegmentEnded: frames written; GapFilled: silent frames inserted
    int64_t frame = 0;      // MaskBegan: first masked frame
    int64_t rangeStart = 0; // MaskEnded: the masked frames [rangeStart, rangeEnd)
    int64_t rangeEnd = 0;

    static MeetingCaptureEvent segmentStarted(MeetingTrack t, int64_t s) { return {Kind::SegmentStarted, t, s, 0, 0, 0, 0}; }
    static MeetingCaptureEvent segmentEnded(MeetingTrack t, int64_t s, int64_t f) { return {Kind::SegmentEnded, t, s, f, 0, 0, 0}; }
    static MeetingCaptureEvent gapFilled(MeetingTrack t, int64_t s, int64_t f) { return {Kind::GapFilled, t, s, f, 0, 0, 0}; }
    static MeetingCaptureEvent maskBegan(MeetingTrack t, int64_t s, int64_t f) { return {Kind::MaskBegan, t, s, 0, f, 0, 0}; }
    static MeetingCaptureEvent maskEnded(MeetingTrack t, int64_t s, int64_t a, int64_t b) { return {Kind::MaskEnded, t, s, 0, 0, a, b}; }
    bool operator==(const MeetingCaptureEvent &) const = default;
};

// Where an audio source delivers: start() hands it a ring that it fills from its own real-time
// thread until stop(). A source may be started again after stop(), with the same or another ring.
// start() and stop() run on the recorder's setup queue, never concurrently for one source.
class MeetingAudioSource {
public:
    virtual ~MeetingAudioSource() = default;
    virtual Status start(CaptureRing &ring) = 0;
    // Never fails; harmless on a stopped source.
    virtual void stop() = 0;
    // Whether the devices the source chooses from changed since the last call (a microphone
    // came or went); cheap, for the recorder's tick. Sources that follow no device say never.
    virtual bool takeDevicesChanged() { return false; }
    // Setup queue: whether start() would now open another device than the one it records
    // from (or one at all, while it records from none).
    virtual bool prefersAnotherDevice() { return false; }
};

// The live consumer of written audio (the segmentation pipeline). Both calls return at once; the
// sink does its work on its own serial queue, in the order of the calls.
class MeetingAudioSink {
public:
    virtual ~MeetingAudioSink() = default;
    virtual void receive(const MeetingCaptureEvent &event) = 0;
    virtual void append(MeetingTrack track, int64_t segment, int64_t startFrame, uint64_t hostNanos,
                        const float *samples, size_t count) = 0;
};

// The host clock of the capture files: CLOCK_MONOTONIC in nanoseconds (the tracks' capture
// callbacks and the recorder's own times are all on it).
uint64_t captureHostNanosNow();

} // namespace qh
