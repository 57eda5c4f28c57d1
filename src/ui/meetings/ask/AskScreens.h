#pragma once

namespace qh {

class ScreenCatalogue;

// The ask bar collapsed and open with its chips, the question field's looks, and the join split
// button in its states.
void registerAskScreens(ScreenCatalogue &catalogue);

} // namespace qh
