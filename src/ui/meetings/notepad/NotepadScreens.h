#pragma once

namespace qh {

class ScreenCatalogue;

// The meeting notepad from fixed data at its 500 × 640 size: the live transcript with meters,
// notes with the last-time recap, the can't-hear warning, the chat card, the ended notice and
// the docked notepad with its More menu.
void registerNotepadScreens(ScreenCatalogue &catalogue);

} // namespace qh
