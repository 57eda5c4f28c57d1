/*
 * Works through speech segment jobs with detached worker coroutines and keeps one record per job,
 * in memory and in a log file. enqueue(), consume() and restore() put jobs into the shared State
 * and start workers; each worker takes a job and runs process(), which loads the engine and the
 * audio, may join neighbouring jobs, transcribes, filters and saves. A failed job gets a second
 * attempt from the back of the queue, while an interrupted one returns to the front with its
 * attempt given back. Once the queue is idle, drain() resumes and the engine is let go. restore()
 * belongs before the first new job, as it queues pending records without looking for them in the
 * queue.
 */
#include "meetings/capture/live/MeetingTranscriptionQueue.h"

#include "audio/PCM16WAVFile.h"
#include "core/BackgroundPool.h"
#include "core/Logging.h"
#include "core/ThreadBudget.h"
#include "meetings/capture/CaptureLogging.h"
#include "meetings/capture/live/MeetingSegmentLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QPromise>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>
#include <deque>
#include <map>

namespace qh {

namespace {

// White space at the ends or in a row makes no empty words: " two  words " counts 2. No text
// counts 0.
int64_t wordCount(const std::optional<QString> &text)
{
    if (!text)
        return 0;
    // Unicode white space, as the transcript counts its words: a no-break space separates too.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text->split(whitespace, Qt::SkipEmptyParts).size();
}

Error readError(const PCM16WAVFile::ReadError &error)
{
    return Error{QStringLiteral("segment_audio_unreadable"), QStringLiteral("The meeting audio could not be read."), error.description()};
}

using Waiters = std::vector<std::shared_ptr<QPromise<void>>>;

void release(Waiters &waiters)
{
    // The list is emptied before the first promise finishes, so a waiter added meanwhile is kept
    // for the next release and none is finished twice.
    Waiters list = std::move(waiters);
    waiters.clear();
    for (auto &w : list)
        w->finish();
}

} // namespace

// Everything the workers share. The queue object and each running coroutine hold it by shared_ptr,
// so a suspended worker can outlive the queue object. There is no lock: all of it has to be used
// from one thread, and other code can change it only while a coroutine is suspended at a co_await.
// Values read before a co_await may therefore be stale after it.
struct MeetingTranscriptionQueue::State {
    QString folder;
    MakeEngine makeEngine;
    std::shared_ptr<MeetingASREngine> loadedEngine;
    Clock *clock = nullptr;
    // Ten waits of one second mean up to eleven looks at the file, see loadSamples().
    int sampleWaits = 10;
    Duration sampleWaitInterval = std::chrono::seconds(1);
    // One policy per track, filled by the constructor and never extended or shrunk, so an iterator
    // into it survives a co_await.
    std::map<MeetingTrack, MeetingLanguagePolicy> languages;
    QHash<QString, MeetingSegmentRecord> records;
    QStringList order;
    std::deque<MeetingSegmentJob> queue;
    QHash<QString, qint64> queuedOrder; // each job's place in the order it first came
    QSet<QString> putBackKeys;          // the jobs an interruption put back since the last start
    qint64 nextOrder = 0;
    // Stops workers from taking jobs; jobs are still accepted and recorded.
    bool paused = false;
    // The windows being transcribed: their abort flags and tracks.
    std::vector<WhisperAbortFlagPtr> runningFlags;
    std::vector<MeetingTrack> runningTracks;
    int workers = 0; // worker coroutines alive; each holds at most one window
    int holding = 0; // of those, the ones with a window
    // Once the engine is loaded: one window at a time or two, as measured.
    std::optional<RunsAtOnce> runsAtOnce;
    // Started together with `runsAtOnce`; gives it the times at which runs begin and end.
    QElapsedTimer runClock;
    // One source for all workers alive at the same time, replaced only when the first worker
    // starts after none was left.
    std::unique_ptr<CancellationSource> workerCancel;
    Waiters workerDone;
    // No more jobs are expected, so an empty queue means finished. `closed` is stronger: new jobs
    // are refused and no worker starts.
    bool inputEnded = false;
    bool closed = false;
    Waiters idleWaiters;
    Priority priority = Priority::Utility;
    std::unique_ptr<MeetingSegmentLog> log;
    int64_t transcribedWords = 0;
    std::function<void(const MeetingSegmentRecord &)> recordSaved;

