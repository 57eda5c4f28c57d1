/*
 * Keeps a newest-first list of recordings whose text never arrived and feeds the queued ones to
 * the controller one at a time. Entries come from the launch scan or from a recording kept while
 * the application runs; both paths rearm the expiry timer and schedule a delayed run if there is
 * something to transcribe. The run loop re-reads an entry's journal, transcribes it, and then
 * removes it, marks it failed or queues it again. m_runCancel identifies the current run,
 * m_activeRun the loop still executing, and m_afterActiveRun the run waiting for that loop. The
 * coroutines are static and test a weak pointer after suspending, because the center may be
 * destroyed meanwhile.
 */
#include "dictation/recovery/DictationRecoveryCenter.h"

#include "dictation/recovery/RecordingFiles.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "dictation/recovery/RecordingJournalStore.h"
#include "dictation/recovery/RecoveryLogging.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qh {

namespace {

Duration seconds(double s)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

} // namespace

// The failure counts only for Failed entries: two Queued ones that differ just in a leftover
// failure value are equal.
bool PendingRecording::operator==(const PendingRecording &other) const
{
    return id == other.id && audioPath == other.audioPath && capturedAt == other.capturedAt
        && createdAt == other.createdAt && audioDuration == other.audioDuration && state == other.state
        && (state != State::Failed || failure == other.failure);
}

PendingRecording PendingRecording::fromJournal(const RecordingJournal &journal, const QString &audioPath, State state,
                                               RecordingFailure failure)
{
    PendingRecording entry;
    entry.id = journal.id;
    entry.audioPath = audioPath;
    entry.createdAt = journal.createdAt;
    entry.audioDuration = journal.audioDuration;
    // Without a stop time the end is worked out from the start: created at 10:00:00 with 12.5 s of
    // audio gives 10:00:12.500, and without a duration it is createdAt itself.
    entry.capturedAt = journal.stoppedAt
        ? *journal.stoppedAt
        : journal.createdAt.addMSecs(qint64(std::llround(journal.audioDuration.value_or(0) * 1000.0)));
    entry.state = state;
    entry.failure = failure;
    return entry;
}

