#pragma once

#include "audio/SystemOutputMuting.h"

#include <atomic>
#include <memory>

namespace qh {

class PulseConnection;

// The output control on PulseAudio: the default sink, its mute and channel volumes, and the
// sink inputs playing to it. Device ID = sink index + 1, UID = sink name; volume elements are
// the sink's channels numbered from 1. Blocking calls; never on the PulseAudio thread.
class PulseOutputMuter final : public SystemOutputMuting {
public:
    explicit PulseOutputMuter(std::shared_ptr<PulseConnection> connection);
    ~PulseOutputMuter() override;

    Result<std::optional<uint32_t>, OutputMuteError> defaultOutputDevice() override;
    std::optional<bool> isOutputActive(uint32_t deviceID, int64_t excludingProcess) override;
    Result<bool, OutputMuteError> isMuteSettable(uint32_t deviceID) override;
    Result<bool, OutputMuteError> isMuted(uint32_t deviceID) override;
    Result<void, OutputMuteError> setMuted(bool muted, uint32_t deviceID) override;
    OutputVolumes outputVolumes(uint32_t deviceID) override;
    Result<void, OutputMuteError> setOutputVolumes(const OutputVolumes &volumes, uint32_t deviceID) override;
    std::optional<QString> deviceUID(uint32_t deviceID) override;
    std::optional<uint32_t> device(const QString &uid) override;
    // Connected, and the last device lookup was answered: a stalled server keeps its socket
    // open, and a sink it did not name is not a sink that is gone.
    bool isReachable() override;
    // A server that is (back) up, and every sink that appears.
    std::shared_ptr<void> watchReturns(std::function<void()> handler) override;

private:
    std::shared_ptr<PulseConnection> m_connection;
    std::atomic<bool> m_lookupAnswered{true};
};

} // namespace qh
