#pragma once

namespace qh {

class ScreenCatalogue;

// The past-meeting rows in every status, with folder chips, task counts, a live recording and
// the hovered and selected looks.
void registerMeetingRowsScreens(ScreenCatalogue &catalogue);

} // namespace qh
