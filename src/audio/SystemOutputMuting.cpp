/*
 * Builds output-control errors through one factory per kind and turns them into log text, reading
 * just the fields that kind fills.
 */
#include "audio/SystemOutputMuting.h"

namespace qh {

OutputMuteError OutputMuteError::unavailable(const QString &property, uint32_t deviceID)
{
    // Positional, in the struct's declaration order; unused fields stay empty or zero, so equal
    // failures compare equal.
    return {Kind::PropertyUnavailable, property, deviceID, {}, 0};
}

OutputMuteError OutputMuteError::notSettable(const QString &property, uint32_t deviceID)
{
    return {Kind::PropertyNotSettable, property, deviceID, {}, 0};
}

OutputMuteError OutputMuteError::failed(const QString &operation, int32_t status)
{
    return {Kind::OperationFailed, {}, 0, operation, status};
}

QString OutputMuteError::description() const
{
    switch (kind) {
    case Kind::PropertyUnavailable:
        return QStringLiteral("PulseAudio property %1 is unavailable on device %2.").arg(property).arg(deviceID);
    case Kind::PropertyNotSettable:
        return QStringLiteral("PulseAudio property %1 is not settable on device %2.").arg(property).arg(deviceID);
    case Kind::OperationFailed:
        // No device ID here: status 5 gives "Muting output device failed with status 5."
        return QStringLiteral("%1 failed with status %2.").arg(operation).arg(status);
    }
    // Reached only when kind holds no listed enumerator.
    return {};
}

} // namespace qh
