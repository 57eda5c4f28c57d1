#pragma once

namespace qh {

class ScreenCatalogue;

// The scratchpad window's screens ("scratchpad-window-*"): the window at both sizes with its
// tabs, rail, bars, popovers and notices, its parts, and the Message Preview.
void registerScratchpadWindowScreens(ScreenCatalogue &catalogue);

} // namespace qh
