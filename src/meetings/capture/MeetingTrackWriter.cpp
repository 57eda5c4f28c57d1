/*
 * Builds one segment of a meeting track as a pair of files: a WAV of mono samples and a timing
 * file of anchors that tie frame numbers to host time. Stamped chunks enter through append(), are
 * resampled and padded with silence where time was lost, and pass through write(), which adds
 * anchors, applies the mask and hands the same samples to the sink. The WAV's sample count is the
 * shared position for anchors, masks and events. Masks turn host times into frames through the
 * anchors, so their precision depends on what write() has recorded. close() comes last, as it
 * drains the resampler and gives up the timing descriptor.
 */
#include "meetings/capture/MeetingTrackWriter.h"

#include "meetings/capture/MeetingWAVWriter.h"
#include "audio/codec/MonoResampler.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace qh {

namespace {

// Used as the mask end while a mask has no known end: every frame number lies below it, so write()
// silences all it gets.
constexpr int64_t kMaskOpen = std::numeric_limits<int64_t>::max();

Error ioError(int error, const QString &what)
{
    return Error{QStringLiteral("capture_io"), QStringLiteral("The meeting audio could not be saved."),
                 QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)))};
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; frame() can pass negative values
// for times before its anchor.
int64_t roundHalfAway(double x)
{
    return int64_t(std::llround(x));
}

} // namespace

Error captureWriteError(const PCM16WAVFile::ReadError &error)
{
    return Error{QStringLiteral("capture_io"), QStringLiteral("The meeting audio could not be saved."), error.description()};
}

// Closes the timing file only if close() has not, since close() leaves -1 behind.
MeetingTrackWriter::~MeetingTrackWriter()
{
    if (m_timing >= 0)
        ::close(m_timing);
}

