/*
 * Opens a source as a corked 16 kHz mono stream, starts it on request and passes its samples on as
 * timestamped float slices. openStream() looks the source up, connects by its name, checks the
 * granted format and only then installs the read callback; startStream() uncorks, and
 * closeStream() detaches the callbacks before dropping the stream. The callback drains the
 * server's chunks through deliver(), which feeds the base class's processBlock(). The stream
 * pointer and counters in Private are shared between the calling thread and the PulseAudio thread,
 * with the main loop's lock ordering access during open, start and close.
 */
#include "platform/pulse/PulseAudioRecorder.h"

#include "audio/AudioInputDevice.h"
#include "core/Logging.h"
#include "platform/pulse/PulseCaptureTime.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseLogging.h"

#include <pulse/pulseaudio.h>

#include <QString>

#include <atomic>
#include <ctime>

namespace qh {

namespace {

uint64_t monotonicNanos()
{
    return pulseMonotonicNanos();
}

// A copy of what one lookup found, usable after the server's reply is gone. While `found` is false
// the other fields hold only their defaults, so callers test it first.
struct SourceQuery {
    bool found = false;
    QByteArray name;
    QString description;
    QString manufacturer;
    AudioDeviceTransport transport;
    bool muted = false;
    bool monitor = false;
    pa_sample_spec sampleSpec{};
};

QString sourceProperty(const pa_proplist *list, const char *key)
{
    const char *value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("Unknown") : text;
}

} // namespace

// Passed as userdata to the read callback, so it has to stay at the same address until
// closeStream() clears that callback.
struct PulseAudioRecorder::Private {
    std::shared_ptr<PulseConnection> connection;
    pa_stream *stream = nullptr;
    PulseAudioRecorder *owner = nullptr;
    uint64_t framesDelivered = 0;
    uint64_t startedAt = 0;
    // Written on the PulseAudio thread and read without the lock, hence atomic. Zero doubles as
    // "no block yet".
    std::atomic<int64_t> firstBlockLatency{0};

    SourceQuery querySource(uint32_t deviceID) const
    {
        SourceQuery q;
        // The callback fills `q` by reference while this thread waits below. Strings are copied
        // because the info struct is valid only during the callback.
        PulseInfoList<pa_source_info> source(*connection, [&q](const pa_source_info &info) {
            q.found = true;
            q.name = info.name;
            q.description = info.description ? QString::fromUtf8(info.description) : QString();
            q.manufacturer = sourceProperty(info.proplist, PA_PROP_DEVICE_VENDOR_NAME);
            q.transport = AudioDeviceTransport::fromProperties(sourceProperty(info.proplist, PA_PROP_DEVICE_BUS),
                                                               sourceProperty(info.proplist, PA_PROP_DEVICE_API),
                                                               sourceProperty(info.proplist, PA_PROP_DEVICE_FORM_FACTOR),
                                                               (info.flags & PA_SOURCE_HARDWARE) != 0);
            q.muted = info.mute != 0;
            q.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
            q.sampleSpec = info.sample_spec;
        });
        PulseConnection::Lock lock(*connection);
        // Waiting releases the lock, which lets the PulseAudio thread run the callback. waitFor()
        // returns once the operation has finished or been cancelled, so nothing writes to `q`
        // afterwards; a lookup without an answer simply leaves `found` false.
        connection->waitFor(pa_context_get_source_info_by_index(connection->context(), pulseIndexFromDeviceID(deviceID), source.callback, &source));
        return q;
    }

    static void readCallback(pa_stream *stream, size_t, void *userdata)
    {
        auto *p = static_cast<Private *>(userdata);
        // Several chunks may be queued by the time the callback runs, so it reads until nothing is
        // left.
        while (pa_stream_readable_size(stream) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0) {
                p->owner->reportRenderFailure(-p->connection->lastError());
                return;
            }
            // Zero bytes means the buffer is empty, and there is nothing to drop. Null data with a
            // non-zero size is a hole, which does have to be dropped like a real chunk.
            if (bytes == 0)
                return;
            if (data) {
                const uint64_t now = monotonicNanos();
                // Only the first block after a start stores its delay. Relaxed order is enough
                // because no other data is published through this value.
                if (p->firstBlockLatency.load(std::memory_order_relaxed) == 0)
                    p->firstBlockLatency.store(int64_t(now - p->startedAt), std::memory_order_relaxed);
                // Blocks carry the capture time of their first sample, not the time they were read:
                // meeting tracks from different streams must agree within a few milliseconds.
                const size_t frames = bytes / sizeof(int16_t);
                // Has to come before the drop: dropping moves the read position the latency refers
                // to and invalidates `data`.
                p->deliver(static_cast<const int16_t *>(data), frames, pulseCaptureTimeOfNextRead(stream, now, 16000, frames));
            } else {
                // A hole: the server had nothing; count it as time passing without samples.
                p->framesDelivered += bytes / sizeof(int16_t);
            }
            pa_stream_drop(stream);
        }
    }

