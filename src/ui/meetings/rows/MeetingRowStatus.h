#pragma once

#include "meetings/notes/MeetingNotesService.h"
#include "meetings/records/MeetingRecord.h"
#include "ui/meetings/kit/MeetingStatusTexts.h"

#include <QStringList>

#include <optional>

namespace qh {

// What decides the tail of a past meeting's subtitle line.
struct MeetingRowStatusInputs {
    MeetingPhase phase = MeetingPhase::Ready;
    MeetingNotesState notes = MeetingNotesState::NotRequested;
    std::optional<MeetingProcessingStep> processingStep;
    std::optional<bool> live; // none unless the coordinator records this meeting, else whether paused
    std::optional<MeetingNotesService::Activity::Kind> activity;
    QString failureCode; // of a failed activity
    std::optional<bool> canWriteNotes; // none without a digest
    bool notesWithAI = false;
    QString aiUnavailable; // the availability answer's reason; empty while the AI can be used
    // Processing only waits for free disk space.
    bool waitingForSpace = false;
    bool operator==(const MeetingRowStatusInputs &) const = default;
};

// The tail itself. Every non-empty one starts with the " • " separator when drawn.
struct MeetingRowStatus {
    enum class Kind {
        None,       // nothing after the subtitle
        Live,       // "Recording" / "Paused"
        Progress,   // rotating progress phrases under a shimmer
        WriteNotes, // the "Write notes" action
        Stalled,    // the label, and "Retry" when offered
    };
    Kind kind = Kind::None;
    QString text;        // Live and Stalled
    QStringList phrases; // Progress
    bool offersRetry = false;
    // Stalled: why the notes couldn't be written, or what they wait for; empty when nothing
    // is known. The row gives it as the status's tooltip and description.
    QString reason;
    bool operator==(const MeetingRowStatus &) const = default;

    static QString separator();
};

bool meetingRowIsNotesBusy(const MeetingRowStatusInputs &inputs);
bool meetingRowOffersRetry(const MeetingRowStatusInputs &inputs);
bool meetingRowOffersWriteNotes(const MeetingRowStatusInputs &inputs);
QStringList meetingProgressPhrases(MeetingPhase phase, std::optional<MeetingProcessingStep> step);
MeetingRowStatus meetingRowStatus(const MeetingRowStatusInputs &inputs);

} // namespace qh
