#pragma once

namespace qh {

class ScreenCatalogue;

// The tray menu idle (a meeting coming up, recent meetings) and during a dictation.
void registerTrayMenuScreens(ScreenCatalogue &catalogue);

} // namespace qh
