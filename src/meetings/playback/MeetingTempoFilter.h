#pragma once

#include "core/Result.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace qh {

// Changes the speed of one channel of float samples and keeps the pitch (libavfilter's atempo).
// The output has the input's sample rate and lasts the input's length divided by the rate. One
// thread at a time.
class MeetingTempoFilter {
public:
    // The speeds atempo takes; others are brought into this range (not a number, 0 or less: 1).
    static constexpr float kMinRate = 0.5f;
    static constexpr float kMaxRate = 100.0f;
    static float supportedRate(float rate);

    // The failure is FFmpeg's (negative) error code.
    static Result<std::unique_ptr<MeetingTempoFilter>, long> create(int sampleRate, float rate);
    ~MeetingTempoFilter();
    Q_DISABLE_COPY_MOVE(MeetingTempoFilter)

    float rate() const;
    // Applies to the samples not yet given out.
    bool setRate(float rate);
    // Takes `count` samples and appends whatever output is ready to `out`.
    bool process(const float *samples, qint64 count, std::vector<float> &out);
    // Ends the input and appends the rest of the output.
    bool finish(std::vector<float> &out);

private:
    MeetingTempoFilter();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
