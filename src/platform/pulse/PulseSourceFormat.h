#pragma once

#include "audio/AudioInputDevice.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace qh {

class PulseConnection;

// The format a PulseAudio source records in, read afresh on every call: its sample rate, the
// microphone check's "nominal sample rate" (a Bluetooth headset in its headset profile records
// at 8 or 16 kHz). Blocks until the server answers: any thread but the PulseAudio thread, never
// the main thread (the microphone check reads it on a thread of its own).
class PulseSourceFormat final : public InputSampleRateSource {
public:
    explicit PulseSourceFormat(std::shared_ptr<PulseConnection> connection);

    // None for device 0, a source that is not there, or a query that failed.
    std::optional<double> nominalSampleRate(uint32_t deviceID) const override;

private:
    std::shared_ptr<PulseConnection> m_connection;
};

} // namespace qh
