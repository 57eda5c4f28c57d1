#include "platform/pulse/PulseSystemAudioSource.h"

#include "core/Logging.h"
#include "meetings/capture/CaptureLogging.h"
#include "audio/CaptureRing.h"
#include "platform/pulse/PulseCaptureTime.h"
#include "platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace qh {

namespace {

MeetingCaptureError captureError(MeetingCaptureError::Kind kind, int paError)
{
    return {kind, int32_t(-paError)};
}

struct SinkQuery {
    bool found = false;
    QByteArray name;
    QByteArray monitor;
    pa_sample_spec spec{};
    uint32_t index = PA_INVALID_INDEX;
};

// The default sink as the server names it now; with the lock held, off the PulseAudio thread.
std::optional<SinkQuery> queryDefaultSink(const PulseConnection &connection)
{
    struct ServerQuery {
        const PulseConnection *connection;
        QByteArray defaultSink;
    } server{&connection, {}};
    const bool answered = connection.waitFor(pa_context_get_server_info(
        connection.context(),
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *q = static_cast<ServerQuery *>(userdata);
            if (info && info->default_sink_name)
                q->defaultSink = info->default_sink_name;
            q->connection->signal();
        },
        &server));
    if (!answered || server.defaultSink.isEmpty())
        return std::nullopt;
    SinkQuery sink;
    PulseInfoList<pa_sink_info> sinks(connection, [&sink](const pa_sink_info &info) {
        sink.found = true;
        sink.name = info.name;
        sink.monitor = info.monitor_source_name ? QByteArray(info.monitor_source_name) : QByteArray();
        sink.spec = info.sample_spec;
        sink.index = info.index;
    });
    if (!connection.waitFor(pa_context_get_sink_info_by_name(connection.context(), server.defaultSink.constData(),
                                                             sinks.callback, &sinks))
        || !sink.found)
        return std::nullopt;
    return sink;
}

} // namespace

// The sink's monitor hears this process's own streams too (the dictation cues, a meeting played
// back). While one of them plays, the track takes the other applications' streams instead, each
// heard alone on the sink's monitor (pa_stream_set_monitor_stream) and mixed; a server that
// cannot monitor one stream leaves silence there. The window opens a little before the server
// told of our stream and closes a little after it ended or paused, so that the monitor's latency
// leaves none of it on the track.
constexpr uint64_t kOwnSoundLeadNanos = 20'000'000;
constexpr uint64_t kOwnSoundTailNanos = 80'000'000;
// How long the monitor's blocks wait, while our own sound plays, for the other streams' audio
// of the same moment: each stream hands its blocks over on its own beat (PipeWire's in bursts
// up to about 100 ms apart).
constexpr uint64_t kMixWaitNanos = 250'000'000;
// A stream that sent nothing for this long and whose audio ends this far behind the monitor's
// (paused) is not waited for.
constexpr uint64_t kQuietStreamNanos = 200'000'000;
// Both hold on the clock and in the monitor's frames, whichever lasts longer: when this process
// was kept from reading for a while, the other streams' blocks of the same moments wait in the
// connection behind the monitor's, and are read in their turn.
// A stream's block further than this from where its last one ended starts it afresh (it was
// paused, or the server dropped some of it).
constexpr double kRealignSeconds = 0.025;

namespace {

// Interleaved frames in a ring made once: what the read callbacks keep never allocates.
class FrameRing {
public:
    void reset(uint32_t capacityFrames, uint32_t channels)
    {
        m_channels = std::max<uint32_t>(channels, 1);
        m_capacity = std::max<uint32_t>(capacityFrames, 1);
        m_samples.assign(size_t(m_capacity) * m_channels, 0.0f);
        clear(0);
    }
    // Empty, its next frame numbered `first`.
    void clear(int64_t first)
    {
        m_first = first;
        m_size = 0;
        m_start = 0;
    }
    int64_t first() const { return m_first; }
    int64_t end() const { return m_first + int64_t(m_size); }
    uint32_t size() const { return m_size; }
    uint32_t capacity() const { return m_capacity; }
    uint32_t room() const { return m_capacity - m_size; }

