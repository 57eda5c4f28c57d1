#include "dictation/adapters/ShellAdapters.h"

#include "audio/DictationSoundService.h"
#include "dictation/controller/LocalTranscriptionController.h"

namespace qh::dictation {

namespace {

// Runs `task` to its end, then calls `done`: the hotkey manager and the quit sequence take a
// completion callback where the controller offers a task.
QCoro::Task<void> runThen(QCoro::Task<void> task, std::function<void()> done)
{
    co_await std::move(task);
    if (done)
        done();
}

} // namespace

DictationPhase toShellPhase(Phase phase)
{
    switch (phase) {
    case Phase::Idle: return DictationPhase::Idle;
    case Phase::Recording: return DictationPhase::Recording;
    case Phase::Transcribing: return DictationPhase::Transcribing;
    case Phase::Enhancing: return DictationPhase::Enhancing;
    }
    return DictationPhase::Idle;
}

qh::InsertionFeedback toShellFeedback(const InsertionFeedback &feedback)
{
    using From = InsertionFeedback::Kind;
    using To = qh::InsertionFeedback::Kind;
    qh::InsertionFeedback out;
    switch (feedback.kind) {
    case From::RecordingError: out.kind = To::RecordingError; out.detail = feedback.message; break;
    case From::FailedKeptForRetry: out.kind = To::FailedKeptForRetry; out.detail = feedback.message; break;
    case From::MicrophoneLost: out.kind = To::MicrophoneLost; break;
    case From::LearnedWord: out.kind = To::LearnedWord; out.detail = feedback.term; break;
    case From::Cancelled: out.kind = To::Cancelled; break;
    case From::LanguageSuggestion: out.kind = To::LanguageSuggestion; out.detail = feedback.code; break;
    case From::AudioQuality: out.kind = To::AudioQuality; out.detail = audioQualityProblemName(feedback.problem); break;
    case From::Milestone: out.kind = To::Milestone; out.detail = QString::number(feedback.milestoneValue); break;
    case From::Inserted: out.kind = To::Inserted; break;
    case From::PasteSent: out.kind = To::PasteSent; break;
    case From::LocalCleanFallback: out.kind = To::LocalCleanFallback; out.detail = feedback.message; break;
    case From::PermissionRequired: out.kind = To::PermissionRequired; break;
    case From::CopiedToClipboard: out.kind = To::CopiedToClipboard; out.detail = feedback.message; break;
    case From::CopiedRest: out.kind = To::CopiedRest; out.detail = feedback.message; break;
    case From::NoSpeech: out.kind = To::NoSpeech; break;
    case From::FirstDictation: out.kind = To::FirstDictation; break;
    case From::MeetingsSuggestion: out.kind = To::MeetingsSuggestion; break;
    case From::InstantIntroduction: out.kind = To::InstantIntroduction; break;
    }
    out.recordingId = feedback.recordingId;
    out.eventId = feedback.eventId;
    out.milestoneValue = feedback.milestoneValue;
    out.milestoneIsStreak = feedback.milestoneIsStreak;
    return out;
}

qh::DeliveryState toShellDeliveryState(const DeliveryState &state)
{
    switch (state.kind) {
    case DeliveryState::Kind::Idle: return qh::DeliveryState::idle();
    case DeliveryState::Kind::Inserting: return qh::DeliveryState::inserting();
    case DeliveryState::Kind::Feedback:
        if (state.feedback)
            return qh::DeliveryState::showing(toShellFeedback(*state.feedback));
        break;
    }
    return qh::DeliveryState::idle();
}

qh::RecordingNotice toShellNotice(const RecordingNotice &notice)
{
    qh::RecordingNotice out;
    out.kind = qh::RecordingNotice::Kind(int(notice.kind)); // same cases, same order
    switch (notice.kind) {
    case RecordingNotice::Kind::NoAudio:
    case RecordingNotice::Kind::InputMuted:
    case RecordingNotice::Kind::BluetoothMicrophone:
    case RecordingNotice::Kind::UsingMicrophone:
        out.text = notice.device;
        break;
    case RecordingNotice::Kind::LockHint:
        out.text = notice.key;
        break;
    default:
        break;
    }
    out.builtInId = notice.builtInId;
    out.audioSaved = notice.audioSaved;
    return out;
}

qh::NoticeTimeline toShellTimeline(const NoticeTimeline &timeline)
{
    qh::NoticeTimeline out;
    out.epoch = timeline.epoch;
    out.startDate = timeline.startDate;
    out.duration = timeline.duration;
    out.pausedProgress = timeline.pausedProgress;
    return out;
}

// ---- ControllerHotkeyControl --------------------------------------------------------------------

ControllerHotkeyControl::ControllerHotkeyControl(LocalTranscriptionController &controller, QObject *parent)
    : DictationControlling(parent), m_controller(&controller)
{
    connect(&controller, &LocalTranscriptionController::phaseChanged, this, &DictationControlling::phaseChanged);
    connect(&controller, &LocalTranscriptionController::insertionWorkInProgressChanged, this,
            &DictationControlling::insertionWorkInProgressChanged);
}

DictationPhase ControllerHotkeyControl::phase() const
{
    return m_controller ? toShellPhase(m_controller->phase()) : DictationPhase::Idle;
}

bool ControllerHotkeyControl::insertionWorkInProgress() const
{
    return m_controller && m_controller->insertionWorkInProgress();
}

std::optional<QUuid> ControllerHotkeyControl::currentOperationId() const
{
    return m_controller ? m_controller->currentOperationId() : std::nullopt;
}

void ControllerHotkeyControl::toggleRecording(std::function<void()> done)
{
    if (!m_controller) {
        if (done)
            done();
        return;
    }
    (void)runThen(m_controller->toggleRecording(), std::move(done));
}

void ControllerHotkeyControl::cancelDictation(bool keepingRecording, std::function<void()> done)
{
    if (!m_controller) {
        if (done)
            done();
        return;
    }
    (void)runThen(m_controller->cancelDictation(keepingRecording), std::move(done));
}

void ControllerHotkeyControl::showStillBusyNotice()
{
    if (m_controller)
        m_controller->showStillBusyNotice();
}

bool ControllerHotkeyControl::showHandsFreeLockHint(const QString &keyLabel, const QUuid &operationId)
{
    if (!m_controller)
        return false;
    RecordingNotice hint;
    hint.kind = RecordingNotice::Kind::LockHint;
    hint.key = keyLabel;
    return m_controller->showStartNotice(hint, operationId);
}

void ControllerHotkeyControl::dismissHandsFreeLockHint()
{
    if (m_controller)
        m_controller->dismissLockHint();
}

// ---- Sounds and the idle inhibitor --------------------------------------------------------------

std::optional<double> SoundCuesAdapter::playStartSound()
{
    return m_sounds.playStartCue();
}

void SoundCuesAdapter::playStopSound()
{
    m_sounds.playStopCue();
}

} // namespace qh::dictation

#include "moc_ShellAdapters.cpp"
