#pragma once

namespace qh {

class ScreenCatalogue;

// The meeting page drawn from fixed meetings: every tab, processing, a recording, the menus.
void registerMeetingPageScreens(ScreenCatalogue &catalogue);

} // namespace qh
