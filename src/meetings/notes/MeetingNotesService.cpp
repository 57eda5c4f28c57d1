/*
 * Keeps at most one notes job per meeting, in memory and in a job file, and works the jobs off one
 * run at a time. enqueue(), retry() and restoreJobs() put jobs into m_jobs and call
 * scheduleNext(), which starts run() for a due job or arms a wake for the earliest retry; a
 * finished run calls scheduleNext() again. run() builds the request, asks the service and stores
 * the notes, while recordFailure() decides how a failed job goes on. Other calls can change the
 * shared maps whenever a coroutine is suspended, so the code compares its Token of epoch and
 * revision again afterwards and stops if it has gone stale.
 */
#include "meetings/notes/MeetingNotesService.h"

#include "core/BackgroundPool.h"
#include "core/Logging.h"
#include "core/StoredJson.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/notes/MeetingSpeakerNames.h"
#include "meetings/store/MeetingStore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <array>
#include <chrono>

Q_LOGGING_CATEGORY(lcMeetingNotes, "quillhaven.meetings.notes", QtInfoMsg)

namespace qh {

using meetingjson::Json;

namespace {

const QString kTranscriptFile = QStringLiteral("transcript.json");

QString decisionName(MeetingNotesService::RetryDecision::Kind kind)
{
    using K = MeetingNotesService::RetryDecision::Kind;
    switch (kind) {
    case K::Retry: return QStringLiteral("retry");
    case K::GiveUp: return QStringLiteral("give_up");
    case K::WaitForConnection: return QStringLiteral("wait_for_connection");
    case K::WaitForAI: return QStringLiteral("wait_for_ai");
    }
    return {};
}

// What a store error says, for the log: its sentence, and what failed beneath it.
QString describe(const Error &error)
{
    const QString said = error.message.isEmpty() ? error.code : error.message;
    return error.detail.isEmpty() ? said : said + QStringLiteral(" (") + error.detail + QLatin1Char(')');
}

// Only a bare "cancelled" counts. One that comes with a retry hint or an HTTP status was reported
// by the service and is handled as a failure like others.
bool isPlainCancellation(const AiServiceFailure &f)
{
    return f.code == QLatin1String("cancelled") && !f.retryable && !f.retryAfter && !f.httpStatus;
}

} // namespace

MeetingNotesService::MeetingNotesService(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // The default lets every write go ahead; whoever has unsaved summary edits to protect replaces
    // it.
    beforeWriting = [](QUuid) -> QCoro::Task<bool> { co_return true; };
    if (m_deps.connectivity) {
        QPointer<MeetingNotesService> self(this);
        m_deps.connectivity->onChange = [self] {
            if (self)
                self->scheduleNext();
        };
    }
}

// Coroutines still suspended hold a QPointer to the service, which reads null from here on.
// Cancelling the wake and the running request lets them end early instead of sleeping or waiting
// to the end.
MeetingNotesService::~MeetingNotesService()
{
    if (m_deps.connectivity)
        m_deps.connectivity->onChange = {};
    if (m_wake)
        m_wake->cancel();
    if (m_running)
        m_running->cancel.cancel();
}

QDateTime MeetingNotesService::now() const { return m_deps.clock ? m_deps.clock->wallNow() : QDateTime::currentDateTimeUtc(); }

MeetingNotesService::Settings MeetingNotesService::settings() const { return m_deps.settings ? m_deps.settings() : Settings{}; }

// Without a connectivity source the service counts as online, so jobs never wait for a change that
// nobody would report.
bool MeetingNotesService::waitsForConnection(const Settings &settings) const
{
    return settings.needsConnection && m_deps.connectivity && !m_deps.connectivity->isOnline();
}

std::optional<MeetingNotesJob> MeetingNotesService::job(const QUuid &id) const
{
    const auto it = m_jobs.constFind(id);
    return it == m_jobs.cend() ? std::nullopt : std::optional<MeetingNotesJob>(*it);
}

// The epoch changes for all meetings at once in cancelAll(), the revision for one meeting in
// enqueue() and cancel(). A coroutine that took its token before such a call finds it unequal
// afterwards.
MeetingNotesService::Token MeetingNotesService::token(const QUuid &id) const { return {m_epoch, m_revisions.value(id, 0)}; }

// Also false once the job has left m_jobs. Code that removes the job itself and then goes on has
// to compare the token alone.
bool MeetingNotesService::isCurrent(const QUuid &id, const Token &t, const CancellationToken &cancel) const
{
    return !cancel.isCancelled() && token(id) == t && m_jobs.contains(id) && settings().enabled;
}

void MeetingNotesService::setActivity(const QUuid &id, std::optional<Activity> activity)
{
    if (activity)
        m_activity.insert(id, *activity);
    else
        m_activity.remove(id);
    Q_EMIT activityChanged(id);
}

QCoro::Task<bool> MeetingNotesService::saveJob(QUuid id, MeetingNotesJob job)
{
    MeetingStore *store = m_deps.store;
    auto writing = store->run([id, job](MeetingStore &s) { return bool(s.writeFile(job.toJson(), MeetingNotesJob::fileName, id)); });
    co_return co_await std::move(writing);
}

QCoro::Task<void> MeetingNotesService::removeJobFile(QUuid id)
{
    MeetingStore *store = m_deps.store;
    auto removing = store->run([id](MeetingStore &s) { s.removeFile(MeetingNotesJob::fileName, id); });
    co_await std::move(removing);
}

QCoro::Task<bool> MeetingNotesService::tooLittleSaid(QUuid id)
{
    MeetingStore *store = m_deps.store;
    auto measuring = store->run([id](MeetingStore &s) {
        const auto transcript = s.readFileAs<MeetingTranscript>(kTranscriptFile, id);
        if (!transcript)
            return false; // the run says what is missing
        const auto edits = s.edits(id);
        // As the request would find it: too few words heard, or no line left to send.
        return !transcript->hasWordsForNotes() || !transcript->hasLinesLeft(edits ? *edits : MeetingEdits{});
    });
    co_return co_await std::move(measuring);
}

// Returns after the first try, whether or not it worked. The number in m_stateWrites lets a later
// call replace the retries of an earlier one: if write 3 failed and write 4 has begun, the loop
// for 3 sees the difference and ends, so an old state cannot overwrite a newer one.
QCoro::Task<void> MeetingNotesService::setNotesState(QUuid id, MeetingNotesState state)
{
    QPointer<MeetingNotesService> self(this);
    const qint64 write = ++m_stateWrites[id];
    const Token t = token(id);
    auto writing = writeNotesState(id, state);
    if (co_await std::move(writing) || !self)
        co_return;
    // Left as it was, the record would say "pending" (or what it said before) until the next
    // launch: the meeting's page would wait for notes nobody writes.
    qCWarning(lcMeetingNotes).noquote() << "The meeting's notes state was not saved; it is written again once the disk takes it";
    [[maybe_unused]] auto kept = keepNotesState(id, state, write, t);
}

QCoro::Task<bool> MeetingNotesService::writeNotesState(QUuid id, MeetingNotesState state)
{
    MeetingStore *store = m_deps.store;
    auto updating = store->run([id, state](MeetingStore &s) {
        // True means that nothing is left to do, which includes a record that cannot be read and a
        // read-only meeting: trying those again would keep the retry loop going for nothing.
        auto record = s.record(id);
        if (!record || s.isReadOnly(id))
            return true;
        // A meeting that already has notes stays Ready while new ones are requested, fail or are
        // cancelled, so its existing notes are still reported.
        if (record->notes != MeetingNotesState::Ready)
            record->notes = state;
        return bool(s.writeRecord(id, *record));
    });
    co_return co_await std::move(updating);
}

QCoro::Task<void> MeetingNotesService::keepNotesState(QUuid id, MeetingNotesState state, qint64 write, Token t)
{
    QPointer<MeetingNotesService> self(this);
    static constexpr std::array<int, 5> kDelaysMs = {1000, 2000, 5000, 15000, 60000};
    // The service's own clock, as its retries' waits.
    Clock *clock = m_deps.clock;
    // Waits 1, 2, 5 and 15 seconds, then 60 seconds before each further try, without a limit. The
    // loop ends when the write succeeds, a newer state is written, the meeting's token changes or
    // the service is gone.
    for (size_t attempt = 0;; ++attempt) {
        const std::chrono::milliseconds delay(kDelaysMs[std::min(attempt, kDelaysMs.size() - 1)]);
        if (clock) {
            auto sleeping = clock->sleep(delay);
            co_await std::move(sleeping);
        } else {
            co_await QCoro::sleepFor(delay);
        }
        if (!self || m_stateWrites.value(id) != write || token(id) != t)
            co_return;
        auto writing = writeNotesState(id, state);
        if (co_await std::move(writing) || !self)
            co_return;
    }
}

// Can be called at any time and as often as wanted: it drops the wake armed before, does nothing
// while a run is active, and otherwise decides afresh from m_jobs. Call it after each change that
// could make a job due.
void MeetingNotesService::scheduleNext()
{
    if (m_wake) {
        m_wake->cancel();
        m_wake.reset();
    }
    if (m_running)
        return;
    const QDateTime at = now();
    std::vector<QUuid> candidates;
    // Jobs marked manual have given up and stay out until retry() clears the mark.
    for (auto it = m_jobs.cbegin(); it != m_jobs.cend(); ++it)
        if (!it->manual)
            candidates.push_back(it.key());
    if (candidates.empty())
        return;
    const Settings current = settings();
    // AI that takes no requests yet is waited for before the network: it is what the user can
    // change. Without any service the run fails the job as "unavailable".
    if (current.hasService && m_deps.requester && !current.available) {
        // No wake is armed on this way out or the next one. The jobs move on with the next call of
        // scheduleNext(), which for the connection comes from onChange.
        for (const QUuid &id : candidates)
            setActivity(id, Activity{Activity::Kind::WaitingForAI, MeetingNotesStage::Waiting, {}, {}});
        return;
    }
    if (waitsForConnection(current)) {
        for (const QUuid &id : candidates)
            setActivity(id, Activity{Activity::Kind::WaitingForConnection, MeetingNotesStage::Waiting, {}, {}});
        return;
    }
    // A job that waited for the AI shows again what it waits for now: its turn, or its retry time.
    for (const QUuid &id : candidates) {
        const auto shown = m_activity.constFind(id);
        if (shown == m_activity.cend() || shown->kind != Activity::Kind::WaitingForAI)
            continue;
        const auto &job = m_jobs[id];
        if (job.nextAttemptAt && *job.nextAttemptAt > at)
            setActivity(id, Activity{Activity::Kind::Failed, MeetingNotesStage::Waiting, job.lastErrorCode.value_or(QStringLiteral("unknown")),
                                     job.nextAttemptAt});
        else
            setActivity(id, Activity{Activity::Kind::Queued, MeetingNotesStage::Waiting, {}, {}});
    }
    std::optional<QUuid> due;
    // Among the due jobs the one requested first wins. At 10:00, a job requested at 9:00 with a
    // retry at 10:30 is passed over, and one requested at 9:10 without a retry time runs.
    for (const QUuid &id : candidates) {
        const auto &job = m_jobs[id];
        if (job.nextAttemptAt && *job.nextAttemptAt > at)
            continue;
        if (!due || job.requestedAt < m_jobs[*due].requestedAt)
            due = id;
    }
    if (due) {
        // m_running is set before run() is called, because a QCoro task starts at once and runs up
        // to its first suspension; a scheduleNext() reached from there must already see the run.
        m_running = Running{*due, CancellationSource()};
        [[maybe_unused]] auto started = run(*due, m_running->cancel.token());
        return;
    }
    QDateTime earliest;
    for (const QUuid &id : candidates) {
        // The dereference holds because no job was due: every candidate left has a retry time
        // later than `at`.
        const auto &next = *m_jobs[id].nextAttemptAt;
        if (!earliest.isValid() || next < earliest)
            earliest = next;
    }
    // Bounded: a time centuries ahead (only a damaged job file holds one) cannot be slept at
    // once, and a wall clock set right meanwhile is seen at the next wake.
    const double delay = std::clamp(double(at.msecsTo(earliest)) / 1000.0, 0.1, kLongestWake);
    m_wake.emplace();
    const CancellationToken wakeToken = m_wake->token();
    QPointer<MeetingNotesService> self(this);
    Clock *clock = m_deps.clock;
    // The lambda captures nothing and takes everything as parameters. It is destroyed when
    // scheduleNext() returns, while its coroutine is still asleep; parameters are copied into the
    // coroutine frame, captures would be gone.
    auto wait = [](QPointer<MeetingNotesService> self, Clock *clock, double delay, CancellationToken token) -> QCoro::Task<void> {
        const auto duration = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(delay));
        bool fired = true;
        if (clock) {
            auto sleeping = clock->sleep(duration, token);
            fired = co_await std::move(sleeping);
        } else {
            // Not waiting would call scheduleNext() again at once, and again, without end.
            co_await QCoro::sleepFor(duration);
        }
        // QCoro::sleepFor() knows nothing of the token, so a wake replaced meanwhile is still
        // recognised here and does not schedule a second time.
        if (fired && !token.isCancelled() && self)
            self->scheduleNext();
    };
    [[maybe_unused]] auto armed = wait(self, clock, delay, wakeToken);
}