    // Appends; the oldest frames make room when it is full.
    void push(const float *data, uint32_t frames)
    {
        if (frames > m_capacity) {
            drop(m_size);
            m_first += frames - m_capacity;
            data += size_t(frames - m_capacity) * m_channels;
            frames = m_capacity;
        }
        if (frames > room())
            drop(frames - room());
        for (uint32_t i = 0; i < frames;) {
            const uint32_t at = (m_start + m_size) % m_capacity;
            const uint32_t n = std::min(frames - i, m_capacity - at);
            std::copy_n(data + size_t(i) * m_channels, size_t(n) * m_channels, m_samples.data() + size_t(at) * m_channels);
            m_size += n;
            i += n;
        }
    }

    void drop(uint32_t frames)
    {
        frames = std::min(frames, m_size);
        m_start = (m_start + frames) % m_capacity;
        m_size -= frames;
        m_first += frames;
    }
    // Drops the frames numbered before `frame`.
    void dropBefore(int64_t frame)
    {
        if (frame > m_first)
            drop(uint32_t(std::min<int64_t>(frame - m_first, m_size)));
    }

    // Adds (or copies) the frames numbered [from, from + frames) that it holds into `out`, whose
    // first frame is `from`.
    void mixInto(float *out, int64_t from, uint32_t frames, bool add) const
    {
        const int64_t lo = std::max(from, m_first);
        const int64_t hi = std::min(from + int64_t(frames), end());
        for (int64_t f = lo; f < hi;) {
            const uint32_t at = uint32_t((m_start + uint64_t(f - m_first)) % m_capacity);
            const uint32_t n = uint32_t(std::min<int64_t>(hi - f, m_capacity - at));
            const float *src = m_samples.data() + size_t(at) * m_channels;
            float *dst = out + size_t(f - from) * m_channels;
            const size_t count = size_t(n) * m_channels;
            if (add) {
                for (size_t i = 0; i < count; ++i)
                    dst[i] += src[i];
            } else {
                std::copy_n(src, count, dst);
            }
            f += n;
        }
    }

private:
    std::vector<float> m_samples;
    uint32_t m_channels = 1;
    uint32_t m_capacity = 1;
    uint32_t m_start = 0;
    uint32_t m_size = 0;
    int64_t m_first = 0;
};

} // namespace

struct PulseSystemAudioSource::Private : std::enable_shared_from_this<Private> {
    // Another application's stream on the default sink, heard alone, its frames numbered as the
    // monitor's frames of the same moment.
    struct Tap {
        Private *source = nullptr;
        uint32_t sinkInput = PA_INVALID_INDEX;
        pa_stream *stream = nullptr;
        FrameRing frames;
        bool aligned = false;
        uint64_t lastHeard = 0;
    };
    // A block of the monitor not yet written to the ring.
    struct Pending {
        uint32_t frames = 0;
        uint64_t captured = 0;
        bool silenced = false;
    };

    std::shared_ptr<PulseConnection> connection;
    pa_stream *stream = nullptr;
    CaptureRing *ring = nullptr;
    QByteArray sinkName;
    QByteArray monitorName;
    uint32_t sinkIndex = PA_INVALID_INDEX;
    double rate = 0;
    uint32_t channels = 0;
    uint64_t framesDelivered = 0;
    bool started = false;
    bool resolving = false;
    int switches = 0;
    std::shared_ptr<void> subscription;
    int64_t ownProcess = QCoreApplication::applicationPid();
    std::set<uint32_t> ownPlaying;  // this process's sink inputs that play now
    uint64_t silentFrom = UINT64_MAX; // the last own-sound window, in capture time
    uint64_t silentUntil = 0;
    std::vector<float> zeros;       // one slice of silence, made with the stream

    std::map<uint32_t, std::unique_ptr<Tap>> taps; // by sink input
    bool tapsRefused = false;       // the server cannot monitor one stream
    // The monitor's blocks waiting for the other streams' audio, oldest first: their frames in
    // `pendingFrames` (numbered as `framesDelivered` counts), their stamps in `pending`.
    FrameRing pendingFrames;
    std::vector<Pending> pending;   // a ring of `pendingCount` from `pendingStart`
    size_t pendingStart = 0;
    size_t pendingCount = 0;
    std::vector<float> mix;         // one slice of the other streams mixed
    int64_t heardTo = 0;            // the monitor's frames read so far
    int64_t lastMonitorFrame = -1;  // the monitor's last block: its first frame and capture time
    uint64_t lastMonitorCaptured = 0;

