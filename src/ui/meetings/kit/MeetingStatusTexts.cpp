/*
 * Turns a meeting's phase, its recorded notes state and the notes service's current activity into
 * the words and retry decisions that views show. For a status label, the activity is first merged
 * into the recorded state, then phase and state choose the text, with a live recording ahead of
 * both. Retry decisions are layered: the failure code is judged first, then whether settings block
 * the AI, then whether the service has its own retry planned. The functions keep no state, so a
 * view has to call them again whenever an input changes.
 */
#include "ui/meetings/kit/MeetingStatusTexts.h"

#include "ai/AiFailureReason.h"
#include "core/IcuFormat.h"

#include <QCoreApplication>

#include <cmath>

namespace qh {

namespace {

// Free functions have no class to supply a translation context, so the texts here share this one;
// renaming it would detach their existing translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("MeetingStatusTexts", text);
}

} // namespace

// The result has three meanings, so callers must test for presence before value: empty is not
// live, false is live and recording, true is live and paused.
std::optional<bool> liveRecordingPaused(const QUuid &meeting, const std::optional<QUuid> &recording,
                                        MeetingCoordinator::State state)
{
    if (!recording || *recording != meeting)
        return std::nullopt;
    return state == MeetingCoordinator::State::Paused;
}

std::optional<bool> liveRecordingPaused(const QUuid &meeting, const MeetingCoordinator &coordinator)
{
    const auto &snapshot = coordinator.snapshot();
    // Without a snapshot the id is empty and the overload above answers "not live", whatever state
    // the coordinator is in.
    return liveRecordingPaused(meeting, snapshot ? std::optional(snapshot->id) : std::nullopt, coordinator.state());
}

MeetingNoNotesText meetingNoNotesText(bool notesWithAI, const QString &aiUnavailable, bool canWriteNotes)
{
    if (!notesWithAI)
        return {tr("AI notes are off"), tr("Turn on Write Notes with AI in Settings › Meetings to get notes. The transcript is here."),
                false};
    // Too little said is known whatever the AI can do: no AI would ever write these notes.
    if (!canWriteNotes)
        return {tr("No notes for this meeting"), tr("Too little was said to write notes. The transcript is here."), false};
    if (!aiUnavailable.isEmpty())
        return {tr("No notes for this meeting"), tr("AI notes can’t be written here yet. %1 The transcript is here.").arg(aiUnavailable),
                false};
    // The only outcome that sets `offersWriting`; each earlier return names something that writing
    // now would not get past.
    return {tr("No notes for this meeting yet"),
            tr("It was recorded while AI notes were off. They can be written now from the transcript."), true};
}

std::optional<MeetingSpaceWaitText> meetingSpaceWaitText(bool waitingForSpace, MeetingPhase phase)
{
    // The phase outranks the flag: a meeting that is Ready gets no text even if `waitingForSpace`
    // is still true. Every other phase but ProcessingFailed shows it.
    if (!waitingForSpace || phase == MeetingPhase::Ready || phase == MeetingPhase::ProcessingFailed)
        return std::nullopt;
    return MeetingSpaceWaitText{tr("Waiting for disk space"),
                                tr("The disk is full. What was recorded is kept and finished once there is space again.")};
}

bool meetingSpaceWaitHoldsRetry(bool waitingForSpace, MeetingPhase phase)
{
    // Derived from the text itself, so a retry is held back exactly when the waiting message is
    // shown and the two conditions can't drift apart.
    return meetingSpaceWaitText(waitingForSpace, phase).has_value();
}

QString meetingNotesFailureReason(const QString &code, const QString &aiUnavailable)
{
    // An old failure the record keeps says nothing of its own: while the AI can't be used here,
    // that is why.
    if (code.isEmpty() || code == QLatin1String("unknown"))
        return aiUnavailable;
    if (code == QLatin1String("context_too_small"))
        return tr("This AI model can’t read enough at once for even part of this meeting. A model that reads more at "
                  "once (a larger context window) can write these notes: they are written again once AI uses another "
                  "model.");
    if (code == QLatin1String("request_too_large"))
        return tr("This meeting is too long to send for notes.");
    if (code == QLatin1String("save_failed"))
        return tr("The notes couldn’t be saved on this computer.");
    if (code == QLatin1String("summary_edits_unsaved"))
        return tr("Your unsaved changes to the summary were kept. Save them, then try again.");
    if (code == QLatin1String("missing_transcript"))
        return tr("The meeting’s transcript couldn’t be read.");
    // Codes not handled above go to the shared AI wording, along with the reason the AI is
    // unavailable. A new code of the notes service needs its own branch before this line to get
    // its own words.
    return aiFailureReason(code, aiUnavailable);
}

