/*
 * Runs one capture from opening the stream to handing back its artifact. startRecording() prepares
 * the sinks, format, buffer and writer before it raises m_recording, and stopRecording() lowers
 * that flag and closes the stream before it touches the writer. In between, processBlock() meters
 * each accepted block and sends it to the stream ring, or to the file and then the live tap.
 * Capture failures meet in recordIssue(), and the stop attaches the stored one to the artifact.
 */
#include "audio/AudioRecorder.h"

#include "audio/AudioLogging.h"
#include "audio/RecorderPCMWriter.h"
#include "core/Logging.h"

#include <bit>
#include <cmath>
#include <limits>

namespace qh {

namespace {

// Puts both levels into one 64-bit word, peak in the low half and RMS in the high half, so that a
// reader never pairs the peak of one block with the RMS of another.
uint64_t packLevels(float peakDb, float rmsDb)
{
    return uint64_t(std::bit_cast<uint32_t>(peakDb)) | (uint64_t(std::bit_cast<uint32_t>(rmsDb)) << 32);
}

float decibels(float linear)
{
    // The clamp keeps log10 away from zero and limits the result to -120 dB. A silent block
    // therefore reads -120, distinct from the -160 of an idle meter.
    return 20.0f * std::log10(std::max(linear, 0.000001f));
}

} // namespace

AudioRecorder::AudioRecorder()
    : m_meterLevels(packLevels(-160.0f, -160.0f))
{
}

AudioRecorder::~AudioRecorder()
{
    // Subclasses stop in their own destructor (their stream must go first); this is a backstop
    // for the parts that are ours.
    if (m_writer)
        m_writer->close();
}

MeterLevels AudioRecorder::meterLevels() const
{
    const uint64_t word = m_meterLevels.load(std::memory_order_relaxed);
    return {std::bit_cast<float>(uint32_t(word)), std::bit_cast<float>(uint32_t(word >> 32))};
}

float AudioRecorder::takeLoudestRMS()
{
    // Reading and clearing are one atomic step, so a block that arrives meanwhile counts for this
    // take or the next. The bit pattern 0 is the float 0.0.
    return std::bit_cast<float>(m_loudestRMSSinceRead.exchange(0, std::memory_order_relaxed));
}

std::optional<bool> AudioRecorder::isInputMuted(uint32_t) const
{
    return std::nullopt;
}

Status AudioRecorder::startRecording(uint32_t deviceID, const std::optional<QString> &outputPath,
                                     CaptureBlockSink *streamRing, LiveAudioTap *liveTap)
{
    (void)stopRecording();
    // Set after the stop above, which clears both pointers. The recorder does not own them, so
    // they must stay valid until the recording has stopped.
    m_streamRing = streamRing;
    m_liveTap = liveTap;

    // 0 is also what m_currentDeviceID holds when idle, so it cannot name a device.
    if (deviceID == 0) {
        qCCritical(lcAudio).noquote() << LogEvent("recording_start_refused").add("reason", "no_device");
        m_streamRing = nullptr;
        m_liveTap = nullptr;
        return AudioRecorderError{AudioRecorderError::Code::FailedToSetDevice, 0}.toError();
    }

    m_currentDeviceID = deviceID;
    m_recordingPath = outputPath;
    {
        std::lock_guard lock(m_issueLock);
        m_captureIssue.reset();
    }
    m_silentFrameCount = 0;
    m_hasHeardSignal = false;
    qCInfo(lcAudio).noquote() << LogEvent("recording_starting").add("device", deviceID);

    // Common exit once a stream or writer may exist: the stop closes whatever was opened, and its
    // artifact is discarded in favour of the error.
    auto fail = [this](const Error &error) -> Status {
        (void)stopRecording();
        return error;
    };

    auto format = openStream(deviceID);
    if (!format) {
        if (format.error().code == AudioRecorderError::Code::DeviceNotAvailable) {
            // Nothing was opened: stay idle without the stop's log line.
            m_currentDeviceID = 0;
            m_recordingPath.reset();
            m_streamRing = nullptr;
            m_liveTap = nullptr;
            return format.error().toError();
        }
        return fail(format.error().toError());
    }
    m_format = *format;
    m_maximumFramesPerSlice = std::max(format->maximumFramesPerSlice, kMinimumSliceFrames);
    m_deviceSampleRate = format->sampleRate;
    // Counted in floats, not frames: 4,096 frames of stereo need 8,192. processBlock() uses this
    // size as the limit for a block.
    m_renderBufferSize = size_t(m_maximumFramesPerSlice) * std::max<uint32_t>(format->channels, 1);
    m_renderBuffer.reset(new float[m_renderBufferSize]());

    m_writesToFile = outputPath.has_value();
    if (outputPath) {
        auto writer = std::make_unique<RecorderPCMWriter>();
        const Status opened = writer->open(*outputPath, format->sampleRate, m_maximumFramesPerSlice);
        if (!opened)
            return fail(opened.error());
        m_writer = std::move(writer);
    }

    // Raised before the stream starts, because processBlock() ignores blocks while it is false and
    // the first may arrive before startStream() returns. The release pairs with the acquire there,
    // which makes the format, buffer and writer set above visible to the capture thread.
    m_recording.store(true, std::memory_order_release);
    if (const Status started = startStream(); !started) {
        m_recording = false;
        return fail(started.error());
    }
    return {};
}

std::optional<RecordingArtifact> AudioRecorder::stopRecording()
{
    // Idle means neither flag nor stream. If a path is still set, as after a writer that failed to
    // open without a stream, the code goes on to clear the remaining state.
    if (!m_recording.load() && !hasStream()) {
        qCDebug(lcAudio).noquote() << LogEvent("stop_recording_skipped");
        m_writer.reset();
        if (!m_recordingPath)
            return std::nullopt;
    } else {
        qCInfo(lcAudio).noquote() << LogEvent("stop_recording");
    }

    // The flag goes down first so that new blocks are turned away while the stream closes. Only
    // after closeStream() has returned may the writer and buffer be released, since processBlock()
    // uses them without a lock.
    m_recording.store(false, std::memory_order_release);
    if (hasStream())
        closeStream(); // from here on no block arrives

    m_streamRing = nullptr;
    if (LiveAudioTap *tap = std::exchange(m_liveTap, nullptr))
        tap->markStopped();

    std::optional<RecordingCaptureIssue> issue;
    {
        std::lock_guard lock(m_issueLock);
        issue = m_captureIssue;
    }
    std::optional<RecordingArtifact> result;
    if (m_writer && !m_recordingPath) {
        m_writer->close();
    } else if (m_writer && m_recordingPath) {
        RecordingArtifact artifact = m_writer->finish(*m_recordingPath);
        // An issue the writer reports itself takes precedence over the one stored during capture.
        if (issue && !artifact.captureIssue)
            artifact.captureIssue = issue;
        result = artifact;
    } else if (m_recordingPath) {
        // A path without a writer still yields an artifact, with zero counts and the stored issue.
        result = RecordingArtifact(*m_recordingPath, 0, 0, issue);
    }
    m_writer.reset();
    resetAfterStop();
    return result;
}

// Clears what belongs to one recording. The silence counters and the loudest RMS are left alone,
// so they can still be read after the stop.
void AudioRecorder::resetAfterStop()
{
    m_renderBuffer.reset();
    m_renderBufferSize = 0;
    m_currentDeviceID = 0;
    m_recordingPath.reset();
    {
        std::lock_guard lock(m_issueLock);
        m_captureIssue.reset();
    }
    m_meterLevels.store(packLevels(-160.0f, -160.0f), std::memory_order_relaxed);
}

void AudioRecorder::recordIssue(const RecordingCaptureIssue &issue) noexcept
{
    {
        std::lock_guard lock(m_issueLock);
        // The first issue is kept and later ones return before the log line, so a failure that
        // repeats with every block is logged once per recording.
        if (m_captureIssue)
            return;
        m_captureIssue = issue;
    }
    qCCritical(lcAudio).noquote() << LogEvent("recording_capture_issue").add("issue", issue.diagnosticText());
}

int32_t AudioRecorder::reportOversizedBlock(uint32_t frameCount) noexcept
{
    recordIssue(RecordingCaptureIssue::inputBufferOverflow(frameCount, m_maximumFramesPerSlice));
    return kTooManyFramesStatus;
}

int32_t AudioRecorder::reportRenderFailure(int32_t status) noexcept
{
    recordIssue(RecordingCaptureIssue::renderFailed(status));
    return status;
}

int32_t AudioRecorder::processBlock(const float *samples, uint32_t frameCount, uint64_t hostTime, double sampleTime) noexcept
{
    if (!m_recording.load(std::memory_order_acquire) || !m_renderBuffer)
        return 0;
    const uint32_t channels = std::max<uint32_t>(m_format.channels, 1);
    // The product is taken in 64 bits so that it cannot wrap before the comparison. With a buffer
    // of 8,192 floats, 4,097 stereo frames make 8,194 and the block is refused whole, before it
    // reaches the meters.
    const uint64_t total = uint64_t(frameCount) * channels;
    if (total > std::numeric_limits<uint32_t>::max() || total > m_renderBufferSize)
        return reportOversizedBlock(frameCount);

    updateMeters(samples, frameCount, channels);

    // Stream mode ends here; neither the file nor the live tap sees the block.
    if (m_streamRing) {
        m_streamRing->writeBlock(samples, frameCount, channels, hostTime, sampleTime, m_format.sampleRate);
        return 0;
    }
    if (!m_writesToFile.load(std::memory_order_relaxed))
        return 0;
    const int32_t status = (!samples || !m_writer) ? kParameterError : m_writer->write(samples, frameCount, channels);
    if (status == 0) {
        // The tap is fed after a successful write, so it never holds a block that the file lacks.
        if (m_liveTap)
            m_liveTap->ring().writeBlock(samples, frameCount, channels, hostTime, sampleTime, m_format.sampleRate);
        return 0;
    }
    recordIssue(RecordingCaptureIssue::writeFailed(status));
    return status;
}

void AudioRecorder::updateMeters(const float *samples, uint32_t frames, uint32_t channels) noexcept
{
    if (frames == 0 || channels == 0 || !samples)
        return;
    const size_t n = size_t(frames) * channels;
    double sumSquares = 0;
    float peak = 0;
    for (size_t i = 0; i < n; ++i) {
        const float s = samples[i];
        sumSquares += double(s) * s;
        peak = std::max(peak, std::fabs(s));
    }
    // Silence here means exact zeros: a single non-zero sample restarts the count, however faint.
    // The count is in frames, so the number of channels does not inflate it.
    if (peak > 0) {
        m_silentFrameCount.store(0, std::memory_order_relaxed);
        m_hasHeardSignal.store(true, std::memory_order_relaxed);
    } else {
        m_silentFrameCount.fetch_add(frames, std::memory_order_relaxed);
    }
    const auto rms = float(std::sqrt(sumSquares / double(n)));
    uint32_t current = m_loudestRMSSinceRead.load(std::memory_order_relaxed);
    const uint32_t candidate = std::bit_cast<uint32_t>(rms);
    // Raises the stored maximum without a lock. Comparing bit patterns works because non-negative
    // floats sort like their unsigned bits. A failed exchange reloads current, and the loop ends
    // once another value is at least as large.
    while (candidate > current
           && !m_loudestRMSSinceRead.compare_exchange_weak(current, candidate, std::memory_order_relaxed)) {
    }
    m_meterLevels.store(packLevels(decibels(peak), decibels(rms)), std::memory_order_relaxed);
}

} // namespace qh
