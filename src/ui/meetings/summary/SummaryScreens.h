#pragma once

namespace qh {

class ScreenCatalogue;

// The Summary tab's screens (every section, a folded section, an edit in progress, a failed save)
// over a stored meeting, from fixed data.
void registerSummaryScreens(ScreenCatalogue &catalogue);

} // namespace qh
