#pragma once

namespace qh {

class ScreenCatalogue;

// The scratchpad editor's screens ("scratchpad-editor-…"): every block kind, the dictation
// placeholder, the spelling menu and the table cell menu, 500 points wide.
void registerScratchpadEditorScreens(ScreenCatalogue &catalogue);

} // namespace qh
