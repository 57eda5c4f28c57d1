#pragma once

#include "meetings/capture/CaptureTypes.h"

#include <optional>
#include <utility>
#include <vector>

namespace qh {

// Maps frames of one capture segment to host time and back, from the segment's timing anchors:
// anchors that disagree with the line through their neighbours (a late or early callback) are
// dropped, then neighbouring anchors are interpolated. A plain value.
class MeetingClockMap {
public:
    MeetingClockMap(std::vector<MeetingTimingAnchor> anchors, uint64_t originNanos, int64_t window, double nominalRate,
                    double tolerance);

    double hostNanos(int64_t frame) const;
    int64_t frame(double secondsAfterOrigin) const;

    const std::vector<MeetingTimingAnchor> &anchors() const { return m_anchors; }
    uint64_t originNanos() const { return m_originNanos; }

    // (slope in ns per frame, intercept in ns).
    static std::optional<std::pair<double, double>> fitLine(const std::vector<MeetingTimingAnchor> &anchors);
    static void sortAnchors(std::vector<MeetingTimingAnchor> &anchors);

private:
    uint64_t m_originNanos;
    std::vector<MeetingTimingAnchor> m_anchors;
    double m_nominalRate;
};

} // namespace qh
