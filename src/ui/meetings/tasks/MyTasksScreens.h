#pragma once

namespace qh {

class ScreenCatalogue;

// The My Tasks screens: both modes, the archived list, every empty state, the selection bar,
// a task's menu and the date picker.
void registerMyTasksScreens(ScreenCatalogue &catalogue);

} // namespace qh
