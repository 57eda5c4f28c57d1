/*
 * Works out the words, steps and buttons that stand in place of a meeting's notes, and those of
 * the banner over notes being rewritten. Nothing is stored between calls: the methods read the
 * struct's fields, and most go through effectiveActivity(), which merges the notes service's
 * activity with what the record holds. title() and subtitle() test the states in the same order, a
 * failed transcript first, then the wait for space, then a live meeting, then the notes, so the
 * two lines speak of the same state. A state added to one needs its place in the other and in the
 * shows… methods. The rewrite rules judge an activity alone, with the same retry and settings
 * tests.
 */
#include "ui/meetings/transcript/MeetingProcessingStatus.h"

#include "ui/meetings/kit/MeetingStatusTexts.h"
#include "ui/meetings/kit/MeetingTexts.h"

#include <QCoreApplication>

namespace qh {

namespace {

// Both structs look their texts up under this one fixed context; a text filed under another
// context would not be found and would show untranslated.
QString tx(const char *text)
{
    return QCoreApplication::translate("MeetingProcessingCard", text);
}

using Kind = MeetingNotesService::Activity::Kind;

// A failure Settings mends: its own code says so, or the AI can't be used for what is set there.
bool failureMendedInSettings(const MeetingNotesService::Activity &activity, bool aiBlockedInSettings)
{
    // A retry already scheduled rules Settings out, since the failure is then handled without the
    // user. Otherwise either sign is enough: the block counts whatever the code says.
    return activity.kind == Kind::Failed && !activity.retryAt
        && (aiBlockedInSettings || meetingNotesFailureIsMendedInSettings(activity.code));
}

// Trying again could write them: not for a window too small, nor while the AI waits on Settings.
bool failureRetryable(const MeetingNotesService::Activity &activity, bool aiBlockedInSettings)
{
    return meetingNotesActivityOffersRetry(activity, aiBlockedInSettings);
}

} // namespace

MeetingProcessingStatus::NoNotes MeetingProcessingStatus::noNotes(AIFeatureAvailability notes, bool canWriteNotes,
                                                                  const QString &aiUnavailable)
{
    // Only the user's own switch-off is passed as off. Every other availability goes in as true,
    // and its cause travels separately in aiUnavailable.
    const MeetingNoNotesText text = meetingNoNotesText(notes != AIFeatureAvailability::offByUser, aiUnavailable, canWriteNotes);
    return {text.title, text.message, text.offersWriting ? NoNotes::Action::writeNotes : NoNotes::Action::none};
}

bool MeetingProcessingStatus::isLive() const
{
    // A paused meeting counts as live too; without a record nothing is live.
    return record && (record->phase == MeetingPhase::Recording || record->phase == MeetingPhase::Paused);
}

bool MeetingProcessingStatus::transcriptFailed() const
{
    return record && record->phase == MeetingPhase::ProcessingFailed;
}

// Without a record the phase is taken as Processing, so the wait can already be told before a
// record is there.
std::optional<MeetingSpaceWaitText> MeetingProcessingStatus::spaceWait() const
{
    // Before the live state: a meeting processing waits for is no longer recorded, though its
    // record may still say so (the full disk refused the record's own update).
    return meetingSpaceWaitText(waitingForSpace, record ? record->phase : MeetingPhase::Processing);
}

std::optional<MeetingProcessingStatus::Activity> MeetingProcessingStatus::effectiveActivity() const
{
    // The service wins over the record: with the record at Failed and an activity of Generating,
    // the result is Generating, so a new attempt doesn't show as the old failure.
    if (activity)
        return activity;
    if (!record)
        return std::nullopt;
    if (record->notes == MeetingNotesState::Failed) {
        // Built from the record alone, the failure has no retryAt, so retryScheduled() is false
        // for it, and a placeholder code fills the place of the service's own.
        Activity failed;
        failed.kind = Kind::Failed;
        failed.code = QStringLiteral("unknown");
        return failed;
    }
    if (record->notes == MeetingNotesState::WaitingForConnection) {
        Activity waiting;
        waiting.kind = Kind::WaitingForConnection;
        return waiting;
    }
    return std::nullopt;
}

bool MeetingProcessingStatus::notesFailed() const
{
    const auto effective = effectiveActivity();
    return effective && effective->kind == Kind::Failed;
}

bool MeetingProcessingStatus::retryScheduled() const
{
    const auto effective = effectiveActivity();
    return effective && effective->kind == Kind::Failed && effective->retryAt.has_value();
}

std::optional<MeetingProcessingStatus::NoNotes> MeetingProcessingStatus::noNotesState() const
{
    // The phase must be Ready, since before that the notes may still come. An activity rules this
    // state out even while the record says NotRequested.
    if (!record || record->phase != MeetingPhase::Ready || record->notes != MeetingNotesState::NotRequested || activity)
        return std::nullopt;
    return noNotes(notes, canWriteNotes, aiUnavailable);
}

static bool waitingForConnection(const std::optional<MeetingNotesService::Activity> &activity)
{
    return activity && activity->kind == Kind::WaitingForConnection;
}

static bool waitingForAI(const std::optional<MeetingNotesService::Activity> &activity)
{
    return activity && activity->kind == Kind::WaitingForAI;
}

QString MeetingProcessingStatus::title() const
{
    // The first match wins, so the order is the rule here. The transcript comes before the notes
    // because notes can't be spoken of as failed or waiting while the transcript itself is in
    // trouble.
    if (transcriptFailed())
        return tx("The transcript couldn’t be finished");
    if (const auto wait = spaceWait())
        return wait->title;
    if (isLive())
        return tx("Taking notes");
    // Past this check the record exists and is Ready, so the branches below speak only of the
    // notes.
    if (!record || record->phase != MeetingPhase::Ready)
        return notesOn() ? tx("Preparing your notes") : tx("Preparing the transcript");
    if (notesFailed())
        return tx("The notes couldn’t be written");
    if (waitingForConnection(effectiveActivity()))
        return tx("Waiting for a connection");
    if (waitingForAI(effectiveActivity()))
        return tx("Waiting for AI");
    if (const auto none = noNotesState())
        return none->title;
    // Left for notes that are queued or being generated, and for a ready record whose notes were
    // asked for but have no activity.
    return tx("Preparing your notes");
}

QString MeetingProcessingStatus::subtitle() const
{
    if (transcriptFailed())
        return tx("Try again to finish the transcript.");
    if (const auto wait = spaceWait())
        return wait->message;
    if (isLive())
        return notesOn() ? tx("The notes are written when the meeting ends.") : tx("The transcript is ready when the meeting ends.");
    // notesFailed() being true means effectiveActivity() holds a value, which is why it is
    // dereferenced below without a check. The settings flag counts only together with a reason:
    // true with an empty aiUnavailable is taken as not blocked.
    if (notesFailed()) {
        if (retryScheduled())
            return tx("Trying again shortly. The transcript is ready.");
        // Trying again would meet the same failure: the reason says what would help.
        return failureRetryable(*effectiveActivity(), aiMendedInSettings && !aiUnavailable.isEmpty())
            ? tx("Try again, or read the transcript meanwhile.")
            : tx("The transcript is ready.");
    }
    if (waitingForConnection(effectiveActivity()))
        return tx("The transcript is ready. The notes are written as soon as this computer is online.");
    if (waitingForAI(effectiveActivity()))
        return tx("The transcript is ready. The notes are written as soon as AI can be used here.");
    if (const auto none = noNotesState())
        return none->message;
    return tx("It usually takes about a minute.");
}

QString MeetingProcessingStatus::failureReason() const
{
    // Notes may be marked failed while the transcript failed too or the meeting runs again; the
    // subtitle then speaks of that, and a reason for the notes under it would mislead.
    if (transcriptFailed() || isLive() || !notesFailed())
        return {};
    return meetingNotesFailureReason(effectiveActivity()->code, aiUnavailable);
}

QString MeetingProcessingStatus::waitReason() const
{
    // The phase must be Ready because title() speaks of waiting for AI only then; otherwise the
    // reason would stand under an unrelated title.
    if (transcriptFailed() || isLive() || !record || record->phase != MeetingPhase::Ready || !waitingForAI(effectiveActivity()))
        return {};
    return aiUnavailable;
}

std::vector<MeetingProcessingStatus::Step> MeetingProcessingStatus::steps(bool includesNotes) const
{
    if (transcriptFailed())
        return {};
    using S = Step::State;
    // At most one step runs at a time, which stepPosition() relies on. While voices are separated
    // the states are done, running, waiting; in a Ready record they are done, done, running.
    // Without notes a Ready record therefore has no running step.
    S transcript = S::running, voices = S::waiting, written = S::waiting;
    if (record && record->phase == MeetingPhase::Ready) {
        transcript = S::done;
        voices = S::done;
        written = S::running;
    } else if (record && record->processingStep == MeetingProcessingStep::SeparatingVoices) {
        transcript = S::done;
        voices = S::running;
    }
    std::vector<Step> result{{tx("Finishing the transcript"), transcript}, {tx("Telling the voices apart"), voices}};
    if (includesNotes)
        result.push_back({tx("Writing your notes"), written});
    return result;
}

bool MeetingProcessingStatus::showsSteps() const
{
    if (record && (isLive() || transcriptFailed()))
        return false;
    if (spaceWait())
        return false;
    if (waitingForConnection(effectiveActivity()) || waitingForAI(effectiveActivity()))
        return false;
    // Holds in any phase: a record whose notes weren't requested shows no steps, even during
    // processing.
    if (record && record->notes == MeetingNotesState::NotRequested)
        return false;
    return !notesFailed();
}

std::optional<std::pair<int, int>> MeetingProcessingStatus::stepPosition() const
{
    // Counts the notes step only while notes are on. Separating voices gives {2, 3} with notes and
    // {2, 2} without.
    const std::vector<Step> all = steps();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].state == Step::State::running)
            return std::pair{int(i) + 1, int(all.size())};
    }
    return std::nullopt;
}

