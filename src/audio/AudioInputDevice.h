#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace qh {

// How a microphone is attached, from the source's "device.bus" / "device.api" /
// "device.form_factor" properties.
struct AudioDeviceTransport {
    enum class Kind { BuiltIn, Usb, Bluetooth, BluetoothLE, Aggregate, Virtual, Other, Unknown };
    Kind kind = Kind::Unknown;
    QString other; // Other: the bus as reported

    static AudioDeviceTransport fromProperties(const QString &bus, const QString &api, const QString &formFactor,
                                               bool hasHardware);
    QString name() const; // for logs: "USB", "Bluetooth", "Other (firewire)" …
    bool operator==(const AudioDeviceTransport &) const = default;
};

// One microphone as listed. `id` is valid only while the device is present; choices are
// remembered by `uid` (the PulseAudio source name).
struct AudioInputDevice {
    uint32_t id = 0;
    QString uid;
    QString name;
    AudioDeviceTransport transport;

    QString menuTitle() const;
    bool operator==(const AudioInputDevice &) const = default;
};

struct AudioInputHardwareSnapshot {
    QList<AudioInputDevice> availableDevices;     // sorted by name
    QHash<QString, uint32_t> knownDeviceIDsByUID; // also sources that cannot record now
    std::optional<uint32_t> defaultInputDeviceID;
    // False when the sound server gave no answer (a stalled server): nothing is known of its
    // devices then, which is not the same as having none.
    bool answered = true;
};

enum class AudioInputHardwareChangeReason {
    DeviceListChanged,
    DefaultInputDeviceChanged,
    TrackedDeviceAvailabilityChanged,
    TrackedDeviceConfigurationChanged,
};
QString changeReasonName(AudioInputHardwareChangeReason reason);

// Sorts by name, locale-aware and case-insensitive; equal names keep their order.
void sortDevicesByName(QList<AudioInputDevice> &devices);

// Reads the whole input-hardware picture on demand. Main thread.
class AudioInputHardwareSnapshotProviding {
public:
    virtual ~AudioInputHardwareSnapshotProviding() = default;
    virtual AudioInputHardwareSnapshot snapshot() = 0;
};

// Says that the input hardware may have changed. The change handler runs on a foreign
// thread and must only hand the reason on.
class AudioInputHardwareMonitoring {
public:
    using ChangeHandler = std::function<void(AudioInputHardwareChangeReason)>;
    virtual ~AudioInputHardwareMonitoring() = default;
    virtual void updateTrackedDevices(const std::set<uint32_t> &deviceIDs) = 0;
};

// The lid (clamshell) state: true closed, false open, none when unknown.
class LidStateSource {
public:
    virtual ~LidStateSource() = default;
    virtual std::optional<bool> readClamshellState() = 0;
};

// The rate an input source records at (a Bluetooth headset in its headset profile records at 8
// or 16 kHz), read afresh on every call; none when it cannot be read.
class InputSampleRateSource {
public:
    virtual ~InputSampleRateSource() = default;
    virtual std::optional<double> nominalSampleRate(uint32_t deviceID) const = 0;
};

} // namespace qh