// Works by exclusion: a code not listed here counts as retryable, including an empty or unfamiliar
// one.
bool meetingNotesFailureIsRetryable(const QString &code)
{
    // Notes the AI service stopped under twice would only bring it down again; a certificate
    // refused is refused again however often the notes are asked for.
    return code != QLatin1String("context_too_small") && code != QLatin1String("ai_service_stopped_again")
        && code != QLatin1String("untrusted_certificate");
}

bool meetingNotesFailureOffersRetry(const QString &code, bool aiBlockedInSettings)
{
    return meetingNotesFailureIsRetryable(code) && !aiBlockedInSettings;
}

// All three conditions must hold. A Failed activity with code "save_failed" and no `retryAt`
// offers a retry while the AI isn't blocked; the same failure with `retryAt` set doesn't.
bool meetingNotesActivityOffersRetry(const MeetingNotesService::Activity &activity, bool aiBlockedInSettings)
{
    // A retry already scheduled is the service's to run, due or not: Try Again would only race it.
    return activity.kind == MeetingNotesService::Activity::Kind::Failed && !activity.retryAt
        && meetingNotesFailureOffersRetry(activity.code, aiBlockedInSettings);
}

// Independent of whether a retry is allowed: "http_401" is both mended in settings and retryable,
// while "untrusted_certificate" is mended there but not retryable. Codes are compared whole and
// case-sensitively.
bool meetingNotesFailureIsMendedInSettings(const QString &code)
{
    for (const char *mended : {"untrusted_certificate", "provider_unauthorized", "token_expired", "invalid_token",
                               "request_unauthorized", "http_401", "http_403"}) {
        if (code == QLatin1String(mended))
            return true;
    }
    return false;
}

std::optional<MeetingNotesStatus> meetingNotesStatus(MeetingPhase phase, MeetingNotesState notes,
                                                     std::optional<bool> livePaused)
{
    // Tests presence, not the value: a contained false is a running recording and must give
    // "Recording". Phase and notes are ignored while the meeting is live.
    if (livePaused)
        return *livePaused ? MeetingNotesStatus{tr("Paused"), false} : MeetingNotesStatus{tr("Recording"), false};
    switch (phase) {
    case MeetingPhase::ProcessingFailed:
        return MeetingNotesStatus{tr("The transcript couldn\u2019t be finished"), true};
    case MeetingPhase::Ready:
        // Only a Ready meeting has its notes state looked at; in the other phases the transcript
        // decides the label.
        switch (notes) {
        case MeetingNotesState::Pending:
        case MeetingNotesState::Generating:
            return MeetingNotesStatus{tr("Writing notes\u2026"), false};
        case MeetingNotesState::WaitingForConnection:
            return MeetingNotesStatus{tr("Waiting for a connection"), true};
        case MeetingNotesState::Failed:
            return MeetingNotesStatus{tr("The notes couldn\u2019t be written"), true};
        case MeetingNotesState::NotRequested:
        case MeetingNotesState::Ready:
            return std::nullopt;
        }
        return std::nullopt;
    // Reached only when the meeting isn't live, so a record still marked Recording or Paused reads
    // as finishing instead of claiming that a recording is running.
    case MeetingPhase::Recording:
    case MeetingPhase::Paused:
    case MeetingPhase::Processing:
    case MeetingPhase::Interrupted:
        return MeetingNotesStatus{tr("Finishing\u2026"), false};
    }
    return std::nullopt;
}

// Only two activities override the record. An empty activity equals no kind, so it falls through
// to the recorded state, as do the remaining kinds.
MeetingNotesState meetingShownNotes(MeetingNotesState recorded, MeetingNotesActivityKind activity)
{
    using Kind = MeetingNotesService::Activity::Kind;
    if (activity == Kind::WaitingForConnection)
        return MeetingNotesState::WaitingForConnection;
    if (activity == Kind::Failed)
        return MeetingNotesState::Failed;
    return recorded;
}

std::optional<MeetingNotesStatus> meetingNotesStatus(MeetingPhase phase, MeetingNotesState notes,
                                                     std::optional<bool> livePaused, MeetingNotesActivityKind activity)
{
    // Parked until the AI can be used: nothing is being written, and a retry would change nothing.
    if (!livePaused && phase == MeetingPhase::Ready && activity == MeetingNotesService::Activity::Kind::WaitingForAI)
        return MeetingNotesStatus{tr("Waiting for AI"), true};
    // WaitingForAI had to be caught before this call, because the merge has no notes state for it:
    // a Pending record would come out as "Writing notes…". A Pending record with a Failed activity
    // becomes Failed here and gives the stalled "couldn’t be written" label.
    return meetingNotesStatus(phase, meetingShownNotes(notes, activity), livePaused);
}

} // namespace qh