// Brings the job files back into memory, the newest meetings first. Meetings are read one after
// another and the user can act in between, so a job found on disk only counts if its meeting was
// not touched since the read began.
QCoro::Task<void> MeetingNotesService::restoreJobs()
{
    QPointer<MeetingNotesService> self(this);
    const qint64 epoch = m_epoch;
    MeetingStore *store = m_deps.store;
    auto listing = store->run([](MeetingStore &s) {
        std::vector<std::pair<QUuid, QDateTime>> out;
        auto index = s.loadIndex();
        if (!index)
            return out;
        for (auto it = index->cbegin(); it != index->cend(); ++it)
            out.emplace_back(it.key(), it->startedAt);
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        return out;
    });
    const auto meetings = co_await std::move(listing);
    if (!self || m_epoch != epoch)
        co_return;
    for (const auto &entry : meetings) {
        const QUuid id = entry.first;
        const auto revision = m_revisions.value(id, 0);
        auto reading = store->run([id](MeetingStore &s) { return s.readFileAs<MeetingNotesJob>(MeetingNotesJob::fileName, id); });
        const auto job = co_await std::move(reading);
        if (!self)
            co_return;
        // False once cancelAll() ran, the meeting was enqueued or cancelled, or a job is already
        // in memory. In each case the newer action wins over the file.
        auto open = [&] { return m_epoch == epoch && m_revisions.value(id, 0) == revision && !m_jobs.contains(id); };
        if (!job || !open())
            continue;
        const QUuid jobID = job->id;
        auto clearing = store->run([id, jobID](MeetingStore &s) { return s.completeNotesJob(id, jobID); });
        const auto cleared = co_await std::move(clearing);
        if (!self)
            co_return;
        // A record returned here is taken as a job whose notes were already stored, so it is not
        // queued again. On an error the job is kept, and run() asks the store once more.
        if (cleared && cleared->has_value())
            continue;
        if (!open())
            continue;
        // A job left by an earlier copy for a meeting with too little said waits for nothing.
        auto measuring = tooLittleSaid(id);
        const bool tooLittle = co_await std::move(measuring);
        if (!self)
            co_return;
        if (!open())
            continue;
        if (tooLittle) {
            auto removing = removeJobFile(id);
            co_await std::move(removing);
            if (!self)
                co_return;
            if (!open())
                continue;
            auto resetting = setNotesState(id, MeetingNotesState::NotRequested);
            co_await std::move(resetting);
            if (!self)
                co_return;
            continue;
        }
        m_jobs.insert(id, *job);
        // A job that had given up comes back as failed, with its last error and no retry time; it
        // does not start by itself after a launch.
        if (job->manual)
            setActivity(id, Activity{Activity::Kind::Failed, MeetingNotesStage::Waiting, job->lastErrorCode.value_or(QStringLiteral("unknown")), {}});
        else
            setActivity(id, Activity{Activity::Kind::Queued, MeetingNotesStage::Waiting, {}, {}});
    }
    scheduleNext();
}

