/*
 * Turns an in-memory WAV into one PulseAudio playback stream. parse() walks the chunks to find the
 * sample format and the audio bytes; play() copies those bytes into a Playback, connects a stream
 * and waits for it to be ready. From then on writeCallback hands over bytes whenever the server
 * asks, and the last write starts a drain that ends in a disconnect. The Playback is shared
 * between threads, so play(), stop() and isPlaying() take the main loop's lock before touching it.
 */
#include "platform/pulse/PulseSamplePlayer.h"

#include "core/Logging.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseLogging.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace qh {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Little-endian, so the bytes 34 12 give 0x1234. The quint8 cast keeps a byte of 0x80 or more from
// being sign-extended. The caller makes sure that at + 1 lies inside the array.
uint16_t readU16(const QByteArray &bytes, qsizetype at)
{
    return uint16_t(quint8(bytes[at])) | uint16_t(quint8(bytes[at + 1])) << 8;
}

uint32_t readU32(const QByteArray &bytes, qsizetype at)
{
    // The high half is widened to unsigned 32 bits before the shift, so a set top bit never lands
    // in a signed int.
    return uint32_t(readU16(bytes, at)) | uint32_t(readU16(bytes, at + 2)) << 16;
}

pa_sample_format_t pulseFormat(WavSample::Encoding encoding)
{
    switch (encoding) {
    case WavSample::Encoding::U8: return PA_SAMPLE_U8;
    case WavSample::Encoding::S16LE: return PA_SAMPLE_S16LE;
    case WavSample::Encoding::S24LE: return PA_SAMPLE_S24LE;
    case WavSample::Encoding::S32LE: return PA_SAMPLE_S32LE;
    case WavSample::Encoding::Float32LE: return PA_SAMPLE_FLOAT32LE;
    }
    return PA_SAMPLE_INVALID;
}

} // namespace

// One sample for every channel: S24LE in stereo gives 3 * 2 = 6 bytes. The result is 0 while
// channels is 0, which seconds() checks for.
int WavSample::bytesPerFrame() const
{
    int bytes = 2;
    switch (encoding) {
    case Encoding::U8: bytes = 1; break;
    case Encoding::S16LE: bytes = 2; break;
    case Encoding::S24LE: bytes = 3; break;
    case Encoding::S32LE:
    case Encoding::Float32LE: bytes = 4; break;
    }
    return bytes * int(channels);
}

// Whole frames divided by the rate: 96000 bytes of S16LE stereo at 48000 Hz are 24000 frames, so
// 0.5 s. A default-constructed sample gives 0 instead of dividing by zero.
double WavSample::seconds() const
{
    const int frame = bytesPerFrame();
    return frame > 0 && sampleRate > 0 ? double(dataSize / frame) / double(sampleRate) : 0.0;
}

std::optional<WavSample> WavSample::parse(const QByteArray &bytes)
{
    // The size field at offset 4 is not checked, so a header whose length was never filled in does
    // not matter here.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<WavSample> format;
    qsizetype at = 12;
    // Each chunk has an 8-byte header, a four-letter id and a size; fewer bytes than that end the
    // walk. Unknown chunks are stepped over.
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = readU32(bytes, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            // The last field read below, the bits per sample, ends at body + 16.
            if (size < 16 || body + 16 > bytes.size())
                return std::nullopt;
            uint16_t tag = readU16(bytes, body);
            const uint16_t channels = readU16(bytes, body + 2);
            const uint32_t rate = readU32(bytes, body + 4);
            const uint16_t bits = readU16(bytes, body + 14);
            if (tag == kFormatExtensible) {
                // The sub-format GUID starts with the real format tag.
                if (size < 40 || body + 26 > bytes.size())
                    return std::nullopt;
                tag = readU16(bytes, body + 24);
            }
            WavSample sample;
            if (tag == kFormatPcm && bits == 8)
                sample.encoding = Encoding::U8;
            else if (tag == kFormatPcm && bits == 16)
                sample.encoding = Encoding::S16LE;
            else if (tag == kFormatPcm && bits == 24)
                sample.encoding = Encoding::S24LE;
            else if (tag == kFormatPcm && bits == 32)
                sample.encoding = Encoding::S32LE;
            else if (tag == kFormatFloat && bits == 32)
                sample.encoding = Encoding::Float32LE;
            else
                return std::nullopt;
            // The channel limit also lets play() narrow the count to uint8_t without loss, and
            // refusing 0 keeps the frame size used as a divisor below from being 0.
            if (channels == 0 || channels > PA_CHANNELS_MAX || rate == 0 || rate > PA_RATE_MAX)
                return std::nullopt;
            sample.channels = channels;
            sample.sampleRate = rate;
            format = sample;
        } else if (id == "data") {
            // The frame size is needed to cut the data, so a "data" chunk that comes before "fmt "
            // is refused.
            if (!format)
                return std::nullopt;
            const qint64 available = std::min<qint64>(size, bytes.size() - body);
            const int frame = format->bytesPerFrame();
            format->dataOffset = body;
            // With 1003 bytes there and 4 bytes a frame, 1003 % 4 = 3 are dropped and 1000 remain.
            format->dataSize = qsizetype(available - available % frame);
            return format;
        }
        // Chunks are padded to an even length.
        at = body + qsizetype(size) + qsizetype(size & 1);
    }
    return std::nullopt;
}

