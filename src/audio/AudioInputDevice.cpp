#include "audio/AudioInputDevice.h"

#include <QCollator>
#include <QCoreApplication>

#include <algorithm>

namespace qh {

AudioDeviceTransport AudioDeviceTransport::fromProperties(const QString &bus, const QString &api,
                                                          const QString &formFactor, bool hasHardware)
{
    const QString b = bus.toLower();
    if (api == QStringLiteral("bluez5") || b == QStringLiteral("bluetooth"))
        return {Kind::Bluetooth, {}};
    if (b == QStringLiteral("usb"))
        return {Kind::Usb, {}};
    if (formFactor == QStringLiteral("internal") || b == QStringLiteral("pci") || b == QStringLiteral("isa")
        || b == QStringLiteral("platform"))
        return {Kind::BuiltIn, {}};
    if (!hasHardware && b.isEmpty())
        return {Kind::Virtual, {}};
    if (b.isEmpty())
        return {Kind::Unknown, {}};
    return {Kind::Other, bus};
}

QString AudioDeviceTransport::name() const
{
    switch (kind) {
    case Kind::BuiltIn: return QStringLiteral("Built-in");
    case Kind::Usb: return QStringLiteral("USB");
    case Kind::Bluetooth: return QStringLiteral("Bluetooth");
    case Kind::BluetoothLE: return QStringLiteral("Bluetooth LE");
    case Kind::Aggregate: return QStringLiteral("Aggregate");
    case Kind::Virtual: return QStringLiteral("Virtual");
    case Kind::Other: return QStringLiteral("Other (%1)").arg(other);
    case Kind::Unknown: return QStringLiteral("Unknown");
    }
    return {};
}

QString AudioInputDevice::menuTitle() const
{
    if (transport.kind == AudioDeviceTransport::Kind::BuiltIn)
        return QCoreApplication::translate("AudioInputManager", "%1 (Recommended)").arg(name);
    return name;
}

QString changeReasonName(AudioInputHardwareChangeReason reason)
{
    switch (reason) {
    case AudioInputHardwareChangeReason::DeviceListChanged: return QStringLiteral("deviceListChanged");
    case AudioInputHardwareChangeReason::DefaultInputDeviceChanged: return QStringLiteral("defaultInputDeviceChanged");
    case AudioInputHardwareChangeReason::TrackedDeviceAvailabilityChanged: return QStringLiteral("trackedDeviceAvailabilityChanged");
    case AudioInputHardwareChangeReason::TrackedDeviceConfigurationChanged: return QStringLiteral("trackedDeviceConfigurationChanged");
    }
    return {};
}

void sortDevicesByName(QList<AudioInputDevice> &devices)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(devices.begin(), devices.end(), [&](const AudioInputDevice &a, const AudioInputDevice &b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

} // namespace qh
