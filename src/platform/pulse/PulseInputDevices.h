#pragma once

#include "audio/AudioInputDevice.h"

#include <memory>
#include <mutex>

namespace qh {

class PulseConnection;

// The input-device picture on PulseAudio. A microphone is a source that is not the monitor of
// a sink: device ID = source index + 1, UID = source name, name = its description, transport
// from its device properties. Monitor sources are known by UID but never listed, and a monitor
// the server took as its default source is no default input.
// snapshot() blocks briefly on the server; any thread but the PulseAudio thread (the device
// list on the main thread, a meeting's microphone and the microphone check on their own).
class PulseInputSnapshotProvider final : public AudioInputHardwareSnapshotProviding {
public:
    explicit PulseInputSnapshotProvider(std::shared_ptr<PulseConnection> connection);
    AudioInputHardwareSnapshot snapshot() override;

private:
    std::shared_ptr<PulseConnection> m_connection;
};

// Turns the server's subscription events into input-hardware change reasons: sources added or
// removed (device list), a server change (default source), and changes or removal of the
// tracked sources. A server that goes away or comes (back) changes the device list too. The
// handler runs on the PulseAudio thread.
class PulseInputHardwareMonitor final : public AudioInputHardwareMonitoring {
public:
    PulseInputHardwareMonitor(std::shared_ptr<PulseConnection> connection, ChangeHandler handler);
    ~PulseInputHardwareMonitor() override;

    void updateTrackedDevices(const std::set<uint32_t> &deviceIDs) override;
    std::set<uint32_t> trackedDevices() const;

private:
    struct Shared;
    std::shared_ptr<PulseConnection> m_connection;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<void> m_subscription;
};

} // namespace qh
