#pragma once

namespace qh {

class ScreenCatalogue;

// The side panel's three previews and the preview column while a meeting's digest is read.
void registerMeetingPreviewScreens(ScreenCatalogue &catalogue);

} // namespace qh