Result<std::unique_ptr<MeetingTrackWriter>> MeetingTrackWriter::create(MeetingTrack track, int64_t segment, const QString &folder,
                                                                       std::weak_ptr<MeetingAudioSink> sink,
                                                                       HostToNanos hostToNanos, bool maskOpen)
{
    std::unique_ptr<MeetingTrackWriter> w(new MeetingTrackWriter);
    w->m_track = track;
    w->m_segment = segment;
    const QString name = segmentName(track, segment);
    w->m_wavPath = QDir(folder).filePath(name + QStringLiteral(".wav"));
    w->m_timingPath = QDir(folder).filePath(name + QStringLiteral(".timing"));

    auto wav = MeetingWAVWriter::create(w->m_wavPath, 5, 60);
    if (!wav)
        return captureWriteError(wav.error());
    w->m_wav = std::move(*wav);

    const QByteArray timingPath = QFile::encodeName(w->m_timingPath);
    int fd;
    do {
        fd = ::open(timingPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ioError(errno, w->m_timingPath);
    w->m_timing = fd;

    w->m_sink = std::move(sink);
    // Without a converter, host times are taken to be nanoseconds already.
    w->m_hostToNanos = hostToNanos ? std::move(hostToNanos) : HostToNanos([](uint64_t t) { return t; });
    const auto live = w->m_sink.lock();
    if (live)
        live->receive(MeetingCaptureEvent::segmentStarted(track, segment));
    // A mask still open when the segment begins covers it from frame 0. The sink hears of it after
    // the segment itself.
    if (maskOpen) {
        w->m_maskEnd = kMaskOpen;
        w->m_openMaskStart = 0;
        if (live)
            live->receive(MeetingCaptureEvent::maskBegan(track, segment, 0));
    }
    return w;
}

int64_t MeetingTrackWriter::sampleCount() const
{
    return m_wav ? m_wav->sampleCount() : 0;
}

// Consumes whole chunks and returns how many stamps were used; samples must begin at the chunk of
// firstStamp. With 1000 samples and three stamps of 480 frames it returns 2, leaving 40 samples
// unused.
Result<size_t> MeetingTrackWriter::append(const float *samples, size_t sampleCount,
                                          const std::vector<CaptureRing::Stamp> &stamps, size_t firstStamp)
{
    size_t consumed = 0;
    size_t a = 0;
    for (size_t s = firstStamp; s < stamps.size(); ++s) {
        const CaptureRing::Stamp &stamp = stamps[s];
        const size_t n = stamp.frameCount;
        if (a + n > sampleCount)
            return consumed;
        // Zero means the capture time is unknown: the chunk is written without a gap check or an
        // anchor.
        const std::optional<uint64_t> host = stamp.hostTime != 0 ? std::optional(m_hostToNanos(stamp.hostTime)) : std::nullopt;

        // On a rate change the old converter's tail is written first, so that it stays ahead of
        // the samples at the new rate.
        if (!m_resampler || m_resampler->inputRate() != stamp.sampleRate) {
            if (Status flushed = flushResampler(); !flushed)
                return flushed.error();
            auto made = MonoResampler::create(stamp.sampleRate, kSampleRate);
            if (!made)
                return MeetingCaptureError{MeetingCaptureError::Kind::ConverterUnavailable, made.error()}.toError();
            m_resampler = std::move(*made);
        }

        // The comparison also keeps the unsigned subtraction from wrapping when a chunk arrives
        // earlier than expected.
        if (host && m_expectedNextHostNanos && *host > *m_expectedNextHostNanos) {
            const double gap = double(*host - *m_expectedNextHostNanos) / 1e9;
            const double chunk = double(n) / stamp.sampleRate;
            // Smaller delays count as jitter. A chunk of 480 frames at 48000 Hz lasts 10 ms and
            // tolerates 20 ms; very short chunks still get 10 ms.
            const double threshold = 2 * chunk >= 0.01 ? 2 * chunk : 0.01;
            if (gap > threshold) {
                // Too long to fill with silence. The current stamp is not counted as consumed, so
                // its audio can go to the next segment.
                if (gap > kMaximumGapSeconds) {
                    m_needsNewSegment = true;
                    return consumed;
                }
                const int64_t g = roundHalfAway(gap * kSampleRate);
                if (g > 0) {
                    m_scratch.assign(size_t(g), 0.0f);
                    if (Status written = write(m_scratch.data(), m_scratch.size(), m_expectedNextHostNanos); !written)
                        return written.error();
                    m_gapFrames += g;
                    if (auto sink = m_sink.lock())
                        sink->receive(MeetingCaptureEvent::gapFilled(m_track, m_segment, g));
                }
            }
        }

        if (m_resampler->hasConverter()) {
            m_resampler->pending.insert(m_resampler->pending.end(), samples + a, samples + a + n);
            const std::vector<float> out = m_resampler->convert(false);
            if (Status written = write(out.data(), out.size(), host); !written)
                return written.error();
        } else if (Status written = write(samples + a, n, host); !written) {
            return written.error();
        }

        // Based on this chunk's own stamp, so rounding does not build up: 480 frames at 48000 Hz
        // put the next one 10,000,000 ns later.
        if (host)
            m_expectedNextHostNanos = *host + uint64_t(double(n) / stamp.sampleRate * 1e9);
        a += n;
        ++consumed;
    }
    return consumed;
}

Status MeetingTrackWriter::write(const float *samples, size_t count, std::optional<uint64_t> hostNanos)
{
    if (count == 0)
        return {};
    const int64_t start = m_wav->sampleCount();
    // The first timed write makes an anchor, later ones only after kAnchorSpacing frames. The
    // record goes to the file before the list, so memory holds no anchor whose write failed.
    if (hostNanos && (!m_lastAnchorFrame || start - *m_lastAnchorFrame >= kAnchorSpacing)) {
        const MeetingTimingAnchor anchor{start, *hostNanos};
        if (Status written = writeTimingRecord(m_timing, anchor); !written)
            return written;
        m_anchors.push_back(anchor);
        m_lastAnchorFrame = start;
    }
    const float *out = samples;
    // Silences only the part before the mask's end: with the end at 1000, a write of 480 frames at
    // 900 loses its first 100. The sink receives the masked samples too.
    if (start < m_maskEnd) {
        const size_t silent = size_t(std::min<int64_t>(m_maskEnd - start, int64_t(count)));
        // Gap silence already lives in m_scratch, and a vector must not be assigned from its own
        // elements.
        if (samples != m_scratch.data())
            m_scratch.assign(samples, samples + count);
        std::fill(m_scratch.begin(), m_scratch.begin() + silent, 0.0f);
        out = m_scratch.data();
    }
    if (WAVResult appended = m_wav->append(out, count); !appended)
        return captureWriteError(appended.error());
    if (auto sink = m_sink.lock())
        sink->append(m_track, m_segment, start, hostNanos.value_or(0), out, count);
    return {};
}

// Extrapolates from the last anchor at or before t, or from the first one if t is earlier, so the
// result may be negative or beyond the written frames; callers must bound it. The search needs
// anchors in ascending host time.
std::optional<int64_t> MeetingTrackWriter::frame(uint64_t t) const
{
    if (m_anchors.empty())
        return std::nullopt;
    auto it = std::upper_bound(m_anchors.begin(), m_anchors.end(), t,
                               [](uint64_t value, const MeetingTimingAnchor &anchor) { return value < anchor.hostNanos; });
    const MeetingTimingAnchor &anchor = it == m_anchors.begin() ? m_anchors.front() : *(it - 1);
    return anchor.frame + roundHalfAway((double(t) - double(anchor.hostNanos)) / 1e9 * kSampleRate);
}

// Masks backwards as well: with 10000 frames written and a time that maps to 9200, the stretch
// from 9200 is zeroed in the file. A later time starts the mask at the next frame. A repeated call
// returns the open mask's start, and a failed zeroing leaves no mask open.
Result<int64_t> MeetingTrackWriter::beginMask(uint64_t hostNanos)
{
    if (m_openMaskStart)
        return *m_openMaskStart;
    const int64_t written = m_wav->sampleCount();
    const int64_t f = frame(hostNanos).value_or(written);
    const int64_t start = std::min(std::max<int64_t>(f, 0), written);
    if (WAVResult zeroed = m_wav->zeroFill(start, written); !zeroed)
        return captureWriteError(zeroed.error());
    m_maskEnd = kMaskOpen;
    m_openMaskStart = start;
    if (auto sink = m_sink.lock())
        sink->receive(MeetingCaptureEvent::maskBegan(m_track, m_segment, start));
    return start;
}

// The end may lie ahead of the written audio: at 10000 frames, an end of 10300 makes write()
// silence the next 300. It is never before the start, and without an open mask there is no result.
std::optional<std::pair<int64_t, int64_t>> MeetingTrackWriter::endMask(uint64_t hostNanos)
{
    if (!m_openMaskStart)
        return std::nullopt;
    const int64_t start = *std::exchange(m_openMaskStart, std::nullopt);
    const int64_t f = frame(hostNanos).value_or(m_wav->sampleCount());
    const int64_t end = std::max(start, f);
    m_maskEnd = end;
    if (auto sink = m_sink.lock())
        sink->receive(MeetingCaptureEvent::maskEnded(m_track, m_segment, start, end));
    return std::pair{start, end};
}

// The resampler is dropped before its tail is written, so a failed write cannot lead to a second
// drain.
Status MeetingTrackWriter::flushResampler()
{
    if (m_resampler && m_resampler->hasConverter()) {
        const std::vector<float> rest = m_resampler->convert(true);
        m_resampler.reset();
        // Drained samples carry no capture time, so they never make an anchor.
        if (Status written = write(rest.data(), rest.size(), std::nullopt); !written)
            return written;
    }
    m_resampler.reset();
    return {};
}

Result<std::pair<int64_t, int64_t>> MeetingTrackWriter::close()
{
    // The tail adds samples, so it must be written before the header.
    if (Status flushed = flushResampler(); !flushed)
        return flushed.error();
    if (WAVResult header = m_wav->writeHeader(); !header)
        return captureWriteError(header.error());
    (void)::fsync(m_wav->descriptor());
    if (m_timing >= 0) {
        const int fd = std::exchange(m_timing, -1);
        const bool synced = ::fsync(fd) == 0;
        // Saved at once because ::close() may overwrite errno.
        const int syncError = errno;
        if (::close(fd) != 0 && errno != EINTR)
            return ioError(errno, m_timingPath);
        // EINVAL means the descriptor does not support syncing, which is not treated as lost data.
        if (!synced && syncError != EINVAL)
            return ioError(syncError, m_timingPath);
    }
    const int64_t frames = m_wav->sampleCount();
    if (auto sink = m_sink.lock())
        sink->receive(MeetingCaptureEvent::segmentEnded(m_track, m_segment, frames));
    return std::pair{frames, m_gapFrames};
}

// Sixteen bytes, frame then host time, each with the lowest byte first whatever the machine's byte
// order: frame 258 begins with 2, 1. readTimingFile() relies on this layout.
Status MeetingTrackWriter::writeTimingRecord(int fd, const MeetingTimingAnchor &anchor)
{
    unsigned char record[16];
    const auto frame = uint64_t(anchor.frame);
    for (int i = 0; i < 8; ++i) {
        record[i] = uint8_t(frame >> (8 * i));
        record[8 + i] = uint8_t(anchor.hostNanos >> (8 * i));
    }
    // A write may take only part of the record, so the loop continues from there; a zero return is
    // an error, as it would otherwise spin forever.
    size_t done = 0;
    while (done < sizeof record) {
        const ssize_t n = ::write(fd, record + done, sizeof record - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ioError(errno, QStringLiteral("timing record"));
        }
        if (n == 0)
            return ioError(EIO, QStringLiteral("timing record"));
        done += size_t(n);
    }
    return {};
}

Result<std::vector<MeetingTimingAnchor>> MeetingTrackWriter::readTimingFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("timing_unreadable"), QStringLiteral("The meeting audio could not be read."), file.errorString()};
    const QByteArray bytes = file.readAll();
    std::vector<MeetingTimingAnchor> anchors;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    // An incomplete record at the end is ignored: 40 bytes yield two anchors. An empty file yields
    // an empty list, not an error.
    for (qsizetype r = 0; r + 16 <= bytes.size(); r += 16) {
        uint64_t frame = 0;
        uint64_t host = 0;
        for (int i = 0; i < 8; ++i) {
            frame |= uint64_t(p[r + i]) << (8 * i);
            host |= uint64_t(p[r + 8 + i]) << (8 * i);
        }
        anchors.push_back({int64_t(frame), host});
    }
    return anchors;
}

} // namespace qh
