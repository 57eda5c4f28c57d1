#pragma once

namespace qh {

class ScreenCatalogue;

// The search dialog with results, with its date menu open, and over an empty library.
void registerMeetingSearchScreens(ScreenCatalogue &catalogue);

} // namespace qh
