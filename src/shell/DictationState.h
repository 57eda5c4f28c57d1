#pragma once

#include "shell/NoticeTiming.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

// The dictation controller's phase, as the interface shows it.
enum class DictationPhase { Idle, Recording, Transcribing, Enhancing };

// The feedback cards after a dictation. Cards carry an optional text where the controller has one.
struct InsertionFeedback {
    enum class Kind {
        RecordingError, FailedKeptForRetry, MicrophoneLost, LearnedWord, Cancelled, LanguageSuggestion,
        AudioQuality, Milestone, InstantPaused, Inserted, PasteSent, LocalCleanFallback, PermissionRequired,
        CopiedToClipboard, CopiedRest, NoSpeech, FirstDictation, MeetingsSuggestion, InstantIntroduction,
    };
    InsertionFeedback(Kind kind = Kind::Inserted, QString detail = {}) : kind(kind), detail(std::move(detail)) {}

    Kind kind = Kind::Inserted;
    QString detail;
    // What the card's buttons hand back to the controller: the kept recording (a failure kept
    // for retry, a lost microphone, a cancel) or the learned word's event; a milestone's count.
    std::optional<QUuid> recordingId;
    QUuid eventId;
    qint64 milestoneValue = 0;
    bool milestoneIsStreak = false;
    bool operator==(const InsertionFeedback &) const = default;
};

struct DeliveryState {
    enum class Kind { Idle, Inserting, Feedback };
    Kind kind = Kind::Idle;
    std::optional<InsertionFeedback> feedback; // set for Feedback
    bool operator==(const DeliveryState &) const = default;

    static DeliveryState idle() { return {}; }
    static DeliveryState inserting() { return {Kind::Inserting, std::nullopt}; }
    static DeliveryState showing(InsertionFeedback f) { return {Kind::Feedback, std::move(f)}; }
};

// A notice shown while recording or processing; the first five kinds carry a text.
struct RecordingNotice {
    enum class Kind { NoAudio, InputMuted, BluetoothMicrophone, UsingMicrophone, LockHint, SlowProcessing, LidClosed, StillBusy };
    RecordingNotice(Kind kind = Kind::NoAudio, QString text = {}, quint32 builtInId = 0, bool audioSaved = false)
        : kind(kind), text(std::move(text)), builtInId(builtInId), audioSaved(audioSaved)
    {
    }

    Kind kind = Kind::NoAudio;
    QString text;
    quint32 builtInId = 0;   // BluetoothMicrophone: the device "Use the Built-in" switches to
    bool audioSaved = false; // SlowProcessing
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