struct PulseSamplePlayer::Private {
    // The state of one playback: created on the main thread, then touched by the stream's
    // callbacks (PulseAudio thread) and by the main thread only with the main loop's lock held.
    struct Playback {
        QByteArray audio;
        // Bytes of `audio` already handed to the stream; the next write starts here.
        qsizetype written = 0;
        // What isPlaying() reports: set just before connecting, cleared when the drain ends or the
        // stream fails or terminates.
        bool connected = false;
        pa_stream *stream = nullptr;
        // Not owned: Private::connection keeps it alive for as long as the playback exists.
        const PulseConnection *connection = nullptr;
    };

    std::shared_ptr<PulseConnection> connection;
    std::unique_ptr<Playback> playback;

    static void writeCallback(pa_stream *stream, size_t requested, void *userdata)
    {
        auto *p = static_cast<Playback *>(userdata);
        const qsizetype left = p->audio.size() - p->written;
        // Requests can still come while the stream drains; returning here also means the drain is
        // asked for only once.
        if (left <= 0)
            return;
        const size_t bytes = std::min<size_t>(requested, size_t(left));
        // With no free callback given, PulseAudio copies the bytes. A failed write leaves
        // `written` alone, so the next request offers the same bytes again.
        if (pa_stream_write(stream, p->audio.constData() + p->written, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        p->written += qsizetype(bytes);
        if (p->written == p->audio.size()) {
            // Everything is queued: let it play out, then leave the sink.
            pa_operation *drained = pa_stream_drain(
                stream,
                [](pa_stream *s, int, void *userdata) {
                    static_cast<Playback *>(userdata)->connected = false;
                    pa_stream_disconnect(s);
                },
                p);
            // Gives up only this reference; the drain itself carries on.
            if (drained)
                pa_operation_unref(drained);
        }
    }

    // Wakes play(), which waits for the stream to become ready or fail.
    static void stateCallback(pa_stream *stream, void *userdata)
    {
        auto *p = static_cast<Playback *>(userdata);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            p->connected = false;
        p->connection->signal();
    }

    // With the lock held.
    void release()
    {
        if (!playback)
            return;
        if (pa_stream *stream = playback->stream) {
            // Callbacks run with the main loop's lock held, so none runs past this point.
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            // A stream that has played out has already disconnected itself and only needs its
            // reference dropped.
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
                pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        // Freed last, because the callbacks were given its address.
        playback.reset();
    }
};

PulseSamplePlayer::PulseSamplePlayer(std::shared_ptr<PulseConnection> connection)
    : d(std::make_unique<Private>())
{
    d->connection = std::move(connection);
}

PulseSamplePlayer::~PulseSamplePlayer()
{
    stop();
}

Result<double> PulseSamplePlayer::play(const QByteArray &wav)
{
    // Comes before parsing, so an unreadable WAV also ends the playback before it.
    stop();
    const std::optional<WavSample> sample = WavSample::parse(wav);
    if (!sample || sample->dataSize == 0)
        return Error{QStringLiteral("sample_unreadable"), QStringLiteral("The recording cannot be played."), QString()};

    pa_sample_spec spec{};
    spec.format = pulseFormat(sample->encoding);
    spec.rate = sample->sampleRate;
    spec.channels = uint8_t(sample->channels);

    auto playback = std::make_unique<Private::Playback>();
    playback->audio = wav.mid(sample->dataOffset, sample->dataSize);
    playback->connection = d->connection.get();

    // Held until play() returns, as release() on the failure paths requires.
    PulseConnection::Lock lock(*d->connection);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Dictation sample");
    pa_stream *stream = pa_stream_new_with_proplist(d->connection->context(), "Dictation sample", &spec, nullptr, props);
    pa_proplist_free(props);
    if (!stream) {
        const int err = d->connection->lastError();
        qCWarning(lcPulse).noquote() << LogEvent("sample_stream_failed").add("status", -err);
        return Error{QStringLiteral("sample_playback_failed"), QStringLiteral("The recording cannot be played."),
                     QString::fromUtf8(pa_strerror(err))};
    }
    playback->stream = stream;
    // Stored before connecting, so that release() can clean up after a failure. Moving the
    // unique_ptr leaves the Playback at the same address, which the callbacks receive as userdata.
    d->playback = std::move(playback);
    Private::Playback *p = d->playback.get();
    pa_stream_set_state_callback(stream, &Private::stateCallback, p);
    pa_stream_set_write_callback(stream, &Private::writeCallback, p);
    // Set before connecting, so that a failure reported by stateCallback is not overwritten.
    p->connected = true;
    // The null device means the default sink; buffering and volume are left to the server.
    if (pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
        // Read before release(), whose own stream calls could change the last error.
        const int err = d->connection->lastError();
        d->release();
        qCWarning(lcPulse).noquote() << LogEvent("sample_connect_failed").add("status", -err);
        return Error{QStringLiteral("sample_playback_failed"), QStringLiteral("The recording cannot be played."),
                     QString::fromUtf8(pa_strerror(err))};
    }
    // On the interface's thread: a stalled server holds it no longer than an unanswered question.
    if (!d->connection->waitForStream(stream)) {
        const int err = d->connection->lastError();
        d->release();
        qCWarning(lcPulse).noquote() << LogEvent("sample_stream_failed").add("status", -err);
        return Error{QStringLiteral("sample_playback_failed"), QStringLiteral("The recording cannot be played."),
                     QString::fromUtf8(pa_strerror(err))};
    }
    return sample->seconds();
}

void PulseSamplePlayer::stop()
{
    PulseConnection::Lock lock(*d->connection);
    d->release();
}

// The lock is needed because the PulseAudio thread clears the flag.
bool PulseSamplePlayer::isPlaying() const
{
    PulseConnection::Lock lock(*d->connection);
    return d->playback && d->playback->connected;
}

} // namespace qh