    // A closed queue is idle even with jobs waiting, since no worker will take them. An open one
    // also needs the end of its input, or a short lull between two segments would end drain() and
    // unload the model.
    bool idle() const { return runningFlags.empty() && (closed || (inputEnded && queue.empty())); }

    void resumeIdleWaitersIfIdle()
    {
        if (!idle())
            return;
        release(idleWaiters);
        // The engine goes only when no worker is left that could still be using it; the last one
        // calls this again as it ends.
        if (workers == 0)
            releaseEngine();
    }

    // Nothing is left to transcribe: the model goes (a later job loads it again). Its memory is
    // given back off this thread, since a model's free can take a while.
    void releaseEngine()
    {
        if (!loadedEngine)
            return;
        (void)QtConcurrent::run(&backgroundPool(), [engine = std::move(loadedEngine)]() mutable { engine.reset(); });
        loadedEngine.reset();
        // The measure belongs to the engine that left; process() makes a new one for the next.
        runsAtOnce.reset();
    }

    // A job keeps its first number through retries and interruptions, which is what lets putBack()
    // restore the order.
    void remember(const MeetingSegmentJob &job)
    {
        const QString key = job.key();
        if (!queuedOrder.contains(key))
            queuedOrder.insert(key, nextOrder++);
    }

    // Puts an interrupted job back at the front, to be worked next: after the other jobs put back
    // by the same interruption that came before it, so that windows interrupted together resume
    // in their order, but before every job that was already waiting (a retry waits at the back
    // and keeps its turn there).
    void putBack(const MeetingSegmentJob &job)
    {
        const qint64 place = queuedOrder.value(job.key(), -1);
        // Jobs 3 and 4 are interrupted while 5 waits. If 4 comes back first the queue is 4, 5, and
        // 3 then goes before 4 because its number is lower. If 3 comes first, 4 passes it and
        // stops at 5, which was not put back.
        auto it = std::find_if(queue.begin(), queue.end(), [&](const MeetingSegmentJob &waiting) {
            return !putBackKeys.contains(waiting.key()) || queuedOrder.value(waiting.key(), -1) > place;
        });
        queue.insert(it, job);
        putBackKeys.insert(job.key());
    }

    // Windows going at once now: one until the engine is there, then as measured.
    int runsNow() const { return runsAtOnce ? runsAtOnce->runs() : 1; }

    // Whether `job` may start beside the windows running: each track's windows go in order (its
    // language policy learns from each), unless the engine joins its speech, which is heard in
    // the one language its model knows whatever came before.
    bool mayStartBeside(const MeetingSegmentJob &job) const
    {
        if (runningTracks.empty())
            return true;
        if (std::find(runningTracks.begin(), runningTracks.end(), job.track) == runningTracks.end())
            return true;
        // Before the engine is loaded nothing is known about joining, so a second window of the
        // same track has to wait.
        const auto policy = languages.find(job.track);
        return loadedEngine && policy != languages.end() && loadedEngine->joinsSpeech(policy->second);
    }

    // The next job a worker may start: the first waiting one that may start beside the others,
    // while fewer windows than wanted are running.
    std::optional<MeetingSegmentJob> takeNext()
    {
        if (holding >= runsNow())
            return std::nullopt;
        // A job held back by its track keeps its place while a later one of another track may go
        // first.
        const auto it = std::find_if(queue.begin(), queue.end(), [&](const MeetingSegmentJob &job) { return mayStartBeside(job); });
        if (it == queue.end())
            return std::nullopt;
        MeetingSegmentJob job = *it;
        queue.erase(it);
        putBackKeys.clear(); // work goes on: a later interruption is one of its own
        return job;
    }

    // Must test the same conditions as takeNext(): startWorkerIfNeeded() loops while this is true
    // and counts on the new worker finding a job.
    bool canTakeNext() const
    {
        return holding < runsNow()
            && std::any_of(queue.begin(), queue.end(), [&](const MeetingSegmentJob &job) { return mayStartBeside(job); });
    }

    void forgetRunning(const WhisperAbortFlagPtr &flag)
    {
        runningFlags.erase(std::remove(runningFlags.begin(), runningFlags.end(), flag), runningFlags.end());
    }

