#pragma once

namespace qh {

class ScreenCatalogue;

// The meetings kit's screens from fixed data: the live recording indicators, citation pills,
// the chip, pill and inline action buttons, the live transcript and the six loading skeletons.
void registerMeetingsKitScreens(ScreenCatalogue &catalogue);

} // namespace qh
