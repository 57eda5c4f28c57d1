#pragma once

namespace qh {

class ScreenCatalogue;

// The question field's looks and the join split button in its states.
void registerAskScreens(ScreenCatalogue &catalogue);

} // namespace qh
