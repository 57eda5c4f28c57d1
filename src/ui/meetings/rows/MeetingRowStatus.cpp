#include "ui/meetings/rows/MeetingRowStatus.h"

#include <QCoreApplication>

namespace qh {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("MeetingRow", text); }
} // namespace

std::optional<MeetingNotesLabel> meetingNotesLabel(MeetingPhase phase, MeetingNotesState notes, std::optional<bool> live)
{
    if (live)
        return MeetingNotesLabel{*live ? tr("Paused") : tr("Recording"), false};
    switch (phase) {
    case MeetingPhase::ProcessingFailed:
        return MeetingNotesLabel{tr("The transcript couldn’t be finished"), true};
    case MeetingPhase::Ready:
        switch (notes) {
        case MeetingNotesState::Pending:
        case MeetingNotesState::Generating:
            return MeetingNotesLabel{tr("Writing notes…"), false};
        case MeetingNotesState::WaitingForConnection:
            return MeetingNotesLabel{tr("Waiting for a connection"), true};
        case MeetingNotesState::Failed:
            return MeetingNotesLabel{tr("The notes couldn’t be written"), true};
        case MeetingNotesState::NotRequested:
        case MeetingNotesState::Ready:
            return std::nullopt;
        }
        return std::nullopt;
    case MeetingPhase::Recording:
    case MeetingPhase::Paused:
    case MeetingPhase::Processing:
    case MeetingPhase::Interrupted:
        return MeetingNotesLabel{tr("Finishing…"), false};
    }
    return std::nullopt;
}

QString MeetingRowStatus::separator() { return QStringLiteral(" \u2022 "); }

bool meetingRowIsNotesBusy(const MeetingRowStatusInputs &inputs)
{
    using Kind = MeetingNotesService::Activity::Kind;
    return inputs.activity == Kind::Generating || inputs.activity == Kind::Queued;
}

bool meetingRowOffersRetry(const MeetingRowStatusInputs &inputs)
{
    if (inputs.live || meetingRowIsNotesBusy(inputs))
        return false;
    if (inputs.phase == MeetingPhase::ProcessingFailed)
        return true;
    return inputs.notes == MeetingNotesState::WaitingForConnection || inputs.notes == MeetingNotesState::Failed;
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
    const auto label = meetingNotesLabel(inputs.phase, inputs.notes, inputs.live);
    if (inputs.live)
        return {Kind::Live, label ? label->text : QString(), {}, false};
    const auto phrases = [&] { return meetingProgressPhrases(inputs.phase, inputs.processingStep); };
    if (meetingRowIsNotesBusy(inputs) && inputs.phase == MeetingPhase::Ready)
        return {Kind::Progress, {}, phrases(), false};
    if (!label)
        return meetingRowOffersWriteNotes(inputs) ? MeetingRowStatus{Kind::WriteNotes, {}, {}, false} : MeetingRowStatus{};
    if (label->isStalled)
        return {Kind::Stalled, label->text, {}, meetingRowOffersRetry(inputs)};
    return {Kind::Progress, {}, phrases(), false};
}

} // namespace qh