// Makes a new job for the meeting, replacing one it already has. The steps are: ask beforeWriting,
// check that enough was said, raise the revision, save the job file, mark the record as pending,
// then schedule. A job that could not be saved is taken out of memory again and only logged.
QCoro::Task<void> MeetingNotesService::enqueue(QUuid id)
{
    QPointer<MeetingNotesService> self(this);
    const Token t0 = token(id);
    if (!settings().enabled)
        co_return;
    auto asking = beforeWriting(id);
    const bool allowed = co_await std::move(asking);
    if (!self || !allowed || token(id) != t0)
        co_return;
    // Too little said is known before any wait for the AI or a connection: no job is made, and
    // the meeting reads at once as one whose transcript holds too few words for notes.
    {
        auto measuring = tooLittleSaid(id);
        const bool tooLittle = co_await std::move(measuring);
        if (!self || token(id) != t0)
            co_return;
        if (tooLittle) {
            qCInfo(lcMeetingNotes).noquote() << LogEvent(QStringLiteral("meeting_notes_too_little_said"));
            auto resetting = setNotesState(id, MeetingNotesState::NotRequested);
            co_await std::move(resetting);
            co_return;
        }
    }
    // Makes earlier work for this meeting stale, including a run in progress, whose result will no
    // longer be stored. Of two overlapping calls, the first to get here goes on and the other ends
    // at its next token check.
    m_revisions[id] = m_revisions.value(id, 0) + 1;
    const Token t1 = token(id);
    const MeetingNotesJob job = MeetingNotesJob::make(now());
    m_jobs.insert(id, job);
    MeetingStore *store = m_deps.store;
    auto saving = store->run([id, job](MeetingStore &s) -> Status { return s.writeFile(job.toJson(), MeetingNotesJob::fileName, id); });
    Status saved = co_await std::move(saving);
    if (!self)
        co_return;
    // The record is marked only after the job file is written, so a failed save leaves no meeting
    // waiting for a job that does not exist.
    if (saved) {
        if (!isCurrent(id, t1))
            co_return;
        auto marking = store->run([id](MeetingStore &s) -> Status {
            auto record = s.record(id);
            if (!record)
                return record.error();
            if (s.isReadOnly(id))
                return MeetingStore::storeError(MeetingStore::StoreError::ReadOnly);
            if (record->notes != MeetingNotesState::Ready)
                record->notes = MeetingNotesState::Pending;
            return s.writeRecord(id, *record);
        });
        saved = co_await std::move(marking);
        if (!self)
            co_return;
        if (saved) {
            if (isCurrent(id, t1)) {
                setActivity(id, Activity{Activity::Kind::Queued, MeetingNotesStage::Waiting, {}, {}});
                scheduleNext();
            }
            co_return;
        }
    }
    // Only this call's own job is removed: after a changed token, the entry belongs to a later
    // enqueue() or is already gone.
    if (token(id) == t1)
        m_jobs.remove(id);
    qCCritical(lcMeetingNotes).noquote() << "Notes job not saved:" << describe(saved.error());
}

