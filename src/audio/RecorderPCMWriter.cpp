#include "audio/RecorderPCMWriter.h"

#include "audio/AudioLogging.h"
#include "audio/PCM16WAVFile.h"
#include "audio/SampleRing.h"
#include "core/BackgroundPool.h"
#include "core/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace qh {

namespace {

constexpr size_t kWavHeaderSize = 44;
constexpr int32_t kRingFullStatus = -ENOBUFS;

void putLE16(unsigned char *p, uint16_t v)
{
    p[0] = v & 0xff;
    p[1] = v >> 8;
}

void putLE32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xff;
}

int32_t writeAll(int fd, const void *data, size_t size, off_t offset = -1)
{
    const auto *bytes = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = offset < 0 ? ::write(fd, bytes + done, size - done)
                                     : ::pwrite(fd, bytes + done, size - done, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        done += size_t(n);
    }
    return 0;
}

void buildHeader(unsigned char *h, uint32_t dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    putLE32(h + 4, dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataBytes + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLE32(h + 16, 16);
    putLE16(h + 20, 1);     // integer PCM
    putLE16(h + 22, 1);     // mono
    putLE32(h + 24, 16000); // sample rate
    putLE32(h + 28, 32000); // byte rate
    putLE16(h + 32, 2);     // block alignment
    putLE16(h + 34, 16);    // bits per sample
    std::memcpy(h + 36, "data", 4);
    putLE32(h + 40, dataBytes);
}

} // namespace

struct RecorderPCMWriter::Private {
    int fd = -1;
    std::unique_ptr<float[]> monoMix;
    uint32_t monoMixCapacity = 0;
    double inputRate = kRecordingSampleRate;
    std::atomic<int64_t> estimate{0};
    std::atomic<int32_t> lastWriteStatus{0};
    // A failure of the writer thread not yet returned by write(): the capture thread hears of it
    // on its next block, as an asynchronous file writer reports an earlier failure.
    std::atomic<int32_t> unreportedFailure{0};

    std::unique_ptr<SampleRing> ring;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex wakeMutex; // the writer thread's own sleep; the producer never takes it
    std::condition_variable wake;

    // Writer-thread state: linear-interpolating rate conversion carried across blocks.
    double resamplePosition = 0; // position of the next output sample, in input samples
    float previousSample = 0;    // the last input sample of the previous block
    bool havePrevious = false;
    uint64_t dataBytes = 0;
    std::vector<float> drainBuffer;
    std::vector<int16_t> outBuffer;

    void noteFailure(int32_t status)
    {
        int32_t expected = 0;
        lastWriteStatus.compare_exchange_strong(expected, status);
    }

    static int16_t toPCM16(float s)
    {
        s = std::clamp(s, -1.0f, 1.0f);
        return int16_t(std::lrintf(s * 32767.0f));
    }

    void convertAndWrite(const float *in, size_t count)
    {
        outBuffer.clear();
        if (std::abs(inputRate - kRecordingSampleRate) < 0.0001 || inputRate <= 0) {
            for (size_t i = 0; i < count; ++i)
                outBuffer.push_back(toPCM16(in[i]));
        } else {
            // Input sample k of this block is at index k; index -1 is the previous block's last.
            const double step = inputRate / kRecordingSampleRate;
            while (true) {
                const double pos = resamplePosition;
                const auto base = int64_t(std::floor(pos));
                if (base + 1 >= int64_t(count))
                    break;
                const float a = base < 0 ? (havePrevious ? previousSample : in[0]) : in[base];
                const float b = in[base + 1];
                const auto frac = float(pos - double(base));
                outBuffer.push_back(toPCM16(a + (b - a) * frac));
                resamplePosition += step;
            }
            resamplePosition -= double(count);
            previousSample = in[count - 1];
            havePrevious = true;
        }
        if (outBuffer.empty() || fd < 0)
            return;
        const int32_t status = writeAll(fd, outBuffer.data(), outBuffer.size() * sizeof(int16_t));
        if (status != 0) {
            if (lastWriteStatus.load() == 0)
                qCCritical(lcAudio).noquote() << LogEvent("wav_write_failed").add("status", status);
            // A full disk takes part of a block (an odd byte count too) before it refuses the
            // rest: what it took is kept to its last whole sample and the rest dropped, so that
            // what is written once the disk has room again starts on a sample and the data
            // agrees with the header's size.
            const off_t start = off_t(kWavHeaderSize + dataBytes);
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            const off_t taken = end > start ? std::min<off_t>(end - start, off_t(outBuffer.size() * sizeof(int16_t))) : 0;
            const off_t kept = taken - taken % off_t(sizeof(int16_t));
            (void)::ftruncate(fd, start + kept);
            (void)::lseek(fd, start + kept, SEEK_SET);
            dataBytes += uint64_t(kept);
            noteFailure(status);
            unreportedFailure.store(status, std::memory_order_release);
        } else {
            dataBytes += outBuffer.size() * sizeof(int16_t);
        }
    }