    // Everything below runs with the main loop's lock held.

    bool silenced(uint64_t captured, uint32_t frames) const
    {
        const uint64_t end = captured + uint64_t(double(frames) * 1e9 / std::max(rate, 1.0));
        return end >= silentFrom && captured <= silentUntil;
    }

    uint64_t nanosOf(uint32_t frames) const { return uint64_t(double(frames) * 1e9 / std::max(rate, 1.0)); }
    int64_t framesOf(uint64_t nanos) const { return int64_t(double(nanos) * rate / 1e9); }

    static void readCallback(pa_stream *s, size_t, void *userdata)
    {
        auto *p = static_cast<Private *>(userdata);
        while (pa_stream_readable_size(s) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const size_t frameBytes = sizeof(float) * std::max<uint32_t>(p->channels, 1);
            const auto frames = uint32_t(bytes / frameBytes);
            if (data && p->ring && frames > 0) {
                const uint64_t now = pulseMonotonicNanos();
                const uint64_t captured = pulseCaptureTimeOfNextRead(s, now, p->rate, frames);
                p->lastMonitorFrame = int64_t(p->framesDelivered);
                p->lastMonitorCaptured = captured;
                p->monitorBlock(static_cast<const float *>(data), frames, captured, now);
            }
            p->framesDelivered += frames;
            pa_stream_drop(s);
        }
    }

    bool plays(const Tap &tap, uint64_t now) const
    {
        return tap.aligned && (now < tap.lastHeard + kQuietStreamNanos || tap.frames.end() + framesOf(kQuietStreamNanos) > heardTo);
    }

    bool hasLiveTap(uint64_t now) const
    {
        return std::any_of(taps.cbegin(), taps.cend(), [this, now](const auto &entry) { return plays(*entry.second, now); });
    }

    void monitorBlock(const float *data, uint32_t frames, uint64_t captured, uint64_t now)
    {
        heardTo = int64_t(framesDelivered) + frames;
        const bool mute = silenced(captured, frames);
        const bool fits = frames <= pendingFrames.capacity();
        if (!fits)
            flushPending();
        if (pendingCount == 0 && (!mute || !fits || !hasLiveTap(now))) {
            // Nothing waits: written at once, the monitor as it is or silence.
            if (mute)
                writeSilence(frames, captured, framesDelivered);
            else
                ring->writeBlock(data, frames, channels, captured, double(framesDelivered), rate);
            for (auto &[index, tap] : taps)
                tap->frames.dropBefore(int64_t(framesDelivered + frames));
            return;
        }
        if (pendingCount == 0)
            pendingFrames.clear(int64_t(framesDelivered));
        // No room left: the oldest blocks go now, with what the other streams brought.
        while (pendingCount > 0 && (pendingCount == pending.size() || pendingFrames.room() < frames))
            emitFront();
        if (pendingCount == 0)
            pendingFrames.clear(int64_t(framesDelivered));
        pendingFrames.push(data, frames);
        pending[(pendingStart + pendingCount) % pending.size()] = Pending{frames, captured, mute};
        ++pendingCount;
        drain(now);
    }

    // Writes the waiting blocks whose turn has come: the monitor's own at once, one that our
    // sound covers once every stream still playing has brought its audio of that moment, or has
    // waited long enough.
    void drain(uint64_t now)
    {
        while (pendingCount > 0) {
            const Pending &front = pending[pendingStart];
            const int64_t end = pendingFrames.first() + int64_t(front.frames);
            const bool waits = now < front.captured + nanosOf(front.frames) + kMixWaitNanos
                || heardTo < end + framesOf(kMixWaitNanos);
            if (front.silenced && waits) {
                bool ready = true;
                for (const auto &[index, tap] : taps) {
                    if (plays(*tap, now) && tap->frames.end() < end)
                        ready = false;
                }
                if (!ready)
                    return;
            }
            emitFront();
        }
    }

