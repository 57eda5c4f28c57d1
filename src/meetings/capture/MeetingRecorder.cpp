/*
 * Records the tracks of a meeting into segment files and keeps "capture.json" in step with them.
 * Sources fill a ring per track from their own threads; a ticker posts to the capture queue, where
 * each tick empties the rings into the writers, measures levels and looks after failing sources.
 * Opening and closing devices can block, so it happens on the setup queue, which posts results
 * back: channels and journal are changed on the capture queue. Segments open before the sources
 * start, and sources stop before the last drain closes the segments.
 */
#include "meetings/capture/MeetingRecorder.h"

#include "audio/PCM16WAVFile.h"
#include "audio/SystemOutputMuting.h"
#include "audio/codec/FFmpegLibrary.h"
#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "meetings/capture/CaptureLogging.h"
#include "audio/CaptureRing.h"
#include "meetings/capture/MeetingTrackWriter.h"

#include <QCoreApplication>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qh {

// Both tracks' levels in one word: the live waveform reads a consistent pair on every frame
// without taking a lock, and the capture queue's update never waits for a reader.
class MeetingRecorderPackedLevels {
public:
    MeetingRecorder::Levels load() const
    {
        // Relaxed order is enough, since the pair sits in one word and no other data is published
        // through it.
        return unpack(m_bits.load(std::memory_order_relaxed));
    }
    void store(MeetingTrack track, float level)
    {
        uint64_t bits = m_bits.load(std::memory_order_relaxed);
        uint64_t next;
        // Only one half of the word is changed. A failed exchange loads the current bits, so the
        // next round packs this level with the other track's latest value instead of overwriting
        // it.
        do {
            MeetingRecorder::Levels levels = unpack(bits);
            (track == MeetingTrack::Microphone ? levels.microphone : levels.system) = level;
            next = pack(levels);
        } while (!m_bits.compare_exchange_weak(bits, next, std::memory_order_relaxed));
    }

private:
    static uint64_t pack(const MeetingRecorder::Levels &levels)
    {
        // The microphone takes the upper 32 bits and the system the lower ones; unpack() depends
        // on the same layout.
        return uint64_t(std::bit_cast<uint32_t>(levels.microphone)) << 32 | std::bit_cast<uint32_t>(levels.system);
    }
    static MeetingRecorder::Levels unpack(uint64_t bits)
    {
        return {std::bit_cast<float>(uint32_t(bits >> 32)), std::bit_cast<float>(uint32_t(bits))};
    }

    std::atomic<uint64_t> m_bits{pack(MeetingRecorder::Levels{})};
    // A platform on which this atomic would need a lock fails to build instead of stalling a
    // reader.
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
};

namespace {

using Journal = MeetingCaptureJournal;

uint64_t durationNanos(double seconds)
{
    // Negative values become zero, because converting a negative double to an unsigned integer is
    // undefined. 0.25 s gives 250000000.
    return uint64_t(std::max(seconds, 0.0) * 1e9);
}

uint64_t since(uint64_t now, uint64_t t)
{
    // A time later than `now` counts as no time passed; the unsigned subtraction would otherwise
    // wrap to a huge span and set off every timeout measured with it.
    return now > t ? now - t : 0;
}


// Wakes every interval and calls `fn` (which only posts); stopped and joined by its owner.
class Ticker {
public:
    void start(double interval, std::function<void()> fn)
    {
        // An earlier thread has to be joined first: no one else then reads m_stop while it is
        // cleared, and assigning to a thread that is still joinable would terminate the program.
        stop();
        m_stop = false;
        m_thread = std::thread([this, interval, fn = std::move(fn)] {
            const auto step = std::chrono::nanoseconds(durationNanos(interval));
            auto next = std::chrono::steady_clock::now() + step;
            std::unique_lock lock(m_mutex);
            while (!m_stop) {
                // With the predicate, a wake-up without a stop just goes on waiting, so `fn` is
                // called only when the deadline has passed.
                if (m_wake.wait_until(lock, next, [this] { return m_stop; }))
                    break;
                // `fn` runs without the lock, so stop() can set its flag during a call; its join
                // still waits for that call to return.
                lock.unlock();
                fn();
                lock.lock();
                // Deadlines move by a fixed step, so small delays do not add up. After a stall the
                // missed ones are skipped: with a step of 100 ms, a deadline of 200 and the time
                // now 950, the next is 1050 and not 300.
                next += step;
                const auto now = std::chrono::steady_clock::now();
                if (next < now)
                    next = now + step;
            }
        });
    }
    // Harmless when no thread runs. It must not be called from `fn`, which would have the thread
    // join itself.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool running() const { return m_thread.joinable(); }
    ~Ticker() { stop(); }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

} // namespace

// The recorder's whole working state, held by shared_ptr: the coroutines keep a strong reference
// across their awaits, while ticks on the queue hold a weak one and do nothing once the state is
// gone.
struct MeetingRecorder::State : std::enable_shared_from_this<MeetingRecorder::State> {
    // One track with its source, ring and writer. Times are host nanoseconds, durations seconds.
    struct Channel {
        MeetingTrack track = MeetingTrack::Microphone;
        // Lives as long as the channel, so a reopened source fills the same ring.
        std::unique_ptr<CaptureRing> ring = std::make_unique<CaptureRing>();
        std::shared_ptr<MeetingAudioSource> source;
        // Null while no segment is open, which includes the time after a failed write; audio read
        // from the ring is then discarded.
        std::unique_ptr<MeetingTrackWriter> writer;
        // Goes on counting across pauses, so a resume after segment 1 opens segment 2 and leaves
        // the earlier file alone.
        int64_t nextIndex = 1;
        std::vector<float> buffer;
        bool running = false;
        // Set from the request for a reopen until its result is back on the capture queue; it
        // keeps a second one from being queued meanwhile.
        bool restarting = false;
        // Failed starts in a row, used as the index into the back-off list.
        int failures = 0;
        uint64_t nextAttempt = 0;
        uint64_t lastAudioNanos = 0;
        double healthySeconds = 0;
        // Seconds of pure zeros on the system track while other audio was known to play, since the
        // last real signal or rebuild.
        double zeroWhilePlaying = 0;
        int zeroRebuilds = 0;
        uint64_t lastOtherAudioCheck = 0;
        std::optional<bool> otherAudioPlaying;
        int64_t lastReportedSilence = 0;
        // Set while a mask is active, even without a writer, so that a segment opened in the
        // meantime starts out masked.
        std::optional<uint64_t> maskHost;
    };

