#pragma once

namespace qh {

class ScreenCatalogue;

// The upcoming card: the invitation, three rows, collapsed and expanded, syncing, and the
// end-of-day line.
void registerUpcomingScreens(ScreenCatalogue &catalogue);

} // namespace qh