    void deliver(const int16_t *samples, size_t frames, uint64_t capturedNanos)
    {
        // The render buffer is reused for each slice, so processBlock() has to be finished with
        // one before the next is converted.
        float *buffer = owner->renderBuffer();
        const size_t slice = owner->renderBufferSize();
        if (!buffer || slice == 0)
            return;
        // Large server chunks are split into slices rather than dropped.
        size_t done = 0;
        while (frames > 0) {
            const size_t n = std::min(frames, slice);
            // Scales to the range from -1.0 up to just below 1.0: -32768 becomes -1.0 and 16384
            // becomes 0.5.
            for (size_t i = 0; i < n; ++i)
                buffer[i] = float(samples[i]) / 32768.0f;
            // Each slice is stamped with its own first sample, at 62,500 ns a frame. With
            // 512-frame slices, the second slice of a chunk is stamped 32 ms after the first.
            const uint64_t sliceNanos = capturedNanos + uint64_t(double(done) * 1e9 / 16000.0);
            // The last argument is the position of the slice's first frame, so the counter
            // advances only afterwards. Holes have advanced it too: a 640-byte hole moves the next
            // slice on by 320 frames.
            owner->processBlock(buffer, uint32_t(n), sliceNanos, double(framesDelivered));
            done += n;
            framesDelivered += n;
            samples += n;
            frames -= n;
        }
    }
};

PulseAudioRecorder::PulseAudioRecorder(std::shared_ptr<PulseConnection> connection)
    : d(std::make_unique<Private>())
{
    d->connection = std::move(connection);
    d->owner = this;
}

// Has to stop here, not in the base class: once this destructor has finished, virtual calls no
// longer reach the overrides below and `d` is gone.
PulseAudioRecorder::~PulseAudioRecorder()
{
    (void)stopRecording();
}

int64_t PulseAudioRecorder::firstBlockLatencyNanos() const
{
    return d->firstBlockLatency.load();
}

std::optional<bool> PulseAudioRecorder::isInputMuted(uint32_t deviceID) const
{
    // No value means the state is unknown, either for id 0 or for a source that was not found;
    // callers must not read it as unmuted.
    if (deviceID == 0)
        return std::nullopt;
    const SourceQuery q = d->querySource(deviceID);
    if (!q.found)
        return std::nullopt;
    return q.muted;
}

