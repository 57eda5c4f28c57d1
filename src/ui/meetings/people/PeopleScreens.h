#pragma once

namespace qh {

class ScreenCatalogue;

// The people views from fixed data: avatars and tiles, the person picker and form, a mention's
// card and a note line with mentions.
void registerMeetingPeopleScreens(ScreenCatalogue &catalogue);

} // namespace qh