    void drain()
    {
        while (true) {
            const size_t n = ring->pop(drainBuffer.data(), drainBuffer.size());
            if (n == 0)
                return;
            convertAndWrite(drainBuffer.data(), n);
        }
    }

    void run()
    {
        using namespace std::chrono_literals;
        while (!stopping.load(std::memory_order_acquire)) {
            drain();
            std::unique_lock lock(wakeMutex);
            wake.wait_for(lock, 20ms, [this] { return stopping.load(std::memory_order_acquire); });
        }
        drain();
    }

    void stopThread()
    {
        if (!thread.joinable())
            return;
        {
            std::lock_guard lock(wakeMutex);
            stopping.store(true, std::memory_order_release);
        }
        wake.notify_one();
        thread.join();
    }
};

RecorderPCMWriter::RecorderPCMWriter()
    : d(std::make_unique<Private>())
{
}

RecorderPCMWriter::~RecorderPCMWriter()
{
    close();
}

int64_t RecorderPCMWriter::outputFrameEstimate(int64_t inputFrames, double inputRate)
{
    if (inputRate > 0 && std::abs(inputRate - kRecordingSampleRate) >= 0.0001)
        return int64_t(double(inputFrames) * (kRecordingSampleRate / inputRate));
    return inputFrames;
}

Status RecorderPCMWriter::open(const QString &path, double deviceSampleRate, uint32_t maximumFramesPerSlice)
{
    close();
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        QFile existing(path);
        if (!existing.remove())
            return Error{QStringLiteral("file_remove"), existing.errorString(), path};
    }
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int32_t status = -errno;
        qCCritical(lcAudio).noquote() << LogEvent("audio_file_create_failed").addPrivate("path", path).add("status", status);
        return AudioRecorderError{AudioRecorderError::Code::FailedToCreateFile, status}.toError();
    }
    d->fd = fd;
    d->estimate = 0;
    d->lastWriteStatus = 0;
    d->unreportedFailure = 0;

    // Client side: the mix buffer never shrinks while the writer lives.
    if (d->monoMixCapacity < maximumFramesPerSlice) {
        d->monoMix.reset(new float[maximumFramesPerSlice]());
        d->monoMixCapacity = maximumFramesPerSlice;
    }
    if (!(deviceSampleRate > 0) || deviceSampleRate > 1'000'000) {
        qCCritical(lcAudio).noquote() << LogEvent("client_format_failed").add("rate", deviceSampleRate);
        close();
        return AudioRecorderError{AudioRecorderError::Code::FailedToSetClientFormat, kParameterError}.toError();
    }
    d->inputRate = deviceSampleRate;

    unsigned char header[kWavHeaderSize];
    buildHeader(header, 0);
    if (const int32_t status = writeAll(fd, header, sizeof header); status != 0) {
        d->lastWriteStatus = status;
        qCCritical(lcAudio).noquote() << LogEvent("prepare_write_failed").add("status", status);
        close();
        return AudioRecorderError{AudioRecorderError::Code::FailedToPrepareAsyncWrite, status}.toError();
    }
    d->dataBytes = 0;
    d->resamplePosition = 0;
    d->havePrevious = false;

    // Two seconds of input or eight slices, whichever is larger, absorbs a stalled disk.
    const size_t ringSize = std::max<size_t>(size_t(maximumFramesPerSlice) * 8, size_t(deviceSampleRate * 2));
    d->ring = std::make_unique<SampleRing>(ringSize);
    d->drainBuffer.assign(4096, 0.0f);
    d->outBuffer.reserve(size_t(4096 * std::max(1.0, kRecordingSampleRate / deviceSampleRate)) + 4);
    d->stopping = false;
    d->thread = std::thread([this] { d->run(); });
    return {};
}