    QString folder;
    std::shared_ptr<AsyncStream<Event>> events = std::make_shared<AsyncStream<Event>>(64);
    Dependencies deps;
    Tuning tuning;
    std::weak_ptr<MeetingAudioSink> sink;
    SerialExecutor captureQueue{QStringLiteral(".meeting.capture")};
    SerialExecutor setupQueue{QStringLiteral(".meeting.audioSetup")};
    MeetingRecorderPackedLevels levels;
    std::atomic<bool> microphoneMissing{false};
    // Filled by the constructor and not changed afterwards, which is why queued work may hold raw
    // pointers to channels and rings.
    std::vector<std::unique_ptr<Channel>> channels;
    Journal journal;
    Ticker ticker;
    std::atomic<bool> tickPending{false};
    bool timerActive = false;
    uint64_t lastDiskCheck = 0;
    bool reportedLowDisk = false;
    // The last change of the journal did not reach the disk; `lastOwedSave` is the last try.
    bool journalOwed = false;
    uint64_t lastOwedSave = 0;
    // True from a successful start until the sources are told to stop. Outside that span no
    // restart is scheduled, and the result of one under way is dropped.
    bool keepsDevicesAlive = false;

    uint64_t nowNanos() const { return deps.hostToNanos(deps.hostTimeNow()); }

    void emit(Event::Kind kind, MeetingTrack track = MeetingTrack::Microphone, double seconds = 0, int64_t bytes = 0)
    {
        // The flag changes before the event goes out. The level is reset as well, since no samples
        // will arrive to replace the last one shown.
        if (kind == Event::Kind::MicrophoneUnavailable || kind == Event::Kind::MicrophoneRestored)
            microphoneMissing.store(kind == Event::Kind::MicrophoneUnavailable, std::memory_order_relaxed);
        if (kind == Event::Kind::MicrophoneUnavailable)
            levels.store(MeetingTrack::Microphone, -160);
        events->yield(Event{kind, seconds, bytes, track});
    }

    Channel *channelOf(MeetingTrack track)
    {
        for (auto &c : channels) {
            if (c->track == track)
                return c.get();
        }
        return nullptr;
    }

    void saveLogged()
    {
        Status saved = journal.save(folder);
        if (!saved) {
            // Only the first failure of a series is logged; tick() keeps trying at its own
            // interval.
            if (!journalOwed)
                qCCritical(lcMeetingRecorder).noquote() << LogEvent("capture.json not written").add("error", saved.error().detail);
            // Written again on a later tick: the file on disk is staler than the recording.
            journalOwed = true;
            return;
        }
        if (journalOwed)
            qCInfo(lcMeetingRecorder).noquote() << LogEvent("capture.json written again");
        journalOwed = false;
    }

