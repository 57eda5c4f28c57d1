#pragma once

namespace qh {

class ScreenCatalogue;

// The Scratchpad page's screens ("scratchpad-page-…"): a list with the cursor and a pinned note,
// no results, a load failure and a card's delete confirmation, at 1350 × 850 and 1200 × 720.
void registerScratchpadPageScreens(ScreenCatalogue &catalogue);

} // namespace qh
