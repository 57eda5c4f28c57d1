/*
 * Runs one live meeting recording: audio goes from the recorder into the segmentation pipeline,
 * its sink, and finished segments travel over the pipeline's stream into the transcription queue.
 * Recorder operations line up through `RecorderTurn`, so that one has ended before the next
 * begins. Dictation masks the microphone track and holds the queue, which a delayed call releases
 * again. A normal end calls `stopCapture` and then `finishTranscription`, since the second waits
 * for a stream that the first brings to its end; `stop` closes the queue as well.
 */
#include "meetings/coordinator/MeetingSession.h"

#include "meetings/capture/CaptureTypes.h"
#include "meetings/coordinator/CoordinatorLogging.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace qh {

namespace {

uint64_t nanosOf(double seconds)
{
    // Margins are fixed, finite and not negative; guard anyway against a negative cast.
    return seconds > 0 && std::isfinite(seconds) ? static_cast<uint64_t>(seconds * 1e9) : 0;
}

// One turn of the recorder: the operation before it has ended once the turn is awaited, and the
// next one may begin when the turn goes.
class RecorderTurn {
public:
    // `last` is copied before it is replaced, which links the operations into a chain: with a
    // start running, a pause waits for the start and a stop asked for next waits for the pause.
    // Construct the turn before the caller's first suspension, so that the chain follows the order
    // of the calls.
    explicit RecorderTurn(QFuture<void> &last) : m_before(last), m_done(std::make_shared<QPromise<void>>())
    {
        m_done->start();
        last = m_done->future();
    }
    // Runs on an early return too, so an operation that is skipped still lets the next one go
    // ahead.
    ~RecorderTurn() { m_done->finish(); }
    RecorderTurn(const RecorderTurn &) = delete;
    RecorderTurn &operator=(const RecorderTurn &) = delete;

    const QFuture<void> &before() const { return m_before; }

private:
    QFuture<void> m_before;
    std::shared_ptr<QPromise<void>> m_done;
};

// The coroutines use members after they suspend, so the session has to stay alive until a returned
// task has finished.
class LiveMeetingSession final : public MeetingSession {
public:
    LiveMeetingSession(Configuration configuration, MeetingRecorder::Dependencies recorderDependencies,
                       MeetingTranscriptionQueue::MakeEngine makeEngine, MakeVAD makeVAD, Clock &clock,
                       HostNanosNow hostNanosNow)
        : m_configuration(std::move(configuration)), m_clock(clock),
          m_hostNanosNow(hostNanosNow ? std::move(hostNanosNow) : HostNanosNow(&captureHostNanosNow))
    {
        m_pipeline = std::make_shared<MeetingSegmentationPipeline>(m_configuration.folder, std::move(makeVAD),
                                                                   segmenterConfiguration(), 0.5);
        m_recorder = std::make_unique<MeetingRecorder>(m_configuration.folder, m_configuration.capturesSystemAudio,
                                                       std::move(recorderDependencies), MeetingRecorderTuning{}, m_pipeline);
        QStringList candidates = m_configuration.languages;
        if (candidates.isEmpty())
            candidates = {QStringLiteral("en")};
        m_queue = std::make_shared<MeetingTranscriptionQueue>(m_configuration.folder, std::move(makeEngine), candidates);
        m_queue->setSampleWait(10, std::chrono::seconds(1));
    }

    ~LiveMeetingSession() override { m_resume.reset(); }

    const Configuration &configuration() const override { return m_configuration; }

    QCoro::Task<Status> start() override
    {
        // The consumer ends when the pipeline's stream ends; its end is kept for the finish.
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        m_consumerDone = done->future();
        // Captures nothing and takes the queue, stream and promise as parameters: these live in
        // the coroutine's own frame, so the consumer can run on after `start` has returned and its
        // locals are gone.
        auto consume = [](std::shared_ptr<MeetingTranscriptionQueue> queue, std::shared_ptr<AsyncStream<MeetingSegmentJob>> stream,
                          std::shared_ptr<QPromise<void>> done) -> QCoro::Task<void> {
            auto consuming = queue->consume(std::move(stream));
            co_await consuming;
            done->finish();
        };
        (void)consume(m_queue, m_pipeline->segments(), done);
        const RecorderTurn turn(m_recorderTurn);
        auto waiting = awaitTurn(turn);
        co_await waiting;
        auto starting = m_recorder->start();
        co_return co_await starting;
    }

