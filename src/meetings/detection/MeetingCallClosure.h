#pragma once

#include "meetings/detection/MeetingCallObservation.h"

namespace qh {

// Reports a recorded call as gone once its window or tab has stayed missing for at least a
// second over an unbroken run of observations (gaps of at most 6 s). A plain value; the caller
// passes the time.
struct MeetingCallClosure {
    std::optional<MeetingCallSurface> surface;
    std::optional<double> firstMissing;
    std::optional<double> lastMissing;
    bool operator==(const MeetingCallClosure &) const = default;

    static constexpr double maximumGap = 6;
    static constexpr double goneAfter = 1;

    bool update(const MeetingCallObservation &observation, double now);
};

} // namespace qh
