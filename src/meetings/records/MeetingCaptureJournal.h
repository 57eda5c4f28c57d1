#pragma once

#include "core/Result.h"
#include "core/StoredJsonFwd.h"
#include "meetings/records/MeetingTrack.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qh {

// "capture.json": the stage of a meeting recording, why it stopped, its segment files with their
// frame counts, the dictation masks and the capture's health. The recorder rewrites the whole
// file after every change; recovery finishes a journal left "recording" or "paused".
// Read strictly: a missing required key, a wrong type or an unknown raw value makes the file
// unreadable as a whole. Keys are written in ascending order.
struct MeetingCaptureJournal {
    static constexpr int64_t kVersion = 1;
    static inline const QString fileName = QStringLiteral("capture.json");

    enum class Stage { Recording, Paused, Stopped, Interrupted };
    enum class StopReason { User, CallEnded, Silence, MaximumLength, Sleep, Quit, LowDiskSpace, CaptureFailed };

    struct Segment {
        MeetingTrack track = MeetingTrack::Microphone;
        int64_t index = 1;
        uint64_t startHostNanos = 0;
        QDateTime startedAt;
        int64_t frames = 0;
        int64_t gapFrames = 0;
        bool closed = false;
        bool operator==(const Segment &) const = default;
    };

    struct Mask {
        MeetingTrack track = MeetingTrack::Microphone;
        int64_t segment = 1;
        int64_t startFrame = 0;
        std::optional<int64_t> endFrame;
        // The only reason: "dictation".
        bool operator==(const Mask &) const = default;
    };

    struct Health {
        int64_t systemTapRebuilds = 0;
        int64_t microphoneRestarts = 0;
        uint64_t droppedInputFrames = 0;
        double systemSilentWhilePlayingSeconds = 0;
        bool systemAudioConfirmed = false;
        bool operator==(const Health &) const = default;
    };

    int64_t version = kVersion;
    Stage stage = Stage::Stopped;
    std::optional<StopReason> stopReason;
    QDateTime startedAt;
    std::optional<QDateTime> stoppedAt;
    bool capturesSystemAudio = false;
    std::vector<Segment> segments;
    std::vector<Mask> masks;
    Health health;

    bool operator==(const MeetingCaptureJournal &) const = default;

    // The newest segment of a track and index, or null.
    Segment *findSegment(MeetingTrack track, int64_t index);

    json::Json toJson() const;
    static std::optional<MeetingCaptureJournal> fromJson(const json::Json &value);
    Result<QByteArray> encode() const;
    static std::optional<MeetingCaptureJournal> decode(const QByteArray &bytes);

    // Writes "capture.json" in `folder` atomically, owner-only.
    Status save(const QString &folder) const;

    // What a reader found in a folder.
    struct Read;
    static Read read(const QString &folder);
};

struct MeetingCaptureJournal::Read {
    enum class Outcome { Missing, Unreadable, NewerVersion, Ok };
    Outcome outcome = Outcome::Missing;
    std::optional<MeetingCaptureJournal> journal;
};

QString stageRawValue(MeetingCaptureJournal::Stage stage);
QString stopReasonRawValue(MeetingCaptureJournal::StopReason reason);
std::optional<MeetingCaptureJournal::StopReason> stopReasonFromRawValue(const QString &raw);

} // namespace qh
