#include "platform/pulse/PulseSystemAudioSource.h"

#include "core/Logging.h"
#include "meetings/capture/CaptureLogging.h"
#include "meetings/capture/CaptureRing.h"
#include "platform/pulse/PulseCaptureTime.h"
#include "platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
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
// back): while one of them plays, the track records silence instead. The window opens a little
// before the server told of the stream and closes a little after it ended or paused, so that
// the monitor's latency leaves none of it on the track.
constexpr uint64_t kOwnSoundLeadNanos = 20'000'000;
constexpr uint64_t kOwnSoundTailNanos = 80'000'000;

struct PulseSystemAudioSource::Private : std::enable_shared_from_this<Private> {
    std::shared_ptr<PulseConnection> connection;
    pa_stream *stream = nullptr;
    CaptureRing *ring = nullptr;
    QByteArray sinkName;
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

    // Everything below runs with the main loop's lock held.

    bool silenced(uint64_t captured, uint32_t frames) const
    {
        const uint64_t end = captured + uint64_t(double(frames) * 1e9 / std::max(rate, 1.0));
        return end >= silentFrom && captured <= silentUntil;
    }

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
                const uint64_t captured = pulseCaptureTimeOfNextRead(s, pulseMonotonicNanos(), p->rate, frames);
                if (p->silenced(captured, frames))
                    p->writeSilence(frames, captured);
                else
                    p->ring->writeBlock(static_cast<const float *>(data), frames, p->channels, captured,
                                        double(p->framesDelivered), p->rate);
            }
            p->framesDelivered += frames;
            pa_stream_drop(s);
        }
    }

    // As many frames of silence, in slices of the buffer made beforehand.
    void writeSilence(uint32_t frames, uint64_t captured)
    {
        const uint32_t slice = uint32_t(zeros.size() / std::max<uint32_t>(channels, 1));
        uint32_t done = 0;
        while (slice > 0 && done < frames) {
            const uint32_t n = std::min(slice, frames - done);
            ring->writeBlock(zeros.data(), n, channels, captured + uint64_t(double(done) * 1e9 / rate),
                             double(framesDelivered + done), rate);
            done += n;
        }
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
    // stream of this process that plays, asked of the server without waiting.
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
                if (auto p = question->source.lock(); p && !question->answered && question->index != PA_INVALID_INDEX)
                    p->ownSoundEnded(question->index);
                delete question;
                return;
            }
            auto p = question->source.lock();
            if (!p || !info)
                return;
            question->answered = true;
            const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            const bool own = pid && QByteArray(pid).toLongLong() == p->ownProcess;
            if (own && !info->corked)
                p->ownSoundStarted(info->index, question->heardAt);
            else
                p->ownSoundEnded(info->index);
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
        if (!stream)
            return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    // Creates and connects a stream on the sink's monitor; does not wait for it.
    std::optional<MeetingCaptureError> connectTo(const QByteArray &sink, const QByteArray &monitor, const pa_sample_spec &sinkSpec)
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
        rate = spec.rate;
        channels = spec.channels;
        zeros.assign(size_t(spec.rate / 10) * spec.channels, 0.0f);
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
                        if (auto failed = self->connectTo(sink->name, sink->monitor_source_name, sink->sample_spec)) {
                            qCCritical(lcMeetingSystemAudio).noquote() << LogEvent("system_audio_move_failed").add("status", failed->status);
                            return;
                        }
                        self->switches += 1;
                        qCInfo(lcMeetingSystemAudio).noquote() << LogEvent("system_audio_moved")
                                                                      .add("from", QString::fromUtf8(previous))
                                                                      .add("to", QString::fromUtf8(self->sinkName));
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
        if (auto failed = d->connectTo(sink->name, sink->monitor, sink->spec)) {
            d->ring = nullptr;
            return failed->toError();
        }
        while (true) {
            const pa_stream_state_t state = pa_stream_get_state(d->stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state)) {
                const int err = d->connection->lastError();
                d->dropStream();
                d->ring = nullptr;
                return captureError(MeetingCaptureError::Kind::StartFailed, err).toError();
            }
            pa_threaded_mainloop_wait(d->connection->mainloop());
        }
        d->started = true;
        qCInfo(lcMeetingSystemAudio).noquote() << LogEvent("System audio tap started")
                                                      .add("rate", qlonglong(d->rate))
                                                      .add("channels", d->channels);
    }
    std::weak_ptr<Private> weak = d;
    d->subscription = d->connection->subscribe(
        [weak](int facility, int type, uint32_t index) {
            auto p = weak.lock();
            if (!p)
                return;
            if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
                if (type == PA_SUBSCRIPTION_EVENT_REMOVE)
                    p->ownSoundEnded(index);
                else if (p->started)
                    p->checkSinkInputs(index);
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
