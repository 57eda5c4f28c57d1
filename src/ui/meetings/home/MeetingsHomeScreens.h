#pragma once

namespace qh {

class ScreenCatalogue;

// The meetings home's screens from fixed data: empty with the welcome, with past meetings, with
// the upcoming card, with the ask bar, the Folders tab and a folder's page, in the page cards
// of the designed and the smallest main window.
void registerMeetingsHomeScreens(ScreenCatalogue &catalogue);

} // namespace qh