    // The track goes on without a writer (its audio is drained and discarded) until the next resume.
    void dropWriter(Channel &ch, const char *what, const Error &error)
    {
        qCCritical(lcMeetingRecorder).noquote() << LogEvent(QLatin1String(what)).add("track", trackRawValue(ch.track)).add("error", error.detail);
        // What reached the file is kept: the open segment counts the frames on disk, so that the
        // meeting's length and its processing see them.
        if (ch.writer) {
            // Has to come before the reset, because the segment number, the path and the gap count
            // are taken from the writer. The segment is not marked closed here.
            if (Journal::Segment *seg = journal.findSegment(ch.track, ch.writer->segment())) {
                if (const auto header = PCM16WAVFile::readHeader(ch.writer->wavPath())) {
                    seg->frames = header->sampleCount;
                    seg->gapFrames = ch.writer->gapFrames();
                }
            }
        }
        ch.writer.reset();
        // Most likely refused as well: it is owed then, and written once the disk has room.
        saveLogged();
        // A full disk is the usual cause: it is looked at now, so that it is reported before the
        // failed write that it explains.
        lastDiskCheck = 0;
        diskCheck(nowNanos());
        emit(Event::Kind::WriteFailed, ch.track);
    }

    void openSegment(Channel &ch)
    {
        // The number is used up even if the file cannot be created, so the next attempt takes a
        // new name.
        const int64_t index = ch.nextIndex++;
        auto writer = MeetingTrackWriter::create(ch.track, index, folder, sink, deps.hostToNanos, ch.maskHost.has_value());
        if (!writer) {
            dropWriter(ch, "Could not open segment", writer.error());
            return;
        }
        ch.writer = std::move(*writer);
        journal.segments.push_back({ch.track, index, 0, deps.now(), 0, 0, false});
        // A mask that is still active covers the new segment from frame 0; endMask() fills in the
        // end.
        if (ch.maskHost)
            journal.masks.push_back({ch.track, index, 0, std::nullopt});
        saveLogged();
    }

    void closeSegment(Channel &ch)
    {
        if (!ch.writer)
            return;
        // Taken out of the channel first, so the channel has no writer whatever close() returns.
        // The local pointer keeps it alive for the counts and the segment number read below.
        std::unique_ptr<MeetingTrackWriter> writer = std::move(ch.writer);
        int64_t frames = 0;
        int64_t gaps = 0;
        auto closed = writer->close();
        if (closed) {
            frames = closed->first;
            gaps = closed->second;
        } else {
            qCCritical(lcMeetingRecorder).noquote() << LogEvent("Could not close segment")
                                                           .add("track", trackRawValue(ch.track))
                                                           .add("error", closed.error().detail);
            // If closing failed, the writer's own counters are the best figures left for the
            // journal.
            frames = writer->sampleCount();
            gaps = writer->gapFrames();
        }
        if (Journal::Segment *seg = journal.findSegment(ch.track, writer->segment())) {
            seg->frames = frames;
            seg->gapFrames = gaps;
            seg->closed = true;
        }
        uint64_t dropped = 0;
        for (auto &c : channels)
            dropped += c->ring->dropped();
        // Assigned and not added: the rings' counts are summed anew at each close, so nothing is
        // counted twice.
        journal.health.droppedInputFrames = dropped;
        saveLogged();
    }

    // Derives three things from one batch: the level shown live, whether the track carries a
    // signal, and for system audio how long it stayed at zero while something else was playing.
    void account(Channel &ch, const std::vector<CaptureRing::Stamp> &stamps, uint64_t now)
    {
        const std::vector<float> &samples = ch.buffer;
        double sum = 0;
        float peak = 0;
        bool nonZero = false;
        for (const float s : samples) {
            sum += double(s) * double(s);
            const float m = std::fabs(s);
            if (m > peak)
                peak = m;
            if (s != 0.0f) // NaN counts as signal
                nonZero = true;
        }
        if (!samples.empty()) {
            const double rms = std::sqrt(sum / double(samples.size()));
            // The level is the RMS in decibels: 0.1 gives -20. The logarithm of zero is minus
            // infinity, so silence is set to -160, which is also the floor.
            const float level = rms > 0 ? std::max(float(20.0 * std::log10(rms)), -160.0f) : -160.0f;
            levels.store(ch.track, level);
        }
        double duration = 0;
        // Each stamp has its own sample rate, so durations are added stamp by stamp: 480 frames at
        // 48000 Hz are 0.01 s. The lower bound of 1 avoids a division by zero.
        for (const auto &st : stamps)
            duration += double(st.frameCount) / std::max(st.sampleRate, 1.0);

        if (nonZero) {
            ch.healthySeconds += duration;
            // Old failures are forgiven only after enough signal; a batch of nothing but zeros
            // starts the count again.
            if (ch.healthySeconds >= tuning.healthyReset) {
                ch.zeroRebuilds = 0;
                ch.failures = 0;
            }
            if (ch.track == MeetingTrack::Microphone)
                return;
            ch.zeroWhilePlaying = 0;
            // The first signal on the system track confirms it, once per recorder, and this is
            // saved at once.
            if (!journal.health.systemAudioConfirmed) {
                journal.health.systemAudioConfirmed = true;
                saveLogged();
                emit(Event::Kind::SystemAudioConfirmed, ch.track);
            }
            return;
        }
        ch.healthySeconds = 0;
        if (ch.track == MeetingTrack::Microphone)
            return;
        // The query runs at most once per interval; batches in between use the last answer.
        if (since(now, ch.lastOtherAudioCheck) >= durationNanos(tuning.otherAudioCheckInterval)) {
            ch.lastOtherAudioCheck = now;
            ch.otherAudioPlaying = deps.isOtherAudioPlaying ? deps.isOtherAudioPlaying() : std::nullopt;
        }
        // An unknown answer is treated like "nothing plays", so zeros count against the stream
        // only when other audio is known to be audible.
        if (ch.otherAudioPlaying != std::optional<bool>(true))
            return;
        ch.zeroWhilePlaying += duration;
        journal.health.systemSilentWhilePlayingSeconds += duration;
        // Reports once at each multiple of ten seconds it lands on: a total from 10.0 up to 11
        // truncates to 10, and lastReportedSilence stops a repeat. The test for s >= 1 is needed
        // because 0 is a multiple of ten too. The total runs over the whole recording and is not
        // reset by a signal.
        const auto s = int64_t(journal.health.systemSilentWhilePlayingSeconds);
        if (s >= 1 && s % 10 == 0 && s != ch.lastReportedSilence) {
            ch.lastReportedSilence = s;
            emit(Event::Kind::SystemSilentWhileOtherAudioPlays, ch.track, journal.health.systemSilentWhilePlayingSeconds);
        }
    }