DictationRecoveryCenter::DictationRecoveryCenter(RecoveryController &controller, RecoveryHistory &history,
                                                 RecordingJournalStore &journal,
                                                 RecordingRecoveryPolicy::Limits limits, Clock &clock, Now now,
                                                 LaunchScan launchScan, WakeNotice *wake, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_history(history)
    , m_journal(journal)
    , m_limits(limits)
    , m_clock(clock)
    , m_now(std::move(now))
    , m_launchScan(std::move(launchScan))
    , m_alive(std::make_shared<int>(0))
{
    connect(&m_controller, &RecoveryController::recoveryStateChanged, this,
            &DictationRecoveryCenter::scheduleRunIfQueued);
    scheduleRunIfQueued();
    if (wake)
        connect(wake, &WakeNotice::didWake, this, &DictationRecoveryCenter::handleWake);
    // A QCoro task starts at once and outlives its dropped handle, so this comes last, when the
    // members it uses and m_alive are set.
    adoptLaunch(this, m_alive);
}

DictationRecoveryCenter::~DictationRecoveryCenter()
{
    m_alive.reset(); // tasks check this before touching the center again
    // Cancelled after the reset above, so a run that resumes because of it finds the pointer
    // expired and returns before reaching a member.
    if (m_runCancel)
        m_runCancel->cancel();
    m_runDelay.reset();
    m_expiryTimer.reset();
}

QCoro::Task<void> DictationRecoveryCenter::adoptLaunch(DictationRecoveryCenter *self, std::weak_ptr<void> alive)
{
    // The copy lives in the coroutine frame, so the function object survives the wait even if the
    // center does not.
    const LaunchScan scan = self->m_launchScan;
    if (!scan)
        co_return;
    const RecordingRecoveryScan result = co_await scan();
    if (alive.expired())
        co_return;
    self->adoptLaunchRecordings(result.recordings);
}

void DictationRecoveryCenter::adoptLaunchRecordings(const QList<RecoverableRecording> &recordings)
{
    for (const RecoverableRecording &recording : recordings) {
        const QUuid id = recording.journal.id;
        if (m_history.contains(id)) {
            m_journal.remove(id); // the transcript was saved before the recording could go
            continue;
        }
        m_journal.adopt(recording.journal);
        // A recording with neither of these two decisions is adopted by the store but gets no
        // entry in the list.
        if (const auto *failed = std::get_if<RecordingRecoveryPolicy::KeepFailed>(&recording.decision)) {
            insert(PendingRecording::fromJournal(recording.journal, recording.audioPath,
                                                 PendingRecording::State::Failed, failed->failure));
        } else if (std::holds_alternative<RecordingRecoveryPolicy::Recover>(recording.decision)) {
            insert(PendingRecording::fromJournal(recording.journal, recording.audioPath,
                                                 PendingRecording::State::Queued));
        }
    }
    scheduleExpiry();
    scheduleRun(launchDelay, std::nullopt);
}

void DictationRecoveryCenter::recordingKept(const QUuid &id)
{
    // The journal is read asynchronously, so the latest call must win. If a recording is kept
    // twice in a row, the second token replaces the first and only the second lookup may insert.
    const QUuid token = QUuid::createUuid();
    m_adopting.insert(id, token);
    adoptKeptRecording(this, m_alive, id, token);
}

QCoro::Task<void> DictationRecoveryCenter::adoptKeptRecording(DictationRecoveryCenter *self,
                                                              std::weak_ptr<void> alive, QUuid id, QUuid token)
{
    const std::optional<RecordingJournal> journal = co_await self->m_journal.journal(id);
    if (alive.expired() || !journal)
        co_return;
    // For a removed id, value() gives a null QUuid, which never equals a created token.
    if (self->m_adopting.value(id) != token)
        co_return; // resumed or kept again meanwhile
    self->m_adopting.remove(id);
    const bool failed = journal->stage == RecordingStage::Failed;
    const QString audio = recordingfiles::canonicalPath(self->m_journal.directory(), id, QStringLiteral("wav"));
    self->insert(PendingRecording::fromJournal(
        *journal, audio, failed ? PendingRecording::State::Failed : PendingRecording::State::Queued,
        journal->failure.value_or(RecordingFailure::TranscriptionFailed)));
    self->scheduleExpiry();
    if (!failed)
        self->scheduleRun(queuedDelay, std::nullopt);
}

void DictationRecoveryCenter::recordingResumed(const QUuid &id)
{
    // Dropping the token first stops a journal lookup still in flight from listing the recording
    // again after it was taken back.
    m_adopting.remove(id);
    removeEntries(id);
    scheduleExpiry();
}

// The first entry for an id wins; a later one is ignored without a signal. Sorting by capturedAt
// also sets the order of work, since the run loop takes the first queued entry. Equal times keep
// their order of arrival.
void DictationRecoveryCenter::insert(const PendingRecording &entry)
{
    for (const PendingRecording &existing : std::as_const(m_pending))
        if (existing.id == entry.id)
            return;
    m_pending.append(entry);
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const PendingRecording &a, const PendingRecording &b) { return a.capturedAt > b.capturedAt; });
    Q_EMIT pendingChanged();
}

// An id no longer listed, such as one discarded during its transcription, changes nothing.
// Returning right after the signal also avoids iterating further over a list that a slot may have
// changed.
void DictationRecoveryCenter::setState(PendingRecording::State state, const QUuid &id, RecordingFailure failure)
{
    for (PendingRecording &entry : m_pending) {
        if (entry.id == id) {
            entry.state = state;
            entry.failure = failure;
            Q_EMIT pendingChanged();
            return;
        }
    }
}

void DictationRecoveryCenter::removeEntries(const QUuid &id)
{
    const auto removed = m_pending.removeIf([&](const PendingRecording &entry) { return entry.id == id; });
    if (removed > 0)
        Q_EMIT pendingChanged();
}