// Without a job this is the same as enqueue(). Otherwise the existing job is made due at once; it
// keeps its id, so notes already stored for it are still recognised, and its count of attempts, so
// a job that has used up its backoff gives up again at the next such failure.
QCoro::Task<void> MeetingNotesService::retry(QUuid id)
{
    QPointer<MeetingNotesService> self(this);
    if (!m_jobs.contains(id)) {
        auto enqueueing = enqueue(id);
        co_await std::move(enqueueing);
        co_return;
    }
    MeetingNotesJob job = m_jobs.value(id);
    const Token t0 = token(id);
    auto asking = beforeWriting(id);
    const bool allowed = co_await std::move(asking);
    if (!self || token(id) != t0)
        co_return;
    // The summary's unsaved edits would be overwritten: the Try Again says so instead of
    // going quietly.
    if (!allowed) {
        if (isCurrent(id, t0)) {
            auto recording = recordFailure(id, QStringLiteral("summary_edits_unsaved"), RetryDecision::giveUp());
            co_await std::move(recording);
        }
        co_return;
    }
    job.manual = false;
    job.nextAttemptAt.reset();
    m_jobs.insert(id, job);
    auto saving = saveJob(id, job);
    co_await std::move(saving);
    if (self && isCurrent(id, t0)) {
        setActivity(id, Activity{Activity::Kind::Queued, MeetingNotesStage::Waiting, {}, {}});
        scheduleNext();
    }
}

// Gives jobs that failed with "context_too_small" another try, since another model may take more
// text. The ids are collected first because retry() changes m_jobs, which must not happen while
// iterating over it.
QCoro::Task<void> MeetingNotesService::modelChanged()
{
    QPointer<MeetingNotesService> self(this);
    QList<QUuid> tooSmall;
    for (auto it = m_jobs.cbegin(); it != m_jobs.cend(); ++it) {
        if (it->manual && it->lastErrorCode == QLatin1String("context_too_small"))
            tooSmall << it.key();
    }
    for (const QUuid &id : tooSmall) {
        if (!self)
            co_return;
        // The retries before this one were awaited, so the job may have been cancelled or
        // restarted meanwhile.
        const auto job = m_jobs.constFind(id);
        if (job == m_jobs.cend() || !job->manual)
            continue;
        qCInfo(lcMeetingNotes).noquote() << LogEvent(QStringLiteral("meeting_notes_again_for_model"));
        auto retrying = retry(id);
        co_await std::move(retrying);
    }
}