int32_t RecorderPCMWriter::write(const float *samples, uint32_t frameCount, uint32_t channelCount) noexcept
{
    if (frameCount == 0)
        return 0;
    if (channelCount == 0 || d->fd < 0 || !d->monoMix || !d->ring || frameCount > d->monoMixCapacity)
        return kParameterError;
    // The block that hears of a failed disk write is dropped; the next one is written again.
    if (const int32_t failed = d->unreportedFailure.exchange(0, std::memory_order_acq_rel); failed != 0)
        return failed;
    float *mix = d->monoMix.get();
    if (channelCount == 1) {
        std::memcpy(mix, samples, frameCount * sizeof(float));
    } else {
        for (uint32_t f = 0; f < frameCount; ++f) {
            float sum = 0;
            for (uint32_t c = 0; c < channelCount; ++c)
                sum += samples[size_t(f) * channelCount + c];
            mix[f] = sum / float(channelCount);
        }
    }
    if (!d->ring->push(mix, frameCount)) {
        d->noteFailure(kRingFullStatus);
        return kRingFullStatus;
    }
    d->estimate.fetch_add(outputFrameEstimate(frameCount, d->inputRate), std::memory_order_relaxed);
    return 0;
}

int32_t RecorderPCMWriter::close()
{
    int32_t result = d->lastWriteStatus.load();
    if (d->fd >= 0) {
        d->stopThread();
        int32_t closeStatus = 0;
        unsigned char header[kWavHeaderSize];
        const uint64_t bytes = std::min<uint64_t>(d->dataBytes, 0xFFFFFFFFu);
        buildHeader(header, uint32_t(bytes));
        closeStatus = writeAll(d->fd, header, sizeof header, 0);
        // The flush to disk leaves the stop's path: the release's recognition waited for it, and
        // beside other programs' writes it took 2 to 215 ms. The file's contents are whole for
        // every reader once the header is written; the flush only guards them against a crash
        // of the system, which the recording was never guarded against while it grew.
        const int fd = std::exchange(d->fd, -1);
        if (closeStatus == 0) {
            backgroundPool().start([fd] {
                if (::fdatasync(fd) != 0) {
                    const int status = -errno;
                    qCWarning(lcAudio).noquote() << LogEvent("wav_sync_failed").add("status", status);
                }
                ::close(fd);
            });
        } else {
            ::close(fd);
        }
        result = d->lastWriteStatus.load() != 0 ? d->lastWriteStatus.load() : closeStatus;
    }
    d->ring.reset();
    d->monoMix.reset();
    d->monoMixCapacity = 0;
    d->estimate = 0;
    d->inputRate = kRecordingSampleRate;
    d->lastWriteStatus = 0;
    d->unreportedFailure = 0;
    return result;
}

RecordingArtifact RecorderPCMWriter::finish(const QString &path)
{
    const int64_t estimate = d->estimate.load();
    const int32_t status = close();
    int64_t count = estimate;
    auto header = PCM16WAVFile::readHeader(path);
    if (header.ok()) {
        count = header->sampleCount;
    } else {
        qCCritical(lcAudio).noquote() << LogEvent("recording_count_fallback").add("reason", header.error().description()).add("estimate", qlonglong(estimate));
    }
    count = std::max<int64_t>(count, 0);
    std::optional<RecordingCaptureIssue> issue;
    if (status != 0)
        issue = RecordingCaptureIssue::writeFailed(status);
    return RecordingArtifact(path, count, double(count) / kRecordingSampleRate, issue);
}

bool RecorderPCMWriter::isOpen() const
{
    return d->fd >= 0;
}

double RecorderPCMWriter::currentInputSampleRate() const
{
    return d->inputRate;
}

int64_t RecorderPCMWriter::fallbackWrittenFrameCount() const
{
    return d->estimate.load();
}

uint32_t RecorderPCMWriter::monoMixBufferCapacity() const
{
    return d->monoMixCapacity;
}

} // namespace qh