// A run that finds the controller busy ends and leaves its entries queued; the controller's state
// change brings them back through here.
void DictationRecoveryCenter::scheduleRunIfQueued()
{
    const bool anyQueued = std::any_of(m_pending.cbegin(), m_pending.cend(), [](const PendingRecording &entry) {
        return entry.state == PendingRecording::State::Queued;
    });
    if (anyQueued)
        scheduleRun(queuedDelay, std::nullopt);
}

void DictationRecoveryCenter::handleWake()
{
    scheduleRun(wakeDelay, std::nullopt);
}

// A plain request gives way to a run already scheduled or running, while a retry cancels that run
// and takes its place. A retry during the 1.5 s queued delay, for instance, drops the delay and
// starts at once.
void DictationRecoveryCenter::scheduleRun(double delay, std::optional<QUuid> prioritizing)
{
    if (m_runCancel) {
        if (!prioritizing)
            return; // the run already scheduled or running stands
        m_runCancel->cancel();
        m_runDelay.reset();
    }
    auto run = std::make_shared<CancellationSource>();
    // Set before start() is called, because with no delay the loop begins inside this call and its
    // finish step compares itself with m_runCancel.
    m_runCancel = run;
    auto start = [this, run, prioritizing] {
        m_runDelay.reset();
        if (run->isCancelled())
            return;
        if (m_activeRun) {
            // The replaced run still waits for its transcription to stop; started now, this one
            // would find the controller busy with it and end, leaving the retried entry queued.
            m_afterActiveRun = [this, run, prioritizing] {
                // Tested again because another retry may have cancelled this run while it waited.
                if (!run->isCancelled())
                    runQueued(this, m_alive, run, prioritizing);
            };
            return;
        }
        runQueued(this, m_alive, run, prioritizing);
    };
    if (delay > 0)
        m_runDelay = m_clock.callAfter(seconds(delay), this, start);
    else
        start();
}

QCoro::Task<void> DictationRecoveryCenter::runQueued(DictationRecoveryCenter *self, std::weak_ptr<void> alive,
                                                     std::shared_ptr<CancellationSource> run,
                                                     std::optional<QUuid> prioritizing)
{
    const CancellationToken token = run->token();
    self->m_activeRun = run;
    const auto finish = [&] {
        if (alive.expired())
            return;
        // A replaced run must not clear the handle of its successor.
        if (self->m_runCancel == run)
            self->m_runCancel.reset();
        self->m_activeRun.reset();
        // The slot is emptied before the call, since the next run may reach its own finish step
        // before next() returns.
        if (auto next = std::exchange(self->m_afterActiveRun, {}))
            next();
    };
    for (;;) {
        // Purging on each pass keeps an entry that expired during the previous transcription from
        // being sent. It comes before the search because it changes the list.
        self->purgeExpired();
        const auto next = std::find_if(self->m_pending.cbegin(), self->m_pending.cend(), [](const PendingRecording &e) {
            return e.state == PendingRecording::State::Queued;
        });
        if (next == self->m_pending.cend())
            break;
        if (!self->m_controller.isIdleForRecovery() || self->m_controller.hasRecoveryRun() || token.isCancelled())
            break;
        // Copied, as the list may change during the waits below and invalidate the iterator.
        const PendingRecording entry = *next;
        const std::optional<RecordingJournal> journal = co_await self->m_journal.journal(entry.id);
        if (alive.expired())
            co_return;
        if (!journal) {
            self->removeEntries(entry.id); // its files are left for the next launch's scan
            continue;
        }
        if (journal->privacy != RecordingPrivacy::Recoverable) {
            self->discard(entry.id);
            continue;
        }
        // With a cap of 2, journals showing 0 or 1 attempts go ahead and one showing 2 is marked
        // failed. A user's retry is exempt for its own id; it does not alter the order of the
        // list.
        if (entry.id != prioritizing && journal->automaticAttempts >= automaticAttemptCap) {
            self->m_journal.update(entry.id, [](RecordingJournal &j) { j.markFailed(RecordingFailure::Interrupted); });
            self->setState(PendingRecording::State::Failed, entry.id, RecordingFailure::Interrupted);
            continue;
        }
        // Counted before the transcription, so an attempt cut short still uses one up. Counted
        // afterwards, a recording that ends the process each time would never reach the cap.
        self->m_journal.update(entry.id, [](RecordingJournal &j) { j.countAutomaticAttempt(); });
        self->setState(PendingRecording::State::Transcribing, entry.id);
        const RecoveryTranscriptionOutcome outcome =
            co_await self->m_controller.transcribeRecovery(entry.audioPath, *journal, token);
        if (alive.expired())
            co_return;
        bool endRun = false;
        switch (outcome.kind) {
        case RecoveryTranscriptionOutcome::Kind::Transcribed:
            // The argument is evaluated first, so the text is handed to the history before removal
            // is requested. If the process ends in between, the launch scan finds the id in the
            // history and removes the leftover.
            self->m_journal.remove(entry.id, self->m_history.addRecovered(outcome.transcript));
            self->removeEntries(entry.id);
            qCInfo(lcRecovery) << "Recovered a dictation";
            break;
        case RecoveryTranscriptionOutcome::Kind::Failed: {
            const RecordingFailure failure = outcome.failure;
            self->m_journal.update(entry.id, [failure](RecordingJournal &j) { j.markFailed(failure); });
            self->setState(PendingRecording::State::Failed, entry.id, failure);
            break;
        }
        case RecoveryTranscriptionOutcome::Kind::NoSpeech:
            self->discard(entry.id);
            break;
        case RecoveryTranscriptionOutcome::Kind::Deferred:
            // The refund undoes the count made above, so 1 went to 2 and returns to 1. The run
            // must end here: the entry is queued again, and the next pass could pick it straight
            // away.
            self->m_journal.update(entry.id, [](RecordingJournal &j) { j.refundAutomaticAttempt(); });
            self->setState(PendingRecording::State::Queued, entry.id);
            endRun = true;
            break;
        }
        if (endRun)
            break;
    }
    finish();
}

