#pragma once

#include "shell/MainWindowRequests.h"
#include "shell/TourModel.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/tokens/QHIcon.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qh {

// The main window's pages, in sidebar order. The raw value doubles as the page's "New" badge id.
QString toRawValue(SidebarPage page);
std::optional<SidebarPage> sidebarPageFromRaw(const QString &raw);
QList<SidebarPage> allSidebarPages();
QString sidebarPageTitle(SidebarPage page);
QHIconName sidebarPageIcon(SidebarPage page);
TourTargetID sidebarPageTourTarget(SidebarPage page);

QList<HelpMenuAction> allHelpMenuActions();
// The sidebar's Help menu: three headed groups and the contact group, sixteen rows. "Check for
// Updates…" is enabled only while the update service can check now (`canCheckForUpdates`).
QList<QHMenuItem> helpMenuItems(const std::function<void(HelpMenuAction)> &perform, bool canCheckForUpdates);

// The product's addresses.
namespace HelpLinks {
QUrl websiteURL();
// The release notes' section `anchor`, in Spanish for a language code beginning with "es".
QUrl releaseNotesURL(const QString &anchor, const QString &languageCode);
// A mail to support whose subject names the version, the build and the system:
// "Quillhaven 1.2 (345) · Linux Debian GNU/Linux 12 (bookworm)".
QUrl supportMailURL(const QString &shortVersion, const QString &buildVersion, const QString &systemName);
// The first of the application's preferred languages, "en" when there is none.
QString preferredLanguageCode(const QStringList &uiLanguages);
} // namespace HelpLinks

// Where the window's title-bar buttons end and whether the window is full screen. The desktop
// keeps its own title bar on Linux, so no buttons stand in the content: the buttons "end" at the
// content's leading edge, level with the header's middle.
struct WindowChrome {
    double trafficLightsTrailing = 75;
    double trafficLightsCenterY = 22;
    bool isFullScreen = false;
    bool operator==(const WindowChrome &) const = default;

    static WindowChrome desktopTitleBar(bool isFullScreen) { return {0, 22, isFullScreen}; }
};

// The main window's navigation state, as the window's actions read it.
struct MainWindowNavigation {
    SidebarPage page = SidebarPage::Home;
    bool isModalPresenting = false;
    bool isTourActive = false;
    bool operator==(const MainWindowNavigation &) const = default;
};

// Page and tour actions are enabled only after onboarding, with no card up and no tour running.
bool canNavigate(bool hasCompletedOnboarding, const std::optional<MainWindowNavigation> &navigation);

} // namespace qh