QCoro::Task<void> MeetingNotesService::cancel(QUuid id)
{
    QPointer<MeetingNotesService> self(this);
    // Raised before anything else, so that coroutines suspended for this meeting write nothing
    // more. The running request is only told to stop; m_running stays set until its run ends,
    // which keeps a second run from starting beside it.
    m_revisions[id] = m_revisions.value(id, 0) + 1;
    const Token t = token(id);
    if (m_running && m_running->id == id)
        m_running->cancel.cancel();
    m_jobs.remove(id);
    setActivity(id, std::nullopt);
    auto removing = removeJobFile(id);
    co_await std::move(removing);
    // An enqueue() during the removal has made a new job, whose state must not be set back to "not
    // requested".
    if (!self || token(id) != t)
        co_return;
    auto resetting = setNotesState(id, MeetingNotesState::NotRequested);
    co_await std::move(resetting);
    if (self)
        scheduleNext();
}

void MeetingNotesService::cancelAll()
{
    const QList<QUuid> meetings = m_jobs.keys();
    // One step makes the tokens of all meetings stale, including those that have no job yet
    // because their enqueue() is still asking.
    const qint64 epoch = ++m_epoch;
    if (m_running)
        m_running->cancel.cancel();
    m_jobs.clear();
    const QList<QUuid> shown = m_activity.keys();
    // Emptied before the signals go out, so a listener that reads the activity already finds none.
    m_activity.clear();
    for (const QUuid &id : shown)
        Q_EMIT activityChanged(id);
    // With no jobs left this only drops an armed wake.
    scheduleNext();
    // Files and states are put back in the background, one meeting at a time. A meeting that got a
    // new job meanwhile is skipped, since the file is then that job's. As with the wake, the
    // values are passed as parameters because the lambda ends before its coroutine does.
    auto drop = [](QPointer<MeetingNotesService> self, QList<QUuid> meetings, qint64 epoch) -> QCoro::Task<void> {
        for (const QUuid &id : meetings) {
            if (!self || self->m_epoch != epoch || self->m_jobs.contains(id))
                continue;
            const auto revision = self->m_revisions.value(id, 0);
            auto removing = self->removeJobFile(id);
            co_await std::move(removing);
            if (!self || self->m_epoch != epoch || self->m_revisions.value(id, 0) != revision || self->m_jobs.contains(id))
                continue;
            auto resetting = self->setNotesState(id, MeetingNotesState::NotRequested);
            co_await std::move(resetting);
        }
    };
    [[maybe_unused]] auto started = drop(QPointer<MeetingNotesService>(this), meetings, epoch);
}

// m_running has to be cleared before scheduleNext(), which returns at once while a run is set.
void MeetingNotesService::finishRun(const QUuid &id)
{
    if (m_running && m_running->id == id)
        m_running.reset();
    Q_EMIT runFinished(id);
    scheduleNext();
}

// Pure function of the failure, the attempt number and the connection. `attempt` counts from 1, as
// run() raises it before the request. A failure that is neither retryable nor carries a retry time
// ends the job at once; the rest depends on the code.
MeetingNotesService::RetryDecision MeetingNotesService::retryDecision(const AiServiceFailure &f, qint64 attempt, bool isOnline)
{
    // Attempts 1 to 4 take kBackoff[0] to kBackoff[3], the fifth gives up. The max() keeps an
    // attempt of 0 from indexing before the table.
    auto backoff = [&]() { return attempt > 4 ? RetryDecision::giveUp() : RetryDecision::retry(kBackoff[std::max<qint64>(attempt, 1) - 1]); };
    const QString &c = f.code;
    if (!f.retryable && !f.retryAfter)
        return RetryDecision::giveUp();
    // Offline, the job waits without using up its backoff; online, the fault lies elsewhere and
    // the usual delays apply.
    if (c == QLatin1String("network"))
        return isOnline ? backoff() : RetryDecision::waitForConnection();
    // The service this application runs stopped while it wrote them: it starts anew for the next
    // try, and refuses the request once it stopped under it twice (not retryable).
    if (c == QLatin1String("provider_unavailable") || c == QLatin1String("provider_overloaded") || c == QLatin1String("deadline_exceeded")
        || c == QLatin1String("invalid_response") || c == QLatin1String("ai_service_stopped"))
        return backoff();
    if (c == QLatin1String("rate_limited") || c == QLatin1String("provider_rate_limited") || c == QLatin1String("quota_exceeded")) {
        if (attempt > 6)
            return RetryDecision::giveUp();
        // The service's own retry time is used within 30 seconds and one day: 5 becomes 30, 200000
        // becomes 86400, and none given counts as 30.
        return RetryDecision::retry(std::clamp(f.retryAfter.value_or(30), 30.0, 86400.0));
    }
    // An unusable answer gets one second chance after 30 seconds, then the job waits for the user.
    if (c == QLatin1String("invalid_provider_output") || c == QLatin1String("provider_incomplete"))
        return attempt == 1 ? RetryDecision::retry(30) : RetryDecision::giveUp();
    if (c == QLatin1String("service_unavailable") || c == QLatin1String("meetings_unavailable")) {
        if (attempt > 6)
            return RetryDecision::giveUp();
        // At least an hour, even if the service names less; a longer time such as 7200 seconds is
        // kept. Six attempts are retried, the seventh gives up.
        return RetryDecision::retry(std::max(f.retryAfter.value_or(0), 3600.0));
    }
    // Codes not listed above still get the backoff for server errors, up to the fourth attempt.
    if (f.httpStatus && *f.httpStatus >= 500 && attempt < 5)
        return RetryDecision::retry(kBackoff[std::max<qint64>(attempt, 1) - 1]);
    return RetryDecision::giveUp();
}

