#pragma once

#include "audio/AudioInputDevice.h"

#include <QString>

#include <set>

namespace qh {

// The microphones given by hand: every look at the hardware answers `current`.
class FixedMicrophones final : public AudioInputHardwareSnapshotProviding {
public:
    AudioInputHardwareSnapshot current;
    AudioInputHardwareSnapshot snapshot() override { return current; }
};

// No device is watched: changes come only when `current` is set and the manager told.
class UnwatchedMicrophones final : public AudioInputHardwareMonitoring {
public:
    void updateTrackedDevices(const std::set<uint32_t> &) override {}
};

// A microphone named `name`, known by `id` and a unique id made from it.
inline AudioInputDevice fixedMicrophone(uint32_t id, const QString &name,
                                        AudioDeviceTransport::Kind kind = AudioDeviceTransport::Kind::Usb)
{
    AudioInputDevice d;
    d.id = id;
    d.uid = QStringLiteral("source.%1").arg(id);
    d.name = name;
    d.transport.kind = kind;
    return d;
}

} // namespace qh
