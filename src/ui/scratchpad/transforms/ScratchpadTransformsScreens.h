#pragma once

namespace qh {

class ScreenCatalogue;

// The transforms bar's screens ("scratchpad-transforms-…"): the full and compact bar, the compact
// popover, skeletons, working dots, the answer card and the unavailable notice.
void registerScratchpadTransformsScreens(ScreenCatalogue &catalogue);

} // namespace qh