    // Moves what the ring holds into the current segment. Reading comes first, even without a
    // writer, so that the ring is emptied and the track still counts as delivering.
    void drain(Channel &ch, uint64_t now)
    {
        const std::vector<CaptureRing::Stamp> stamps = ch.ring->read(ch.buffer);
        if (stamps.empty())
            return;
        ch.lastAudioNanos = std::max(ch.lastAudioNanos, now);
        account(ch, stamps, now);
        if (!ch.writer)
            return;
        size_t first = 0;
        size_t offset = 0;
        while (true) {
            // The writer takes whole stamps, starting at `first`, and may stop early when it needs
            // a new segment; the loop then hands it the rest.
            auto consumed = ch.writer->append(ch.buffer.data() + offset, ch.buffer.size() - offset, stamps, first);
            if (!consumed) {
                dropWriter(ch, "write failed", consumed.error());
                return;
            }
            if (!ch.writer->anchors().empty()) {
                Journal::Segment *seg = journal.findSegment(ch.track, ch.writer->segment());
                // Zero marks a start time not yet known. The first anchor sets it, so this causes
                // one save per segment.
                if (seg && seg->startHostNanos == 0) {
                    seg->startHostNanos = ch.writer->anchors().front().hostNanos;
                    saveLogged();
                }
            }
            if (!ch.writer->needsNewSegment())
                return;
            // Skips the samples already written: if three stamps of 480 frames were taken, the
            // next append begins at sample 1440 and at stamp 3.
            for (size_t k = first; k < first + *consumed; ++k)
                offset += stamps[k].frameCount;
            first += *consumed;
            closeSegment(ch);
            openSegment(ch);
            // Opening the next segment can fail and leave no writer, in which case the rest of the
            // batch is discarded.
            if (!ch.writer || first >= stamps.size())
                return;
        }
    }

    void markStartFailed(Channel &ch, uint64_t now)
    {
        ch.running = false;
        // Counting this as the first failure keeps handleRestart() from reporting the same outage
        // again if the next attempt fails too.
        ch.failures = 1;
        ch.nextAttempt = now + durationNanos(tuning.restartBackoff.front());
        emit(ch.track == MeetingTrack::Microphone ? Event::Kind::MicrophoneUnavailable : Event::Kind::SystemAudioUnavailable, ch.track);
    }

    void countRestart(const Channel &ch)
    {
        if (ch.track == MeetingTrack::System)
            journal.health.systemTapRebuilds += 1;
        else
            journal.health.microphoneRestarts += 1;
    }

    // `onlyToMove`: the devices changed; the source is reopened only when it would now record
    // from another device (the chosen microphone back, or one at all after none).
    void scheduleRestart(Channel &ch, bool onlyToMove = false)
    {
        if (ch.restarting)
            return;
        ch.restarting = true;
        // Read here on the capture queue and passed along, because the result has to be judged by
        // the state before the reopen.
        const bool wasRunning = ch.running;
        // A change of devices is counted later, once it has really led to a reopen.
        if (!onlyToMove)
            countRestart(ch);
        auto source = ch.source;
        CaptureRing *ring = ch.ring.get();
        Channel *channel = &ch;
        // Closing and opening a device may block, so only this part runs on the setup queue; what
        // follows for the channel is posted back to the capture queue.
        setupQueue.post([this, source, ring, channel, wasRunning, onlyToMove] {
            if (onlyToMove && !source->prefersAnotherDevice()) {
                // Without this the channel would count as restarting for good, and healthCheck()
                // would pass it over from then on.
                captureQueue.post([channel] { channel->restarting = false; });
                return;
            }
            if (onlyToMove)
                qCInfo(lcMeetingRecorder).noquote() << LogEvent("devices changed; reopening").add("track", trackRawValue(channel->track));
            source->stop();
            Status result = source->start(*ring);
            captureQueue.post([this, channel, wasRunning, onlyToMove, result] {
                if (onlyToMove)
                    countRestart(*channel);
                handleRestart(*channel, result, wasRunning);
            });
        });
    }

