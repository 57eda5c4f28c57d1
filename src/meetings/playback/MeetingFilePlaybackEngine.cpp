/*
 * Plays one stretch of an audio file at a time, at a speed that can change while it sounds. A
 * stretch is first scheduled, then played on a thread of its own that decodes, changes the tempo
 * and feeds the output stream, while the main thread only sets atomics or takes the run's mutex. A
 * timeline maps output frames heard back to file frames. Stopping always joins that thread before
 * the decoder or the output goes away. Completions can run on either thread.
 */
#include "meetings/playback/MeetingFilePlaybackEngine.h"

#include "core/Logging.h"
#include "meetings/playback/MeetingAudioDecoder.h"
#include "meetings/playback/MeetingAudioOutput.h"
#include "meetings/playback/MeetingTempoFilter.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcMeetingPlaybackEngine, "quillhaven.meetings.playback", QtInfoMsg)

namespace qh {

namespace {

// File frames decoded per step: small, so that a speed change reaches the output soon.
constexpr qint64 kStepFrames = 1024;

} // namespace

// Each piece holds where it starts in the output and in the file, and the rate from there on. With
// rate 1 from 0, a change to 2 at output frame 48000 adds {48000, 48000, 2}; output frame 72000
// then maps to file frame 48000 + 24000 * 2 = 96000.
void MeetingFilePlaybackEngine::Timeline::changeRate(qint64 at, double rate)
{
    Piece &last = m_pieces.back();
    // With no output since the last piece began, its rate is replaced. This keeps the pieces in
    // strictly rising output order, which the search in fileFrames() needs.
    if (at <= last.output) {
        last.rate = rate;
        return;
    }
    m_pieces.push_back({at, last.file + double(at - last.output) * last.rate, rate});
}

double MeetingFilePlaybackEngine::Timeline::fileFrames(qint64 output) const
{
    // Finds the first piece that starts after `output`; the one before it is the piece that covers
    // it.
    auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), output, [](qint64 o, const Piece &p) { return o < p.output; });
    if (piece != m_pieces.begin())
        --piece;
    return piece->file + double(std::max<qint64>(0, output - piece->output)) * piece->rate;
}

// One played stretch, shared by the main thread and the stretch's own thread.
struct MeetingFilePlaybackEngine::Run {
    qint64 start = 0;
    qint64 frames = 0;
    int sampleRate = 0;
    std::unique_ptr<MeetingAudioOutputStream> stream;
    // Set before the stream is interrupted, so that the failing write or drain is not logged as an
    // error.
    std::atomic<bool> stopping{false};
    std::atomic<bool> playedOut{false}; // drained: all of the stretch was heard
    // The rate as asked for; the thread picks it up at its next step and maps it to a supported
    // one.
    std::atomic<float> rate{1.0f};
    std::thread thread;

    mutable std::mutex mutex; // guards what follows
    Timeline timeline;
    std::function<void()> completion;

    // The completion runs once: when the stretch played out, failed or was stopped.
    void complete()
    {
        // Taken under the lock but called outside it, so the callback may ask for the played
        // position without a deadlock. On the run's own thread it must not stop the player, which
        // would make the thread join itself.
        std::function<void()> done;
        {
            std::lock_guard lock(mutex);
            done = std::exchange(completion, {});
        }
        if (done)
            done();
    }
};

MeetingFilePlaybackEngine::MeetingFilePlaybackEngine(std::shared_ptr<MeetingAudioOutput> output)
    : m_output(std::move(output))
{
}

MeetingFilePlaybackEngine::~MeetingFilePlaybackEngine()
{
    stopPlayer();
    if (m_running)
        m_output->stop();
}

MeetingPlaybackEngine::Outcome<MeetingPlaybackEngine::Opened> MeetingFilePlaybackEngine::open(const QString &path)
{
    // Closing comes first, so a failed open leaves no decoder rather than the previous file's.
    close();
    auto opened = MeetingAudioDecoder::open(path);
    if (!opened)
        return {std::nullopt, {opened.error()}};
    m_decoder = std::move(*opened);
    const auto &info = m_decoder->info();
    return {Opened{double(info.sampleRate), info.frames}, {}};
}

void MeetingFilePlaybackEngine::close()
{
    // The run's thread uses the decoder through a bare pointer, so it has to be joined before the
    // reset.
    stopPlayer();
    m_decoder.reset();
}

void MeetingFilePlaybackEngine::schedule(qint64 startFrame, qint64 frames, std::function<void()> completion)
{
    // One stretch at a time: one still scheduled or playing counts as stopped.
    stopPlayer();
    m_scheduled = Stretch{std::max<qint64>(0, startFrame), std::max<qint64>(0, frames), std::move(completion)};
}

void MeetingFilePlaybackEngine::play()
{
    // A run that has played out still occupies `m_run` until stopPlayer(), so playing again takes
    // a new schedule().
    if (m_run || !m_scheduled)
        return;
    Stretch stretch = std::move(*m_scheduled);
    // Cleared before any completion below is called, so a callback that schedules another stretch
    // does not lose it.
    m_scheduled.reset();
    if (!m_decoder) {
        if (stretch.completion)
            stretch.completion();
        return;
    }
    auto stream = m_output->openStream(m_decoder->info().sampleRate);
    if (!stream) {
        qCWarning(lcMeetingPlaybackEngine).noquote() << LogEvent(QStringLiteral("playback_stream_failed")).add(QStringLiteral("code"), qlonglong(stream.error()));
        if (stretch.completion)
            stretch.completion();
        return;
    }
    m_run = std::make_unique<Run>();
    Run *run = m_run.get();
    run->start = stretch.start;
    run->frames = stretch.frames;
    run->sampleRate = m_decoder->info().sampleRate;
    run->stream = std::move(*stream);
    run->rate = m_rate;
    // Provisional, for a position asked for before the thread has made its filter.
    run->timeline = Timeline(MeetingTempoFilter::supportedRate(m_rate));
    run->completion = std::move(stretch.completion);
    // Started last: the fields set above need no lock because the thread does not exist yet.
    run->thread = std::thread(&MeetingFilePlaybackEngine::produce, run, m_decoder.get());
}

