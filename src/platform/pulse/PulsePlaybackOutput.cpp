/*
 * Plays meeting audio through the server, with one mono float stream for each stretch on a
 * connection that is kept between stretches. start() has to succeed before openStream(), which
 * returns a stream that may still be connecting; write() and drain() wait until it is ready. These
 * waits release the main loop's lock and are woken by the stream's callbacks or by interrupt(). As
 * other users of the connection share the loop, every wait sits in a loop that checks its
 * condition again.
 */
#include "platform/pulse/PulsePlaybackOutput.h"

#include "core/Logging.h"
#include "meetings/playback/MeetingFilePlaybackEngine.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseLogging.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace qh {

namespace {

// One stretch's stream. Its state is touched only with the main loop's lock held: by the callbacks
// (PulseAudio thread), the writing thread and the owner.
class PulsePlaybackStream final : public MeetingAudioOutputStream {
public:
    // Takes over the caller's reference to the stream, which the destructor releases. It sets
    // callbacks, so it must be built with the lock held, and before the stream is connected so
    // that no state change is missed.
    PulsePlaybackStream(std::shared_ptr<PulseConnection> connection, pa_stream *stream, int sampleRate)
        : m_connection(std::move(connection)), m_stream(stream), m_sampleRate(sampleRate)
    {
        pa_stream_set_state_callback(m_stream, &PulsePlaybackStream::wake, this);
        pa_stream_set_write_callback(m_stream, [](pa_stream *s, size_t, void *self) { wake(s, self); }, this);
    }

    ~PulsePlaybackStream() override
    {
        PulseConnection::Lock lock(*m_connection);
        // Callbacks run with the lock held: none runs past this point.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        // A drain still pending would call back into this object after it is gone.
        if (m_drain) {
            pa_operation_cancel(m_drain);
            pa_operation_unref(m_drain);
        }
        // Good means connecting or ready. A stream that failed or was never connected is only
        // released.
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }

    // Blocks until all samples are in the stream's buffer, not until they are heard. False means
    // interrupted or failed; failureCode() tells which.
    bool write(const float *samples, qint64 count) override
    {
        PulseConnection::Lock lock(*m_connection);
        auto bytes = reinterpret_cast<const char *>(samples);
        size_t left = size_t(count) * sizeof(float);
        while (left > 0) {
            if (!usable())
                return false;
            // Still connecting: the state callback wakes this wait, whether the stream becomes
            // ready or fails.
            if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
                pa_threaded_mainloop_wait(m_connection->mainloop());
                continue;
            }
            // The largest size_t value is the library's error mark, so it has to be caught before
            // it is taken for room.
            const size_t room = pa_stream_writable_size(m_stream);
            if (room == size_t(-1))
                return failed();
            // Whole frames only.
            const size_t now = std::min(left, room - room % sizeof(float));
            // The buffer is full, or has less than one 4-byte frame of room: with 4098 bytes free,
            // 4096 are written. The write callback wakes the wait when the server wants more.
            if (now == 0) {
                pa_threaded_mainloop_wait(m_connection->mainloop());
                continue;
            }
            // Without a free callback the library copies the data, so the samples need to last
            // only until this call returns.
            if (pa_stream_write(m_stream, bytes, now, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return failed();
            bytes += now;
            left -= now;
        }
        return true;
    }

    // Blocks until the server has played what was written. The first loop lets a stream that is
    // still connecting become ready, since a drain can only be asked of a ready one.
    bool drain() override
    {
        PulseConnection::Lock lock(*m_connection);
        while (usable() && pa_stream_get_state(m_stream) != PA_STREAM_READY)
            pa_threaded_mainloop_wait(m_connection->mainloop());
        if (!usable())
            return false;
        m_drained = false;
        m_drain = pa_stream_drain(
            m_stream,
            [](pa_stream *s, int, void *userdata) {
                static_cast<PulsePlaybackStream *>(userdata)->m_drained = true;
                wake(s, userdata);
            },
            this);
        if (!m_drain)
            return failed();
        while (!m_drained && usable())
            pa_threaded_mainloop_wait(m_connection->mainloop());
        // Interrupted or failed while waiting: cancelled, so that the callback cannot run later.
        if (!m_drained)
            pa_operation_cancel(m_drain);
        pa_operation_unref(m_drain);
        // Cleared so that the destructor does not release the operation a second time.
        m_drain = nullptr;
        return m_drained;
    }

    void interrupt() override
    {
        PulseConnection::Lock lock(*m_connection);
        // Set under the lock, so a writer cannot miss it between its check and its wait. It is not
        // reset: later writes and drains on this stream return false too.
        m_interrupted = true;
        m_connection->signal();
    }

    qint64 playedFrames() const override
    {
        PulseConnection::Lock lock(*m_connection);
        pa_usec_t heard = 0;
        // No timing yet (nothing played): nothing heard.
        if (pa_stream_get_time(m_stream, &heard) < 0)
            return 0;
        // Converts stream time in microseconds to frames, rounded down: 1500000 at 48000 Hz gives
        // 72000.
        return qint64(heard * pa_usec_t(m_sampleRate) / PA_USEC_PER_SEC);
    }

    long failureCode() const override
    {
        PulseConnection::Lock lock(*m_connection);
        return m_failure;
    }

private:
    static void wake(pa_stream *, void *self) { static_cast<PulsePlaybackStream *>(self)->m_connection->signal(); }

    // With the lock held.
    bool usable()
    {
        // Tested ahead of the stream's state, so an interruption by itself records no failure and
        // failureCode() stays 0.
        if (m_interrupted)
            return false;
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) {
            failed();
            return false;
        }
        return true;
    }

