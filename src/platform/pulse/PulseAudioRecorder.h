#pragma once

#include "audio/AudioRecorder.h"

#include <memory>

namespace qh {

class PulseConnection;

// The microphone recorder on PulseAudio: a record stream of 16 kHz mono s16 on the chosen
// source; the server resamples. The stream's read callback runs on the PulseAudio thread,
// converts into the preallocated render buffer in slices and hands each slice on; on its
// normal path it allocates nothing and takes no lock of ours (a failed read is logged).
class PulseAudioRecorder final : public AudioRecorder {
public:
    explicit PulseAudioRecorder(std::shared_ptr<PulseConnection> connection);
    ~PulseAudioRecorder() override;

    std::optional<bool> isInputMuted(uint32_t deviceID) const override;

    // Time from startStream() to the first block, for measurements (nanoseconds; 0 until then).
    int64_t firstBlockLatencyNanos() const;

protected:
    Result<StreamFormat, AudioRecorderError> openStream(uint32_t deviceID) override;
    Status startStream() override;
    void closeStream() override;
    bool hasStream() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
