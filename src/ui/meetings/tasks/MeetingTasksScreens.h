#pragma once

namespace qh {

class ScreenCatalogue;

// A meeting page on its Tasks tab: tasks, none, all archived, the archived list, a task being
// typed, and the meeting still being read.
void registerMeetingTasksScreens(ScreenCatalogue &catalogue);

} // namespace qh
