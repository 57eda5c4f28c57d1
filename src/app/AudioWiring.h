#pragma once

#include "audio/AudioInputDevice.h"
#include "audio/AudioRecorder.h"
#include "audio/LaunchCleanupGate.h"
#include "audio/SystemOutputMuting.h"

#include <QPointer>

namespace qh {

namespace platform { class LogindClient; }

// The recording controller waits for the shell's one launch cleanup of kept recordings
// before it creates a recording file.
class ShellLaunchCleanupGate final : public LaunchCleanupGate {
public:
    QCoro::Task<void> waitForCleanup() override;
};

// The lid state from logind; unknown when logind does not answer.
class LogindLidState final : public LidStateSource {
public:
    explicit LogindLidState(platform::LogindClient *logind) : m_logind(logind) {}
    std::optional<bool> readClamshellState() override;

private:
    QPointer<platform::LogindClient> m_logind;
};

// What the audio services get when no sound server answers at launch: no microphones, a
// recorder that cannot start and an output that cannot be changed. The application still runs;
// dictation reports the missing microphone.
class NoInputHardware final : public AudioInputHardwareSnapshotProviding {
public:
    AudioInputHardwareSnapshot snapshot() override { return {}; }
};

class NoAudioRecorder final : public AudioRecorder {
protected:
    Result<StreamFormat, AudioRecorderError> openStream(uint32_t deviceID) override;
    Status startStream() override;
    // openStream() always fails, so there is never a stream to close.
    bool hasStream() const override { return false; }
};

class NoOutputControl final : public SystemOutputMuting {
public:
    Result<std::optional<uint32_t>, OutputMuteError> defaultOutputDevice() override;
    std::optional<bool> isOutputActive(uint32_t, int64_t) override { return std::nullopt; }
    Result<bool, OutputMuteError> isMuteSettable(uint32_t deviceID) override;
    Result<bool, OutputMuteError> isMuted(uint32_t deviceID) override;
    Result<void, OutputMuteError> setMuted(bool muted, uint32_t deviceID) override;
    OutputVolumes outputVolumes(uint32_t) override { return {}; }
    Result<void, OutputMuteError> setOutputVolumes(const OutputVolumes &volumes, uint32_t deviceID) override;
    std::optional<QString> deviceUID(uint32_t) override { return std::nullopt; }
    std::optional<uint32_t> device(const QString &) override { return std::nullopt; }
};

} // namespace qh
