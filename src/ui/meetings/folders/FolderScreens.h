#pragma once

namespace qh {

class ScreenCatalogue;

// The folders' screens: the Folders tab (cells, empty, loading), a folder page, the folder
// editor (create, edit, an error), the appearance picker and the chip's picker.
void registerFolderScreens(ScreenCatalogue &catalogue);

} // namespace qh