// The stretch's thread: decode, stretch, write, drain. The decoder is the run's alone until the
// main thread joins this thread.
void MeetingFilePlaybackEngine::produce(Run *run, MeetingAudioDecoder *decoder)
{
    MeetingAudioOutputStream &stream = *run->stream;
    const auto fail = [run](const char *event, long code) {
        if (!run->stopping)
            qCWarning(lcMeetingPlaybackEngine).noquote() << LogEvent(QString::fromLatin1(event)).add(QStringLiteral("code"), qlonglong(code));
        run->complete();
    };
    if (!decoder->seek(run->start))
        return fail("playback_seek_failed", 0);
    auto made = MeetingTempoFilter::create(run->sampleRate, run->rate.load());
    if (!made)
        return fail("playback_filter_failed", made.error());
    MeetingTempoFilter &filter = **made;
    {
        std::lock_guard lock(run->mutex);
        // The filter's actual rate replaces the provisional one before any output is written.
        run->timeline = Timeline(filter.rate());
    }

    std::vector<float> input;
    std::vector<float> output;
    input.reserve(size_t(kStepFrames));
    qint64 remaining = run->frames;
    qint64 written = 0;
    const auto send = [&]() {
        if (output.empty())
            return true;
        if (!stream.write(output.data(), qint64(output.size())))
            return false;
        // Counts output frames, not file frames: this is the position at which changeRate() starts
        // a new piece.
        written += qint64(output.size());
        output.clear();
        return true;
    };
    while (remaining > 0 && !run->stopping) {
        // Compared after mapping, so a request that maps to the current rate changes nothing.
        // Checked once per step: 1024 frames are about 21 ms at 48000 Hz.
        const float wanted = MeetingTempoFilter::supportedRate(run->rate.load());
        if (wanted != filter.rate() && filter.setRate(wanted)) {
            std::lock_guard lock(run->mutex);
            run->timeline.changeRate(written, filter.rate());
        }
        input.clear();
        // A stretch of 2500 frames is read as 1024, 1024 and 452.
        const qint64 n = decoder->read(input, std::min(remaining, kStepFrames));
        // Leaving the loop here still finishes the filter and drains, so a short file counts as
        // played out.
        if (n == 0)
            break; // the file is shorter than it said
        remaining -= n;
        if (!filter.process(input.data(), n, output))
            return fail("playback_filter_failed", 0);
        if (!send())
            return fail("playback_stream_failed", stream.failureCode());
    }
    if (!run->stopping && !filter.finish(output))
        return fail("playback_filter_failed", 0);
    if (!send() || !stream.drain())
        return fail("playback_stream_failed", stream.failureCode());
    // Set before completing, so whoever is told of the end already reads the full length from
    // playedFrames().
    run->playedOut = true;
    run->complete();
}

void MeetingFilePlaybackEngine::stopPlayer()
{
    if (m_run) {
        m_run->stopping = true;
        // Without this the join could wait for as long as the thread waits in write() or drain().
        m_run->stream->interrupt();
        if (m_run->thread.joinable())
            m_run->thread.join();
        // Taken out of the member first, so the callback finds no current run.
        std::unique_ptr<Run> run = std::move(m_run);
        std::function<void()> done;
        {
            std::lock_guard lock(run->mutex);
            // Empty when the thread has already run it, so it is not called twice.
            done = std::exchange(run->completion, {});
        }
        run.reset(); // the stream leaves the output before the owner hears of it
        if (done)
            done();
    }
    // A stretch that was scheduled but never played gets its completion too.
    if (m_scheduled) {
        std::function<void()> done = std::move(m_scheduled->completion);
        m_scheduled.reset();
        if (done)
            done();
    }
}

bool MeetingFilePlaybackEngine::isRunning() const
{
    return m_running;
}

MeetingPlaybackEngine::Outcome<bool> MeetingFilePlaybackEngine::start()
{
    const auto started = m_output->start();
    if (!started)
        return {std::nullopt, {started.error()}};
    m_running = true;
    return {true, {}};
}

void MeetingFilePlaybackEngine::stop()
{
    // The run's stream has to be gone before the output it plays on is stopped.
    stopPlayer();
    if (m_running)
        m_output->stop();
    m_running = false;
}

// Counted from the start of the stretch, not of the file; empty when there is no run.
std::optional<qint64> MeetingFilePlaybackEngine::playedFrames() const
{
    if (!m_run)
        return std::nullopt;
    // The stretched output's length differs from the stretch's by a few frames.
    if (m_run->playedOut)
        return m_run->frames;
    const qint64 heard = m_run->stream->playedFrames();
    double file = 0;
    {
        std::lock_guard lock(m_run->mutex);
        file = m_run->timeline.fileFrames(heard);
    }
    // Rounding and the filter's length can overshoot, so the result is held within the stretch.
    return std::clamp<qint64>(qint64(std::llround(file)), 0, m_run->frames);
}

void MeetingFilePlaybackEngine::setRate(float rate)
{
    // Kept for later runs as well; the current one gets it through its atomic.
    m_rate = rate;
    if (m_run)
        m_run->rate = rate;
}

} // namespace qh