    QCoro::Task<void> pauseForDictation() override
    {
        // Read before anything waits, so the mask is measured from the call and not from when the
        // capture side gets to it.
        const uint64_t now = m_hostNanosNow();
        // A release left over from the previous dictation would unpause the queue in the middle of
        // this one.
        m_resume.reset();
        m_queue->setPaused(true);
        const uint64_t at = maskStart(now, m_configuration.dictationMargin);
        MeetingRecorder *recorder = m_recorder.get();
        auto masking = recorder->onCapture([recorder, at] { recorder->beginMask(MeetingTrack::Microphone, at); });
        co_await masking;
    }

    QCoro::Task<void> resumeAfterDictation() override
    {
        // With the default margin the mask ends 250 ms after this call, however long the hand-over
        // takes; the delay before transcription resumes counts from after the hand-over.
        const uint64_t end = m_hostNanosNow() + nanosOf(m_configuration.dictationMargin);
        MeetingRecorder *recorder = m_recorder.get();
        auto unmasking = recorder->onCapture([recorder, end] { recorder->endMask(MeetingTrack::Microphone, end); });
        co_await unmasking;
        releaseTranscriptionLater();
    }

    void holdTranscription() override
    {
        m_resume.reset();
        m_queue->setPaused(true);
    }

    void releaseTranscriptionLater() override
    {
        // Weak, so a pending call does not keep the queue alive. Assigning `m_resume` replaces the
        // previous handle, so a second call starts the delay afresh.
        std::weak_ptr<MeetingTranscriptionQueue> queue = m_queue;
        m_resume = m_clock.callAfter(std::chrono::nanoseconds(nanosOf(m_configuration.resumeAfterDictation)), &m_context, [queue] {
            if (auto q = queue.lock())
                q->setPaused(false);
        });
    }

    QCoro::Task<MeetingCaptureJournal> stop(MeetingCaptureJournal::StopReason reason) override
    {
        m_queue->setPaused(true);
        // Set before waiting for the turn: a pause or resume queued ahead of this stop sees it
        // when its own turn comes and leaves the recorder alone.
        m_recorderStopped = true;
        const RecorderTurn turn(m_recorderTurn);
        auto waiting = awaitTurn(turn);
        co_await waiting;
        auto stopping = m_recorder->stop(reason);
        MeetingCaptureJournal journal = co_await stopping;
        // The order matters: the recorder stops feeding its sink before the pipeline is flushed,
        // and the pipeline is finished before the queue behind it is closed.
        auto finishing = m_pipeline->finish();
        co_await finishing;
        auto closing = m_queue->close();
        co_await closing;
        m_resume.reset();
        co_return journal;
    }

    // Unlike `stop`, this neither pauses nor closes the queue: a held queue stays held, a running
    // one goes on with its backlog.
    QCoro::Task<MeetingCaptureJournal> stopCapture(MeetingCaptureJournal::StopReason reason) override
    {
        m_recorderStopped = true;
        const RecorderTurn turn(m_recorderTurn);
        auto waiting = awaitTurn(turn);
        co_await waiting;
        auto stopping = m_recorder->stop(reason);
        MeetingCaptureJournal journal = co_await stopping;
        auto finishing = m_pipeline->finish();
        co_await finishing;
        co_return journal;
    }

    // Call it after `stopCapture`: the consumer ends only with the pipeline's stream, and the wait
    // below lasts until then. Draining first could find the queue idle while segments were still
    // on the stream. A session that was not started has no consumer to wait for.
    QCoro::Task<void> finishTranscription() override
    {
        m_queue->setPriority(MeetingTranscriptionQueue::Priority::UserInitiated);
        // The consumer ends with the pipeline's stream: every segment is then in the queue.
        if (m_consumerDone.isValid()) {
            QFuture<void> consumer = m_consumerDone;
            co_await consumer;
        }
        auto draining = m_queue->drain();
        co_await draining;
        qCInfo(lcMeetingSession) << "Meeting transcription finished";
    }

    QCoro::Task<void> closeQueue() override
    {
        auto closing = m_queue->close();
        co_await closing;
    }

