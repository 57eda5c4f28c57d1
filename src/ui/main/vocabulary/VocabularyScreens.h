#pragma once

namespace qh {

class ScreenCatalogue;

// The Dictionary and Replacements pages' screens: rows with their marks, no results, a
// selection, the introduction and save-blocked banners, rules switched off, the add and edit
// popups with the duplicate warning, each list-import step and its error, and a toast.
void registerVocabularyScreens(ScreenCatalogue &catalogue);

} // namespace qh
