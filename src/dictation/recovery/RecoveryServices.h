#pragma once

#include "core/Cancellation.h"
#include "dictation/recovery/RecordingJournal.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <any>
#include <functional>

namespace qh {

// A finished dictation produced from a kept recording. The recovery center only hands it from
// the dictation controller to the transcript history, so its body stays opaque here (the
// controller puts its TranscriptResult in `transcript`); `id` is the recording's ID.
struct RecoveredTranscript {
    QUuid id;
    std::any transcript;
};

struct RecoveryTranscriptionOutcome {
    enum class Kind { Transcribed, Failed, NoSpeech, Deferred };
    Kind kind = Kind::Deferred;
    RecoveredTranscript transcript;                                  // Transcribed
    RecordingFailure failure = RecordingFailure::TranscriptionFailed; // Failed
};

// What the recovery center needs of the dictation controller and its run pipeline. Main thread.
class RecoveryController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RecoveryController() override = default;

    // Idle phase, no current operation, no insertion work, not inserting, not recording.
    virtual bool isIdleForRecovery() const = 0;
    // A recovery transcription is running.
    virtual bool hasRecoveryRun() const = 0;
    // Never throws. Deferred when busy, when another recovery runs, without a model, or when
    // `token` cancelled it.
    virtual QCoro::Task<RecoveryTranscriptionOutcome> transcribeRecovery(QString audioPath, RecordingJournal journal,
                                                                         CancellationToken token) = 0;

Q_SIGNALS:
    // The phase, the insertion-work flag or the delivery state changed.
    void recoveryStateChanged();
};

// What the recovery center needs of the transcript history. Main thread.
class RecoveryHistory {
public:
    virtual ~RecoveryHistory() = default;
    virtual bool contains(const QUuid &id) const = 0;
    // Yields true once the history holds the transcript on disk (at once for a known ID),
    // false when the history cannot be saved.
    virtual QCoro::Task<bool> addRecovered(const RecoveredTranscript &transcript) = 0;
};

// The machine woke from sleep. The app wires logind's PrepareForSleep(false) to didWake();
// tests emit it directly.
class WakeNotice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void didWake();
};

} // namespace qh