// Writes the outcome into the job, the activity and the record. It does not schedule: during a run
// that happens in finishRun(), after the run has ended. The job in memory is changed before the
// file, so the scheduler follows the decision even if the file cannot be written.
QCoro::Task<void> MeetingNotesService::recordFailure(QUuid id, QString code, RetryDecision decision, QString cause)
{
    QPointer<MeetingNotesService> self(this);
    if (!m_jobs.contains(id))
        co_return;
    const Token t = token(id);
    MeetingNotesJob job = m_jobs.value(id);
    job.lastErrorCode = code;
    const QDateTime at = now();
    switch (decision.kind) {
    case RetryDecision::Kind::GiveUp:
        job.manual = true;
        job.nextAttemptAt.reset();
        setActivity(id, Activity{Activity::Kind::Failed, MeetingNotesStage::Waiting, code, {}});
        break;
    case RetryDecision::Kind::WaitForConnection:
        job.nextAttemptAt.reset();
        setActivity(id, Activity{Activity::Kind::WaitingForConnection, MeetingNotesStage::Waiting, {}, {}});
        break;
    case RetryDecision::Kind::WaitForAI:
        job.nextAttemptAt.reset();
        setActivity(id, Activity{Activity::Kind::WaitingForAI, MeetingNotesStage::Waiting, {}, {}});
        break;
    case RetryDecision::Kind::Retry:
        // `after` is in seconds: 30 with a delayScale of 1 gives 30000 ms, with 0.01 only 300 ms.
        // The activity shows the failure together with the time of the next try.
        job.nextAttemptAt = at.addMSecs(qint64(decision.after * m_deps.delayScale * 1000));
        setActivity(id, Activity{Activity::Kind::Failed, MeetingNotesStage::Waiting, code, job.nextAttemptAt});
        break;
    }
    m_jobs.insert(id, job);
    LogEvent failed(QStringLiteral("meeting_notes_failed"));
    failed.add(QStringLiteral("code"), code);
    if (!cause.isEmpty())
        failed.add(QStringLiteral("cause"), cause);
    qCWarning(lcMeetingNotes).noquote() << failed.add(QStringLiteral("then"), decisionName(decision.kind));
    auto saving = saveJob(id, job);
    co_await std::move(saving);
    if (self && isCurrent(id, t)) {
        // Waiting for the AI, the notes are still on their way.
        const MeetingNotesState state = decision.kind == RetryDecision::Kind::WaitForConnection ? MeetingNotesState::WaitingForConnection
                                        : decision.kind == RetryDecision::Kind::WaitForAI       ? MeetingNotesState::Pending
                                                                                                : MeetingNotesState::Failed;
        auto marking = setNotesState(id, state);
        co_await std::move(marking);
    }
}

// Asked twice in a run: before the request, so none is spent in vain, and again before saving,
// because the user can start editing while the service writes. False also means that the run is
// stale, so callers just return.
QCoro::Task<bool> MeetingNotesService::summaryAllowsWriting(QUuid id, Token t, CancellationToken cancel)
{
    QPointer<MeetingNotesService> self(this);
    auto asking = beforeWriting(id);
    const bool allowed = co_await std::move(asking);
    if (!self || !isCurrent(id, t, cancel))
        co_return false;
    if (!allowed) {
        // Unsaved edits of the summary are never overwritten: the run fails for good.
        auto recording = recordFailure(id, QStringLiteral("summary_edits_unsaved"), RetryDecision::giveUp());
        co_await std::move(recording);
        co_return false;
    }
    co_return true;
}