    bool failed()
    {
        // Keeps the first failure, as later errors may only follow from it. PA_ERR_UNKNOWN stands
        // in when the context has no error, so that a failure is never reported as 0.
        if (!m_failure)
            m_failure = m_connection->lastError() ? m_connection->lastError() : PA_ERR_UNKNOWN;
        return false;
    }

    std::shared_ptr<PulseConnection> m_connection;
    pa_stream *m_stream;
    int m_sampleRate;
    pa_operation *m_drain = nullptr;
    bool m_drained = false;
    bool m_interrupted = false;
    long m_failure = 0;
};

} // namespace

PulsePlaybackOutput::PulsePlaybackOutput(Connect connect)
    : m_connect(std::move(connect))
{
}

PulsePlaybackOutput::~PulsePlaybackOutput() = default;

// Reuses a connection whose server still answers, and otherwise drops it and makes a new one.
// Without a connect function, or when that yields a null connection, it fails as refused.
Result<bool, long> PulsePlaybackOutput::start()
{
    if (m_connection && m_connection->isConnected())
        return true;
    m_connection.reset();
    auto made = m_connect ? m_connect() : Result<std::shared_ptr<PulseConnection>>(Error{});
    if (!made || !*made) {
        qCWarning(lcPulse).noquote() << LogEvent(QStringLiteral("playback_connect_failed"))
                                            .add(QStringLiteral("detail"), made ? QString() : made.error().detail);
        return long(PA_ERR_CONNECTIONREFUSED);
    }
    m_connection = *made;
    return true;
}

void PulsePlaybackOutput::stop()
{
    // Streams leave the sink with their stretch; the connection stays for the next start.
}

Result<std::unique_ptr<MeetingAudioOutputStream>, long> PulsePlaybackOutput::openStream(int sampleRate)
{
    if (!m_connection)
        return long(PA_ERR_BADSTATE);
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    // A negative rate becomes 0, which the validity check below rejects, instead of wrapping to a
    // huge one.
    spec.rate = uint32_t(std::max(sampleRate, 0));
    spec.channels = 1;
    if (!pa_sample_spec_valid(&spec))
        return long(PA_ERR_INVALID);

    PulseConnection::Lock lock(*m_connection);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Meeting audio");
    pa_stream *stream = pa_stream_new_with_proplist(m_connection->context(), "Meeting audio", &spec, nullptr, props);
    pa_proplist_free(props);
    if (!stream) {
        const int err = m_connection->lastError();
        qCWarning(lcPulse).noquote() << LogEvent(QStringLiteral("playback_stream_failed")).add(QStringLiteral("status"), -err);
        return long(err ? err : PA_ERR_UNKNOWN);
    }
    // Owns the stream from here on, so the error return below releases it too. That happens with
    // the lock held, and the destructor locks again, which the main loop's recursive lock allows.
    auto playback = std::make_unique<PulsePlaybackStream>(m_connection, stream, sampleRate);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    // The buffer length in bytes for this format: at 48000 Hz, each millisecond is 48 frames or
    // 192 bytes. The fields set to -1 leave the choice to the server.
    attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kBufferMilliseconds) * PA_USEC_PER_MSEC, &spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    // The two timing flags keep the stream time that playedFrames() reads up to date between the
    // server's reports. The third has the sink's latency fitted to the buffer length asked for
    // above.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        const int err = m_connection->lastError();
        qCWarning(lcPulse).noquote() << LogEvent(QStringLiteral("playback_connect_failed")).add(QStringLiteral("status"), -err);
        return long(err ? err : PA_ERR_UNKNOWN);
    }
    return std::unique_ptr<MeetingAudioOutputStream>(std::move(playback));
}

std::unique_ptr<MeetingPlaybackEngine> makeMeetingPlaybackEngine(PulsePlaybackOutput::Connect connect)
{
    return std::make_unique<MeetingFilePlaybackEngine>(std::make_shared<PulsePlaybackOutput>(std::move(connect)));
}

} // namespace qh
