#pragma once

namespace qh {

class ScreenCatalogue;

// The My Notes tab's screens: the editor empty, with notes, and mid-edit on a mention, and the
// live form while recording, each beside the sidebar of a wide and a narrow window.
void registerMyNotesScreens(ScreenCatalogue &catalogue);

} // namespace qh
