#pragma once

// The pieces of the design gallery, one file per kind (controls, sheets, overlays); the
// registration in DesignGallery.cpp puts them in the catalogue.

#include "ui/screens/Gallery.h"

namespace qh::gallery {

// Control sheets (GalleryControls.cpp).
QList<Section> buttonSections();
QList<Section> iconButtonSections();
QList<Section> inputSections();
QList<Section> tabSections();
QList<Section> switchSections();

// Composite controls (GalleryComposites.cpp).
QList<Section> compositeSections();

// Small controls on the screens' fixed clock (GalleryPeriphery.cpp): progress indicators,
// badges and keycaps; checkboxes, activity views, copy feedback, tips, Markdown text and the
// dark illustration.
QList<Section> progressSections(ScreenContext &context);
QList<Section> smallControlSections(ScreenContext &context);

// The language selection list: at rest, a row under the pointer, ticked, searched, no results
// (GalleryLanguages.cpp).
QList<Section> languageListSections();

// The list page in its states (GalleryListPage.cpp).
QWidget *listPageRows(ScreenContext &context);
QWidget *listPageSelection(ScreenContext &context);
QWidget *listPageHover(ScreenContext &context);
QWidget *listPageNoResults(ScreenContext &context);
QWidget *listPageSaveBlocked(ScreenContext &context);
QWidget *listPageIntro(ScreenContext &context);
QWidget *listPageMessage(ScreenContext &context);

// Token sheets (GallerySheets.cpp).
QWidget *colorSheet(ScreenContext &context);
QWidget *typeSheet(ScreenContext &context);
QWidget *iconSheet(ScreenContext &context);

// Overlays and messages (GalleryOverlays.cpp).
QWidget *standardDialog(ScreenContext &context);
QWidget *heroDialog(ScreenContext &context);
QWidget *formDialog(ScreenContext &context);
QWidget *menuWithSubmenu(ScreenContext &context);
QWidget *scrollingMenu(ScreenContext &context);
QWidget *openDropdown(ScreenContext &context);
QWidget *toasts(ScreenContext &context);
QWidget *tooltips(ScreenContext &context);
QWidget *banners(ScreenContext &context);
QWidget *confetti(ScreenContext &context);

} // namespace qh::gallery
