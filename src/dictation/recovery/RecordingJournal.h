#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

enum class RecordingStage { Recording, Stopped, Failed, Cancelled };

// Declaration order is the rank: privacy only ever rises.
enum class RecordingPrivacy { Unknown, Recoverable, Secret };

enum class RecordingFailure {
    TranscriptionFailed,
    UnreadableAudio,
    ModelUnavailable,
    TimedOut,
    CaptureIssue,
    Interrupted,
    MicrophoneLost,
};

QString rawValue(RecordingStage stage);
QString rawValue(RecordingPrivacy privacy);
QString rawValue(RecordingFailure failure);
std::optional<RecordingStage> recordingStageFromRaw(const QString &raw);
std::optional<RecordingFailure> recordingFailureFromRaw(const QString &raw);

// The small story of one dictation recording, kept as "<ID>.json" beside "<ID>.wav" so that a
// later launch can tell whether the audio may be transcribed again. A plain value, shared by the
// launch cleanup (app shell) and the recording journals and recovery center (dictation).
struct RecordingJournal {
    qint64 version = 1;
    QUuid id;
    QDateTime createdAt;
    std::optional<QDateTime> stoppedAt;
    std::optional<double> audioDuration; // seconds
    RecordingStage stage = RecordingStage::Recording;
    RecordingPrivacy privacy = RecordingPrivacy::Unknown;
    std::optional<RecordingFailure> failure;
    qint64 automaticAttempts = 0;

    static RecordingJournal begin(const QUuid &id, const QDateTime &createdAt);

    // The named changes; each sets its fields whatever the stage was.
    void raisePrivacy(RecordingPrivacy to);
    void markStopped(const QDateTime &at, std::optional<double> duration);
    void markCancelled(std::optional<double> duration, const QDateTime &now = QDateTime::currentDateTimeUtc());
    void resetToStopped();
    void markFailed(RecordingFailure reason);
    void countAutomaticAttempt();
    void refundAutomaticAttempt();

    // Compact JSON with sorted keys and whole-second UTC dates; fails for a non-finite duration.
    Result<QByteArray> encode() const;
    // Strict only for "version" (when present), "id" and "createdAt"; everything else falls back.
    static std::optional<RecordingJournal> decode(const QByteArray &bytes);

    bool operator==(const RecordingJournal &other) const;
};

} // namespace qh