    void emitFront()
    {
        const Pending block = pending[pendingStart];
        const int64_t first = pendingFrames.first();
        if (!block.silenced) {
            for (uint32_t done = 0; done < block.frames;) {
                const uint32_t n = std::min(block.frames - done, uint32_t(mix.size() / std::max<uint32_t>(channels, 1)));
                pendingFrames.mixInto(mix.data(), first + done, n, false);
                ring->writeBlock(mix.data(), n, channels, block.captured + nanosOf(done), double(first + done), rate);
                done += n;
            }
        } else if (taps.empty()) {
            writeSilence(block.frames, block.captured, uint64_t(first));
        } else {
            for (uint32_t done = 0; done < block.frames;) {
                const uint32_t n = std::min(block.frames - done, uint32_t(mix.size() / std::max<uint32_t>(channels, 1)));
                std::fill_n(mix.data(), size_t(n) * channels, 0.0f);
                for (const auto &[index, tap] : taps)
                    tap->frames.mixInto(mix.data(), first + done, n, true);
                ring->writeBlock(mix.data(), n, channels, block.captured + nanosOf(done), double(first + done), rate);
                done += n;
            }
        }
        pendingFrames.drop(block.frames);
        for (auto &[index, tap] : taps)
            tap->frames.dropBefore(first + int64_t(block.frames));
        pendingStart = (pendingStart + 1) % pending.size();
        --pendingCount;
    }

    void flushPending()
    {
        while (pendingCount > 0)
            emitFront();
    }

    // As many frames of silence, in slices of the buffer made beforehand.
    void writeSilence(uint32_t frames, uint64_t captured, uint64_t sampleTime)
    {
        const uint32_t slice = uint32_t(zeros.size() / std::max<uint32_t>(channels, 1));
        uint32_t done = 0;
        while (slice > 0 && done < frames) {
            const uint32_t n = std::min(slice, frames - done);
            ring->writeBlock(zeros.data(), n, channels, captured + nanosOf(done), double(sampleTime + done), rate);
            done += n;
        }
    }

    static void tapReadCallback(pa_stream *s, size_t, void *userdata)
    {
        auto *tap = static_cast<Tap *>(userdata);
        Private *p = tap->source;
        while (pa_stream_readable_size(s) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const size_t frameBytes = sizeof(float) * std::max<uint32_t>(p->channels, 1);
            const auto frames = uint32_t(bytes / frameBytes);
            if (data && frames > 0 && p->lastMonitorFrame >= 0) {
                const uint64_t now = pulseMonotonicNanos();
                const uint64_t captured = pulseCaptureTimeOfNextRead(s, now, p->rate, frames);
                // The monitor's frame of the same moment, from its last block.
                const int64_t at = p->lastMonitorFrame
                    + int64_t(std::llround((double(int64_t(captured - p->lastMonitorCaptured))) * p->rate / 1e9));
                if (!tap->aligned || std::abs(double(at - tap->frames.end())) > kRealignSeconds * p->rate) {
                    tap->frames.clear(at);
                    tap->aligned = true;
                }
                tap->frames.push(static_cast<const float *>(data), frames);
                tap->frames.dropBefore(p->pendingCount > 0 ? p->pendingFrames.first() : int64_t(p->framesDelivered));
                tap->lastHeard = now;
                p->drain(now);
            }
            pa_stream_drop(s);
        }
    }

    static void tapStateCallback(pa_stream *s, void *userdata)
    {
        auto *tap = static_cast<Tap *>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
            return;
        Private *p = tap->source;
        const int error = p->connection->lastError();
        if (state == PA_STREAM_FAILED && !tap->aligned && (error == PA_ERR_NOTSUPPORTED || error == PA_ERR_NOTIMPLEMENTED)) {
            p->tapsRefused = true;
            qCWarning(lcMeetingSystemAudio).noquote() << LogEvent("system_audio_streams_unheard").add("status", -error);
        }
        // Its stream ended with it, or moved to another sink.
        p->removeTap(tap->sinkInput);
    }