std::optional<QString> MeetingProcessingStatus::stepCaption() const
{
    const auto position = stepPosition();
    if (!position)
        return std::nullopt;
    return tx("Step %1 of %2").arg(position->first).arg(position->second);
}

bool MeetingProcessingStatus::showsRetry() const
{
    // The wait for space is asked first, as it can hold back even the retry of a failed
    // transcript. A missing record counts as Processing, as in spaceWait().
    if (meetingSpaceWaitHoldsRetry(waitingForSpace, record ? record->phase : MeetingPhase::Processing))
        return false;
    return transcriptFailed()
        || (notesFailed() && failureRetryable(*effectiveActivity(), aiMendedInSettings && !aiUnavailable.isEmpty()));
}

bool MeetingProcessingStatus::showsOpenSettings() const
{
    // A failed transcript hides this button even if the notes failed for a setting, since its own
    // retry comes first.
    return !transcriptFailed() && notesFailed()
        && failureMendedInSettings(*effectiveActivity(), aiMendedInSettings && !aiUnavailable.isEmpty());
}

bool MeetingProcessingStatus::showsWriteNotes() const
{
    const auto none = noNotesState();
    return none && none->action == NoNotes::Action::writeNotes;
}

bool MeetingProcessingStatus::showsLastTime() const
{
    return isLive() && lastTime.has_value() && !spaceWait();
}

