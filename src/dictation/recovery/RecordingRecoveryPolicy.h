#pragma once

#include "dictation/recovery/RecordingJournal.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace qh {

// Decides at launch which dictation recordings left by an earlier run are recovered, kept as
// failed or deleted. A recording is kept only when its journal positively marks it recoverable.
// Stateless; the scan runs once, off the main thread, before any recording of this run exists.
// It sits with the shell's shared records because the launch cleanup runs it (LaunchMaintenance)
// before any dictation service is built; the recovery center reads the same scan.
namespace RecordingRecoveryPolicy {

struct Limits {
    double retention = 86400;               // seconds, from the journal's createdAt
    qint64 maximumCount = 10;
    qint64 maximumTotalBytes = 314572800;
    qint64 minimumAudioBytes = 8044;        // a WAVE header and a quarter of a second
    qint64 maximumAutomaticAttempts = 2;
    bool operator==(const Limits &) const = default;
};

struct Facts {
    QUuid id;
    std::optional<qint64> audioBytes;
    std::optional<RecordingJournal> journal;
    bool operator==(const Facts &) const = default;
};

enum class DeleteReason { NoJournal, NoAudio, NotRecoverable, Expired, TooShort, OverLimit, Cancelled };
QString rawValue(DeleteReason reason);

struct Recover {
    bool operator==(const Recover &) const = default;
};
struct KeepFailed {
    RecordingFailure failure;
    bool operator==(const KeepFailed &) const = default;
};
struct Delete {
    DeleteReason reason;
    bool operator==(const Delete &) const = default;
};
using Decision = std::variant<KeepFailed, Delete, Recover>;

Decision decision(const Facts &facts, const QDateTime &now, const Limits &limits);

struct Kept {
    Facts facts;
    QDateTime createdAt;
};
QSet<QUuid> overLimitIDs(const QList<Kept> &kept, qint64 maximumCount, qint64 maximumTotalBytes);

} // namespace RecordingRecoveryPolicy

struct RecoverableRecording {
    QString audioPath;
    RecordingJournal journal;
    RecordingRecoveryPolicy::Decision decision; // Recover or KeepFailed, never Delete
    bool operator==(const RecoverableRecording &) const = default;
};

struct RecordingRecoveryScan {
    QList<RecoverableRecording> recordings; // oldest createdAt first
    qint64 deletedCount = 0;
    qint64 failureCount = 0;
    bool operator==(const RecordingRecoveryScan &) const = default;
};

namespace RecordingRecoveryPolicy {
// Never fails to its caller: failures are counted and logged. Files are matched with their
// identifier in any letter case, so a lower-case name is judged and deleted like any other.
RecordingRecoveryScan scan(const QString &directory, const QDateTime &now, const Limits &limits);
} // namespace RecordingRecoveryPolicy

} // namespace qh
