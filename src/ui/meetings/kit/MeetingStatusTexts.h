#pragma once

#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/records/MeetingRecord.h"
#include "meetings/records/MeetingService.h"
#include "meetings/records/MeetingSummaryLine.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace qh {

// One-line descriptions of a past meeting: its summary line (meetings/records) and the status
// label of its row. Stateless; main thread where a coordinator is read.

// Nothing when the coordinator is not recording this meeting; else whether it is paused.
std::optional<bool> liveRecordingPaused(const QUuid &meeting, const std::optional<QUuid> &recording,
                                        MeetingCoordinator::State state);
std::optional<bool> liveRecordingPaused(const QUuid &meeting, const MeetingCoordinator &coordinator);

struct MeetingNotesStatus {
    QString text;
    bool isStalled = false; // the work stopped and waits for a retry or a connection

    bool operator==(const MeetingNotesStatus &) const = default;
};

// Why a finished meeting has no notes, told the same on its page and in the home's preview.
struct MeetingNoNotesText {
    QString title;
    QString message;
    bool offersWriting = false; // the notes can be written now from the transcript
    bool operator==(const MeetingNoNotesText &) const = default;
};

// By the first that holds: AI notes turned off by the user; too little was said (known before
// any wait for the AI); the AI service out of reach here (`aiUnavailable`, the availability
// answer's reason, non-empty); else they can be written now (they were off when it was recorded).
MeetingNoNotesText meetingNoNotesText(bool notesWithAI, const QString &aiUnavailable, bool canWriteNotes);

// Why the notes could not be written, in words the user can act on: the failure's code (the
// notes service's own, else any the AI clients give: aiFailureReason), or, for a failure to
// reach or use the service, why it can't be used here (`aiUnavailable`). Empty only for an old
// failure nothing is known of ("unknown") while the AI can be used.
QString meetingNotesFailureReason(const QString &code, const QString &aiUnavailable);
// Whether trying again could write the notes: not for a model whose window can't hold the
// meeting, which only another model changes (the notes service tries again with it), nor for a
// service whose certificate was refused, which only trusting it in Settings changes (the views
// offer Settings for it; "Write the notes again" writes them once it is trusted).
bool meetingNotesFailureIsRetryable(const QString &code);
// Whether Try Again is offered for a failure with `code`: `aiBlockedInSettings` says the AI can't
// be used here until something is set in Settings › AI Enhancement (the availability answer says
// so, with its reason), where trying again would only wait. Every view of the notes asks this.
bool meetingNotesFailureOffersRetry(const QString &code, bool aiBlockedInSettings);
// Whether Try Again is offered for what the notes service reports: a failure it will not try
// again by itself (no `retryAt`) whose code allows it. Every view of the meeting asks this.
bool meetingNotesActivityOffersRetry(const MeetingNotesService::Activity &activity, bool aiBlockedInSettings);
// Whether what failed the notes is set right in Settings › AI Enhancement: a certificate to
// trust, a key or a sign-in to give again. The card then offers the way there.
bool meetingNotesFailureIsMendedInSettings(const QString &code);

// The row's label of what happens to the meeting after the call; nothing when there is no news.
std::optional<MeetingNotesStatus> meetingNotesStatus(MeetingPhase phase, MeetingNotesState notes,
                                                     std::optional<bool> livePaused);

// A meeting whose processing only waits for free disk space (the processor's own answer): what
// its row and its page's card say, the same words in both. Shown while the meeting is processed
// (nothing is finished meanwhile), not once it is ready nor over a failed transcript, which is
// not processed until the user tries again; `waitingForSpace` is the processor's isWaitingForSpace.
struct MeetingSpaceWaitText {
    QString title;
    QString message;
    bool operator==(const MeetingSpaceWaitText &) const = default;
};
std::optional<MeetingSpaceWaitText> meetingSpaceWaitText(bool waitingForSpace, MeetingPhase phase);
// Whether the wait for space holds back every Try Again of the meeting (while meetingSpaceWaitText
// says it waits): its processing goes on by itself and writes the notes after it, so an old notes
// failure the record keeps offers nothing to try. Every view of the meeting asks this first.
bool meetingSpaceWaitHoldsRetry(bool waitingForSpace, MeetingPhase phase);

// What the notes service is doing with a meeting's notes; none while it holds no job for them.
using MeetingNotesActivityKind = std::optional<MeetingNotesService::Activity::Kind>;
// The notes state every view of a meeting tells: the record's, or the notes service's where it
// says more (parked for a connection, or failed, while the record still says "on their way").
MeetingNotesState meetingShownNotes(MeetingNotesState recorded, MeetingNotesActivityKind activity);
// The label every view of a finished meeting reads (its row, the home's preview): the label of
// the shown notes, and "Waiting for AI" (stalled) for notes the service keeps until the AI can be
// used, where the record still says "pending".
std::optional<MeetingNotesStatus> meetingNotesStatus(MeetingPhase phase, MeetingNotesState notes,
                                                     std::optional<bool> livePaused, MeetingNotesActivityKind activity);

} // namespace qh
