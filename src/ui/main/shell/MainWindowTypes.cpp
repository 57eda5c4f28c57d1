/*
 * Holds the fixed tables and rules behind the main window's navigation and help menus. One group
 * of functions maps each sidebar page to its raw value, title, icon and tour target; another
 * builds the help menu's items and the addresses its links open. canNavigate() decides whether
 * page and help items may be used. Nothing here keeps changing state: results depend on the
 * arguments and, for titles, on the installed translations.
 */
#include "ui/main/shell/MainWindowTypes.h"

#include <QCoreApplication>
#include <QUrlQuery>

namespace qh {

namespace {
// Free functions have no QObject tr() of their own, so these texts are looked up under the shared
// "MainWindow" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

const QString websiteBase = QStringLiteral("https://quillhaven.org");
const QString supportAddress = QStringLiteral("support@quillhaven.org");
} // namespace

// Untranslated, unlike the title, so the value stays the same in every language. A value outside
// the enum gives a null string.
QString toRawValue(SidebarPage page)
{
    switch (page) {
    case SidebarPage::Home: return QStringLiteral("home");
    case SidebarPage::Meetings: return QStringLiteral("meetings");
    case SidebarPage::Tasks: return QStringLiteral("tasks");
    case SidebarPage::Dictionary: return QStringLiteral("dictionary");
    case SidebarPage::Replacements: return QStringLiteral("replacements");
    case SidebarPage::Style: return QStringLiteral("style");
    case SidebarPage::Scratchpad: return QStringLiteral("scratchpad");
    }
    return {};
}

// Inverts toRawValue() by trying each listed page, so there is no second table to keep in step.
// The match is exact: "home" gives Home, while "Home" or an empty string gives nullopt. A page
// left out of allSidebarPages() could not be found here.
std::optional<SidebarPage> sidebarPageFromRaw(const QString &raw)
{
    for (SidebarPage page : allSidebarPages()) {
        if (toRawValue(page) == raw)
            return page;
    }
    return std::nullopt;
}

// The order matters: MainWindowCommands numbers its shortcuts along this list, so Home gets Ctrl+1
// and Scratchpad Ctrl+7. Moving a page changes its keys, and a tenth entry would run past the
// digit keys, since Key_0 + 10 is the colon.
QList<SidebarPage> allSidebarPages()
{
    return {SidebarPage::Home, SidebarPage::Meetings, SidebarPage::Tasks, SidebarPage::Dictionary,
            SidebarPage::Replacements, SidebarPage::Style, SidebarPage::Scratchpad};
}

QString sidebarPageTitle(SidebarPage page)
{
    switch (page) {
    case SidebarPage::Home: return tr("Home");
    case SidebarPage::Meetings: return tr("Meetings");
    case SidebarPage::Tasks: return tr("My Tasks");
    case SidebarPage::Dictionary: return tr("Dictionary");
    case SidebarPage::Replacements: return tr("Replacements");
    case SidebarPage::Style: return tr("Style");
    case SidebarPage::Scratchpad: return tr("Scratchpad");
    }
    return {};
}

QHIconName sidebarPageIcon(SidebarPage page)
{
    switch (page) {
    case SidebarPage::Home: return QHIconName::layoutGrid;
    case SidebarPage::Meetings: return QHIconName::disc2;
    case SidebarPage::Tasks: return QHIconName::listTodo;
    case SidebarPage::Dictionary: return QHIconName::msFilePresent;
    case SidebarPage::Replacements: return QHIconName::msContentCut;
    case SidebarPage::Style: return QHIconName::msTextFields;
    case SidebarPage::Scratchpad: return QHIconName::msStickyNote2;
    }
    return QHIconName::layoutGrid;
}

TourTargetID sidebarPageTourTarget(SidebarPage page)
{
    switch (page) {
    case SidebarPage::Home: return TourTargetID::SidebarHome;
    case SidebarPage::Meetings: return TourTargetID::SidebarMeetings;
    case SidebarPage::Tasks: return TourTargetID::SidebarTasks;
    case SidebarPage::Dictionary: return TourTargetID::SidebarDictionary;
    case SidebarPage::Replacements: return TourTargetID::SidebarReplacements;
    case SidebarPage::Style: return TourTargetID::SidebarStyle;
    case SidebarPage::Scratchpad: return TourTargetID::SidebarScratchpad;
    }
    return TourTargetID::SidebarHome;
}

// Lists the same actions in the same order as helpMenuItems(), but the two are written separately,
// so a new action has to be added to both.
QList<HelpMenuAction> allHelpMenuActions()
{
    return {HelpMenuAction::WhatsNew, HelpMenuAction::ReleaseNotes, HelpMenuAction::CheckForUpdates,
            HelpMenuAction::Shortcuts, HelpMenuAction::VoiceCommands, HelpMenuAction::MicrophoneAndLanguages,
            HelpMenuAction::AppTour, HelpMenuAction::MeetingsTour, HelpMenuAction::ContactSupport, HelpMenuAction::Website};
}

// `perform` may be empty; the items then do nothing when chosen. `canCheckForUpdates` only greys
// the update item, which stays in the list either way.
QList<QHMenuItem> helpMenuItems(const std::function<void(HelpMenuAction)> &perform, bool canCheckForUpdates)
{
    const auto action = [&](const char *id, const QString &title, const char *icon, HelpMenuAction which,
                            bool leavesApplication = false, bool enabled = true) {
        QHMenuItem::Action a;
        a.id = QString::fromLatin1(id);
        a.title = title;
        a.icon = QString::fromLatin1(icon);
        // The arrow marks the entries that open a browser or mail program: release notes, support
        // and website.
        if (leavesApplication)
            a.trailingIcon = QStringLiteral("arrowUpRight");
        a.isEnabled = enabled;
        // Copies `perform` and `which`, because the items outlive this call; the enclosing lambda
        // can capture by reference as it runs only before the return.
        a.perform = [perform, which] {
            if (perform)
                perform(which);
        };
        return QHMenuItem{a};
    };
    const auto header = [](const QString &title) { return QHMenuItem{QHMenuItem::Header{title}}; };
    const auto divider = [](const char *id) { return QHMenuItem{QHMenuItem::Divider{QString::fromLatin1(id)}}; };
    return {
        header(tr("Updates")),
        action("whatsNew", tr("What’s New"), "sparkles", HelpMenuAction::WhatsNew),
        action("releaseNotes", tr("Release Notes"), "fileText", HelpMenuAction::ReleaseNotes, true),
        action("checkForUpdates", tr("Check for Updates…"), "circleArrowDown", HelpMenuAction::CheckForUpdates, false,
               canCheckForUpdates),
        divider("essentials"),
        header(tr("Essentials")),
        action("shortcuts", tr("Keyboard Shortcuts"), "keyboard", HelpMenuAction::Shortcuts),
        action("voiceCommands", tr("Voice Commands"), "messageSquareText", HelpMenuAction::VoiceCommands),
        action("microphone", tr("Microphone and Languages"), "mic", HelpMenuAction::MicrophoneAndLanguages),
        divider("tours"),
        header(tr("Tours")),
        action("appTour", tr("Tour of Quillhaven"), "map", HelpMenuAction::AppTour),
        action("meetingsTour", tr("Tour of Meetings"), "disc2", HelpMenuAction::MeetingsTour),
        divider("contact"),
        action("support", tr("Contact Support"), "mail", HelpMenuAction::ContactSupport, true),
        action("website", tr("Quillhaven Website"), "globe", HelpMenuAction::Website, true),
    };
}

QUrl HelpLinks::websiteURL()
{
    return QUrl(websiteBase);
}

// The anchor becomes the fragment: anchor "1.2" with language "es-MX" gives the path
// /es/release-notes and fragment 1.2, while "en" gives /release-notes.
QUrl HelpLinks::releaseNotesURL(const QString &anchor, const QString &languageCode)
{
    QUrl url(websiteBase);
    url.setPath(languageCode.startsWith(QLatin1String("es")) ? QStringLiteral("/es/release-notes")
                                                             : QStringLiteral("/release-notes"));
    url.setFragment(anchor);
    return url;
}

QUrl HelpLinks::supportMailURL(const QString &shortVersion, const QString &buildVersion, const QString &systemName)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(supportAddress);
    QUrlQuery query;
    // The three-argument arg() fills all places in one pass, so a percent sign in the system name
    // is not taken for another placeholder. Versions "1.2" and "34" on "Debian" give "Quillhaven
    // 1.2 (34) · Linux Debian".
    query.addQueryItem(QStringLiteral("subject"),
                       QStringLiteral("Quillhaven %1 (%2) · Linux %3").arg(shortVersion, buildVersion, systemName));
    url.setQuery(query);
    // If the URL does not hold together, the bare address still lets the user write, just without
    // a subject.
    if (!url.isValid())
        return QUrl(QStringLiteral("mailto:") + supportAddress);
    return url;
}

// Takes the first language as the preferred one. The empty check must come first, as constFirst()
// needs a non-empty list; MainWindowCommands passes an empty one and so gets "en".
QString HelpLinks::preferredLanguageCode(const QStringList &uiLanguages)
{
    return uiLanguages.isEmpty() ? QStringLiteral("en") : uiLanguages.constFirst();
}

bool canNavigate(bool hasCompletedOnboarding, const std::optional<MainWindowNavigation> &navigation)
{
    if (!hasCompletedOnboarding)
        return false;
    // Missing navigation does not block: once onboarding is complete, nullopt gives true. A card
    // or a tour on screen gives false.
    if (navigation && (navigation->isModalPresenting || navigation->isTourActive))
        return false;
    return true;
}

} // namespace qh
