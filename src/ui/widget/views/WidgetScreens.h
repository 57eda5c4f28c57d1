#pragma once

namespace qh {

class ScreenCatalogue;

// The floating widget's screens: every pill form on each edge, the processing, success and error
// forms, and the level bars.
void registerWidgetScreens(ScreenCatalogue &catalogue);

} // namespace qh
