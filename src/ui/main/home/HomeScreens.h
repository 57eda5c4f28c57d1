#pragma once

namespace qh {

class ScreenCatalogue;

// The Home page's screens: the history with pinned, kept and hidden rows, the empty history,
// the alert tones and the download banner, search, the cards and a toast, in the page cards of
// the designed and the smallest main window.
void registerHomeScreens(ScreenCatalogue &catalogue);

} // namespace qh