    void save(const MeetingSegmentRecord &record)
    {
        // Looked up before the insert below, which replaces the old record and may invalidate the
        // iterator.
        const auto previous = records.constFind(record.key);
        if (previous == records.cend())
            order.push_back(record.key);
        const bool wasDone = previous != records.cend() && previous->status == MeetingSegmentRecord::Status::Done;
        // Words are added only on the change to Done, so saving a finished record again does not
        // count them twice.
        if (record.status == MeetingSegmentRecord::Status::Done && !wasDone)
            transcribedWords += wordCount(record.text);
        records.insert(record.key, record);
        if (recordSaved)
            recordSaved(record);

        // A record that cannot be encoded or written is only logged: the copy in memory is already
        // updated and the listener told, and the transcription goes on.
        auto line = record.encodeLine();
        if (!line) {
            qCCritical(lcMeetingTranscription).noquote() << QStringLiteral("segments.ndjson not written: %1").arg(line.error().detail);
            return;
        }
        if (!log)
            log = std::make_unique<MeetingSegmentLog>(QDir(folder).filePath(MeetingSegmentRecord::fileName));
        if (Status written = log->append(*line); !written)
            qCCritical(lcMeetingTranscription).noquote() << QStringLiteral("segments.ndjson not written: %1").arg(written.error().detail);
    }

    // Starts workers while every one alive holds a window and another may start.
    static void startWorkerIfNeeded(const std::shared_ptr<State> &s)
    {
        // A worker without a window is about to look for a job itself, so a new one is needed only
        // when all are busy.
        while (!s->closed && !s->paused && s->workers == s->holding && s->canTakeNext()) {
            if (s->workers == 0)
                s->workerCancel = std::make_unique<CancellationSource>();
            // Counted before the call, because the worker runs at once up to its first suspension
            // and counts itself out when it ends.
            s->workers += 1;
            runWorker(s); // detached: it keeps the state alive until it ends
        }
    }

    // Takes one job after another until none may start. A job left behind because its track is
    // busy is picked up by the worker on that track once its window is done.
    static QCoro::Task<void> runWorker(std::shared_ptr<State> s)
    {
        // Fetched before anything can suspend, so the worker keeps the token of the source it was
        // started under.
        const CancellationToken token = s->workerCancel->token();
        while (!token.isCancelled() && !s->paused) {
            std::optional<MeetingSegmentJob> job = s->takeNext();
            if (!job)
                break;
            // Both are updated before process() runs, since it calls startWorkerIfNeeded(), which
            // reads them to decide on a second window.
            s->holding += 1;
            s->runningTracks.push_back(job->track);
            // Each task is made in a statement of its own: GCC 12 mishandles by-value temporaries
            // inside a co_await expression.
            QCoro::Task<void> attempt = process(s, *job, token);
            co_await attempt;
            s->holding -= 1;
            // Removes one entry only: two joined windows of the same track have one each.
            s->runningTracks.erase(std::find(s->runningTracks.begin(), s->runningTracks.end(), job->track));
        }
        // The order matters: with the count at 0 close() can be resumed, and only then does the
        // idle check let the engine go.
        s->workers -= 1;
        if (s->workers == 0)
            release(s->workerDone);
        s->resumeIdleWaitersIfIdle();
        if (!s->paused && !s->queue.empty())
            startWorkerIfNeeded(s);
    }

    // Returns the loaded engine or makes it. Until `runsAtOnce` exists runsNow() is 1, so two
    // workers do not load a model at the same time. A failure is not remembered, and the next
    // attempt calls `makeEngine` again.
    static QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> engine(std::shared_ptr<State> s)
    {
        // A copy: QCoro's co_return moves from a named value, which would take the engine away.
        if (s->loadedEngine)
            co_return std::shared_ptr<MeetingASREngine>(s->loadedEngine);
        if (!s->makeEngine)
            co_return Error{QStringLiteral("engine_unavailable"), QStringLiteral("No meeting speech model is available."), {}};
        auto made = co_await s->makeEngine();
        if (!made)
            co_return made.error();
        s->loadedEngine = *made;
        co_return *made;
    }