Result<AudioRecorder::StreamFormat, AudioRecorderError> PulseAudioRecorder::openStream(uint32_t deviceID)
{
    // Runs before the lock below is taken, since querySource() locks and waits by itself.
    const SourceQuery source = d->querySource(deviceID);
    if (!source.found) {
        qCCritical(lcPulse).noquote() << LogEvent("recording_device_unavailable").add("device", deviceID);
        return AudioRecorderError{AudioRecorderError::Code::DeviceNotAvailable, 0};
    }
    // Which microphone, and how it is attached: what a report of a bad recording needs first.
    qCInfo(lcPulse).noquote() << LogEvent("recording_device")
                                     .addPrivate("name", orUnknown(source.description))
                                     .addPrivate("uid", QString::fromUtf8(source.name))
                                     .add("transport", source.transport.name())
                                     .add("manufacturer", orUnknown(source.manufacturer));

    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = 16000;
    spec.channels = 1;

    PulseConnection::Lock lock(*d->connection);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
    d->stream = pa_stream_new_with_proplist(d->connection->context(), "Dictation", &spec, nullptr, props);
    // The stream keeps its own copy of the properties, so the list is freed whether or not
    // creation succeeded.
    pa_proplist_free(props);
    if (!d->stream) {
        const int err = d->connection->lastError();
        return AudioRecorderError{AudioRecorderError::Code::FailedToCreateAudioUnit, -err};
    }
    // waitForStream() sleeps on the main loop and rechecks the state when signalled. Without this
    // callback it would not be woken by the stream's own state changes.
    pa_stream_set_state_callback(d->stream, [](pa_stream *, void *c) { static_cast<PulseConnection *>(c)->signal(); }, d->connection.get());

    // 20 ms fragments: the meter ticks every 17 ms, and fewer wake-ups keep the cost down.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // 320 frames of 2 bytes are 640 bytes, which is 20 ms at 16 kHz. The fields set to -1 are left
    // to the server.
    attr.fragsize = 320 * sizeof(int16_t);
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    // Starting corked holds audio back until startStream(). DONT_MOVE keeps the stream on the
    // chosen source, and the two timing flags keep latency data current, so the read callback can
    // ask for it without a round trip to the server.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_START_CORKED
                                         | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(d->stream, source.name.constData(), &attr, flags) < 0) {
        const int err = d->connection->lastError();
        qCCritical(lcPulse).noquote() << LogEvent("record_connect_failed").add("status", -err);
        return AudioRecorderError{AudioRecorderError::Code::FailedToSetDevice, -err};
    }
    if (!d->connection->waitForStream(d->stream)) {
        const int err = d->connection->lastError();
        qCCritical(lcPulse).noquote() << LogEvent("record_stream_failed").add("status", -err);
        return AudioRecorderError{AudioRecorderError::Code::FailedToSetDevice, -err};
    }
    // The server may grant another fragment size than requested, so the log shows the granted one.
    if (const pa_buffer_attr *granted = pa_stream_get_buffer_attr(d->stream)) {
        const uint32_t frames = granted->fragsize / uint32_t(sizeof(int16_t));
        qCInfo(lcPulse).noquote() << LogEvent("recording_buffer")
                                         .add("frames", frames)
                                         .add("latency_ms", QString::asprintf("%.1f", frames * 1000.0 / 16000.0));
    }
    // The microphone's own format beside the file's: a narrow-band headset (8 kHz) or a
    // microphone the server has to convert explains a recording that sounds dull.
    const pa_sample_spec &native = source.sampleSpec;
    // A source that reported no usable format is logged as "Unknown" instead of with meaningless
    // numbers.
    const bool nativeKnown = pa_sample_spec_valid(&native) != 0;
    const QString nativeRate = nativeKnown ? QString::number(native.rate) : QStringLiteral("Unknown");
    qCInfo(lcPulse).noquote() << LogEvent("recording_format")
                                     .add("device_rate", nativeRate)
                                     .add("device_channels", nativeKnown ? QString::number(native.channels) : QStringLiteral("Unknown"))
                                     .add("device_bits", nativeKnown ? QString::number(pa_sample_size(&native) * 8) : QStringLiteral("Unknown"))
                                     .add("file_rate", spec.rate)
                                     .add("file_channels", int(spec.channels))
                                     .add("file_bits", 16);
    if (nativeKnown && native.rate != spec.rate)
        qCInfo(lcPulse).noquote() << LogEvent("recording_converting").add("from_hz", native.rate).add("to_hz", spec.rate);

    const pa_sample_spec *actual = pa_stream_get_sample_spec(d->stream);
    StreamFormat format;
    format.sampleRate = actual ? actual->rate : 16000;
    format.channels = actual ? actual->channels : 1;
    format.maximumFramesPerSlice = kMinimumSliceFrames;
    // readCallback() counts 2 bytes a frame and deliver() reads signed 16-bit mono, so any other
    // sample format or channel count is refused before the callback is installed.
    if (!actual || actual->format != PA_SAMPLE_S16LE || actual->channels != 1)
        return AudioRecorderError{AudioRecorderError::Code::FailedToSetFormat, -PA_ERR_NOTSUPPORTED};
    // Frame positions start from zero for each opened stream. The lock is still held, so no read
    // callback can see the old count.
    d->framesDelivered = 0;
    pa_stream_set_read_callback(d->stream, &Private::readCallback, d.get());
    return format;
}

Status PulseAudioRecorder::startStream()
{
    PulseConnection::Lock lock(*d->connection);
    if (!d->stream)
        return AudioRecorderError{AudioRecorderError::Code::AudioUnitNotInitialized, 0}.toError();
    // Both values are set before uncorking, because the first block can arrive while waitFor()
    // below has released the lock.
    d->firstBlockLatency = 0;
    d->startedAt = monotonicNanos();
    pa_operation *op = pa_stream_cork(d->stream, 0, [](pa_stream *, int, void *c) { static_cast<PulseConnection *>(c)->signal(); }, d->connection.get());
    if (!d->connection->waitFor(op)) {
        const int err = d->connection->lastError();
        qCCritical(lcPulse).noquote() << LogEvent("record_start_failed").add("status", -err);
        return AudioRecorderError{AudioRecorderError::Code::FailedToStart, -err}.toError();
    }
    return {};
}

// Does nothing without a stream, so it can be called again after a close.
void PulseAudioRecorder::closeStream()
{
    PulseConnection::Lock lock(*d->connection);
    if (!d->stream)
        return;
    // Callbacks run with the main loop's lock held, so none runs past this point.
    pa_stream_set_read_callback(d->stream, nullptr, nullptr);
    pa_stream_set_state_callback(d->stream, nullptr, nullptr);
    // A stream whose server went away is failed already, and its context gone.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(d->stream)))
        pa_stream_disconnect(d->stream);
    pa_stream_unref(d->stream);
    // Makes hasStream() report false and startStream() refuse until a new stream is opened.
    d->stream = nullptr;
}

bool PulseAudioRecorder::hasStream() const
{
    return d->stream != nullptr;
}

} // namespace qh
