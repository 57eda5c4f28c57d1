#include "ui/meetings/rows/MeetingRowStatus.h"

#include <QCoreApplication>

namespace qh {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("MeetingRow", text); }
} // namespace

QString MeetingRowStatus::separator() { return QStringLiteral(" \u2022 "); }

bool meetingRowIsNotesBusy(const MeetingRowStatusInputs &inputs)
{
    using Kind = MeetingNotesService::Activity::Kind;
    return inputs.activity == Kind::Generating || inputs.activity == Kind::Queued;
}

namespace {

// The notes state the row tells, as every view of the meeting tells it.
MeetingNotesState shownNotes(const MeetingRowStatusInputs &inputs)
{
    return meetingShownNotes(inputs.notes, inputs.activity);
}

} // namespace

bool meetingRowOffersRetry(const MeetingRowStatusInputs &inputs)
{
    if (inputs.live || meetingRowIsNotesBusy(inputs) || meetingSpaceWaitHoldsRetry(inputs.waitingForSpace, inputs.phase))
        return false;
    if (inputs.phase == MeetingPhase::ProcessingFailed)
        return true;
    // Parked until the AI can be used, over a failure the record still keeps: the tail draws no
    // Retry, so assistive technologies are offered none either.
    if (inputs.phase == MeetingPhase::Ready && inputs.activity == MeetingNotesService::Activity::Kind::WaitingForAI)
        return false;
    // The list's Retry asks again whatever the failure was or when the service means to try by
    // itself: the service takes the request (at once, in place of its own schedule), and the
    // tail's tooltip tells why it failed.
    const MeetingNotesState notes = shownNotes(inputs);
    return notes == MeetingNotesState::Failed || notes == MeetingNotesState::WaitingForConnection;
}

bool meetingRowOffersWriteNotes(const MeetingRowStatusInputs &inputs)
{
    return inputs.phase == MeetingPhase::Ready && inputs.notes == MeetingNotesState::NotRequested
        && !meetingRowIsNotesBusy(inputs) && inputs.canWriteNotes.value_or(false) && inputs.notesWithAI;
}

QStringList meetingProgressPhrases(MeetingPhase phase, std::optional<MeetingProcessingStep> step)
{
    if (phase == MeetingPhase::Ready)
        return {tr("Writing your notes"), tr("Spotting action items"), tr("Pulling out highlights")};
    if (phase == MeetingPhase::ProcessingFailed)
        return {tr("The transcript couldn’t be finished")};
    if (step == MeetingProcessingStep::SeparatingVoices)
        return {tr("Telling the voices apart"), tr("Putting names to the lines")};
    return {tr("Finishing the transcript"), tr("Tidying up the transcript")};
}

MeetingRowStatus meetingRowStatus(const MeetingRowStatusInputs &inputs)
{
    using Kind = MeetingRowStatus::Kind;
    const auto label = meetingNotesStatus(inputs.phase, inputs.notes, inputs.live, inputs.activity);
    if (inputs.live)
        return {Kind::Live, label ? label->text : QString(), {}, false};
    const auto phrases = [&] { return meetingProgressPhrases(inputs.phase, inputs.processingStep); };
    // Nothing is being finished while the disk is full: the row says what it waits for.
    if (const auto wait = meetingSpaceWaitText(inputs.waitingForSpace, inputs.phase))
        return {Kind::Stalled, wait->title, {}, false, wait->message};
    if (meetingRowIsNotesBusy(inputs) && inputs.phase == MeetingPhase::Ready)
        return {Kind::Progress, {}, phrases(), false};
    // Parked until the AI can be used: nothing is being written, and a retry would change nothing.
    if (inputs.activity == MeetingNotesService::Activity::Kind::WaitingForAI && inputs.phase == MeetingPhase::Ready)
        return {Kind::Stalled, label ? label->text : QString(), {}, meetingRowOffersRetry(inputs), inputs.aiUnavailable};
    if (!label)
        return meetingRowOffersWriteNotes(inputs) ? MeetingRowStatus{Kind::WriteNotes, {}, {}, false} : MeetingRowStatus{};
    if (label->isStalled) {
        // A failure the record keeps while the service reports none says nothing of its own.
        QString reason;
        if (inputs.phase == MeetingPhase::Ready && shownNotes(inputs) == MeetingNotesState::Failed)
            reason = meetingNotesFailureReason(inputs.activity == MeetingNotesService::Activity::Kind::Failed ? inputs.failureCode
                                                                                                              : QString(),
                                               inputs.aiUnavailable);
        return {Kind::Stalled, label->text, {}, meetingRowOffersRetry(inputs), reason};
    }
    return {Kind::Progress, {}, phrases(), false};
}

} // namespace qh