    // Reads the job's own range [start, end) from its recording file. The file may still be
    // growing, so a missing header or too few samples means waiting and looking again, not failing
    // at once.
    static QCoro::Task<Result<std::vector<float>>> loadSamples(std::shared_ptr<State> s, MeetingSegmentJob job, CancellationToken token)
    {
        const QString path = QDir(s->folder).filePath(segmentName(job.track, job.captureSegment) + QStringLiteral(".wav"));
        for (int attempt = 0;; ++attempt) {
            auto header = PCM16WAVFile::readHeader(path);
            if (header && header->sampleCount >= job.speech.end) {
                auto samples = PCM16WAVFile::readSamples(path, job.speech.start, job.speech.end);
                if (!samples)
                    co_return readError(samples.error());
                co_return std::move(*samples);
            }
            // With 10 waits, attempts 0 to 9 sleep and attempt 10 gives up with a range error.
            if (attempt >= s->sampleWaits)
                co_return readError({PCM16WAVFile::ReadError::Kind::RangeOutOfBounds, 0});
            auto sleep = s->clock->sleep(s->sampleWaitInterval, token);
            if (!co_await sleep)
                co_return Error{QStringLiteral("cancelled"), QStringLiteral("Cancelled."), {}};
        }
    }

    // Settles one job after its attempt ended without a result: put back if it was interrupted,
    // otherwise queued for a retry or marked as failed.
    void failedAttempt(const MeetingSegmentJob &job, const Error &error, const WhisperAbortFlagPtr &flag)
    {
        const QString key = job.key();
        MeetingSegmentRecord record = records.value(key);
        if (flag->isAborted() || isMeetingTranscriptionAborted(error)) {
            // Gives back the attempt that beginAttempt() counted, so pausing any number of times
            // does not use up a job's two tries.
            record.attempts -= 1;
            save(record);
            putBack(job);
        } else {
            qCCritical(lcMeetingTranscription).noquote()
                << QStringLiteral("Segment failed (attempt %1): %2")
                       .arg(qlonglong(record.attempts))
                       .arg(error.detail.isEmpty() ? error.message : error.detail);
            // The first failure leaves attempts at 1 and the job goes to the back; beginAttempt()
            // makes it 2, and a second failure ends here as Failed. Nothing is saved for the
            // retry, as the stored record already says Pending with 1 attempt.
            if (record.attempts < 2) {
                queue.push_back(job);
            } else {
                record.status = MeetingSegmentRecord::Status::Failed;
                save(record);
            }
        }
    }

    // Every job of the window failed or was interrupted alike; interrupted ones go back to the
    // front in their order.
    void failedWindow(const std::vector<MeetingSegmentJob> &jobs, const Error &error, const WhisperAbortFlagPtr &flag)
    {
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
            failedAttempt(*it, error, flag);
        forgetRunning(flag);
    }

    // Starts an attempt of a waiting job: false when it is no longer pending or has used its two
    // attempts (then it is failed).
    bool beginAttempt(const MeetingSegmentJob &job)
    {
        const auto found = records.constFind(job.key());
        if (found == records.cend() || found->status != MeetingSegmentRecord::Status::Pending)
            return false;
        MeetingSegmentRecord record = *found;
        // Reached when an earlier session ended in the middle of the second attempt: its stored
        // record is still Pending with 2 attempts.
        if (record.attempts > 1) {
            record.status = MeetingSegmentRecord::Status::Failed;
            save(record);
            return false;
        }
        // Saved before the work begins, so an attempt that takes the whole program down is counted
        // as well.
        record.attempts += 1;
        save(record);
        return true;
    }

    static MeetingSpeechWindow::Part partOf(const MeetingSegmentJob &job)
    {
        return {job.speech.start, job.speech.end, job.speech.speechStart, job.speech.speechEnd};
    }

