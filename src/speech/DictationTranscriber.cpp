/*
 * Transcribes a dictation while it is still being recorded, so that little is left to compute at
 * the release. A poll loop reads new samples on a serial I/O executor, runs voice activity over
 * them and feeds the frames to a planner. The planner's cuts become chunk jobs, closed speech
 * stretches become drafts, and language passes go to the front of the same queue. One worker
 * coroutine takes the jobs in turn. finish() reads the rest, drops what is queued, waits for the
 * job under way and returns joined chunks, a draft that still fits, or a result that leaves the
 * whole recording to be transcribed. The state inside IoState belongs to the executor, so other
 * code reaches it by posting a task.
 */
#include "speech/DictationTranscriber.h"

#include "core/BackgroundPool.h"
#include "speech/SpeechLogging.h"

#include "core/Cancellation.h"
#include "core/SerialExecutor.h"
#include "core/ThreadBudget.h"

#include <QHash>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <deque>
#include <utility>

namespace qh {

namespace {

constexpr double kRate = 16000.0;
// 2048 samples are 0.128 s. Polls stay this far behind the source's count; the final read is given
// its end and goes without the margin.
constexpr int64_t kReadMargin = 2048;
// 30 s at 16,000 samples a second. It is also the longest stretch a draft may cover.
constexpr int64_t kFirstWindow = 480'000;
// A dictation shorter than this is not checked for a foreign language.
constexpr double kForeignCheckSeconds = 3.0;

// Executor tasks hold this by shared pointer, so a task still queued has valid state whatever
// becomes of its owner.
struct IoState {
    std::unique_ptr<StreamingVAD> vad;
    int64_t readSamples = 0;
    // Every sample read so far, from the first: at the release the whole recording is in memory.
    // Not once a chunk is committed: the chunks' end reads the file to check it.
    std::vector<float> kept;
    // Goes from true to false once and is not set back, since samples dropped in between would
    // leave a gap in kept.
    bool keeps = true;
};

// ok is false when the source could not give its count or its samples; the frames are then empty
// and the position is where it was.
struct IoResult {
    bool ok = true;
    int64_t readSamples = 0;
    std::vector<VADFrame> frames;
    // The final read only: the kept samples, exactly [0, end), and their quality.
    std::optional<std::vector<float>> all;
    std::optional<AudioQualityMetrics> quality;
};

// Reads new samples up to `end` (while recording: the file's count minus a margin) and runs
// voice activity over them. Only on the transcriber's I/O executor.
IoResult readAndAnalyze(IoState &state, const DictationAudioSource &source, std::optional<int64_t> end, bool flush)
{
    IoResult result;
    int64_t available = 0;
    if (end) {
        available = *end;
    } else {
        const auto count = source.sampleCount();
        if (!count.ok())
            return IoResult{false, state.readSamples, {}};
        available = count.value() - kReadMargin;
    }
    // Early in a recording available can be negative: a count of 1,000 gives 1,000 - 2,048 =
    // -1,048, so nothing is read and the position stays at 0.
    if (state.readSamples < available) {
        auto samples = source.samples(SampleRange{state.readSamples, available});
        if (!samples.ok())
            return IoResult{false, state.readSamples, {}};
        // Moves on by the range asked for, even if the source gave fewer samples. The size test at
        // the end notices such a shortfall.
        state.readSamples = available;
        if (state.vad && !samples.value().empty())
            result.frames = state.vad->analyze(samples.value());
        if (state.keeps)
            state.kept.insert(state.kept.end(), samples.value().begin(), samples.value().end());
    }
    if (flush && state.vad) {
        auto rest = state.vad->finish();
        // What the detector gives at its end goes behind this read's frames, because the planner
        // takes frames in time order.
        result.frames.insert(result.frames.end(), rest.begin(), rest.end());
    }
    result.readSamples = state.readSamples;
    if (flush && end) {
        // The recording as it ended; a read past its end (a file that shrank) keeps nothing.
        if (state.keeps && int64_t(state.kept.size()) == *end) {
            // Measured before the move below, which takes the samples out of kept.
            result.quality = AudioQualityMetrics::measure(state.kept, kRate);
            result.all = std::move(state.kept);
        }
        state.kept = {};
    }
    return result;
}

// Unreadable and Changed both discard the chunks, each under its own reason. Quality comes with
// Unchanged alone.
enum class FileCheckKind { Unchanged, Unreadable, Changed };
struct FileCheck {
    FileCheckKind kind = FileCheckKind::Unreadable;
    std::optional<AudioQualityMetrics> quality;
};

double elapsedMs(Duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

QString DictationTranscriberReport::finishRawValue(Finish finish)
{
    switch (finish) {
    case Finish::Whole: return QStringLiteral("whole");
    case Finish::Tail: return QStringLiteral("tail");
    case Finish::Nothing: return QStringLiteral("nothing");
    case Finish::Draft: return QStringLiteral("draft");
    }
    return {};
}

std::optional<DictationTranscriberReport::Finish> DictationTranscriberReport::finishFromRawValue(const QString &raw)
{
    // Searches with the function that writes the strings, so both directions agree as long as a
    // new finish is added to this list too. The match is exact, and an unknown string gives
    // nothing.
    for (auto f : {Finish::Whole, Finish::Tail, Finish::Nothing, Finish::Draft}) {
        if (finishRawValue(f) == raw)
            return f;
    }
    return std::nullopt;
}

// Hashes the raw bytes, so a float that differs in one bit counts as a change. The seed is Qt's
// for this process: compare these values within one run and do not store them.
uint64_t DictationTranscriber::windowHash(const std::vector<float> &samples)
{
    return qHashBits(samples.data(), samples.size() * sizeof(float), QHashSeed::globalSeed());
}

struct DictationTranscriber::Private {
    Private() : io(QStringLiteral(".dictationTranscriber")) {}

    Setup setup;
    DictationASREngine *engine = nullptr;
    std::shared_ptr<DictationAudioSource> source;
    MakeVAD makeVAD;
    std::optional<QFuture<bool>> modelReady;
    DictationAbortPtr abort;
    Clock *clock = nullptr;

    bool hasVAD = false;
    ChunkPlanner planner;
    ChunkedTranscript transcript;
    // The executor's position as of the last result that came back; it may trail
    // IoState::readSamples while a read is under way.
    int64_t readSamples = 0;
    bool pollStarted = false;
    CancellationSource pollCancel;
    bool workerRunning = false;
    // Made anew for each run of the worker; finish() waits on it for the job under way.
    std::shared_ptr<QPromise<void>> workerDone;
    // Language jobs enter at the front, chunks and drafts at the back. Chunks must keep the order
    // of their cuts, because transcribedEnd() takes the last one's end as the end of all of them.
    std::deque<Job> jobs;
    // Set by finish() and cancel() and not cleared. Afterwards frames still reach the planner, but
    // they queue no job.
    bool ended = false;
    // The first reason to give up on the chunks. It does not fail the dictation: finish() turns it
    // into a whole-recording result.
    std::optional<QString> failure;
    // Each recognised window with the hash of its samples, so that the release can tell whether
    // the file still holds what was transcribed.
    std::vector<std::pair<SampleRange, uint64_t>> chunkHashes;
    DictationTranscriberReport report;
    WholeRecordingLanguage language;
    bool isLanguageLocked = false;
    int64_t earlyPasses = 0;
    // Counted in seconds of analysed audio, not on the clock, so slow polls do not use up the
    // wait.
    double nextEarlyLook = 0;
    // create() clears this for the Detect mode with early detection enabled; otherwise the early
    // passes are skipped.
    bool earlyDone = true;
    bool languageJobQueued = false; // queued or under way: one language pass at a time
    bool firstWindowQueued = false;
    bool foreignCheckMade = false; // heard on the first chunk's pass (with or without a result)
    // The recording in memory, filled by the final read if no samples were dropped or missing.
    std::optional<PreparedRecording> prepared;
    // This side's copy of IoState::keeps, which must not be read outside the executor.
    bool keepingSamples = true;

    // The last draft that ran (see the class comment), and the one under way with its flag.
    struct Draft {
        SampleRange stretch; // from the end of the last chunk (0 without one)
        SampleRange window;  // what it ran over: [0, end) without a chunk
        WhisperRun run;
        uint64_t hash = 0;
        bool heardLanguages = false; // a chunk's draft made the foreign-language check
    };
    std::optional<Draft> draft;
    std::optional<SampleRange> draftUnderWay;
    WhisperAbortFlagPtr draftFlag;
    // How many closed speech segments were already seen; a higher count in feed() means that a new
    // one closed.
    size_t closedStretches = 0;

    // Touched only on `io`.
    std::shared_ptr<IoState> ioState = std::make_shared<IoState>();
    SerialExecutor io;

    // Keeps the first reason, since later failures tend to follow from it. The queue is emptied
    // and the worker loop stops before its next job, but a pass under way runs to its end.
    void fail(const QString &reason)
    {
        if (failure)
            return;
        failure = reason;
        jobs.clear();
    }

    // A frame is 512 samples, or 32 ms, so 100 frames are 3.2 s. Silence counts as well as speech.
    double secondsOfAudio() const { return static_cast<double>(planner.speech().frameCount() * 512) / kRate; }

    // The samples belong to the executor, so the drop is posted and takes its turn between reads.
    // The exchange makes later cuts post nothing.
    void stopKeepingSamples()
    {
        if (std::exchange(keepingSamples, false))
            io.post([state = ioState] {
                state->keeps = false;
                state->kept = {};
            });
    }

    // Called from start() and again from finish(), so a dictation released without a start still
    // gets its detector. A missing factory and a factory that gives null end in the same failure.
    void ensureVoiceActivity()
    {
        if (hasVAD || failure)
            return;
        std::unique_ptr<StreamingVAD> vad = makeVAD ? makeVAD() : nullptr;
        if (!vad) {
            fail(QStringLiteral("vad_unavailable"));
            return;
        }
        // Set before the executor has the detector. That is in order because the task below is
        // posted ahead of the next read, and the executor runs its tasks one after another.
        hasVAD = true;
        // A lambda that captured the unique_ptr itself could not be copied; the shared holder
        // makes the task copyable.
        auto holder = std::make_shared<std::unique_ptr<StreamingVAD>>(std::move(vad));
        io.post([state = ioState, holder] { state->vad = std::move(*holder); });
    }

    // The state, the flag and the planner's own flag have to change together: passes take the
    // hint, the queueing code tests the flag, and the planner plans by its copy.
    void lockLanguage(const QString &code, LanguageSource source, std::optional<LanguageDecision> decision)
    {
        language.hint = code;
        language.candidates.clear();
        language.source = source;
        language.decision = std::move(decision);
        isLanguageLocked = true;
        planner.setLanguageLocked(true);
    }

    // Queues at most one language pass. Early passes come first; the pass over the first 30 s is
    // considered once they are done. It runs after each feed and again after an early pass.
    void scheduleLanguageJobs()
    {
        if (ended)
            return;
        const double t = secondsOfAudio();
        const EarlyLanguageDetectionConfiguration &e = setup.language.earlyDetection;
        if (isLanguageLocked || languageJobQueued)
            return;
        if (!earlyDone) {
            if (t < nextEarlyLook)
                return;
            if (e.giveUpAfter <= t) {
                // Does not return: with 30 s already read, the first-window pass can be queued in
                // this same call.
                earlyDone = true;
            } else {
                const SpeechSummary s = planner.speech().summary();
                // With the defaults the first pass needs 2 s of speech and the second 5 s.
                const double needed = earlyPasses > 0 ? e.secondPassSpeechSeconds : e.firstPassSpeechSeconds;
                if (s.speechSeconds >= needed) {
                    // Begins 0.2 s before the first speech so that its onset is not clipped.
                    // Speech at 0.1 s would give -1,600, which is raised to 0.
                    const int64_t start = std::max<int64_t>(0, static_cast<int64_t>((s.firstSpeechStart - 0.2) * kRate));
                    // At most 12 s by default, or 192,000 samples, and not beyond what has been
                    // read.
                    const int64_t end = std::min(start + static_cast<int64_t>(e.maximumSeconds * kRate), readSamples);
                    if (start < end) {
                        languageJobQueued = true;
                        // Ahead of waiting chunks, so that they can run with the language this
                        // pass finds.
                        jobs.push_front(Job{Job::Kind::EarlyLanguage, SampleRange{start, end}, s.speechSeconds});
                        return;
                    }
                }
                // Too little speech yet. With the defaults, a look at 2.6 s puts the next one at
                // 4.1 s.
                nextEarlyLook = t + e.pollInterval;
                return;
            }
        }
        // Waits for the full window, because the pass reads exactly these 480,000 samples. The
        // flag stays set, so the pass is made once at most, whatever it finds.
        if (!firstWindowQueued && readSamples >= kFirstWindow) {
            firstWindowQueued = true;
            languageJobQueued = true;
            jobs.push_front(Job{Job::Kind::FirstWindowLanguage, {}, 0});
        }
    }

    // Takes frames after the release too, since the planner needs them to judge the tail and
    // whether there was speech; the tests of ended keep them from adding jobs.
    void feed(const std::vector<VADFrame> &frames, const std::shared_ptr<DictationTranscriber> &self)
    {
        bool closed = false;
        for (const VADFrame &frame : frames) {
            if (auto cut = planner.append(frame.probability); cut && !ended) {
                jobs.push_back(Job{Job::Kind::Chunk, *cut, 0});
                // From the first chunk on, the release checks the file instead of the samples in
                // memory.
                stopKeepingSamples();
            }
            if (const size_t stretches = planner.speech().closedSegments().size(); stretches > closedStretches) {
                closedStretches = stretches;
                closed = true;
            }
        }
        // After the loop, so several stretches closed in one read lead to one draft, over all of
        // them and behind the chunks just queued.
        if (closed && !ended)
            queueDraft();
        scheduleLanguageJobs();
        if (!ended)
            startWorkerIfNeeded(self);
    }

    // The end of what is planned, while transcribedEnd() is the end of what is recognised. With a
    // first cut at 400,000 still in the queue they are 400,000 and 0, and a draft has to wait
    // until they agree.
    int64_t lastCut() const { return planner.cuts().empty() ? 0 : planner.cuts().back(); }
    int64_t transcribedEnd() const { return transcript.chunks.empty() ? 0 : transcript.chunks.back().range.upper; }

    // A draft of what the release would recognise next, over the speech closed so far. Behind the
    // chunks already queued; a newer stretch replaces one still waiting.
    void queueDraft()
    {
        // Without a settled language a draft could run under another hint than the release would
        // use.
        if (!isLanguageLocked || failure)
            return;
        const SampleRange stretch{lastCut(), planner.speech().audioEnd()};
        if (!(planner.speech().speechSeconds(stretch.lower, stretch.upper) > 0))
            return; // the pause after a cut
        // Within one window: a longer recording's pass is several, and it is cut into chunks anyway.
        if ((stretch.lower == 0 ? stretch.upper : stretch.count()) > kFirstWindow)
            return;
        // The one under way missed this stretch: whisper.cpp stops it after its encoder pass.
        if (draftUnderWay && draftFlag && !draftCovers(*draftUnderWay, stretch.upper))
            draftFlag->abort();
        for (Job &job : jobs) {
            if (job.kind == Job::Kind::Draft) {
                // The waiting job takes the new range in place, so the queue holds one draft at
                // most.
                job.range = stretch;
                return;
            }
        }
        jobs.push_back(Job{Job::Kind::Draft, stretch, 0});
    }

    // Whether a draft of `stretch` holds all that is left to recognise of a recording of `end`
    // samples: it starts where the transcribed chunks end and no speech follows it.
    bool draftCovers(const SampleRange &stretch, int64_t end) const
    {
        // For a draft of [0, 80,000) and an end of 96,000, silence in the last second means it
        // covers the recording; any speech there means it does not. A chunk transcribed since the
        // draft moves transcribedEnd() and rules it out as well.
        return stretch.lower == transcribedEnd() && !(planner.speech().speechSeconds(stretch.upper, end) > 0);
    }

    void startWorkerIfNeeded(const std::shared_ptr<DictationTranscriber> &self)
    {
        if (workerRunning || jobs.empty() || failure || abort->isAborted())
            return;
        // The flag and the promise must be in place before runJobs(), which runs at once up to its
        // first suspension and may even finish there.
        workerRunning = true;
        workerDone = std::make_shared<QPromise<void>>();
        workerDone->start();
        runJobs(self);
    }

    // Reads on the background pool so that the file does not hold up the caller. The task holds
    // the source itself, and the shared pointer spares a copy of the samples when the future gives
    // its result.
    QCoro::Task<Result<std::vector<float>>> read(SampleRange range)
    {
        std::shared_ptr<DictationAudioSource> src = source;
        QFuture<std::shared_ptr<Result<std::vector<float>>>> reading =
            QtConcurrent::run(&backgroundPool(), [src, range] {
                return std::make_shared<Result<std::vector<float>>>(src->samples(range));
            });
        auto result = co_await reading;
        co_return std::move(*result);
    }

    // Gives nothing if the engine has no context; the callers treat that as a language not found,
    // not as a failure of the dictation.
    QCoro::Task<std::optional<LanguageProbabilities>> detect(std::vector<float> samples)
    {
        WhisperContextPtr context = engine->whisperContext();
        if (!context)
            co_return std::nullopt;
        const SampleBuffer buffer = makeSampleBuffer(std::move(samples)); // named: see transcribeChunk
        co_return co_await context->detectLanguage(buffer);
    }

    // Holds a weak pointer while it sleeps, so the loop does not keep the transcriber alive. The
    // strong one lasts for a single poll. The next sleep starts after the poll is done, so polls
    // do not overlap. The clock must outlive the loop.
    static QCoro::Task<void> pollLoop(std::weak_ptr<DictationTranscriber> weak, CancellationToken token, Clock *clock,
                                      Duration interval)
    {
        while (!token.isCancelled()) {
            co_await clock->sleep(interval, token);
            auto self = weak.lock();
            // Looked at again after the sleep, during which the dictation may have been released
            // or cancelled.
            if (!self || token.isCancelled())
                co_return;
            co_await self->d->poll(self);
        }
    }

    QCoro::Task<void> poll(std::shared_ptr<DictationTranscriber> self)
    {
        if (ended || failure)
            co_return;
        std::shared_ptr<IoState> state = ioState;
        std::shared_ptr<DictationAudioSource> src = source;
        QFuture<std::shared_ptr<IoResult>> reading = io.submit(
            [state, src] { return std::make_shared<IoResult>(readAndAnalyze(*state, *src, std::nullopt, false)); });
        const std::shared_ptr<IoResult> r = co_await reading;
        if (!r->ok) {
            // After the release a failed poll is left alone: finish() makes its own read and
            // judges by that.
            if (!ended)
                fail(QStringLiteral("audio_read"));
            co_return;
        }
        readSamples = r->readSamples;
        // The release may come while this read is under way. Its frames must still be fed, because
        // the executor has moved past these samples and will not analyse them again.
        if (!r->frames.empty() || !ended)
            feed(r->frames, self);
    }

    // The pointer is taken by value, so the transcriber lives until the worker is done.
    static QCoro::Task<void> runJobs(std::shared_ptr<DictationTranscriber> self)
    {
        Private *d = self->d.get();
        if (d->modelReady) {
            QFuture<bool> ready = *d->modelReady;
            co_await ready;
            // A cancelled future, or one that finished without a value, counts as no model;
            // result() is reached only when there is one.
            const bool ok = !ready.isCanceled() && ready.resultCount() > 0 && ready.result();
            if (!ok)
                d->fail(QStringLiteral("model_unavailable"));
        }
        // Tested between jobs: once finish() has cleared the queue, the job under way is the last.
        while (!d->failure && !d->abort->isAborted() && !d->jobs.empty()) {
            const Job job = d->jobs.front();
            d->jobs.pop_front();
            co_await d->run(job);
        }
        // Cleared before the promise finishes, so whoever resumes on it sees no worker running.
        d->workerRunning = false;
        if (d->workerDone)
            d->workerDone->finish();
    }

    // A job counts wholly to the side on which it ends: an 800 ms pass with the release 100 ms
    // before its end adds 800 ms to computeMsAfterRelease.
    QCoro::Task<void> run(Job job)
    {
        const Duration started = clock->now();
        co_await runBody(job);
        const double ms = elapsedMs(clock->now() - started);
        if (ended)
            report.computeMsAfterRelease += ms;
        else
            report.computeMsWhileRecording += ms;
    }

    QCoro::Task<void> runBody(Job job)
    {
        switch (job.kind) {
        case Job::Kind::EarlyLanguage:
            co_await earlyLanguagePass(job);
            // Only now: while a pass is under way, the polls must not queue the next one (under
            // load a pass outlasts the poll interval, and the release then waited for a third).
            languageJobQueued = false;
            scheduleLanguageJobs();
            co_return;
        case Job::Kind::Chunk:
            co_await transcribeChunk(job.range, planner.window(job.range));
            co_return;
        case Job::Kind::FirstWindowLanguage:
            co_await firstWindowLanguagePass();
            // Nothing is scheduled after this one: it is queued once, and not before the early
            // passes are done.
            languageJobQueued = false;
            co_return;
        case Job::Kind::Draft:
            co_await runDraft(job.range);
            co_return;
        }
    }

    QCoro::Task<void> runDraft(SampleRange stretch)
    {
        // A chunk cut since it was queued: it no longer starts where the release would.
        if (ended || stretch.lower != lastCut() || stretch.lower != transcribedEnd())
            co_return;
        // From the start the draft stands for the pass over the whole recording and uses that
        // call. Later it stands for the tail and takes the planner's window, as a chunk does.
        const bool whole = stretch.lower == 0;
        const SampleRange window = whole ? stretch : planner.window(stretch);
        auto samples = co_await read(window);
        // A draft is only a head start: nothing fails with it, and the release makes its own pass.
        // One queued meanwhile has more of the speech.
        const bool newer = std::any_of(jobs.begin(), jobs.end(), [](const Job &job) { return job.kind == Job::Kind::Draft; });
        if (!samples.ok() || ended || newer)
            co_return;
        auto flag = std::make_shared<WhisperAbortFlag>();
        // Attached to the dictation's abort so that cancelling stops the draft too. draftFlag
        // keeps it within reach for stopping this draft alone.
        abort->attach(flag);
        draftFlag = flag;
        draftUnderWay = stretch;
        const SampleBuffer buffer = makeSampleBuffer(std::move(samples.value()));
        ++report.draftPasses;
        // As the release would run it: the whole recording's pass (which hears the languages of a
        // check that may be due by the release), or the tail's as a chunk.
        const bool hearsOnChunk = !whole && hearsForeignCheck(window);
        WhisperRun result = whole ? co_await engine->transcribeRecording(buffer, language.hint, flag,
                                                                         setup.language.checksForeignLanguage)
                                  : co_await engine->transcribeSamples(buffer, language.hint, flag, hearsOnChunk);
        // Cleared whatever the result, so that no later call aborts a flag whose pass is over.
        draftFlag.reset();
        draftUnderWay.reset();
        // A draft that did not succeed leaves the previous one in place; the release tests for
        // itself whether that one still covers the speech.
        if (result.status != WhisperRun::Status::Succeeded || abort->isAborted())
            co_return;
        // Stored with the hash of the samples it heard, which the release compares with the
        // recording before it uses the run.
        draft = Draft{stretch, window, std::move(result), windowHash(*buffer), hearsOnChunk};
    }

    // A chunk's pass over `window` makes the foreign-language check: the first window that
    // starts the recording.
    bool hearsForeignCheck(const SampleRange &window) const
    {
        return setup.language.checksForeignLanguage && !foreignCheckMade && window.lower == 0;
    }

    // A pass that cannot give an answer ends the early detection instead of failing the dictation;
    // the pass over the first 30 s may still settle the language.
    QCoro::Task<void> earlyLanguagePass(Job job)
    {
        const EarlyLanguageDetectionConfiguration &e = setup.language.earlyDetection;
        // Counted before the work, so a pass that gives nothing has used its turn.
        ++earlyPasses;
        ++report.languagePasses;
        if (setup.language.mode != DictationLanguagePlan::Mode::Detect) {
            earlyDone = true;
            co_return;
        }
        auto samples = co_await read(job.range);
        if (!samples.ok()) {
            earlyDone = true;
            co_return;
        }
        const auto map = co_await detect(std::move(samples.value()));
        if (!map) {
            earlyDone = true;
            co_return;
        }
        // Only the plan's candidates compete, however probable another language is.
        const auto best = mostProbableLanguage(restrictLanguageProbabilities(*map, setup.language.candidates));
        if (!best) {
            earlyDone = true;
            co_return;
        }
        // At the default of 0.9, a best of 0.93 locks the language. A best of 0.85 leads to a
        // second look after the first pass and ends the early detection after the second.
        if (best->second >= e.minimumProbability) {
            earlyDone = true;
            lockLanguage(best->first, LanguageSource::EarlyDetection, LanguageDecision{best->first, best->second, job.speechSeconds});
        } else if (earlyPasses < 2) {
            // Counted from the end of this pass, since the recording went on while it ran.
            nextEarlyLook = secondsOfAudio() + e.pollInterval;
        } else {
            earlyDone = true;
        }
    }

    // Takes the most probable language without a minimum, as this is the last pass made for the
    // language while recording. A failed read or detection leaves the language open.
    QCoro::Task<void> firstWindowLanguagePass()
    {
        ++report.languagePasses;
        auto samples = co_await read(SampleRange{0, kFirstWindow});
        if (!samples.ok())
            co_return;
        const auto map = co_await detect(std::move(samples.value()));
        if (!map)
            co_return;
        switch (setup.language.mode) {
        // A fixed language is locked from create() on, so scheduleLanguageJobs() queues no pass
        // for it.
        case DictationLanguagePlan::Mode::Fixed:
            break;
        case DictationLanguagePlan::Mode::Detect:
            if (const auto best = mostProbableLanguage(restrictLanguageProbabilities(*map, setup.language.candidates)))
                lockLanguage(best->first, LanguageSource::StopDetection, LanguageDecision{best->first, best->second, std::nullopt});
            break;
        case DictationLanguagePlan::Mode::Whisper:
            // Whisper mode has no candidates to restrict to, so the top language of the whole map
            // is taken, and no decision is recorded.
            if (const auto best = mostProbableLanguage(topLanguages(*map, 1)))
                lockLanguage(best->first, LanguageSource::WhisperAutoDetect, std::nullopt);
            break;
        }
    }

    // range is the part this chunk stands for and window is what the engine hears. Unlike a draft,
    // a chunk that fails fails the chunked transcription, since the chunks after it would leave a
    // gap.
    QCoro::Task<void> transcribeChunk(SampleRange range, SampleRange window)
    {
        auto samples = co_await read(window);
        if (!samples.ok()) {
            fail(QStringLiteral("audio_read"));
            co_return;
        }
        auto flag = std::make_shared<WhisperAbortFlag>();
        abort->attach(flag);
        const SampleBuffer buffer = makeSampleBuffer(std::move(samples.value()));
        // The first chunk's window starts the recording: its pass hears the check's languages.
        const bool checks = hearsForeignCheck(window);
        const WhisperRun result = co_await engine->transcribeSamples(buffer, language.hint, flag, checks);
        // Counts failed passes too.
        ++report.passes;
        if (result.status != WhisperRun::Status::Succeeded) {
            // The whole dictation was aborted: finish() reports that itself, so no reason is
            // recorded.
            if (abort->isAborted())
                co_return;
            fail(result.status == WhisperRun::Status::Aborted ? QStringLiteral("aborted") : QStringLiteral("pass_failed"));
            co_return;
        }
        if (checks) {
            // Set even if the pass heard no languages, so the check is not made a second time.
            foreignCheckMade = true;
            if (result.heardLanguages)
                language.foreignCheck = topLanguages(*result.heardLanguages, 3);
        }
        // Appended on success alone, which keeps the chunks free of gaps and transcribedEnd()
        // true.
        transcript.chunks.push_back(ChunkedTranscript::Chunk{range, window, result});
        chunkHashes.emplace_back(window, windowHash(*buffer));
    }

    // The release's pass over the whole recording made before it: a draft from the start that
    // covers all the speech, over samples the recording still holds as they were.
    std::optional<DictationTranscriberResult> draftedRecording(int64_t end)
    {
        // A containsSpeech that was not set also fails this test, so finish() has to fill it in
        // before the call.
        if (!draft || draft->stretch.lower != 0 || !prepared || !prepared->samples || prepared->containsSpeech != true
            || !draftCovers(draft->stretch, end))
            return std::nullopt;
        const std::vector<float> &all = *prepared->samples;
        // Compares just the part the draft heard: for a draft of [0, 80,000) in a recording of
        // 96,000 samples, the first 80,000 are hashed.
        if (static_cast<int64_t>(all.size()) < draft->window.upper
            || windowHash(std::vector<float>(all.begin(), all.begin() + draft->window.upper)) != draft->hash)
            return std::nullopt;
        // A copy, so that dropping the heard languages below leaves the stored draft as it was.
        WhisperRun run = draft->run;
        if (!foreignCheckDue())
            run.heardLanguages.reset(); // a dictation this short is not checked
        DictationTranscriberResult r;
        // Chunked although no chunk was made: the result carries a finished transcription, and
        // WholeRecording would ask for another pass.
        r.kind = DictationTranscriberResult::Kind::Chunked;
        // What the whole recording's transcription gives for that run, its language settled.
        r.transcription = recordingTranscription(run, prepared->quality, std::nullopt);
        r.outcome = DictationLanguageOutcome{language.hint, language.source, language.decision, r.transcription.foreignCheck};
        r.language = language;
        report.finish = DictationTranscriberReport::Finish::Draft;
        report.draftUsed = true;
        r.report = report;
        return r;
    }

    // Whether the pass over the whole recording is to make the foreign-language check.
    bool foreignCheckDue() const
    {
        // The limit is reached in steps of 32 ms: 93 frames are 2.976 s and not yet enough, 94 are
        // 3.008 s.
        return setup.language.checksForeignLanguage && !foreignCheckMade && secondsOfAudio() >= kForeignCheckSeconds;
    }

    // Gives up the chunks without an error. The result leaves the whole recording to be
    // transcribed and passes on the language found so far.
    DictationTranscriberResult setAside(const QString &reason)
    {
        qCInfo(lcSpeech, "Chunks set aside reason=%s", qUtf8Printable(reason));
        report.fallbackReason = reason;
        report.finish = DictationTranscriberReport::Finish::Whole;
        DictationTranscriberResult r;
        r.kind = DictationTranscriberResult::Kind::WholeRecording;
        r.language = language;
        r.foreignCheckDue = foreignCheckDue();
        r.report = report;
        return r;
    }

    // Needs at least one transcribed chunk and no worker running, since it takes the last chunk's
    // end and may start a pass of its own.
    QCoro::Task<Result<DictationTranscriberResult, LocalTranscriptionError>> finishWithChunks(int64_t n)
    {
        using Outcome = Result<DictationTranscriberResult, LocalTranscriptionError>;
        std::shared_ptr<DictationAudioSource> src = source;
        const int64_t last = transcript.chunks.back().range.upper;
        // The tail starts at the last transcribed chunk, not at the last cut, so chunks that
        // finish() dropped from the queue are part of it.
        const ChunkPlanner::Tail tail = planner.tail(n, last);
        // A tail drafted while the key was held stands for the file's samples only if the file
        // still holds what it was made of, as the chunks before it.
        const bool draftedTail = tail.kind == ChunkPlanner::Tail::Kind::Range && draft && draftCovers(draft->stretch, n);
        // A copy, because the pool's thread reads it while the tail's pass may add to chunkHashes.
        auto hashes = chunkHashes;
        if (draftedTail)
            hashes.emplace_back(draft->window, draft->hash);
        // Runs alongside the tail's pass, so the release waits for the longer of the two and not
        // for their sum.
        QFuture<FileCheck> checking = QtConcurrent::run(&backgroundPool(), [src, n, hashes] {
            const auto all = src->samples(SampleRange{0, n});
            if (!all.ok())
                return FileCheck{FileCheckKind::Unreadable, std::nullopt};
            const std::vector<float> &samples = all.value();
            for (const auto &[window, hash] : hashes) {
                // A file that ends before a window is a changed one; the test also keeps the copy
                // below within the samples.
                if (static_cast<int64_t>(samples.size()) < window.upper)
                    return FileCheck{FileCheckKind::Changed, std::nullopt};
                const std::vector<float> part(samples.begin() + window.lower, samples.begin() + window.upper);
                if (windowHash(part) != hash)
                    return FileCheck{FileCheckKind::Changed, std::nullopt};
            }
            // Quality is measured here over the file, as the samples in memory were dropped at the
            // first chunk.
            return FileCheck{FileCheckKind::Unchanged, AudioQualityMetrics::measure(samples, kRate)};
        });

        report.committedSeconds = static_cast<double>(last) / kRate;
        switch (tail.kind) {
        case ChunkPlanner::Tail::Kind::Nothing:
            report.finish = DictationTranscriberReport::Finish::Nothing;
            break;
        // Settled after the file check, whose reasons come first.
        case ChunkPlanner::Tail::Kind::NoChunkCommitted:
            break;
        case ChunkPlanner::Tail::Kind::Range: {
            report.finish = DictationTranscriberReport::Finish::Tail;
            if (draftedTail) {
                // Recognised before the release, with its context, as the tail would have been.
                report.tailSeconds = static_cast<double>(draft->stretch.count()) / kRate;
                report.draftUsed = true;
                if (draft->heardLanguages) {
                    foreignCheckMade = true;
                    if (draft->run.heardLanguages)
                        language.foreignCheck = topLanguages(*draft->run.heardLanguages, 3);
                }
                transcript.chunks.push_back(ChunkedTranscript::Chunk{draft->stretch, draft->window, draft->run});
                chunkHashes.emplace_back(draft->window, draft->hash);
                break;
            }
            report.tailSeconds = static_cast<double>(tail.range.count()) / kRate;
            const Duration started = clock->now();
            // Called directly and not through run(), so its time is added by hand below. A failure
            // here lands in failure, which is tested after the file check.
            co_await transcribeChunk(tail.range, planner.window(tail.range));
            report.computeMsAfterRelease += elapsedMs(clock->now() - started);
            break;
        }
        }
        // Awaited whatever the tail was. An abort outranks the file's state, and the file's state
        // outranks a failed pass, so the reason given is the one nearest the cause.
        const FileCheck check = co_await checking;
        if (abort->isAborted())
            co_return LocalTranscriptionError::transcriptionAborted();
        if (check.kind == FileCheckKind::Unreadable)
            co_return Outcome(setAside(QStringLiteral("audio_read")));
        if (check.kind == FileCheckKind::Changed)
            co_return Outcome(setAside(QStringLiteral("audio_changed")));
        if (planner.speech().segments().empty())
            co_return LocalTranscriptionError::noSpeechDetected();
        if (tail.kind == ChunkPlanner::Tail::Kind::NoChunkCommitted)
            co_return Outcome(setAside(QStringLiteral("no_chunks")));
        if (failure)
            co_return Outcome(setAside(*failure));

        // Joins the chunks, the tail included, under the language as it stands at the end.
        const ChunkedTranscript::Transcription t = transcript.transcription(language.hint);
        report.chunks = static_cast<int64_t>(transcript.chunks.size());
        DictationTranscriberResult r;
        r.kind = DictationTranscriberResult::Kind::Chunked;
        r.transcription.text = t.text;
        r.transcription.diagnostics = t.diagnostics;
        r.transcription.tokenConfidences = t.tokenConfidences;
        r.transcription.audioQuality = check.quality;
        r.transcription.languageDecision = language.decision;
        r.outcome = DictationLanguageOutcome{language.hint, language.source, language.decision, language.foreignCheck};
        r.language = language;
        r.report = report;
        co_return Outcome(std::move(r));
    }
};

DictationTranscriber::DictationTranscriber() : d(std::make_unique<Private>()) {}

// A running worker holds a shared pointer, so none is under way here; the poll loop and the
// executor are what is left to stop.
DictationTranscriber::~DictationTranscriber()
{
    d->pollCancel.cancel();
    d->io.shutdown();
}

// Reads the mode and the delays out of setup before setup is moved into place. The engine and a
// given clock are plain pointers and must outlive the transcriber.
std::shared_ptr<DictationTranscriber> DictationTranscriber::create(Setup setup, DictationASREngine *engine,
                                                                   std::shared_ptr<DictationAudioSource> source,
                                                                   MakeVAD makeVAD, std::optional<QFuture<bool>> modelReady,
                                                                   DictationAbortPtr abort, Clock *clock)
{
    // Has to be owned by a shared pointer, since start() and finish() take further pointers from
    // the object itself.
    std::shared_ptr<DictationTranscriber> t(new DictationTranscriber);
    Private *d = t->d.get();
    d->planner = ChunkPlanner(setup.chunking);
    d->language = WholeRecordingLanguage::initial(setup.language);
    switch (setup.language.mode) {
    case DictationLanguagePlan::Mode::Fixed:
        d->isLanguageLocked = true;
        d->planner.setLanguageLocked(true);
        d->earlyDone = true;
        break;
    case DictationLanguagePlan::Mode::Detect:
        d->earlyDone = !setup.language.earlyDetection.isEnabled;
        break;
    case DictationLanguagePlan::Mode::Whisper:
        d->earlyDone = true;
        break;
    }
    d->nextEarlyLook = setup.language.earlyDetection.startDelay;
    d->setup = std::move(setup);
    d->engine = engine;
    d->source = std::move(source);
    d->makeVAD = std::move(makeVAD);
    d->modelReady = std::move(modelReady);
    // With no abort given it makes its own, so the rest of the code can use it without a null
    // test.
    d->abort = abort ? std::move(abort) : std::make_shared<DictationAbort>();
    d->clock = clock ? clock : &SystemClock::monotonic();
    return t;
}

// A second call, or one after finish() or cancel(), does nothing.
void DictationTranscriber::start()
{
    if (d->pollStarted || d->ended)
        return;
    // The press: the release's run decides on what else ran while the user spoke, not on an
    // average back to the previous dictation.
    ThreadBudget::shared().mark();
    d->ensureVoiceActivity();
    d->pollStarted = true;
    // The task is let go and the loop runs on until its token is cancelled or the transcriber is
    // gone. It sleeps first, so the first read comes one interval after the press.
    Private::pollLoop(weak_from_this(), d->pollCancel.token(), d->clock, d->setup.pollInterval);
}

// Does not wait: a pass under way stops through its abort flag, and the worker leaves its loop on
// its own.
void DictationTranscriber::cancel()
{
    d->abort->abort();
    d->ended = true;
    d->pollCancel.cancel();
    d->jobs.clear();
    d->draft.reset(); // the abort stopped the one under way
}

// Waits for the reads on the executor, not for the worker's passes.
void DictationTranscriber::waitForIdle()
{
    d->io.waitForIdle();
}

// The order matters: ended is set before the last frames are fed, so they queue nothing; the last
// read comes before the worker is awaited, so a draft that missed speech can be stopped; and the
// result is chosen once no pass is running.
QCoro::Task<Result<DictationTranscriberResult, LocalTranscriptionError>> DictationTranscriber::finish(int64_t endSample)
{
    using Outcome = Result<DictationTranscriberResult, LocalTranscriptionError>;
    // Keeps the transcriber alive across the waits below, even if the caller lets go of it.
    std::shared_ptr<DictationTranscriber> self = shared_from_this();
    Private *d = self->d.get();
    d->ended = true;
    d->pollCancel.cancel();
    d->ensureVoiceActivity();
    if (!d->failure) {
        std::shared_ptr<IoState> state = d->ioState;
        std::shared_ptr<DictationAudioSource> src = d->source;
        // Takes its turn behind a poll's read still on the executor, and so continues where that
        // one stopped. Flushing gives the detector's last frames.
        QFuture<std::shared_ptr<IoResult>> reading = d->io.submit(
            [state, src, endSample] { return std::make_shared<IoResult>(readAndAnalyze(*state, *src, endSample, true)); });
        const std::shared_ptr<IoResult> r = co_await reading;
        if (!r->ok) {
            d->fail(QStringLiteral("audio_read"));
        } else {
            d->readSamples = r->readSamples;
            d->feed(r->frames, self);
            if (r->all)
                d->prepared = PreparedRecording{makeSampleBuffer(std::move(*r->all)), std::nullopt, r->quality};
        }
    }
    if (d->hasVAD && !d->failure)
        d->report.speech = d->planner.speech().summary();
    // Chunks still waiting are given up here; the tail, or the pass over the whole recording,
    // takes in their audio.
    d->jobs.clear();
    // A draft under way that speech came after is only in the way of the release's own pass.
    if (d->draftUnderWay && d->draftFlag && !d->draftCovers(*d->draftUnderWay, endSample))
        d->draftFlag->abort();
    if (d->workerRunning && d->workerDone) {
        QFuture<void> done = d->workerDone->future();
        co_await done;
    }
    // Before the failure, so that a cancelled dictation does not come back as a whole recording to
    // transcribe.
    if (d->abort->isAborted())
        co_return LocalTranscriptionError::transcriptionAborted();
    if (d->failure)
        co_return Outcome(d->setAside(*d->failure));
    if (!d->transcript.chunks.empty())
        co_return co_await d->finishWithChunks(endSample);
    // No chunk was transcribed: either a draft serves as the result or the recording is handed
    // back for a full pass.
    DictationTranscriberResult r;
    r.kind = DictationTranscriberResult::Kind::WholeRecording;
    r.language = d->language;
    r.foreignCheckDue = d->foreignCheckDue();
    r.report = d->report;
    if (d->prepared && d->hasVAD) {
        // The gate's own rule over the frames the detector gave while the user spoke.
        d->prepared->containsSpeech = !d->planner.speech().segments().empty();
        if (std::optional<DictationTranscriberResult> drafted = d->draftedRecording(endSample)) {
            d->prepared.reset();
            co_return Outcome(std::move(*drafted));
        }
        // Hands on the samples with their quality and the answer on speech already worked out.
        r.prepared = std::move(d->prepared);
    }
    // A moved-from optional still counts as filled, so it is emptied explicitly.
    d->prepared.reset();
    co_return Outcome(std::move(r));
}

// These accessors give references to live state, which a later poll or pass can change; copy what
// has to stay as it is.
const std::optional<QString> &DictationTranscriber::failure() const { return d->failure; }
const DictationTranscriberReport &DictationTranscriber::report() const { return d->report; }
const WholeRecordingLanguage &DictationTranscriber::language() const { return d->language; }
const ChunkedTranscript &DictationTranscriber::transcript() const { return d->transcript; }
bool DictationTranscriber::isLanguageLocked() const { return d->isLanguageLocked; }
int64_t DictationTranscriber::readSamples() const { return d->readSamples; }

std::optional<SampleRange> DictationTranscriber::draftStretch() const
{
    return d->draft ? std::optional(d->draft->stretch) : std::nullopt;
}

} // namespace qh
