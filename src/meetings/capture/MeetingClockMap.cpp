/*
 * Builds a piecewise linear map between the frames of a segment and host nanoseconds. The
 * constructor sorts the anchors by frame and drops those that stray from a line through their
 * neighbours; both conversions then interpolate between two adjacent anchors and extend the outer
 * pairs past the ends. With one anchor or none they fall back on the nominal rate.
 */
#include "meetings/capture/MeetingClockMap.h"

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

int64_t roundHalfAway(double x)
{
    return int64_t(std::llround(x));
}

} // namespace

void MeetingClockMap::sortAnchors(std::vector<MeetingTimingAnchor> &anchors)
{
    std::stable_sort(anchors.begin(), anchors.end(),
                     [](const MeetingTimingAnchor &a, const MeetingTimingAnchor &b) { return a.frame < b.frame; });
}

std::optional<std::pair<double, double>> MeetingClockMap::fitLine(const std::vector<MeetingTimingAnchor> &anchors)
{
    const size_t n = anchors.size();
    if (n == 0)
        return std::nullopt;
    double sf = 0;
    double sh = 0;
    for (const auto &a : anchors) {
        sf += double(a.frame);
        sh += double(a.hostNanos);
    }
    // Fitting around the means keeps the products small enough for a double. For the anchors (0,
    // 0) and (16000, 1e9) the means are 8000 and 5e8, sxy is 8e12 and sxx 1.28e8, a slope of 62500
    // ns per frame.
    const double mf = sf / double(n);
    const double mh = sh / double(n);
    double sxy = 0;
    double sxx = 0;
    for (const auto &a : anchors) {
        const double df = double(a.frame) - mf;
        sxy += df * (double(a.hostNanos) - mh);
        sxx += df * df;
    }
    // All anchors on one frame leave no slope to find; written this way, the test refuses NaN as
    // well.
    if (!(sxx > 0))
        return std::nullopt;
    const double slope = sxy / sxx;
    return std::pair{slope, mh - mf * slope};
}

MeetingClockMap::MeetingClockMap(std::vector<MeetingTimingAnchor> anchors, uint64_t originNanos, int64_t window,
                                 double nominalRate, double tolerance)
    : m_originNanos(originNanos)
    , m_nominalRate(nominalRate)
{
    sortAnchors(anchors);
    // With two anchors or fewer there is no majority to judge by, so they are kept unchecked.
    if (anchors.size() <= 2) {
        m_anchors = std::move(anchors);
        return;
    }
    std::vector<MeetingTimingAnchor> kept;
    std::vector<MeetingTimingAnchor> neighbours;
    for (size_t k = 0; k < anchors.size(); ++k) {
        const MeetingTimingAnchor &a = anchors[k];
        neighbours.clear();
        // Neighbours come from the full list, not from `kept`, so dropping one anchor does not
        // change the verdict on the next.
        for (size_t j = 0; j < anchors.size(); ++j) {
            if (j != k && anchors[j].frame >= a.frame - window && anchors[j].frame <= a.frame + window)
                neighbours.push_back(anchors[j]);
        }
        if (neighbours.size() < 2) {
            kept.push_back(a);
            continue;
        }
        const auto line = fitLine(neighbours);
        if (!line) {
            kept.push_back(a);
            continue;
        }
        // The anchor is not part of its own line and so cannot pull it closer. If the neighbours
        // put a frame at 1.00 s and its anchor says 1.03 s, the residual is 30 ms, and a tolerance
        // of 20 ms drops it.
        const double residual = std::fabs(double(a.frame) * line->first + line->second - double(a.hostNanos));
        if (residual <= tolerance)
            kept.push_back(a);
    }
    // If no anchor passed, the whole sorted list is used rather than none.
    m_anchors = kept.empty() ? std::move(anchors) : std::move(kept);
}

double MeetingClockMap::hostNanos(int64_t x) const
{
    const size_t n = m_anchors.size();
    if (n == 0)
        return double(m_originNanos) + double(x) / m_nominalRate * 1e9;
    if (n == 1)
        return double(m_anchors[0].hostNanos) + double(x - m_anchors[0].frame) / m_nominalRate * 1e9;
    const auto it = std::upper_bound(m_anchors.begin(), m_anchors.end(), x,
                                     [](int64_t f, const MeetingTimingAnchor &a) { return f < a.frame; });
    // j counts the anchors at or before x. The clamps choose an end pair outside the range: with
    // three anchors, j = 0 gives the pair 0 and 1, and j = 3 gives 1 and 2.
    const auto j = int64_t(it - m_anchors.begin());
    const auto upper = size_t(std::min<int64_t>(std::max<int64_t>(j, 1), int64_t(n) - 1));
    const auto lower = size_t(std::min<int64_t>(std::max<int64_t>(j - 1, 0), int64_t(n) - 2));
    const auto &lo = m_anchors[lower];
    const auto &up = m_anchors[upper];
    // Two anchors on the same frame would divide by zero without the lower bound of 1.
    const double slope = (double(up.hostNanos) - double(lo.hostNanos)) / double(std::max<int64_t>(up.frame - lo.frame, 1));
    return double(lo.hostNanos) + double(x - lo.frame) * slope;
}

int64_t MeetingClockMap::frame(double seconds) const
{
    const double t = seconds * 1e9 + double(m_originNanos);
    const size_t n = m_anchors.size();
    if (n == 0)
        return roundHalfAway(m_nominalRate * (t - double(m_originNanos)) / 1e9);
    if (n == 1)
        return m_anchors[0].frame + roundHalfAway(m_nominalRate * (t - double(m_anchors[0].hostNanos)) / 1e9);
    size_t lower = 0;
    // The search goes by host time although the anchors are sorted by frame, so it relies on both
    // rising together. Times outside the anchors use the first or the last pair.
    if (t >= double(m_anchors[n - 1].hostNanos)) {
        lower = n - 2;
    } else if (t >= double(m_anchors[0].hostNanos)) {
        // Last anchor at or before t.
        const auto it = std::upper_bound(m_anchors.begin(), m_anchors.end(), t,
                                         [](double v, const MeetingTimingAnchor &a) { return v < double(a.hostNanos); });
        lower = std::min(size_t(it - m_anchors.begin()) - 1, n - 2);
    }
    const auto &lo = m_anchors[lower];
    const auto &up = m_anchors[lower + 1];
    const double span = std::max(double(up.hostNanos) - double(lo.hostNanos), 1.0);
    return lo.frame + roundHalfAway((t - double(lo.hostNanos)) * double(up.frame - lo.frame) / span);
}

} // namespace qh
