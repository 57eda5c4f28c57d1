#pragma once

namespace qh {

class ScreenCatalogue;

// The settings panes in the 960 × 640 settings modal, over services made for the screens, and
// their states ("settings-pane-…").
void registerSettingsScreens(ScreenCatalogue &catalogue);

} // namespace qh
