/*
 * Fills the screen catalogue with the design gallery by pairing an identifier and a pair of
 * dimensions with a function that builds the screen. Only functions are handed over here; section
 * lists and widgets come into being when a builder is called with a context. Sheets whose sections
 * need no context share one small template, and the remaining screens bring their own builder.
 * Building a Sheet for pictures is slow work, since its constructor opens, drives and grabs a
 * window for every cell.
 */
#include "ui/screens/GalleryScreens.h"

namespace qh {

namespace {

// The section function is a template argument, fixed at compile time, so the lambdas that use it
// capture nothing. It is called afresh for each screen built, and the Sheet is returned without a
// parent, which leaves its ownership to the caller.
template <QList<gallery::Section> (*sections)()>
QWidget *sheet(ScreenContext &context, const QString &title)
{
    return new gallery::Sheet(context, title, sections());
}

} // namespace

void registerDesignGalleryScreens(ScreenCatalogue &catalogue)
{
    using namespace gallery;
    catalogue.add(QStringLiteral("design-buttons"), {900, 1000}, [](ScreenContext &c) { return sheet<buttonSections>(c, QStringLiteral("Buttons")); });
    catalogue.add(QStringLiteral("design-icon-buttons"), {440, 900}, [](ScreenContext &c) { return sheet<iconButtonSections>(c, QStringLiteral("Icon buttons")); });
    catalogue.add(QStringLiteral("design-inputs"), {1400, 760}, [](ScreenContext &c) { return sheet<inputSections>(c, QStringLiteral("Inputs")); });
    catalogue.add(QStringLiteral("design-tabs"), {760, 940}, [](ScreenContext &c) { return sheet<tabSections>(c, QStringLiteral("Tabs and segments")); });
    catalogue.add(QStringLiteral("design-switches"), {1060, 680}, [](ScreenContext &c) { return sheet<switchSections>(c, QStringLiteral("Switches and banner buttons")); });
    catalogue.add(QStringLiteral("design-composites"), {1280, 1840}, [](ScreenContext &c) { return sheet<compositeSections>(c, QStringLiteral("Composite controls")); });
    // progressSections takes the context, which the template's parameterless function pointer has
    // no way to pass on, so the Sheet is constructed directly.
    catalogue.add(QStringLiteral("design-progress-badges"), {640, 1720}, [](ScreenContext &c) {
        return new Sheet(c, QStringLiteral("Progress, badges and keycaps"), progressSections(c));
    });
    catalogue.add(QStringLiteral("design-small-controls"), {1560, 2880}, [](ScreenContext &c) {
        return new Sheet(c, QStringLiteral("Checkboxes, activity, copy, tips and text"), smallControlSections(c));
    });
    catalogue.add(QStringLiteral("design-language-list"), {2200, 600}, [](ScreenContext &c) { return sheet<languageListSections>(c, QStringLiteral("Language list")); });
    // These functions are registered as they stand, so each must itself be callable the way the
    // lambdas above are.
    catalogue.add(QStringLiteral("design-list-page-rows"), {1000, 760}, listPageRows);
    catalogue.add(QStringLiteral("design-list-page-selection"), {1000, 760}, listPageSelection);
    catalogue.add(QStringLiteral("design-list-page-hover"), {1000, 760}, listPageHover);
    catalogue.add(QStringLiteral("design-list-page-no-results"), {1000, 560}, listPageNoResults);
    catalogue.add(QStringLiteral("design-list-page-save-blocked"), {1000, 760}, listPageSaveBlocked);
    catalogue.add(QStringLiteral("design-list-page-intro"), {1000, 640}, listPageIntro);
    catalogue.add(QStringLiteral("design-list-page-message"), {1000, 560}, listPageMessage);
    catalogue.add(QStringLiteral("design-colors"), {1860, 1140}, colorSheet);
    catalogue.add(QStringLiteral("design-type"), {1440, 1800}, typeSheet);
    catalogue.add(QStringLiteral("design-icons"), {1344, 1400}, iconSheet);
    catalogue.add(QStringLiteral("design-banners"), {820, 560}, banners);
    catalogue.add(QStringLiteral("design-tooltips"), {880, 360}, tooltips);
    catalogue.add(QStringLiteral("design-toasts"), {940, 460}, toasts);
    catalogue.add(QStringLiteral("design-dialog-standard"), {960, 600}, standardDialog);
    catalogue.add(QStringLiteral("design-dialog-hero"), {960, 680}, heroDialog);
    catalogue.add(QStringLiteral("design-dialog-form"), {960, 600}, formDialog);
    catalogue.add(QStringLiteral("design-menu"), {960, 600}, menuWithSubmenu);
    catalogue.add(QStringLiteral("design-menu-scrolling"), {960, 600}, scrollingMenu);
    catalogue.add(QStringLiteral("design-dropdown-open"), {960, 600}, openDropdown);
    catalogue.add(QStringLiteral("design-confetti"), {960, 600}, confetti);
}

} // namespace qh
