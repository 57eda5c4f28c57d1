/*
 * Stands in for the sound server behind qh::SystemOutputMuting, so a test can drive muting and
 * restoring without audio hardware. The public fields are both the state of the device and the
 * script of its answers: a test sets them before a call and reads them after it. What setMuted and
 * setOutputVolumes store is what isMuted and outputVolumes then report. The device numbers passed
 * in select nothing, as there is a single device.
 */
#pragma once

#include "audio/SystemOutputMuting.h"

#include <QString>

#include <mutex>

// An output device in memory, with switches to make each operation fail.
class FakeOutputMuter final : public qh::SystemOutputMuting {
public:
    std::optional<uint32_t> defaultDevice = 7;
    QString uid = QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo");
    bool uidReadable = true;
    bool deviceGone = false;
    bool reachable = true; // false: the sound server does not answer (not started yet, restarting)
    std::optional<bool> playing = true;
    bool muteSettable = true;
    bool muted = false;
    qh::OutputVolumes volumes;
    // Counted down by setMuted, so 1 fails the next call and lets a retry through.
    int failSetMute = 0; // the next n setMuted calls fail
    int setMuteCalls = 0;

    qh::Result<std::optional<uint32_t>, qh::OutputMuteError> defaultOutputDevice() override { return defaultDevice; }
    std::optional<bool> isOutputActive(uint32_t, int64_t) override { return playing; }
    qh::Result<bool, qh::OutputMuteError> isMuteSettable(uint32_t) override { return muteSettable; }
    qh::Result<bool, qh::OutputMuteError> isMuted(uint32_t) override { return muted; }
    qh::Result<void, qh::OutputMuteError> setMuted(bool value, uint32_t device) override
    {
        // Counted ahead of both failure checks, so refused calls are included.
        ++setMuteCalls;
        if (failSetMute > 0) {
            --failSetMute;
            return qh::OutputMuteError::failed(value ? QStringLiteral("Muting output device")
                                                     : QStringLiteral("Restoring output device mute state"), -5);
        }
        if (!muteSettable)
            return qh::OutputMuteError::notSettable(QStringLiteral("mute"), device);
        muted = value;
        return {};
    }
    qh::OutputVolumes outputVolumes(uint32_t) override { return volumes; }
    qh::Result<void, qh::OutputMuteError> setOutputVolumes(const qh::OutputVolumes &values, uint32_t) override
    {
        // Stops at the first element that volumes lacks, and entries handled before it stay
        // written. With volumes empty, a non-empty request fails.
        for (const auto &[element, value] : values) {
            if (!volumes.count(element))
                return qh::OutputMuteError::failed(QStringLiteral("Setting output volume"), qh::kUnknownOutputPropertyError);
            volumes[element] = value;
        }
        return {};
    }
    std::optional<QString> deviceUID(uint32_t) override
    {
        if (!uidReadable)
            return std::nullopt;
        return uid;
    }
    std::optional<uint32_t> device(const QString &forUid) override
    {
        // A silent server and a missing device both give nullopt here; isReachable tells them
        // apart.
        if (!reachable || deviceGone || forUid != uid)
            return std::nullopt;
        return defaultDevice;
    }
    bool isReachable() override { return reachable; }
    // The service's handler for an output that came back; call it to say the server answers again.
    std::function<void()> returned;
    std::shared_ptr<void> watchReturns(std::function<void()> handler) override
    {
        returned = std::move(handler);
        // A non-null token that owns nothing: releasing it leaves returned set.
        return std::make_shared<int>(0);
    }
};