    void handleRestart(Channel &ch, const Status &result, bool wasRunning)
    {
        ch.restarting = false;
        // A stop or pause came while the source was reopened: its stop runs after this restart
        // on the setup queue, so the track stays down whatever the reopen gave.
        if (!keepsDevicesAlive) {
            ch.running = false;
            return;
        }
        const uint64_t now = nowNanos();
        const bool mic = ch.track == MeetingTrack::Microphone;
        if (!result) {
            qCCritical(lcMeetingRecorder).noquote() << LogEvent("restart failed")
                                                           .add("track", trackRawValue(ch.track))
                                                           .add("error", result.error().message);
            // Reported only when the track goes down, not at each further failed attempt.
            if (ch.running || ch.failures == 0)
                emit(mic ? Event::Kind::MicrophoneUnavailable : Event::Kind::SystemAudioUnavailable, ch.track);
            ch.running = false;
            // The last entry repeats once the list is used up: with waits of 1, 2 and 5 s,
            // failures of 0, 1, 2 and 3 wait 1, 2, 5 and 5 s.
            const size_t i = std::min(tuning.restartBackoff.size() - 1, size_t(ch.failures));
            ch.failures += 1;
            ch.nextAttempt = now + durationNanos(tuning.restartBackoff[i]);
            saveLogged();
            return;
        }
        ch.running = true;
        // Gives the new stream a full heartbeat timeout before it can be judged dead.
        ch.lastAudioNanos = now;
        // A track that was running and only reopened sends no event, since no outage was reported
        // for it.
        if (!wasRunning || ch.failures > 0)
            emit(mic ? Event::Kind::MicrophoneRestored : Event::Kind::SystemAudioRestored, ch.track);
        ch.failures = 0;
        // Holds after a success as well, so a stream that opens but delivers nothing is not
        // reopened at every tick.
        ch.nextAttempt = now + durationNanos(tuning.restartBackoff.front());
        saveLogged();
    }

    void healthCheck(Channel &ch, uint64_t now)
    {
        if (!keepsDevicesAlive || ch.restarting)
            return;
        // A change of devices is looked at at once, whatever the back-off: the chosen
        // microphone, plugged back in, takes its track back.
        if (ch.source->takeDevicesChanged()) {
            scheduleRestart(ch, true);
            return;
        }
        if (ch.running) {
            // Concerns a source that delivers no batches at all; batches full of zeros still count
            // as a heartbeat and are handled below.
            if (since(now, ch.lastAudioNanos) > durationNanos(tuning.heartbeatTimeout) && now >= ch.nextAttempt) {
                qCInfo(lcMeetingRecorder).noquote() << LogEvent("stopped delivering; restarting").add("track", trackRawValue(ch.track));
                scheduleRestart(ch);
                return;
            }
            if (ch.track == MeetingTrack::System) {
                // Each rebuild moves to the next threshold, and the last one repeats, so the list
                // sets how patient later rebuilds are. account() returns to the first after enough
                // signal.
                const size_t i = std::min(tuning.zeroRebuildAfter.size() - 1, size_t(ch.zeroRebuilds));
                if (ch.zeroWhilePlaying >= tuning.zeroRebuildAfter[i]) {
                    qCInfo(lcMeetingRecorder).noquote() << LogEvent("System audio heard only zeros while something played; rebuilding");
                    ch.zeroRebuilds += 1;
                    // The rebuilt stream has to earn a further rebuild from zero.
                    ch.zeroWhilePlaying = 0;
                    scheduleRestart(ch);
                }
            }
            return;
        }
        if (now >= ch.nextAttempt)
            scheduleRestart(ch);
    }

    void diskCheck(uint64_t now)
    {
        // Zero stands for "not checked yet" and makes the check run at once; dropWriter() uses
        // this to get past the interval.
        if (lastDiskCheck != 0 && since(now, lastDiskCheck) < durationNanos(tuning.diskCheckInterval))
            return;
        lastDiskCheck = now;
        const auto bytes = deps.availableDiskBytes ? deps.availableDiskBytes(folder) : std::nullopt;
        // Unknown free space is not treated as low.
        if (!bytes)
            return;
        // Reported once in the recorder's lifetime, since the flag is not cleared.
        if (*bytes < tuning.minimumDiskBytes && !reportedLowDisk) {
            reportedLowDisk = true;
            emit(Event::Kind::LowDiskSpace, MeetingTrack::Microphone, 0, *bytes);
        }
    }

