/*
 * Converts the shell's dictation values into their counterparts in the `dictation` namespace:
 * phase, feedback, delivery state, recording notice and countdown. The functions keep no state and
 * build a new value from their argument. A delivery state converts its feedback on the way, and
 * feedback without a counterpart turns the whole state into idle.
 */
#include "ui/widget/views/WidgetDictationBridge.h"

#include <limits>

namespace qh {

// Idle shares the final return, so a value outside the enumerators also comes out as idle.
dictation::Phase controllerPhase(DictationPhase phase)
{
    switch (phase) {
    case DictationPhase::Recording: return dictation::Phase::Recording;
    case DictationPhase::Transcribing: return dictation::Phase::Transcribing;
    case DictationPhase::Enhancing: return dictation::Phase::Enhancing;
    case DictationPhase::Idle: break;
    }
    return dictation::Phase::Idle;
}

// Works in two passes: the first switch maps the kind, the second puts the single `detail` string
// into the field that belongs to that kind. Empty for `InstantPaused`, which has no counterpart
// here, so callers must check the result.
std::optional<dictation::InsertionFeedback> controllerFeedback(const InsertionFeedback &feedback)
{
    using Thin = InsertionFeedback::Kind;
    using Full = dictation::InsertionFeedback::Kind;
    dictation::InsertionFeedback out;
    switch (feedback.kind) {
// Pairs enumerators of the same name on both sides; a kind whose names differ needs a case written
// out.
#define QH_FEEDBACK_KIND(name) \
    case Thin::name: out.kind = Full::name; break;
        QH_FEEDBACK_KIND(RecordingError)
        QH_FEEDBACK_KIND(FailedKeptForRetry)
        QH_FEEDBACK_KIND(MicrophoneLost)
        QH_FEEDBACK_KIND(LearnedWord)
        QH_FEEDBACK_KIND(Cancelled)
        QH_FEEDBACK_KIND(LanguageSuggestion)
        QH_FEEDBACK_KIND(AudioQuality)
        QH_FEEDBACK_KIND(Milestone)
    case Thin::InstantPaused: return std::nullopt;
        QH_FEEDBACK_KIND(Inserted)
        QH_FEEDBACK_KIND(PasteSent)
        QH_FEEDBACK_KIND(LocalCleanFallback)
        QH_FEEDBACK_KIND(PermissionRequired)
        QH_FEEDBACK_KIND(CopiedToClipboard)
        QH_FEEDBACK_KIND(CopiedRest)
        QH_FEEDBACK_KIND(NoSpeech)
        QH_FEEDBACK_KIND(FirstDictation)
        QH_FEEDBACK_KIND(MeetingsSuggestion)
        QH_FEEDBACK_KIND(InstantIntroduction)
#undef QH_FEEDBACK_KIND
    }
    // Kinds not listed drop `detail`. For `LearnedWord`, a detail of "Qt" ends up in `term` while
    // `message` keeps its default.
    switch (out.kind) {
    case Full::RecordingError:
    case Full::FailedKeptForRetry:
    case Full::LocalCleanFallback:
    case Full::CopiedToClipboard:
    case Full::CopiedRest: out.message = feedback.detail; break;
    case Full::LearnedWord: out.term = feedback.detail; break;
    case Full::LanguageSuggestion: out.code = feedback.detail; break;
    case Full::AudioQuality:
        // The detail holds the problem's name, so it is matched against the name of each listed
        // problem; if none fits, `problem` keeps its initial value.
        for (auto problem : {dictation::AudioQualityProblem::Quiet, dictation::AudioQualityProblem::Noisy,
                             dictation::AudioQualityProblem::Unclear}) {
            if (dictation::audioQualityProblemName(problem) == feedback.detail)
                out.problem = problem;
        }
        break;
    default: break;
    }
    out.recordingId = feedback.recordingId;
    out.eventId = feedback.eventId;
    out.milestoneValue = feedback.milestoneValue;
    out.milestoneIsStreak = feedback.milestoneIsStreak;
    return out;
}

dictation::DeliveryState controllerDeliveryState(const DeliveryState &state)
{
    switch (state.kind) {
    case DeliveryState::Kind::Inserting: return dictation::DeliveryState::inserting();
    case DeliveryState::Kind::Feedback:
        // A feedback state with no feedback attached, or with one that can't be converted, leaves
        // the switch and ends as idle.
        if (state.feedback) {
            if (auto full = controllerFeedback(*state.feedback))
                return dictation::DeliveryState::showing(*full);
        }
        break;
    case DeliveryState::Kind::Idle: break;
    }
    return dictation::DeliveryState::idle();
}

// The shell's one `text` means a device name for the microphone and audio notices but a key for
// `LockHint`, so each case chooses the target field. `SlowProcessing` carries over only
// `audioSaved`; `LidClosed` and `StillBusy` only their kind.
dictation::RecordingNotice controllerRecordingNotice(const RecordingNotice &notice)
{
    using Thin = RecordingNotice::Kind;
    using Full = dictation::RecordingNotice::Kind;
    dictation::RecordingNotice out;
    switch (notice.kind) {
    case Thin::NoAudio: out.kind = Full::NoAudio; out.device = notice.text; break;
    case Thin::InputMuted: out.kind = Full::InputMuted; out.device = notice.text; break;
    case Thin::BluetoothMicrophone:
        out.kind = Full::BluetoothMicrophone;
        out.device = notice.text;
        out.builtInId = notice.builtInId;
        break;
    case Thin::UsingMicrophone: out.kind = Full::UsingMicrophone; out.device = notice.text; break;
    case Thin::LockHint: out.kind = Full::LockHint; out.key = notice.text; break;
    case Thin::SlowProcessing: out.kind = Full::SlowProcessing; out.audioSaved = notice.audioSaved; break;
    case Thin::LidClosed: out.kind = Full::LidClosed; break;
    case Thin::StillBusy: out.kind = Full::StillBusy; break;
    }
    return out;
}

dictation::NoticeTimeline controllerTimeline(const NoticeTimeline &timeline)
{
    // With a 32-bit int, epoch 2147483647 becomes 0 and 2147483648 becomes 1, so neighbouring
    // countdowns still differ.
    dictation::NoticeTimeline out;
    // The epoch only tells one countdown from the next; wrapping keeps that.
    out.epoch = int(timeline.epoch % std::numeric_limits<int>::max());
    out.startDate = timeline.startDate;
    out.duration = timeline.duration;
    out.pausedProgress = timeline.pausedProgress;
    return out;
}

std::optional<dictation::NoticeTimeline> controllerTimeline(const std::optional<NoticeTimeline> &timeline)
{
    if (!timeline)
        return std::nullopt;
    // The dereferenced value selects the overload for a plain timeline, so this doesn't call
    // itself.
    return controllerTimeline(*timeline);
}

} // namespace qh
