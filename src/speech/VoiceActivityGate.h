#pragma once

#include "speech/WhisperTypes.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qh {

// Does a whole recording hold any speech? true/false, or none when the gate cannot tell.
class VoiceActivityGating {
public:
    virtual ~VoiceActivityGating() = default;
    virtual QCoro::Task<std::optional<bool>> containsSpeech(SampleBuffer samples) = 0;
    // Loads the model ahead of the first detection; true when it is loaded.
    virtual QCoro::Task<bool> loadContext() { co_return true; }
    // Blocks until the detections asked for so far have run (at the end of the process).
    virtual void waitForIdle() {}
    // Frees the voice-activity model after the detections asked for so far; a later detection
    // loads it again.
    virtual QCoro::Task<void> releaseModel() { co_return; }
};

// The Silero model through whisper.cpp's voice-activity API. Thread and ownership: the
// voice-activity context is loaded, used and freed only on the gate's own SerialExecutor;
// loading is tried once (a failed gate stays failed).
class WhisperVoiceActivityGate final : public VoiceActivityGating {
public:
    // `modelPath` absent: the model is missing from the application's resources.
    explicit WhisperVoiceActivityGate(std::optional<QString> modelPath);
    ~WhisperVoiceActivityGate() override;
    WhisperVoiceActivityGate(const WhisperVoiceActivityGate &) = delete;
    WhisperVoiceActivityGate &operator=(const WhisperVoiceActivityGate &) = delete;

    // The gate on the bundled "ggml-silero-v6.2.0.bin".
    static std::unique_ptr<WhisperVoiceActivityGate> fromResources();

    QCoro::Task<bool> loadContext() override;
    QCoro::Task<std::optional<bool>> containsSpeech(SampleBuffer samples) override;
    void waitForIdle() override;
    QCoro::Task<void> releaseModel() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