// One attempt at a job, from the check for notes already stored to saving the new ones. Failures
// go through fail(), which does nothing once the run is stale. What is read at the start, the
// settings snapshot and the loaded files, is used to the end, so the notes fit the transcript and
// edits they were made from.
QCoro::Task<void> MeetingNotesService::run(QUuid id, CancellationToken cancel)
{
    QPointer<MeetingNotesService> self(this);
    MeetingStore *store = m_deps.store;
    const Token t = token(id);
    const Settings snapshot = settings();
    auto current = [&] { return self && isCurrent(id, t, cancel); };
    // Every way out of a run lets the scheduler go on.
    struct Finish {
        QPointer<MeetingNotesService> self;
        QUuid id;
        ~Finish()
        {
            if (self)
                self->finishRun(id);
        }
    } finish{self, id};
    // Capturing by reference works because run() awaits each of these calls before it goes on, so
    // its frame outlives them.
    auto fail = [&](QString code, RetryDecision decision, QString cause = {}) -> QCoro::Task<void> {
        if (!current())
            co_return;
        auto recording = recordFailure(id, code, decision, cause);
        co_await std::move(recording);
    };

    if (!snapshot.enabled) {
        auto cancelling = this->cancel(id);
        co_await std::move(cancelling);
        co_return;
    }
    {
        auto asking = summaryAllowsWriting(id, t, cancel);
        const bool allowed = co_await std::move(asking);
        if (!allowed)
            co_return;
    }
    if (!m_jobs.contains(id))
        co_return;
    const QUuid jobID = m_jobs.value(id).id;
    {
        // Asks the store before the service: if an earlier attempt saved this job's notes but did
        // not get to close the job, that is made up for here without a second request.
        auto clearing = store->run([id, jobID](MeetingStore &s) { return s.completeNotesJob(id, jobID); });
        const auto cleared = co_await std::move(clearing);
        if (!current())
            co_return;
        if (!cleared) {
            auto failing = fail(QStringLiteral("save_failed"), RetryDecision::giveUp());
            co_await std::move(failing);
            co_return;
        }
        if (cleared->has_value()) {
            m_jobs.remove(id);
            setActivity(id, std::nullopt);
            Q_EMIT notesWritten(id, (*cleared)->title);
            co_return;
        }
    }
    // No AI service to ask: the job fails and waits for the user, whose Try Again writes the
    // notes once a service is set.
    if (!snapshot.hasService || !m_deps.requester) {
        auto failing = fail(QStringLiteral("unavailable"), RetryDecision::giveUp());
        co_await std::move(failing);
        co_return;
    }
    // Record and transcript are required. Edits and user notes that cannot be read count as empty,
    // and previous notes are needed only for carrying tasks over.
    struct Loaded {
        std::optional<MeetingRecord> record;
        std::optional<MeetingTranscript> transcript;
        MeetingEdits edits;
        std::vector<MeetingUserNote> userNotes;
        std::optional<MeetingNotesDocument> previous;
    };
    auto loading = store->run([id](MeetingStore &s) {
        Loaded l;
        if (auto r = s.record(id))
            l.record = *r;
        l.transcript = s.readFileAs<MeetingTranscript>(kTranscriptFile, id);
        if (auto e = s.edits(id))
            l.edits = *e;
        if (auto notes = s.readFile(MeetingUserNote::fileName, id))
            if (auto list = MeetingUserNote::listFromJson(*notes))
                l.userNotes = *list;
        l.previous = s.readFileAs<MeetingNotesDocument>(MeetingNotesDocument::fileName, id);
        return l;
    });
    const Loaded loaded = co_await std::move(loading);
    if (!current())
        co_return;
    if (!loaded.record || !loaded.transcript) {
        auto failing = fail(QStringLiteral("missing_transcript"), RetryDecision::giveUp());
        co_await std::move(failing);
        co_return;
    }

    MeetingNotesRequestBody::Input input;
    // A new id for each attempt, unlike jobID, which stays the same over all retries of the job.
    input.operationID = QUuid::createUuid();
    input.safetyIdentifier = snapshot.safetyIdentifier;
    input.notesLanguage = snapshot.notesLanguage;
    input.languageHints = snapshot.languageHints;
    input.startedAt = loaded.record->startedAt;
    input.timeZone = QTimeZone::systemTimeZone();
    input.durationSeconds = loaded.record->durationSeconds;
    input.calendarTitle = loaded.record->calendarTitle;
    input.transcript = *loaded.transcript;
    input.edits = loaded.edits;
    input.userNotes = loaded.userNotes;
    input.contract = m_contract;
    input.customInstructions = snapshot.customInstructions;
    const QStringList terms = m_deps.dictionaryTerms ? m_deps.dictionaryTerms() : QStringList();
    QFuture<Result<MeetingNotesRequestBody, MeetingNotesRequestBody::BuildError>> building =
        QtConcurrent::run(&backgroundPool(), [input, terms]() mutable {
            input.vocabulary = MeetingNotesRequestBody::relevantVocabulary(terms, input.transcript);
            return MeetingNotesRequestBody::build(input);
        });
    const auto body = co_await building;
    if (!body) {
        if (!current())
            co_return;
        if (body.error() == MeetingNotesRequestBody::BuildError::TooShort) {
            // The activity goes last: whoever reads the meeting when it ends finds the record
            // back at "not requested", which tells why there are no notes.
            m_jobs.remove(id);
            auto removing = removeJobFile(id);
            co_await std::move(removing);
            // The job is already out of m_jobs, so current() would be false in any case; only the
            // token tells whether someone else acted on the meeting.
            if (!self || token(id) != t)
                co_return;
            auto resetting = setNotesState(id, MeetingNotesState::NotRequested);
            co_await std::move(resetting);
            if (self && token(id) == t)
                setActivity(id, std::nullopt);
            co_return;
        }
        auto failing = fail(QStringLiteral("request_too_large"), RetryDecision::giveUp());
        co_await std::move(failing);
        co_return;
    }
    if (!current() || !m_jobs.contains(id))
        co_return;
    MeetingNotesJob job = m_jobs.value(id);
    // Counted and saved before the request goes out, so an attempt cut off by a quit still counts.
    // If the save fails, no request is sent.
    job.attempts += 1;
    m_jobs.insert(id, job);
    {
        auto saving = saveJob(id, job);
        if (!co_await std::move(saving)) {
            auto failing = fail(QStringLiteral("save_failed"), RetryDecision::giveUp());
            co_await std::move(failing);
            co_return;
        }
    }
    if (current()) {
        setActivity(id, Activity{Activity::Kind::Generating, MeetingNotesStage::Waiting, {}, {}});
        auto marking = setNotesState(id, MeetingNotesState::Generating);
        co_await std::move(marking);
    }
    if (!current())
        co_return;

    // Captures by value, because the requester may keep the callback. A report that arrives after
    // a cancel, or once the activity has moved on from Generating, changes nothing.
    auto onStage = [self, id, t, cancel](MeetingNotesStage stage) {
        if (!self || !self->isCurrent(id, t, cancel))
            return;
        const auto it = self->m_activity.constFind(id);
        if (it != self->m_activity.cend() && it->kind == Activity::Kind::Generating)
            self->setActivity(id, Activity{Activity::Kind::Generating, stage, {}, {}});
    };
    auto requesting = m_deps.requester->requestNotes(body->data, onStage, cancel);
    const auto result = co_await std::move(requesting);
    if (!self)
        co_return;
    // The order matters: a cancelled or stale run records nothing, a refused contract is tried
    // again with the older one, an AI that is no longer available is waited for, and only what is
    // left goes to retryDecision().
    auto handleFailure = [&](const AiServiceFailure &failure) -> QCoro::Task<void> {
        if (isPlainCancellation(failure) || !current())
            co_return;
        if (failure.code == QLatin1String("unsupported_contract") && m_contract == MeetingNotesRequestBody::Contract::M2) {
            qCInfo(lcMeetingNotes).noquote() << "The Worker doesn't take m2 notes; using m1";
            // Kept in the service, so later runs start with M1. As the condition asks for M2, a
            // second refusal falls through to the ordinary handling instead of repeating. The
            // delay of 0 makes the job due as soon as this run ends.
            m_contract = MeetingNotesRequestBody::Contract::M1;
            auto failing = fail(failure.code, RetryDecision::retry(0), failure.cause);
            co_await std::move(failing);
            co_return;
        }
        // The AI stopped taking requests meanwhile (its service could not start, its token went):
        // the job waits for it rather than spending its retries.
        if (!settings().available) {
            auto failing = fail(failure.code, RetryDecision::waitForAI(), failure.cause);
            co_await std::move(failing);
            co_return;
        }
        const bool online = !waitsForConnection(snapshot);
        auto failing = fail(failure.code, retryDecision(failure, m_jobs.value(id).attempts, online), failure.cause);
        co_await std::move(failing);
    };
    // A write or a retirement that did not happen is retried on the short backoff, so a store
    // that never confirms cannot make the service ask the AI service again without end.
    auto saveFailed = [&]() -> QCoro::Task<void> {
        // Borrows a code that retryDecision() answers with the backoff; the job itself records
        // "save_failed".
        const AiServiceFailure like{QStringLiteral("invalid_response"), true, {}, {}};
        auto failing = fail(QStringLiteral("save_failed"), retryDecision(like, m_jobs.value(id).attempts, true));
        co_await std::move(failing);
    };
    if (!result) {
        auto handling = handleFailure(result.error());
        co_await std::move(handling);
        co_return;
    }
    if (!current())
        co_return;
    {
        auto asking = summaryAllowsWriting(id, t, cancel);
        const bool allowed = co_await std::move(asking);
        if (!allowed)
            co_return;
    }
    // The mapping made with the request turns its local labels back into stored identifiers.
    // Transcript revision and fingerprint come from the loaded data, not from what the store holds
    // by now.
    MeetingNotesDocument document = MeetingNotesDocument::fromReply(result->notes, result->metadata, body->mapping,
                                                                    loaded.record->transcriptRevision, now(),
                                                                    loaded.edits.fingerprint());
    document.generation = json::uuidText(jobID);
    // An earlier item the carry-over keeps as the user's own task reads with names, never with
    // the service's speaker placeholders.
    Json previousTexts = Json::object();
    if (loaded.previous) {
        QList<MeetingPerson> people;
        if (m_deps.people) {
            auto reading = m_deps.people();
            people = co_await std::move(reading);
            if (!current())
                co_return;
        }
        const MeetingSpeakerNames names(loaded.transcript, loaded.edits, m_deps.userFirstName, MeetingSpeakerNames::Labels::standard(), people);
        // Keyed by position in the previous list, as text: the second item is stored under "1".
        for (size_t i = 0; i < loaded.previous->notes.actionItems.size(); ++i)
            previousTexts[std::to_string(i)] = names.displayText(loaded.previous->notes.actionItems[i].text).toStdString();
    }
    const Json notesJson = document.toJson();
    const Json at = json::fromDate(now());
    // Saving the notes and closing the job are one piece of store work, in this order. If the
    // first fails, the job is not closed and can be tried again.
    auto writing = store->run([id, notesJson, previousTexts, at, jobID](MeetingStore &s) -> Result<std::pair<Json, std::optional<MeetingRecord>>> {
        auto saved = s.saveNotes(notesJson, id, previousTexts, at, jobID);
        if (!saved)
            return saved.error();
        auto cleared = s.completeNotesJob(id, jobID);
        if (!cleared)
            return cleared.error();
        return std::pair{*saved, *cleared};
    });
    const auto written = co_await std::move(writing);
    if (!current())
        co_return;
    if (!written) {
        if (MeetingStore::isCancelled(written.error()))
            co_return;
        auto failing = saveFailed();
        co_await std::move(failing);
        co_return;
    }
    const auto &[carry, record] = *written;
    const qint64 carried = json::integer(carry, "carried").value_or(0);
    const qint64 kept = json::integer(carry, "keptAsOwn").value_or(0);
    if (carried || kept)
        Q_EMIT tasksCarriedOver(id, carried, kept);
    // The notes were saved but the store did not confirm the job as done. It is retried, and the
    // next run asks the store again before it sends anything.
    if (!record) {
        auto failing = saveFailed();
        co_await std::move(failing);
        co_return;
    }
    // Read before the job is removed, since value() would then return a default job with another
    // count.
    const qint64 attempts = m_jobs.value(id).attempts;
    m_jobs.remove(id);
    setActivity(id, std::nullopt);
    Q_EMIT notesWritten(id, record->title);
    qCInfo(lcMeetingNotes).noquote() << QStringLiteral("Meeting notes written (attempt %1)").arg(attempts);
}

} // namespace qh

#include "moc_MeetingNotesService.cpp"
