#pragma once

namespace qh {

class ScreenCatalogue;

// The main window and its settings modal in their states, on fixed data: "main-*" and
// "settings-*", each at the designed 1350×850 and at the minimum 1200×720 ("-small").
void registerMainWindowScreens(ScreenCatalogue &catalogue);

} // namespace qh
