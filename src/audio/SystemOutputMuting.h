#pragma once

#include "core/Result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qh {

// A failure of the output control, with the text the mute service logs.
struct OutputMuteError {
    enum class Kind { PropertyUnavailable, PropertyNotSettable, OperationFailed };
    Kind kind = Kind::OperationFailed;
    QString property;  // "mute", "volm", "dOut" (unavailable / not settable)
    uint32_t deviceID = 0;
    QString operation; // "Muting output device" … (operation failed)
    int32_t status = 0;

    static OutputMuteError unavailable(const QString &property, uint32_t deviceID);
    static OutputMuteError notSettable(const QString &property, uint32_t deviceID);
    static OutputMuteError failed(const QString &operation, int32_t status);

    QString description() const;
    bool operator==(const OutputMuteError &) const = default;
};

// Statuses used when the audio system gave none.
inline constexpr int32_t kUnspecifiedOutputError = 2003329396;     // 'what'
inline constexpr int32_t kUnknownOutputPropertyError = 2003332927; // 'who?'

// Element number → volume scalar (0…1).
using OutputVolumes = std::map<uint32_t, float>;

// The device work of the system-audio mute service on the default output device.
// Synchronous and stateless; called one at a time from the service's own thread.
class SystemOutputMuting {
public:
    virtual ~SystemOutputMuting() = default;

    virtual Result<std::optional<uint32_t>, OutputMuteError> defaultOutputDevice() = 0;
    // True when another process plays to the device; none when that cannot be told.
    virtual std::optional<bool> isOutputActive(uint32_t deviceID, int64_t excludingProcess) = 0;
    virtual Result<bool, OutputMuteError> isMuteSettable(uint32_t deviceID) = 0;
    virtual Result<bool, OutputMuteError> isMuted(uint32_t deviceID) = 0;
    virtual Result<void, OutputMuteError> setMuted(bool muted, uint32_t deviceID) = 0;
    // The settable element volumes; empty when none can be read.
    virtual OutputVolumes outputVolumes(uint32_t deviceID) = 0;
    virtual Result<void, OutputMuteError> setOutputVolumes(const OutputVolumes &volumes, uint32_t deviceID) = 0;
    virtual std::optional<QString> deviceUID(uint32_t deviceID) = 0;
    virtual std::optional<uint32_t> device(const QString &uid) = 0;
    // Whether the sound server answers now. While it does not, a device that cannot be found
    // may still be there.
    virtual bool isReachable() { return true; }
    // Calls `handler` whenever an output may have come back after being out of reach (a sound
    // server that restarted, a device plugged in), on any thread, until the returned handle
    // goes. Nothing where that cannot be told.
    virtual std::shared_ptr<void> watchReturns(std::function<void()> handler)
    {
        (void)handler;
        return nullptr;
    }
};

} // namespace qh