    // Takes the waiting jobs of `first`'s recording file whose audio is on disk, in queue order,
    // while their window stays within 30 s. Jobs of other files keep their places.
    std::vector<std::pair<MeetingSegmentJob, std::vector<float>>> takeNeighbours(const MeetingSegmentJob &first)
    {
        std::vector<std::pair<MeetingSegmentJob, std::vector<float>>> taken;
        const QString path = QDir(folder).filePath(segmentName(first.track, first.captureSegment) + QStringLiteral(".wav"));
        // Read once and without waiting: a job whose audio is not complete yet stays queued and
        // gets its wait in loadSamples().
        const auto header = PCM16WAVFile::readHeader(path);
        if (!header)
            return taken;
        std::vector<MeetingSpeechWindow::Part> parts{partOf(first)};
        for (auto it = queue.begin(); it != queue.end();) {
            const MeetingSegmentJob job = *it;
            if (job.track != first.track || job.captureSegment != first.captureSegment || job.speech.end < job.speech.start
                || job.speech.end > header->sampleCount) {
                ++it;
                continue;
            }
            std::vector<MeetingSpeechWindow::Part> more = parts;
            more.push_back(partOf(job));
            // The window needs its parts by start, while the queue may hold a retry out of that
            // order.
            std::stable_sort(more.begin(), more.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
            // Stops at the first job that does not fit instead of trying later ones. Parts of 12 s
            // and 15 s that do not touch take 27.1 s with the gap; another 4 s would make 31.2 s.
            if (MeetingSpeechWindow(more).samples() > MeetingSpeechWindow::kMaxSamples)
                break;
            // Read before the job leaves the queue, so an unreadable one stays there for an
            // attempt of its own.
            auto samples = PCM16WAVFile::readSamples(path, job.speech.start, job.speech.end);
            if (!samples) {
                ++it;
                continue;
            }
            it = queue.erase(it);
            // The job is already out of the queue, rightly so: it is either no longer pending or
            // was just marked as failed. `parts` stays without it.
            if (!beginAttempt(job))
                continue;
            parts = std::move(more);
            taken.emplace_back(job, std::move(*samples));
        }
        return taken;
    }

    // Carries one window from its first job to saved records. Each way out after the flag is
    // registered must settle every job of the window and call forgetRunning(), or idle() would
    // stay false and drain() would not resume.
    static QCoro::Task<void> process(std::shared_ptr<State> s, MeetingSegmentJob first, CancellationToken token)
    {
        if (!s->beginAttempt(first))
            co_return;
        auto flag = std::make_shared<WhisperAbortFlag>();
        // Registered before the first co_await, so a pause or close during the model load or the
        // wait for audio reaches this window too.
        s->runningFlags.push_back(flag);
        QElapsedTimer elapsed;
        // The time saved with the records thus includes loading the engine and waiting for audio.
        elapsed.start();

        auto engineTask = State::engine(s);
        auto engine = co_await engineTask;
        if (!engine) {
            s->failedWindow({first}, engine.error(), flag);
            co_return;
        }
        if (!s->runsAtOnce) {
            s->runsAtOnce.emplace((*engine)->maxConcurrentRuns());
            s->runClock.start();
        }
        auto samplesTask = loadSamples(s, first, token);
        auto samples = co_await samplesTask;
        if (!samples) {
            s->failedWindow({first}, samples.error(), flag);
            co_return;
        }
        const MeetingTrack track = first.track;
        const auto policyIt = s->languages.find(track);
        // A copy: the run keeps the policy as it was at the start, while observe() below teaches
        // the shared one.
        const MeetingLanguagePolicy policy = policyIt != s->languages.end() ? policyIt->second : MeetingLanguagePolicy();
        // The window's jobs by start, each with its own samples.
        std::vector<std::pair<MeetingSegmentJob, std::vector<float>>> jobs;
        jobs.emplace_back(first, std::move(*samples));
        // Checked again after the waits above: an interrupted window should not pull more jobs out
        // of the queue.
        if ((*engine)->joinsSpeech(policy) && !flag->isAborted() && !s->closed && !s->paused) {
            auto neighbours = s->takeNeighbours(first);
            std::move(neighbours.begin(), neighbours.end(), std::back_inserter(jobs));
            std::stable_sort(jobs.begin(), jobs.end(), [](const auto &a, const auto &b) { return a.first.speech.start < b.first.speech.start; });
        }
        std::vector<MeetingSegmentJob> windowJobs;
        std::vector<MeetingSpeechWindow::Part> parts;
        std::vector<std::vector<float>> partSamples;
        std::vector<std::optional<float>> levels;
        double speechSeconds = 0;
        for (auto &[job, audio] : jobs) {
            windowJobs.push_back(job);
            parts.push_back(partOf(job));
            // Measured per part and before the audio is moved away below, as the filter judges
            // each segment by its own level.
            levels.push_back(MeetingSegmentRecord::measureLevelP90(audio));
            // Speech only, without the margins of the audio: frames 8000 to 56000 give 3 s.
            speechSeconds += double(job.speech.speechEnd - job.speech.speechStart) / 16000.0;
            partSamples.push_back(std::move(audio));
        }
        const MeetingSpeechWindow window(parts);
        // A single job needs no window, and its samples are passed on without a copy.
        std::vector<float> joined = jobs.size() == 1 ? std::move(partSamples.front()) : window.join(partSamples);
        partSamples.clear();

        // The other window may start now, beside this one's run.
        startWorkerIfNeeded(s);
        (*engine)->setConcurrentRuns(s->runsNow());
        // Points into the optional, which releaseEngine() may empty during the run; hence the
        // comparison before it is used again.
        RunsAtOnce *runs = s->runsAtOnce ? &*s->runsAtOnce : nullptr;
        const int ticket = runs ? runs->begin(s->runClock.elapsed()) : 0;
        Result<std::vector<MeetingSegmentASR>> results = std::vector<MeetingSegmentASR>{};
        if (windowJobs.size() == 1) {
            auto transcription = (*engine)->transcribe(std::move(joined), policy, speechSeconds, flag);
            auto result = co_await transcription;
            if (result)
                results = std::vector<MeetingSegmentASR>{std::move(*result)};
            else
                results = result.error();
        } else {
            auto transcription = (*engine)->transcribeWindow(window, std::move(joined), policy, speechSeconds, flag);
            results = co_await transcription;
        }
        // The engine (and with it the measure) may have been let go meanwhile.
        if (runs && s->runsAtOnce && runs == &*s->runsAtOnce)
            runs->end(ticket, s->runClock.elapsed(), results && !flag->isAborted() && results->size() == windowJobs.size());
        if (!results) {
            s->failedWindow(windowJobs, results.error(), flag);
            co_return;
        }
        // The flag may be set after the engine has finished; the results are then discarded and
        // the jobs put back. The count has to match because results are paired with jobs by index.
        if (flag->isAborted() || results->size() != windowJobs.size()) {
            s->failedWindow(windowJobs, flag->isAborted() ? meetingTranscriptionAborted() : Error{QStringLiteral("window_mismatch"), QStringLiteral("The meeting audio could not be transcribed."), {}}, flag);
            co_return;
        }
        const qint64 milliseconds = elapsed.elapsed();
        for (size_t i = 0; i < windowJobs.size(); ++i) {
            const MeetingSegmentJob &job = windowJobs[i];
            const MeetingSegmentASR &result = (*results)[i];
            // Starts from the stored record, which carries the key, the job and the attempts
            // already counted.
            MeetingSegmentRecord record = s->records.value(job.key());
            record.engine = (*engine)->identifier();
            record.levelP90 = levels[i];
            // Every job of a joined window gets the time of the whole window, not a share of it.
            record.milliseconds = milliseconds;
            record.language = result.language;
            record.languageProbability = result.languageProbability;
            record.languageSource = result.languageSource;
            record.averageLogProbability = result.averageLogProbability;
            record.noSpeechProbability = result.noSpeechProbability;
            record.meanTokenProbability = result.meanTokenProbability;
            // Speech times are passed relative to the segment's own audio, like the word times:
            // audio from 16000 with speech from 20800 gives 0.3 s.
            const MeetingSegmentFilter::Verdict verdict = MeetingSegmentFilter::verdict(
                result, job.vadMean, levels[i], double(job.speech.speechStart - job.speech.start) / 16000.0,
                double(job.speech.speechEnd - job.speech.start) / 16000.0);
            if (verdict.keep) {
                record.status = MeetingSegmentRecord::Status::Done;
                record.text = verdict.result.text;
                record.words = verdict.result.words;
                const double seconds = double(job.speech.speechEnd - job.speech.speechStart) / 16000.0;
                // Only kept results teach the track's policy, so text the filter rejected cannot
                // sway the language of later windows.
                if (verdict.result.language && verdict.result.languageProbability && policyIt != s->languages.end())
                    policyIt->second.observe(*verdict.result.language, *verdict.result.languageProbability, seconds);
            } else {
                // Final: beginAttempt() takes only pending records and restore() revives only
                // failed ones. The engine's figures are kept in the record, but the text is not.
                record.status = MeetingSegmentRecord::Status::Dropped;
                record.dropReason = verdict.reason;
            }
            s->save(record);
        }
        // Last, so that idle() stays false until every record of the window is saved.
        s->forgetRunning(flag);
    }
};

// The clock is kept by pointer and used by workers, so it has to outlive them and not just this
// object. Each track starts with its own policy over the same candidates.
MeetingTranscriptionQueue::MeetingTranscriptionQueue(QString folder, MakeEngine makeEngine, QStringList candidates, Clock &clock)
    : d(std::make_shared<State>())
{
    d->folder = std::move(folder);
    d->makeEngine = std::move(makeEngine);
    d->clock = &clock;
    for (const MeetingTrack track : kMeetingTracks)
        d->languages.emplace(track, MeetingLanguagePolicy(candidates));
}

// Does not wait for the workers, unlike close(); callers waiting in drain() are resumed.
MeetingTranscriptionQueue::~MeetingTranscriptionQueue()
{
    // A worker still suspended ends at its next step: nothing new starts, the attempt is aborted.
    d->closed = true;
    if (d->workerCancel)
        d->workerCancel->cancel();
    for (const auto &flag : d->runningFlags)
        flag->abort();
    release(d->idleWaiters);
}

void MeetingTranscriptionQueue::setSampleWait(int waits, Duration interval)
{
    d->sampleWaits = waits;
    d->sampleWaitInterval = interval;
}

void MeetingTranscriptionQueue::enqueue(const MeetingSegmentJob &job)
{
    if (d->closed)
        return;
    const QString key = job.key();
    // A key is accepted once, whatever became of its record, so offering a segment again does
    // nothing.
    if (d->records.contains(key))
        return;
    MeetingSegmentRecord record;
    record.key = key;
    record.job = job;
    // The record comes before the queue entry: beginAttempt() passes over a job without one, and a
    // stored record lets restore() find the job in a later session.
    d->save(record);
    d->remember(job);
    d->queue.push_back(job);
    State::startWorkerIfNeeded(d);
}

QCoro::Task<void> MeetingTranscriptionQueue::consume(std::shared_ptr<AsyncStream<MeetingSegmentJob>> stream)
{
    // Holds the state through the waits below; nothing after this line touches the queue object,
    // which may be gone by then.
    auto s = d;
    while (true) {
        std::optional<MeetingSegmentJob> job = co_await stream->next();
        if (!job)
            break;
        // Goes on reading instead of leaving, so the stream is still emptied to its end after a
        // close.
        if (s->closed)
            continue;
        const QString key = job->key();
        if (s->records.contains(key))
            continue;
        MeetingSegmentRecord record;
        record.key = key;
        record.job = *job;
        s->save(record);
        s->remember(*job);
        s->queue.push_back(*job);
        State::startWorkerIfNeeded(s);
    }
    s->inputEnded = true;
    s->resumeIdleWaitersIfIdle();
}

// Resumes when the queue is idle, so it keeps waiting until the input has ended or the queue is
// closed. A paused queue with jobs left does not resume it.
QCoro::Task<void> MeetingTranscriptionQueue::drain()
{
    auto s = d;
    if (s->idle())
        co_return;
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    s->idleWaiters.push_back(waiter);
    co_await waiter->future();
}

// Stops for good and waits until the workers have ended. Interrupted jobs stay pending in the log,
// so restore() can take them up again.
QCoro::Task<void> MeetingTranscriptionQueue::close()
{
    auto s = d;
    // Set first, so that no worker reacting to the cancel or the abort can start another.
    s->closed = true;
    if (s->workerCancel)
        s->workerCancel->cancel();
    for (const auto &flag : s->runningFlags)
        flag->abort();
    if (s->workers > 0) {
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        s->workerDone.push_back(waiter);
        co_await waiter->future();
    }
    // Only after the last worker, since putting an interrupted job back still writes its record.
    if (s->log)
        s->log->close();
    s->resumeIdleWaitersIfIdle();
}

// Pausing aborts the running windows, and their jobs return to the front. If the queue is resumed
// before an aborted window has wound up, its worker simply carries on with the next job.
void MeetingTranscriptionQueue::setPaused(bool paused)
{
    d->paused = paused;
    if (paused) {
        for (const auto &flag : d->runningFlags)
            flag->abort();
    } else {
        State::startWorkerIfNeeded(d);
    }
}

void MeetingTranscriptionQueue::setPriority(Priority priority)
{
    d->priority = priority;
}

// For callers that use enqueue() without a stream; consume() does the same at its end. If
// everything is already done, drain() is resumed here.
void MeetingTranscriptionQueue::finishInput()
{
    d->inputEnded = true;
    d->resumeIdleWaitersIfIdle();
}

// `saved` runs inside save(), also while takeNeighbours() walks the queue, so it must not add jobs
// from within the call.
void MeetingTranscriptionQueue::setRecordSaved(std::function<void(const MeetingSegmentRecord &)> saved)
{
    d->recordSaved = std::move(saved);
}

bool MeetingTranscriptionQueue::isPaused() const
{
    return d->paused;
}

// Copies in the order the keys were first saved, which is neither the order of completion nor of
// speech times.
std::vector<MeetingSegmentRecord> MeetingTranscriptionQueue::orderedRecords() const
{
    std::vector<MeetingSegmentRecord> list;
    for (const QString &key : d->order) {
        const auto it = d->records.constFind(key);
        if (it != d->records.cend())
            list.push_back(*it);
    }
    return list;
}

int64_t MeetingTranscriptionQueue::transcribedWords() const
{
    return d->transcribedWords;
}

// Rebuilds the state from the log: records and word count first, then the language policies from
// finished segments, then the queue from pending ones. With `retryingFailed`, failed segments are
// queued again as well.
QCoro::Task<void> MeetingTranscriptionQueue::restore(bool retryingFailed)
{
    auto s = d;
    const std::vector<MeetingSegmentRecord> loaded =
        MeetingSegmentRecord::load(QDir(s->folder).filePath(MeetingSegmentRecord::fileName));
    for (const MeetingSegmentRecord &r : loaded) {
        // A key that is already known keeps its place in the order, while its record is replaced
        // by the loaded one.
        if (!s->records.contains(r.key))
            s->order.push_back(r.key);
        s->records.insert(r.key, r);
    }
    // Counted afresh, because records put in directly above bypass the counting in save().
    s->transcribedWords = 0;
    for (const MeetingSegmentRecord &r : std::as_const(s->records)) {
        if (r.status == MeetingSegmentRecord::Status::Done)
            s->transcribedWords += wordCount(r.text);
    }
    std::vector<MeetingSegmentJob> pending;
    for (const QString &key : std::as_const(s->order)) {
        MeetingSegmentRecord record = s->records.value(key);
        if (record.status == MeetingSegmentRecord::Status::Failed && retryingFailed) {
            record.status = MeetingSegmentRecord::Status::Pending;
            // Without this, beginAttempt() would find the two used attempts and fail the job again
            // at once.
            record.attempts = 0;
            // The key is known, so save() does not append to `order` while this loop walks it.
            s->save(record);
        }
        const double speechSeconds = double(record.job.speech.speechEnd - record.job.speech.speechStart) / 16000.0;
        // Teaches the track's policy what the earlier session heard, so it does not start from
        // nothing.
        if (record.status == MeetingSegmentRecord::Status::Done && record.language && record.languageProbability) {
            const auto it = s->languages.find(record.job.track);
            if (it != s->languages.end())
                it->second.observe(*record.language, *record.languageProbability, speechSeconds);
        } else if (record.status == MeetingSegmentRecord::Status::Pending) {
            // A damaged line may hold an end before its start; that range cannot be read.
            if (record.job.speech.end < record.job.speech.start) {
                record.status = MeetingSegmentRecord::Status::Failed;
                s->save(record);
                continue;
            }
            s->queue.push_back(record.job);
        }
    }
    // By start time across both tracks and recording files, then by track, so equal starts have a
    // fixed order.
    std::stable_sort(s->queue.begin(), s->queue.end(), [](const MeetingSegmentJob &a, const MeetingSegmentJob &b) {
        if (a.speech.start != b.speech.start)
            return a.speech.start < b.speech.start;
        return trackRawValue(a.track) < trackRawValue(b.track);
    });
    // Numbered after sorting, so that putBack() later follows the order in which the jobs are
    // worked.
    for (const MeetingSegmentJob &job : s->queue)
        s->remember(job);
    // Started only now, with all jobs queued and the policies taught; a worker starting earlier
    // would miss both.
    State::startWorkerIfNeeded(s);
    co_return;
}

} // namespace qh