    // Hears sink input `index`, another application's stream on the default sink, alone.
    void addTap(uint32_t index)
    {
        if (tapsRefused || taps.contains(index) || monitorName.isEmpty() || !started)
            return;
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = uint32_t(rate);
        spec.channels = uint8_t(channels);
        pa_stream *s = pa_stream_new(connection->context(), "Meeting system audio, one application", &spec, nullptr);
        if (!s)
            return;
        if (pa_stream_set_monitor_stream(s, index) < 0) {
            pa_stream_unref(s);
            tapsRefused = true;
            qCWarning(lcMeetingSystemAudio).noquote() << LogEvent("system_audio_streams_unheard").add("status", connection->lastError());
            return;
        }
        auto tap = std::make_unique<Tap>();
        tap->source = this;
        tap->sinkInput = index;
        tap->stream = s;
        tap->frames.reset(uint32_t(rate), channels);
        pa_stream_set_state_callback(s, &Private::tapStateCallback, tap.get());
        pa_stream_set_read_callback(s, &Private::tapReadCallback, tap.get());
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
        attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                             | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(s, monitorName.constData(), &attr, flags) < 0) {
            dropTapStream(*tap);
            return;
        }
        taps.emplace(index, std::move(tap));
    }

    static void dropTapStream(Tap &tap)
    {
        if (!tap.stream)
            return;
        pa_stream_set_read_callback(tap.stream, nullptr, nullptr);
        pa_stream_set_state_callback(tap.stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(tap.stream)))
            pa_stream_disconnect(tap.stream);
        pa_stream_unref(tap.stream);
        tap.stream = nullptr;
    }

    void removeTap(uint32_t index)
    {
        const auto it = taps.find(index);
        if (it == taps.end())
            return;
        dropTapStream(*it->second);
        taps.erase(it);
    }

    void removeTaps()
    {
        flushPending();
        for (auto &[index, tap] : taps)
            dropTapStream(*tap);
        taps.clear();
    }

    void ownSoundStarted(uint32_t index, uint64_t heardAt)
    {
        if (ownPlaying.empty()) {
            silentFrom = heardAt > kOwnSoundLeadNanos ? heardAt - kOwnSoundLeadNanos : 0;
            silentUntil = UINT64_MAX;
        }
        ownPlaying.insert(index);
    }

    void ownSoundEnded(uint32_t index)
    {
        if (ownPlaying.erase(index) && ownPlaying.empty())
            silentUntil = pulseMonotonicNanos() + kOwnSoundTailNanos;
    }

    // On the PulseAudio thread: whether sink input `index` (PA_INVALID_INDEX: every one) is a
    // stream of this process that plays, or another application's on the default sink, asked of
    // the server without waiting.
    void checkSinkInputs(uint32_t index)
    {
        struct Question {
            std::weak_ptr<Private> source;
            uint64_t heardAt = 0;
            uint32_t index = PA_INVALID_INDEX;
            bool answered = false;
        };
        auto *q = new Question{weak_from_this(), pulseMonotonicNanos(), index, false};
        const auto answer = [](pa_context *, const pa_sink_input_info *info, int eol, void *userdata) {
            auto *question = static_cast<Question *>(userdata);
            if (eol) {
                // A stream gone before the answer came has ended.
                if (auto p = question->source.lock(); p && !question->answered && question->index != PA_INVALID_INDEX) {
                    p->ownSoundEnded(question->index);
                    p->removeTap(question->index);
                }
                delete question;
                return;
            }
            auto p = question->source.lock();
            if (!p || !info)
                return;
            question->answered = true;
            const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            const bool own = pid && QByteArray(pid).toLongLong() == p->ownProcess;
            if (own && !info->corked) {
                // The other streams are looked at again as our own starts: a server may tell
                // of a stream before it has placed it on a sink (PipeWire's does).
                if (p->ownPlaying.empty() && question->index != PA_INVALID_INDEX)
                    p->checkSinkInputs(PA_INVALID_INDEX);
                p->ownSoundStarted(info->index, question->heardAt);
            } else {
                p->ownSoundEnded(info->index);
            }
            if (!own && info->sink == p->sinkIndex)
                p->addTap(info->index);
            else
                p->removeTap(info->index);
        };
        pa_operation *op = index == PA_INVALID_INDEX ? pa_context_get_sink_input_info_list(connection->context(), answer, q)
                                                     : pa_context_get_sink_input_info(connection->context(), index, answer, q);
        if (op)
            pa_operation_unref(op);
        else
            delete q;
    }

    static void stateCallback(pa_stream *s, void *userdata)
    {
        auto *p = static_cast<Private *>(userdata);
        p->connection->signal();
        const pa_stream_state_t state = pa_stream_get_state(s);
        // The monitor went away with its sink: find the default sink again.
        if (p->started && s == p->stream && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED))
            p->resolveDefaultSink();
    }

    void dropStream()
    {
        removeTaps();
        if (!stream)
            return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
        lastMonitorFrame = -1;
    }

    // Creates and connects a stream on the sink's monitor; does not wait for it.
    std::optional<MeetingCaptureError> connectTo(const QByteArray &sink, const QByteArray &monitor, uint32_t index,
                                                 const pa_sample_spec &sinkSpec)
    {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = sinkSpec.rate;
        spec.channels = sinkSpec.channels;
        if (!pa_sample_spec_valid(&spec))
            return captureError(MeetingCaptureError::Kind::TapUnavailable, PA_ERR_NOTSUPPORTED);
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
        pa_stream *s = pa_stream_new_with_proplist(connection->context(), "Meeting system audio", &spec, nullptr, props);
        pa_proplist_free(props);
        if (!s)
            return captureError(MeetingCaptureError::Kind::TapUnavailable, connection->lastError());
        dropStream();
        stream = s;
        sinkName = sink;
        monitorName = monitor;
        sinkIndex = index;
        rate = spec.rate;
        channels = spec.channels;
        zeros.assign(size_t(spec.rate / 10) * spec.channels, 0.0f);
        mix.assign(size_t(spec.rate / 10) * spec.channels, 0.0f);
        // Room for the blocks of a second: four times what a block waits at most.
        pendingFrames.reset(spec.rate, spec.channels);
        pending.assign(256, Pending{});
        pendingStart = pendingCount = 0;
        pa_stream_set_state_callback(s, &Private::stateCallback, this);
        pa_stream_set_read_callback(s, &Private::readCallback, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
        attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                             | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(s, monitor.constData(), &attr, flags) < 0) {
            const int err = connection->lastError();
            dropStream();
            return captureError(MeetingCaptureError::Kind::IoProcUnavailable, err);
        }
        return std::nullopt;
    }

    // On the PulseAudio thread: asks for the default sink and moves there when it changed.
    void resolveDefaultSink()
    {
        if (!started || resolving)
            return;
        resolving = true;
        auto *holder = new std::weak_ptr<Private>(weak_from_this());
        pa_operation *op = pa_context_get_server_info(
            connection->context(),
            [](pa_context *c, const pa_server_info *info, void *userdata) {
                std::unique_ptr<std::weak_ptr<Private>> h(static_cast<std::weak_ptr<Private> *>(userdata));
                auto p = h->lock();
                if (!p)
                    return;
                p->resolving = false;
                if (!p->started || !info || !info->default_sink_name)
                    return;
                const QByteArray wanted(info->default_sink_name);
                const bool healthy = p->stream && PA_STREAM_IS_GOOD(pa_stream_get_state(p->stream));
                if (wanted == p->sinkName && healthy)
                    return;
                auto *next = new std::weak_ptr<Private>(p);
                pa_operation *sinkOp = pa_context_get_sink_info_by_name(
                    c, wanted.constData(),
                    [](pa_context *, const pa_sink_info *sink, int eol, void *data) {
                        auto *weak = static_cast<std::weak_ptr<Private> *>(data);
                        if (eol) {
                            delete weak;
                            return;
                        }
                        auto self = weak->lock();
                        if (!self || !self->started || !sink || !sink->monitor_source_name)
                            return;
                        const QByteArray previous = self->sinkName;
                        if (auto failed = self->connectTo(sink->name, sink->monitor_source_name, sink->index, sink->sample_spec)) {
                            qCCritical(lcMeetingSystemAudio).noquote() << LogEvent("system_audio_move_failed").add("status", failed->status);
                            return;
                        }
                        self->switches += 1;
                        qCInfo(lcMeetingSystemAudio).noquote() << LogEvent("system_audio_moved")
                                                                      .add("from", QString::fromUtf8(previous))
                                                                      .add("to", QString::fromUtf8(self->sinkName));
                        // The other streams on the new sink.
                        self->checkSinkInputs(PA_INVALID_INDEX);
                    },
                    next);
                if (sinkOp)
                    pa_operation_unref(sinkOp);
                else
                    delete next;
            },
            holder);
        if (op) {
            pa_operation_unref(op);
        } else {
            delete holder;
            resolving = false;
        }
    }
};