    void tick()
    {
        // A tick posted before the timer stopped may come to run afterwards; the segments are
        // closed by then, so it must do nothing.
        if (!timerActive)
            return;
        const uint64_t now = nowNanos();
        for (auto &ch : channels) {
            // Draining comes before the health check, so that audio waiting in the ring renews the
            // heartbeat before it is judged.
            drain(*ch, now);
            healthCheck(*ch, now);
        }
        diskCheck(now);
        if (journalOwed && since(now, lastOwedSave) >= durationNanos(tuning.journalRetryInterval)) {
            lastOwedSave = now;
            saveLogged();
        }
    }

    void startTimer(const std::weak_ptr<State> &self)
    {
        if (timerActive)
            return;
        timerActive = true;
        // The ticker's thread may use `this` because stopTimer() joins it. The posted task can run
        // later than that, so it takes only the weak reference.
        ticker.start(tuning.drainInterval, [this, self] {
            // One tick at a time: a capture queue that falls behind skips ticks, never piles them up.
            if (tickPending.exchange(true))
                return;
            captureQueue.post([self] {
                if (auto s = self.lock()) {
                    // Cleared before the work starts, so a tick that falls due meanwhile can still
                    // be queued.
                    s->tickPending = false;
                    s->tick();
                }
            });
        });
    }

    // Pause and stop: what the rings still hold goes to the segments, which then close.
    void finishSegments()
    {
        // Runs on the capture queue, so no tick can come between the drain and the close; stopping
        // the timer makes those still queued return early.
        stopTimer();
        const uint64_t now = nowNanos();
        for (auto &ch : channels)
            drain(*ch, now);
        for (auto &ch : channels)
            closeSegment(*ch);
    }

