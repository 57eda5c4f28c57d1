#pragma once

namespace qh {

class ScreenCatalogue;

// The sidebar's explore and setup cards, the empty home's welcome and the setup banner, from
// fixed setup states.
void registerMeetingsSetupScreens(ScreenCatalogue &catalogue);

} // namespace qh
