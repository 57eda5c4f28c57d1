#pragma once

namespace qh {

class ScreenCatalogue;

// The skill gallery over a window: the list, a skill, the editor (also with a refused save),
// the delete confirmation and a skills file that cannot be read, in the designed and the
// smallest main window.
void registerSkillScreens(ScreenCatalogue &catalogue);

} // namespace qh
