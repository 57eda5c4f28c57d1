#pragma once

#include "shell/NoticeTiming.h"

#include <QDebug>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

namespace qh {

// The dictation controller's phase, as the interface shows it.
enum class DictationPhase { Idle, Recording, Transcribing, Enhancing };
QString dictationPhaseName(DictationPhase phase); // "idle", "recording", "transcribing", "enhancing"

enum class AudioQualityProblem { Quiet, Noisy, Unclear };
QString audioQualityProblemName(AudioQualityProblem problem); // "quiet", "noisy", "unclear"

// The feedback cards of the floating widget, with their payloads.
struct InsertionFeedback {
    enum class Kind {
        RecordingError,     // message
        FailedKeptForRetry, // message, recordingId
        MicrophoneLost,     // recordingId (optional)
        LearnedWord,        // term, eventId
        Cancelled,          // recordingId
        LanguageSuggestion, // code
        AudioQuality,       // problem
        Milestone,          // milestoneValue, milestoneIsStreak
        Inserted,
        PasteSent,
        LocalCleanFallback, // message: set when the AI's answer was refused, which the card says
        PermissionRequired,
        CopiedToClipboard,  // message
        CopiedRest,         // message
        NoSpeech,
        FirstDictation,
        MeetingsSuggestion,
        InstantIntroduction,
    };
    Kind kind = Kind::Inserted;
    QString message;
    // What the card's buttons hand back to the controller: the kept recording (a failure kept
    // for retry, a lost microphone, a cancel) or the learned word's event.
    std::optional<QUuid> recordingId;
    QString term;
    QUuid eventId;
    QString code;
    AudioQualityProblem problem = AudioQualityProblem::Quiet;
    qint64 milestoneValue = 0;
    bool milestoneIsStreak = false;
    // CopiedToClipboard, CopiedRest: the keys that paste where the text was meant to go
    // ("Ctrl+Shift+V" in a terminal), which the card names; empty: Ctrl+V.
    QString pasteKeys;

    static InsertionFeedback of(Kind kind) { InsertionFeedback f; f.kind = kind; return f; }
    static InsertionFeedback recordingError(const QString &message);
    static InsertionFeedback failedKeptForRetry(const QString &message, const QUuid &recordingId);
    static InsertionFeedback microphoneLost(std::optional<QUuid> recordingId);
    static InsertionFeedback cancelled(const QUuid &recordingId);

    bool isSuccess() const { return kind == Kind::Inserted || kind == Kind::PasteSent || kind == Kind::LocalCleanFallback; }
    // A follow-up card, or a learned word's, may appear over these; every other card keeps the
    // screen.
    bool isQuiet() const;
    // A pasted card that says why the AI's text was left out: a follow-up card waits for it to be
    // read.
    bool saysWhy() const { return kind == Kind::LocalCleanFallback && !message.isEmpty(); }
    bool operator==(const InsertionFeedback &) const = default;
};

// How long a card stays before it goes by itself.
std::chrono::milliseconds feedbackDisplayTime(const InsertionFeedback &feedback);

struct DeliveryState {
    enum class Kind { Idle, Inserting, Feedback };
    Kind kind = Kind::Idle;
    std::optional<InsertionFeedback> feedback; // set for Feedback
    bool operator==(const DeliveryState &) const = default;

    static DeliveryState idle() { return {}; }
    static DeliveryState inserting() { return {Kind::Inserting, std::nullopt}; }
    static DeliveryState showing(InsertionFeedback f) { return {Kind::Feedback, std::move(f)}; }
    bool isFeedback() const { return kind == Kind::Feedback; }
};

// The notice under the recording pill (while recording) or the processing pill.
struct RecordingNotice {
    enum class Kind { NoAudio, InputMuted, BluetoothMicrophone, UsingMicrophone, LockHint, SlowProcessing, LidClosed, StillBusy };
    Kind kind = Kind::NoAudio;
    QString device;          // NoAudio, InputMuted, BluetoothMicrophone, UsingMicrophone
    quint32 builtInId = 0;   // BluetoothMicrophone: the device "Use the Built-in" switches to
    QString key;             // LockHint
    bool audioSaved = false; // SlowProcessing

    QString traceCode() const; // "no_audio", "input_muted", "bluetooth", …
    bool operator==(const RecordingNotice &) const = default;
};

// What DictationActivity needs of the dictation controller: its current values and a signal
// for every assignment (also of an unchanged value). Main thread.
class DictationStatePublisher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual DictationPhase phase() const = 0;
    virtual DeliveryState deliveryState() const = 0;
    virtual std::optional<RecordingNotice> recordingNotice() const = 0;
    virtual std::optional<RecordingNotice> processingNotice() const = 0;
    virtual std::optional<NoticeTimeline> feedbackTimeline() const = 0;

Q_SIGNALS:
    void phasePublished(qh::DictationPhase phase);
    void deliveryStatePublished(const qh::DeliveryState &state);
    void recordingNoticePublished(const std::optional<qh::RecordingNotice> &notice);
    void processingNoticePublished(const std::optional<qh::RecordingNotice> &notice);
    void feedbackTimelinePublished(const std::optional<qh::NoticeTimeline> &timeline);
};

// What DictationActivity needs of the hotkey manager: whether the dictation key is physically held.
class HotkeyGesturePublisher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isDictationKeyPressed() const = 0;
Q_SIGNALS:
    void gestureStatePublished(bool pressed);
};

} // namespace qh

QDebug operator<<(QDebug debug, qh::DictationPhase phase);