std::vector<MeetingProcessingStatus::RecapItem> MeetingProcessingStatus::recapItems() const
{
    std::vector<RecapItem> items;
    if (!lastTime)
        return items;
    // mid() returns what there is when the list is shorter, so the recap has at most eight items,
    // and tasks come before questions.
    for (const QString &task : lastTime->tasks.mid(0, 5))
        items.push_back({RecapItem::Kind::task, task});
    for (const QString &question : lastTime->questions.mid(0, 3))
        items.push_back({RecapItem::Kind::question, question});
    return items;
}

QString MeetingProcessingStatus::lastTimeCaption(const MeetingsLibrary::LastTime &lastTime, const QLocale &locale,
                                                 const QTimeZone &zone)
{
    // The full counts are passed, not the capped ones: with seven open tasks the caption is given
    // 7 while recapItems() lists five.
    return meetingLastTimeCaption(lastTime.date, lastTime.tasks.size(), lastTime.questions.size(), locale, zone);
}

QString MeetingProcessingStatus::stepValueText(Step::State state)
{
    // No default branch, so a compiler can warn when a new state lacks its text; the empty string
    // below only serves a value outside the enum.
    switch (state) {
    case Step::State::done: return tx("Done");
    case Step::State::running: return tx("In progress");
    case Step::State::waiting: return tx("Waiting");
    }
    return {};
}

MeetingNotesRewriteStatusRules::Indicator MeetingNotesRewriteStatusRules::indicator(const MeetingNotesService::Activity &activity)
{
    switch (activity.kind) {
    case Kind::Generating:
    case Kind::Queued: return Indicator::spinner;
    case Kind::Failed: return Indicator::warning;
    case Kind::WaitingForConnection: return Indicator::offline;
    case Kind::WaitingForAI: return Indicator::waiting;
    }
    return Indicator::spinner;
}

QString MeetingNotesRewriteStatusRules::message(const MeetingNotesService::Activity &activity)
{
    switch (activity.kind) {
    case Kind::Generating:
    case Kind::Queued: return tx("Writing the notes again. These stay until the new ones are ready.");
    case Kind::Failed:
        // A scheduled retry decides the wording alone, whatever the failure's code; reason() gives
        // the cause separately.
        return activity.retryAt ? tx("Trying again shortly. These are the notes from before.")
                                : tx("The notes couldn’t be written again. These are the ones from before.");
    case Kind::WaitingForConnection: return tx("The notes are written again as soon as this computer is online.");
    case Kind::WaitingForAI: return tx("The notes are written again as soon as AI can be used here. These are the ones from before.");
    }
    return {};
}

QString MeetingNotesRewriteStatusRules::reason(const MeetingNotesService::Activity &activity, const QString &aiUnavailable)
{
    switch (activity.kind) {
    case Kind::Failed: return meetingNotesFailureReason(activity.code, aiUnavailable);
    case Kind::WaitingForAI: return aiUnavailable;
    case Kind::Generating:
    case Kind::Queued:
    case Kind::WaitingForConnection: return {};
    }
    return {};
}

bool MeetingNotesRewriteStatusRules::showsRetry(const MeetingNotesService::Activity &activity, bool aiBlockedInSettings)
{
    // The caller passes the block already combined with its reason, as the processing card does
    // inline.
    return failureRetryable(activity, aiBlockedInSettings);
}

bool MeetingNotesRewriteStatusRules::showsOpenSettings(const MeetingNotesService::Activity &activity, bool aiBlockedInSettings)
{
    return failureMendedInSettings(activity, aiBlockedInSettings);
}

} // namespace qh