    // A pause, a resume and a stop can be asked for while the one before still waits for the
    // sound server; the recorder takes them in turn, since its steps would interleave and leave
    // it capturing into closed segments, or capturing on after its stop. Once stopped it is
    // neither paused nor resumed again.
    QCoro::Task<void> pauseRecording() override
    {
        const RecorderTurn turn(m_recorderTurn);
        auto waiting = awaitTurn(turn);
        co_await waiting;
        // Tested after the wait, since a stop can be asked for during it. A pause then ends
        // quietly, where a resume reports an error.
        if (m_recorderStopped)
            co_return;
        auto pausing = m_recorder->pause();
        co_await pausing;
    }

    QCoro::Task<Status> resumeRecording() override
    {
        const RecorderTurn turn(m_recorderTurn);
        auto waiting = awaitTurn(turn);
        co_await waiting;
        if (m_recorderStopped)
            co_return Error{QStringLiteral("recording_stopped"), QStringLiteral("The recording has stopped."), {}};
        auto resuming = m_recorder->resume();
        co_return co_await resuming;
    }

    // A track without speech counts as 0, so the other one decides. Microphone at 4 s, system none
    // and now at 10 s give 6.0. Speech stamped at or after now gives 0.0, as the unsigned
    // difference would wrap.
    std::optional<double> secondsSinceLastSpeech() const override
    {
        const auto mic = m_pipeline->lastSpeechNanos(MeetingTrack::Microphone);
        const auto sys = m_pipeline->lastSpeechNanos(MeetingTrack::System);
        if (!mic && !sys)
            return std::nullopt;
        const uint64_t latest = std::max(mic.value_or(0), sys.value_or(0));
        const uint64_t now = m_hostNanosNow();
        return latest < now ? double(now - latest) / 1e9 : 0.0;
    }

    int64_t transcribedWords() const override { return m_queue->transcribedWords(); }
    std::vector<MeetingSegmentRecord> orderedRecords() const override { return m_queue->orderedRecords(); }
    std::shared_ptr<AsyncStream<MeetingRecorder::Event>> events() const override { return m_recorder->events(); }
    std::optional<MeetingRecorder::Levels> levels() const override { return m_recorder->levels(); }
    std::shared_ptr<MeetingTranscriptionQueue> queue() const override { return m_queue; }

private:
    static QCoro::Task<void> awaitTurn(const RecorderTurn &turn)
    {
        QFuture<void> before = turn.before();
        if (before.isValid() && !before.isFinished())
            co_await before;
    }

    Configuration m_configuration;
    Clock &m_clock;
    HostNanosNow m_hostNanosNow;
    std::shared_ptr<MeetingSegmentationPipeline> m_pipeline;
    std::unique_ptr<MeetingRecorder> m_recorder;
    std::shared_ptr<MeetingTranscriptionQueue> m_queue;
    QFuture<void> m_consumerDone;
    // The end of the last recorder operation asked for, and whether a stop was asked for.
    QFuture<void> m_recorderTurn;
    bool m_recorderStopped = false;
    // Delayed calls run on the thread that made the session.
    QObject m_context;
    std::shared_ptr<void> m_resume;
};

} // namespace

std::shared_ptr<MeetingSession> MeetingSession::make(Configuration configuration, MeetingRecorder::Dependencies recorder,
                                                     MeetingTranscriptionQueue::MakeEngine makeEngine, MakeVAD makeVAD,
                                                     Clock &clock, HostNanosNow hostNanosNow)
{
    return std::make_shared<LiveMeetingSession>(std::move(configuration), std::move(recorder), std::move(makeEngine),
                                                std::move(makeVAD), clock, std::move(hostNanosNow));
}

SpeechSegmenterConfiguration MeetingSession::segmenterConfiguration()
{
    return SpeechSegmenterConfiguration{};
}

// Unsigned subtraction would wrap near the origin: with a margin of 0.25 s, a `now` of 10 s gives
// 9.75 s and a `now` of 0.1 s gives 0.
uint64_t MeetingSession::maskStart(uint64_t now, double margin)
{
    const uint64_t m = nanosOf(margin);
    return m > now ? 0 : now - m;
}

} // namespace qh
