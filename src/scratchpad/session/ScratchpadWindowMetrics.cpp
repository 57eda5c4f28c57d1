/*
 * Works out bar sizes and the outcome of a tab drag from its arguments alone, keeping nothing
 * between calls.
 */
#include "scratchpad/session/ScratchpadWindowMetrics.h"

#include <cmath>

namespace qh {

qreal ScratchpadWindowMetrics::openRailWidth(qreal windowWidth)
{
    const qreal q = windowWidth * 0.25;
    // The list takes a quarter of the window, held between 120 and 200: a window 600 wide gives
    // 150, so 198 with the closed rail.
    const qreal list = q <= 120 ? 120 : std::min(q, qreal(200));
    return closedRailWidth + list;
}

qreal ScratchpadWindowMetrics::tabMaxWidth(qreal windowWidth, int tabs)
{
    // 184 points stay for the rest of the top bar; tabs stand 2 points apart.
    const int n = std::max(tabs, 1);
    const qreal floor = windowWidth < 400 ? 84 : 40;
    // Three tabs at 600 get (600 - 184 - 4) / 3, about 137 each.
    const qreal share = (windowWidth - 184 - 2 * (n - 1)) / n;
    const qreal wide = std::isnan(share) ? floor : std::max(floor, share);
    return std::min(qreal(160), wide);
}

ScratchpadWindowMetrics::TabDrag ScratchpadWindowMetrics::tabDrag(const QList<std::optional<qreal>> &middles, int dragged,
                                                                  QPointF translation, QPointF location)
{
    const qreal distance = std::hypot(translation.x(), translation.y());
    if (middles.size() == 1)
        return distance > 8 ? TabDrag{TabDrag::Kind::MoveWindow, -1} : TabDrag{};
    if (std::abs(translation.y()) > 40)
        return TabDrag{TabDrag::Kind::Detach, -1};
    if (std::abs(translation.x()) <= 4)
        return {};
    // The dragged tab is left out of the count, so target is its index once lifted from the strip:
    // middles 50, 150, 250 with tab 0 at 200 give 1.
    int target = 0;
    for (int i = 0; i < middles.size(); ++i) {
        // A tab without a frame counts as far to the right.
        if (i != dragged && middles[i] && *middles[i] < location.x())
            ++target;
    }
    if (target == dragged)
        return {};
    return TabDrag{TabDrag::Kind::Reorder, target};
}

} // namespace qh
