#include "ui/meetings/notepad/MeetingNotepadStatus.h"

#include "ui/meetings/kit/MeetingTexts.h"

#include "meetings/notes/MeetingNotepad.h"

#include <algorithm>

namespace qh {

namespace {

MeetingNotepadStatus::Outcome outcomeOf(std::optional<MeetingPhase> phase, std::optional<MeetingNotesState> notes,
                                        std::optional<bool> canWriteNotes)
{
    using Outcome = MeetingNotepadStatus::Outcome;
    if (notes == MeetingNotesState::Ready)
        return Outcome::NotesReady;
    if (phase == MeetingPhase::ProcessingFailed)
        return Outcome::TranscriptFailed;
    if (phase != MeetingPhase::Ready)
        return Outcome::OnItsWay;
    // A transcript too short for notes ends it, also before the record is told so.
    if (notes == MeetingNotesState::NotRequested || canWriteNotes == false)
        return Outcome::TranscriptReady;
    if (notes == MeetingNotesState::Failed)
        return Outcome::NotesFailed;
    return Outcome::OnItsWay;
}

} // namespace

MeetingNotepadStatus MeetingNotepadStatus::at(const Inputs &inputs, const QDateTime &date)
{
    MeetingNotepadStatus status;
    status.notesExpected = inputs.notesWithAI;
    status.notesWaitForAI = inputs.notesWithAI && !inputs.aiUsable;
    const bool live = inputs.snapshot && inputs.notepadMeeting && inputs.snapshot->id == *inputs.notepadMeeting
                      && (inputs.state == MeetingCoordinator::State::Recording || inputs.state == MeetingCoordinator::State::Paused);
    if (!live) {
        status.phase = Phase::Finished;
        status.recordedSeconds = inputs.notepadFinalSeconds;
        status.title = inputs.notepadTitle;
        // The record, not the setting, tells once the meeting is processed: a meeting too short
        // for notes expects none, and written notes are no longer on their way. Notes on their
        // way are promised only once the transcript holds words enough for them, by the rule the
        // meeting's page and the notes go by: before it is written nobody knows.
        status.outcome = outcomeOf(inputs.meetingPhase, inputs.meetingNotes, inputs.canWriteNotes);
        if (status.outcome == Outcome::TranscriptReady
            || (status.outcome == Outcome::OnItsWay && inputs.canWriteNotes != true))
            status.notesExpected = false;
        status.notesWaitForAI = status.notesWaitForAI && status.notesExpected && status.outcome == Outcome::OnItsWay;
        return status;
    }
    const auto &snapshot = *inputs.snapshot;
    status.phase = inputs.state == MeetingCoordinator::State::Paused ? Phase::Paused : Phase::Recording;
    status.recordedSeconds = snapshot.recordedBeforePause;
    // A start stamped after the tick (clocks disagreeing) adds nothing rather than going back.
    if (snapshot.recordingSince)
        status.recordedSeconds += std::max<double>(0, double(snapshot.recordingSince->msecsTo(date)) / 1000.0);
    status.title = inputs.notepadTitle ? inputs.notepadTitle : snapshot.appName;
    status.hearsOthers = !inputs.othersInaudible;
    status.hearsYou = !inputs.microphoneMissing;
    return status;
}

MeetingNotepadStatus::Inputs MeetingNotepadStatus::inputsOf(const MeetingCoordinator &coordinator, const MeetingNotepad &notepad,
                                                            bool notesWithAI, const MeetingsLibrary *library, bool aiUsable)
{
    Inputs inputs;
    inputs.snapshot = coordinator.snapshot();
    inputs.state = coordinator.state();
    inputs.othersInaudible = coordinator.othersInaudible();
    if (const auto &session = coordinator.session()) {
        if (const auto levels = session->levels())
            inputs.microphoneMissing = levels->microphoneMissing;
    }
    inputs.notepadMeeting = notepad.meetingID();
    inputs.notepadTitle = notepad.title();
    inputs.notepadFinalSeconds = notepad.finalSeconds();
    inputs.notesWithAI = notesWithAI;
    inputs.aiUsable = aiUsable;
    if (library && notepad.meetingID()) {
        for (const MeetingStore::IndexEntry &entry : library->entries()) {
            if (entry.id != *notepad.meetingID())
                continue;
            inputs.meetingPhase = entry.phase;
            inputs.meetingNotes = entry.notes;
            break;
        }
        // The library reads a meeting's digest once it is processed.
        if (const auto digest = library->digests().constFind(*notepad.meetingID()); digest != library->digests().cend())
            inputs.canWriteNotes = digest->canWriteNotes;
    }
    return inputs;
}

QString meetingLastTimeCaption(const MeetingsLibrary::LastTime &lastTime, const QLocale &locale, const QTimeZone &timeZone)
{
    return meetingLastTimeCaption(lastTime.date, lastTime.tasks.size(), lastTime.questions.size(), locale, timeZone);
}

} // namespace qh