void DictationRecoveryCenter::purgeExpired()
{
    const QDateTime now = m_now();
    // Iterates over a copy because discard() removes from m_pending.
    const QList<PendingRecording> copy = m_pending;
    for (const PendingRecording &entry : copy) {
        // Age runs from createdAt and the test is strict: an entry exactly 86400 s old stays.
        if (double(entry.createdAt.msecsTo(now)) / 1000.0 > expiryWindow)
            discard(entry.id);
    }
}

void DictationRecoveryCenter::scheduleExpiry()
{
    m_expiryTimer.reset();
    if (m_pending.isEmpty())
        return;
    // The list is ordered by capturedAt, so the oldest createdAt has to be searched for.
    QDateTime earliest = m_pending.first().createdAt;
    for (const PendingRecording &entry : std::as_const(m_pending))
        earliest = std::min(earliest, entry.createdAt);
    // The extra second carries the timer past the strict test in purgeExpired(). An oldest entry
    // aged 82800 s gives 3600 + 1 = 3601 s; one overdue by 10 s gives -9, raised to 1 so the timer
    // cannot spin.
    const double wait =
        std::max(1.0, double(m_now().msecsTo(earliest.addSecs(qint64(expiryWindow)))) / 1000.0 + 1.0);
    m_expiryTimer = m_clock.callAfter(seconds(wait), this, [this] {
        m_expiryTimer.reset();
        purgeExpired();
        // Needed even if nothing was purged: the delay and the dates come from different clocks,
        // so the entry may not have expired by date yet.
        scheduleExpiry();
    });
}

void DictationRecoveryCenter::discard(const QUuid &id)
{
    removeEntries(id);
    m_journal.remove(id);
    scheduleExpiry();
}

void DictationRecoveryCenter::discardAll()
{
    const QList<PendingRecording> copy = m_pending;
    for (const PendingRecording &entry : copy)
        discard(entry.id);
}

void DictationRecoveryCenter::retry(const QUuid &id)
{
    const bool listed = std::any_of(m_pending.cbegin(), m_pending.cend(),
                                    [&](const PendingRecording &entry) { return entry.id == id; });
    // Stops an unknown id from cancelling the current run for nothing.
    if (!listed)
        return;
    setState(PendingRecording::State::Queued, id);
    scheduleRun(0, id);
}

} // namespace qh

#include "moc_DictationRecoveryCenter.cpp"