    void stopTimer()
    {
        timerActive = false;
        // Joining from the capture queue does not deadlock, because the ticker's thread only posts
        // to it and does not wait for the task.
        ticker.stop();
    }
};

std::function<std::optional<bool>()> MeetingRecorder::Dependencies::otherAudioPlaying(std::shared_ptr<SystemOutputMuting> output)
{
    return [output]() -> std::optional<bool> {
        // None when there is no default output, which account() takes as nothing playing.
        const auto device = output->defaultOutputDevice();
        if (!device || !*device)
            return std::nullopt;
        return output->isOutputActive(**device, QCoreApplication::applicationPid());
    };
}

MeetingRecorder::Dependencies MeetingRecorder::Dependencies::standard(std::shared_ptr<MeetingAudioSource> microphone,
                                                                       std::shared_ptr<MeetingAudioSource> system,
                                                                       std::function<std::optional<bool>()> isOtherAudioPlaying)
{
    Dependencies d;
    d.microphone = std::move(microphone);
    d.system = std::move(system);
    d.isOtherAudioPlaying = std::move(isOtherAudioPlaying);
    d.hostTimeNow = captureHostNanosNow;
    // The monotonic clock is read in nanoseconds already, so there is nothing to convert.
    d.hostToNanos = [](uint64_t t) { return t; };
    d.availableDiskBytes = [](const QString &folder) -> std::optional<int64_t> {
        QStorageInfo info(folder);
        if (!info.isValid())
            return std::nullopt;
        return info.bytesAvailable();
    };
    d.now = [] { return QDateTime::currentDateTimeUtc(); };
    return d;
}

MeetingRecorder::MeetingRecorder(QString folder, bool capturesSystemAudio, Dependencies dependencies, Tuning tuning,
                                 std::weak_ptr<MeetingAudioSink> sink)
    : d(std::make_shared<State>())
{
    d->folder = std::move(folder);
    d->deps = std::move(dependencies);
    // The clocks are called without a test and must exist. The queries for other audio and for
    // disk space may stay empty, as their callers check for that.
    if (!d->deps.hostTimeNow)
        d->deps.hostTimeNow = captureHostNanosNow;
    if (!d->deps.hostToNanos)
        d->deps.hostToNanos = [](uint64_t t) { return t; };
    if (!d->deps.now)
        d->deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    // An empty list would break front() and let size() - 1 wrap around, so the defaults take its
    // place.
    if (tuning.restartBackoff.empty())
        tuning.restartBackoff = Tuning{}.restartBackoff;
    if (tuning.zeroRebuildAfter.empty())
        tuning.zeroRebuildAfter = Tuning{}.zeroRebuildAfter;
    d->tuning = std::move(tuning);
    d->sink = std::move(sink);
    d->journal.version = Journal::kVersion;
    d->journal.stage = Journal::Stage::Stopped;
    d->journal.startedAt = d->deps.now();
    // System audio is recorded only if it was asked for and a source was given; the journal holds
    // the result and not the request.
    d->journal.capturesSystemAudio = capturesSystemAudio && d->deps.system;
    auto mic = std::make_unique<State::Channel>();
    mic->track = MeetingTrack::Microphone;
    mic->source = d->deps.microphone;
    // Without a microphone there is no such channel. A recorder with no channels at all can be
    // built, but its start fails with NoInputDevice.
    if (mic->source)
        d->channels.push_back(std::move(mic));
    if (d->journal.capturesSystemAudio) {
        auto sys = std::make_unique<State::Channel>();
        sys->track = MeetingTrack::System;
        sys->source = d->deps.system;
        d->channels.push_back(std::move(sys));
    }
}

MeetingRecorder::~MeetingRecorder()
{
    // The order matters: first the ticker, which posts to the capture queue, then the setup queue,
    // whose tasks post there too, then the capture queue itself. After that the sources can be
    // stopped from this thread.
    d->stopTimer();
    d->setupQueue.shutdown();
    d->captureQueue.shutdown();
    for (auto &ch : d->channels)
        ch->source->stop();
    d->events->finish();
}

SerialExecutor &MeetingRecorder::captureQueue()
{
    // Work that calls tick(), journal() or the mask methods belongs on this queue, since they
    // touch the state directly.
    return d->captureQueue;
}

std::shared_ptr<AsyncStream<MeetingRecorder::Event>> MeetingRecorder::events() const
{
    return d->events;
}

MeetingRecorder::Levels MeetingRecorder::levels() const
{
    // The two levels are read as a pair, the missing flag separately, so the flag may be an
    // instant newer than the levels.
    Levels levels = d->levels.load();
    levels.microphoneMissing = d->microphoneMissing.load(std::memory_order_relaxed);
    return levels;
}

MeetingCaptureJournal MeetingRecorder::journal() const
{
    // Copies without a lock or a queue of its own, so it must not run alongside work on the
    // capture queue.
    return d->journal;
}

int MeetingRecorder::channelCount() const
{
    return int(d->channels.size());
}

const QString &MeetingRecorder::folder() const
{
    return d->folder;
}

void MeetingRecorder::tick()
{
    d->tick();
}

QCoro::Task<Status> MeetingRecorder::start()
{
    // The coroutine's own reference keeps the state alive if the recorder goes away during an
    // await.
    auto s = d;
    State *p = s.get();
    if (Status made = createPrivateDirectory(p->folder); !made)
        co_return made;
    // The journal says "Recording" on disk before any audio is captured, so that a crash from here
    // on leaves something recovery recognises as unfinished. If it cannot be written, no device is
    // opened.
    Status saved = co_await s->captureQueue.run([p]() -> Status {
        p->journal.stage = Journal::Stage::Recording;
        p->journal.startedAt = p->deps.now();
        return p->journal.save(p->folder);
    });
    if (!saved)
        co_return saved;
    auto capture = startCapture(s);
    co_return co_await capture;
}

QCoro::Task<Status> MeetingRecorder::resume()
{
    auto s = d;
    State *p = s.get();
    // Unlike start(), this keeps the original start time; the pause shows in the journal as a new
    // set of segments.
    Status saved = co_await s->captureQueue.run([p]() -> Status {
        p->journal.stage = Journal::Stage::Recording;
        return p->journal.save(p->folder);
    });
    if (!saved)
        co_return saved;
    auto capture = startCapture(s);
    co_return co_await capture;
}

QCoro::Task<Status> MeetingRecorder::startCapture(std::shared_ptr<State> s)
{
    // Lambdas in co_await expressions capture the raw pointer (GCC 12 destroys by-value temporaries
    // of a co_await expression twice); `s` keeps the state alive.
    State *p = s.get();
    // Done before any source starts, so that the first audio finds a writer.
    co_await s->captureQueue.run([p] {
        for (auto &ch : p->channels)
            p->openSegment(*ch);
    });
    std::optional<Error> firstError;
    bool anyStarted = false;
    // Sources start one after another, and a failure does not stop the loop: one running track is
    // enough to record.
    for (size_t i = 0; i < p->channels.size(); ++i) {
        State::Channel *ch = p->channels[i].get();
        MeetingAudioSource *source = ch->source.get();
        CaptureRing *ring = ch->ring.get();
        Status started = co_await s->setupQueue.run([source, ring] { return source->start(*ring); });
        if (started) {
            anyStarted = true;
            co_await s->captureQueue.run([p, ch] {
                ch->running = true;
                ch->lastAudioNanos = p->nowNanos();
                if (ch->track == MeetingTrack::Microphone)
                    p->microphoneMissing = false;
            });
        } else {
            qCCritical(lcMeetingRecorder).noquote() << LogEvent("did not start")
                                                           .add("track", trackRawValue(ch->track))
                                                           .add("error", started.error().message);
            if (!firstError)
                firstError = started.error();
            // The track stays in the list; once the timer runs, healthCheck() tries it again after
            // the first back-off.
            co_await s->captureQueue.run([p, ch] { p->markStartFailed(*ch, p->nowNanos()); });
        }
    }
    // With nothing running, the segments opened above are closed and the journal is finished as a
    // failed capture. The first source's error is returned, or NoInputDevice when there was no
    // channel to try.
    if (!anyStarted) {
        auto stopping = stopWith(s, Journal::StopReason::CaptureFailed);
        (void)co_await stopping;
        co_return firstError.value_or(MeetingCaptureError{MeetingCaptureError::Kind::NoInputDevice, 0}.toError());
    }
    co_await s->captureQueue.run([p] {
        // Set only after all the starts, so no restart can compete with them; the timer that
        // drains the rings begins here as well.
        p->keepsDevicesAlive = true;
        p->startTimer(p->weak_from_this());
    });
    co_return Status{};
}

QCoro::Task<void> MeetingRecorder::stopSources(std::shared_ptr<State> s)
{
    State *p = s.get();
    // Clearing the flag and looking for a reopen happen in one task on the capture queue, so no
    // restart can be scheduled between the two.
    const bool reopening = co_await s->captureQueue.run([p] {
        p->keepsDevicesAlive = false;
        return std::any_of(p->channels.begin(), p->channels.end(), [](const auto &ch) { return ch->restarting; });
    });
    for (auto &owned : p->channels) {
        State::Channel *ch = owned.get();
        if (reopening) {
            // A reopen holds the setup queue until the sound server answers, which under load
            // can take long: the stops queue behind it, and the recording ends without them.
            s->setupQueue.post([source = ch->source] { source->stop(); });
        } else {
            MeetingAudioSource *source = ch->source.get();
            // Waiting for the stop means that the source has delivered its last audio before the
            // caller drains the rings.
            co_await s->setupQueue.run([source] { source->stop(); });
        }
        co_await s->captureQueue.run([ch] { ch->running = false; });
    }
}

QCoro::Task<void> MeetingRecorder::pause()
{
    auto s = d;
    State *p = s.get();
    auto stopping = stopSources(s);
    co_await stopping;
    co_await s->captureQueue.run([p] {
        p->finishSegments();
        // Recovery treats a paused journal as unfinished, so a crash during the pause is still
        // repaired.
        p->journal.stage = Journal::Stage::Paused;
        p->saveLogged();
    });
}

QCoro::Task<MeetingCaptureJournal> MeetingRecorder::stop(MeetingCaptureJournal::StopReason reason)
{
    return stopWith(d, reason);
}

QCoro::Task<MeetingCaptureJournal> MeetingRecorder::stopWith(std::shared_ptr<State> s, MeetingCaptureJournal::StopReason reason)
{
    State *p = s.get();
    auto stopping = stopSources(s);
    co_await stopping;
    co_return co_await s->captureQueue.run([p, reason] {
        p->finishSegments();
        // The segments' resamplers are gone with them: libswresample and its dependencies go too.
        ffmpeg::closeUnusedResampler();
        p->journal.stage = Journal::Stage::Stopped;
        p->journal.stopReason = reason;
        p->journal.stoppedAt = p->deps.now();
        p->saveLogged();
        // Comes after the last drain and save, so that events they raise still reach the stream
        // before it ends.
        p->events->finish();
        return p->journal;
    });
}

// To be called on the capture queue. Masks do not nest: a second begin is ignored while one is
// active.
void MeetingRecorder::beginMask(MeetingTrack track, uint64_t hostNanos)
{
    State::Channel *ch = d->channelOf(track);
    if (!ch || ch->maskHost)
        return;
    // Kept even when there is no writer, so that the next segment opens masked.
    ch->maskHost = hostNanos;
    if (!ch->writer)
        return;
    // Audio waiting in the ring is written first, so the writer has it when it turns the host time
    // into a frame. The writer is tested again afterwards, since a failed write removes it.
    d->drain(*ch, d->nowNanos());
    if (!ch->writer)
        return;
    auto start = ch->writer->beginMask(hostNanos);
    if (!start) {
        qCCritical(lcMeetingRecorder).noquote() << LogEvent("Masking failed").add("error", start.error().detail);
        return;
    }
    // The mask is recorded without an end and saved at once, so the journal shows it even if the
    // recording breaks off.
    d->journal.masks.push_back({track, ch->writer->segment(), *start, std::nullopt});
    d->saveLogged();
}

void MeetingRecorder::endMask(MeetingTrack track, uint64_t hostNanos)
{
    State::Channel *ch = d->channelOf(track);
    if (!ch || !ch->maskHost)
        return;
    // Cleared before the writer is tested, so later segments open unmasked even if the track has
    // no writer now.
    ch->maskHost.reset();
    if (!ch->writer)
        return;
    const auto range = ch->writer->endMask(hostNanos);
    if (!range)
        return;
    // Searched from the back for the latest mask of this track and segment that is still open. If
    // masks 100-200 and 500-open are listed, the second gets the end and the first stays as it is.
    for (auto it = d->journal.masks.rbegin(); it != d->journal.masks.rend(); ++it) {
        if (it->track == track && it->segment == ch->writer->segment() && !it->endFrame) {
            it->endFrame = range->second;
            break;
        }
    }
    d->saveLogged();
}

} // namespace qh