PulseSystemAudioSource::PulseSystemAudioSource(std::shared_ptr<PulseConnection> connection)
    : d(std::make_shared<Private>())
{
    d->connection = std::move(connection);
}

PulseSystemAudioSource::~PulseSystemAudioSource()
{
    stop();
}

Status PulseSystemAudioSource::start(CaptureRing &ring)
{
    stop();
    if (!d->connection)
        return captureError(MeetingCaptureError::Kind::AggregateUnavailable, PA_ERR_CONNECTIONREFUSED).toError();
    {
        PulseConnection::Lock lock(*d->connection);
        const std::optional<SinkQuery> sink = queryDefaultSink(*d->connection);
        if (!sink || sink->monitor.isEmpty())
            return captureError(MeetingCaptureError::Kind::AggregateUnavailable, PA_ERR_NOENTITY).toError();
        d->ring = &ring;
        d->framesDelivered = 0;
        if (auto failed = d->connectTo(sink->name, sink->monitor, sink->index, sink->spec)) {
            d->ring = nullptr;
            return failed->toError();
        }
        if (!d->connection->waitForStream(d->stream)) {
            const int err = d->connection->lastError();
            d->dropStream();
            d->ring = nullptr;
            return captureError(MeetingCaptureError::Kind::StartFailed, err).toError();
        }
        d->started = true;
        qCInfo(lcMeetingSystemAudio).noquote()
            << QStringLiteral("System audio tap started (%1 Hz, %2 channels)").arg(qlonglong(d->rate)).arg(d->channels);
    }
    std::weak_ptr<Private> weak = d;
    d->subscription = d->connection->subscribe(
        [weak](int facility, int type, uint32_t index) {
            auto p = weak.lock();
            if (!p)
                return;
            if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
                if (type == PA_SUBSCRIPTION_EVENT_REMOVE) {
                    p->ownSoundEnded(index);
                    p->removeTap(index);
                } else if (p->started) {
                    p->checkSinkInputs(index);
                }
                return;
            }
            const bool serverChanged = facility == PA_SUBSCRIPTION_EVENT_SERVER;
            const bool sinkGone = facility == PA_SUBSCRIPTION_EVENT_SINK && type == PA_SUBSCRIPTION_EVENT_REMOVE;
            if (serverChanged || sinkGone)
                p->resolveDefaultSink();
        },
        // The stream died with the server; a server that is back gets a new one on its default
        // sink's monitor. A question the old server never answered is not waited for.
        [weak](bool connected) {
            auto p = weak.lock();
            if (!p)
                return;
            p->resolving = false;
            // The other streams' taps died with the server.
            p->removeTaps();
            p->ownPlaying.clear();
            p->silentUntil = std::min(p->silentUntil, pulseMonotonicNanos());
            if (connected) {
                p->resolveDefaultSink();
                p->checkSinkInputs(PA_INVALID_INDEX);
            }
        });
    {
        // Our own sounds already playing when the track starts.
        PulseConnection::Lock lock(*d->connection);
        d->checkSinkInputs(PA_INVALID_INDEX);
    }
    return {};
}

void PulseSystemAudioSource::stop()
{
    d->subscription.reset();
    if (!d->connection)
        return;
    PulseConnection::Lock lock(*d->connection);
    d->started = false;
    d->dropStream();
    d->ring = nullptr;
    d->sinkName.clear();
    d->monitorName.clear();
    d->sinkIndex = PA_INVALID_INDEX;
    d->tapsRefused = false;
    d->ownPlaying.clear();
    d->silentFrom = UINT64_MAX;
    d->silentUntil = 0;
}

QString PulseSystemAudioSource::currentSinkName() const
{
    if (!d->connection)
        return {};
    PulseConnection::Lock lock(*d->connection);
    return QString::fromUtf8(d->sinkName);
}

int PulseSystemAudioSource::sinkSwitches() const
{
    if (!d->connection)
        return 0;
    PulseConnection::Lock lock(*d->connection);
    return d->switches;
}

} // namespace qh
