#pragma once

#include "audio/CaptureSinks.h"
#include "audio/RecordingArtifact.h"
#include "core/Result.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace qh {

class RecorderPCMWriter;

// Peak and RMS of the latest block, in dBFS; -160 means nothing measured.
struct MeterLevels {
    float peakDecibels = -160.0f;
    float rmsDecibels = -160.0f;
};

// One microphone recorder: file mode (a WAV file, optionally a live tap), stream mode (a capture
// ring) or meters only. The platform back end opens the capture stream and calls processBlock()
// from its real-time thread; everything else about a block (meters, silence, the first capture
// issue, the file writer, rings) is handled here.
//
// Threads: startRecording()/stopRecording() run on the owner's serial queue, never concurrently;
// processBlock() runs on the capture thread; the meter reads are single atomic loads, safe anywhere.
class AudioRecorder {
public:
    AudioRecorder();
    virtual ~AudioRecorder();
    Q_DISABLE_COPY_MOVE(AudioRecorder)

    // Records `deviceID`. Errors carry AudioRecorderError texts, or a file error of the writer.
    Status startRecording(uint32_t deviceID, const std::optional<QString> &outputPath,
                          CaptureBlockSink *streamRing = nullptr, LiveAudioTap *liveTap = nullptr);
    // The recording's artifact, or none without a file. Safe when idle.
    std::optional<RecordingArtifact> stopRecording();

    MeterLevels meterLevels() const;
    uint64_t silentFrameCount() const { return m_silentFrameCount.load(std::memory_order_relaxed); }
    bool hasHeardSignal() const { return m_hasHeardSignal.load(std::memory_order_relaxed); }
    uint32_t currentDeviceID() const { return m_currentDeviceID.load(std::memory_order_relaxed); }
    double deviceSampleRate() const { return m_deviceSampleRate.load(std::memory_order_relaxed); }
    bool isRecording() const { return m_recording.load(std::memory_order_acquire); }
    uint32_t maximumFramesPerSlice() const { return m_maximumFramesPerSlice; }
    // The loudest block RMS (linear) since the previous take; 0 when none or only silence.
    float takeLoudestRMS();
    // The input mute flag of the device being recorded, when the back end can tell.
    virtual std::optional<bool> isInputMuted(uint32_t deviceID) const;

    static constexpr uint32_t kMinimumSliceFrames = 4096;
    static constexpr int32_t kTooManyFramesStatus = -10874;

protected:
    // What the back end negotiated for the stream.
    struct StreamFormat {
        double sampleRate = 0;
        uint32_t channels = 0;
        uint32_t maximumFramesPerSlice = kMinimumSliceFrames;
    };

    // Back-end hooks. openStream() checks the device, negotiates and prepares the stream but
    // does not deliver yet; startStream() starts delivery; closeStream() stops it and returns
    // only when no processBlock() call can still be running. Called on the owner's queue.
    virtual Result<StreamFormat, AudioRecorderError> openStream(uint32_t deviceID) = 0;
    virtual Status startStream() = 0;
    // By default there is nothing to close: a back end whose openStream() never succeeds holds
    // no stream, and it is called only while hasStream() says there is one.
    virtual void closeStream() {}
    virtual bool hasStream() const = 0;

    // Called by the back end for each captured block of interleaved float samples.
    // Returns 0 or the status of a dropped block.
    int32_t processBlock(const float *interleaved, uint32_t frameCount, uint64_t hostTime, double sampleTime) noexcept;

    // Failure paths of the back end's render step: record the issue, return the status.
    int32_t reportOversizedBlock(uint32_t frameCount) noexcept;
    int32_t reportRenderFailure(int32_t status) noexcept;

    // Scratch space the back end may convert into: maximumFramesPerSlice × channels floats.
    float *renderBuffer() { return m_renderBuffer.get(); }
    size_t renderBufferSize() const { return m_renderBufferSize; }

private:
    void recordIssue(const RecordingCaptureIssue &issue) noexcept;
    void updateMeters(const float *samples, uint32_t frames, uint32_t channels) noexcept;
    void resetAfterStop();

    std::atomic<bool> m_recording{false};
    std::atomic<uint32_t> m_currentDeviceID{0};
    std::optional<QString> m_recordingPath;
    StreamFormat m_format;
    std::atomic<double> m_deviceSampleRate{0};
    uint32_t m_maximumFramesPerSlice = kMinimumSliceFrames;
    std::unique_ptr<RecorderPCMWriter> m_writer;
    std::mutex m_issueLock; // failure paths only
    std::optional<RecordingCaptureIssue> m_captureIssue;
    std::atomic<uint64_t> m_meterLevels;
    std::atomic<uint32_t> m_loudestRMSSinceRead{0};
    std::atomic<uint64_t> m_silentFrameCount{0};
    std::atomic<bool> m_hasHeardSignal{false};
    std::atomic<bool> m_writesToFile{true};
    CaptureBlockSink *m_streamRing = nullptr;
    LiveAudioTap *m_liveTap = nullptr;
    std::unique_ptr<float[]> m_renderBuffer;
    size_t m_renderBufferSize = 0;
};

} // namespace qh
