/*
 * Holds the built-in list of what's-new entries and cuts version ranges out of it. catalog()
 * builds the list through entry(), which translates the texts as it goes; entries() and
 * entriesUpTo() each build their own copy, filter it by version and keep its order. Nothing here
 * sorts or caches, so the order written in catalog() is the order callers get, and a change of
 * language shows in the next list built, while lists already handed out keep their old texts.
 */
#include "ui/onboarding/announcements/WhatsNewEntry.h"

#include "ui/onboarding/announcements/AnnouncementCenter.h"

#include <QCoreApplication>

namespace qh {

namespace {

// Looks a text up under the fixed context "WhatsNew", where translations must be filed. The
// English text is itself the lookup key, so rewording a title or point in the catalogue detaches
// it from its existing translation and shows English until the translation is updated. Being a
// free function, it needs no QObject.
QString tr(const char *text)
{
    return QCoreApplication::translate("WhatsNew", text);
}

using Scene = WhatsNewEntry::Scene;
using Action = WhatsNewEntry::Action;

// Turns one catalogue row into an entry. The id and version are taken as they are, because the
// first becomes part of a log key and the second is compared; title, message, points and button
// text go through tr(). The version is not derived from the id, so a row such as
// "0.31.0-detection" has to state "0.31.0" again as its own argument.
WhatsNewEntry entry(const char *id, const char *version, Scene scene, const char *title, const char *message,
                    std::initializer_list<const char *> points, Action action, const char *actionTitle)
{
    WhatsNewEntry e;
    e.id = QString::fromUtf8(id);
    e.version = QString::fromUtf8(version);
    e.scene = scene;
    e.title = tr(title);
    e.message = tr(message);
    // The number of points is free: the scratchpad row has two, the others three. Their order is
    // kept.
    for (const char *point : points)
        e.points.append(tr(point));
    e.action = action;
    e.actionTitle = tr(actionTitle);
    return e;
}

} // namespace

// Gives each scene a fixed name that does not depend on the enumerator's position, so reordering
// the enum leaves the strings unchanged.
QString toRawValue(WhatsNewEntry::Scene scene)
{
    // There is no default case, which lets a compiler with switch warnings point out a scene added
    // to the enum but not named here.
    switch (scene) {
    case Scene::MeetingsSetup: return QStringLiteral("meetingsSetup");
    case Scene::InstantDictation: return QStringLiteral("instantDictation");
    case Scene::NewLook: return QStringLiteral("newLook");
    case Scene::MeetingsLibrary: return QStringLiteral("meetingsLibrary");
    case Scene::Anywhere: return QStringLiteral("anywhere");
    case Scene::EveryDetail: return QStringLiteral("everyDetail");
    case Scene::Scratchpad: return QStringLiteral("scratchpad");
    }
    // Reached only by a value outside the named scenes, for example one cast from an integer; the
    // result is then a null string.
    return {};
}

// Key names are this application's own keys on Linux, and what other systems start from their
// launchers is started here with "quillhaven --action".
QList<WhatsNewEntry> WhatsNewEntry::catalog()
{
    // A new row belongs at the top: the order is kept by hand, and MainWindowAnnouncement relies
    // on it when it names a sheet after its first entry and cuts a welcome back to the first
    // three. Ids must be unique and stay unchanged once released, since "whatsNew." plus the id is
    // the key of the seen record; a renamed id no longer matches its record. The version prefix is
    // what keeps "0.22.0-meetings" and "0.17.0-meetings" apart.
    return {
        entry("0.31.0-detection", "0.31.0", Scene::MeetingsSetup, "Ready for Your Next Call",
              "Meeting suggestions now follow call activity more reliably, including supported calls where you only listen.",
              {"Informal calls can be noticed without a calendar event.",
               "Muted microphones and uncertain call endings keep your notes recording.",
               "Confirmed call endings finish the notes, keeping your next meeting separate."},
              Action::openSettings(SettingsTab::Meetings), "Meeting Settings"),
        entry("0.30.0-chats", "0.30.0", Scene::MeetingsLibrary, "Your Chats, Together",
              "Every question about your meetings now has a home: Past chats, with your conversations by date.",
              {"Rename a chat, or leave one answering while you start another.",
               "Chats about a single meeting are listed there too.",
               "Right-click anywhere in the app for a menu that matches it."},
              Action::of(Action::Kind::OpenPastChats), "Open Past Chats"),
        entry("0.29.0-tour", "0.29.0", Scene::EveryDetail, "A Clearer Start",
              "Getting started and the tour were rebuilt: each step points at one thing and says what it does.",
              {"The tour points at each part of the app, one at a time.",
               "Give each folder of meetings its own icon and color.",
               "Settings and the tray menu always respond."},
              Action::of(Action::Kind::StartAppTour), "Take the Tour"),
        entry("0.28.0-tasks", "0.28.0", Scene::MeetingsLibrary, "Tasks That Keep Up",
              "Your tasks read the same everywhere, tick at once, and calls are noticed as soon as they start.",
              {"Select several tasks, assign them, give them a date and see them by date.",
               "Writing a meeting’s notes again keeps what you did with its tasks.",
               "A call is noticed within a second or two, in your browser too."},
              Action::openPage(SidebarPage::Tasks), "Open My Tasks"),
        entry("0.26.0-meetings-live", "0.26.0", Scene::MeetingsLibrary, "Meetings, Live",
              "A meeting’s page follows it while you record, and My Notes can be written once it ends.",
              {"Ask what you missed, and see what has been said, right on the meeting’s page.",
               "Import words and replacements from a CSV or JSON file.",
               "Click anywhere on a transcript in Home to copy it."},
              Action::openPage(SidebarPage::Meetings), "Open Meetings"),
        entry("0.25.0-scratchpad", "0.25.0", Scene::Scratchpad, "Meet the Scratchpad",
              "A small window for quick thoughts, always at hand: type or dictate, then copy it wherever it goes.",
              {"Dictate straight into a note, and open it from the widget or with your own shortcut.",
               "Stacked messages (Settings › General) send a long dictation as several chat messages."},
              Action::openPage(SidebarPage::Scratchpad), "Open Scratchpad"),
        entry("0.24.0-every-detail", "0.24.0", Scene::EveryDetail, "Every Detail",
              "Sharper icons, a sidebar you can fold, light or dark in one click, and a slimmer widget.",
              {"Fold the sidebar with the button by the window’s controls, or Ctrl+Shift+S.",
               "Replacements can be whole texts of several lines; select several to delete them at once.",
               "Setting up meetings now lives in the sidebar, a step at a time."},
              Action::openPage(SidebarPage::Replacements), "Open Replacements"),
        entry("0.23.0-anywhere", "0.23.0", Scene::Anywhere, "Dictate From Anywhere",
              "Start a dictation, take notes or ask your meetings without opening Quillhaven.",
              {"Your desktop’s shortcuts and launchers: run “quillhaven --action dictate”.",
               "A mouse button can dictate too, the way your key does.",
               "View and Help menus, Ctrl+/ for every shortcut, and the arrow keys in your lists."},
              Action::openSettings(SettingsTab::General), "Set Up a Mouse Button"),
        entry("0.22.0-meetings", "0.22.0", Scene::MeetingsLibrary, "Your Meetings, in Order",
              "Meetings is new: what’s next, every note by day, and your notes beside the call.",
              {"Folders, with a calendar series filed in its folder by itself.",
               "Search every note and transcript (Ctrl+K), and ask across them in saved chats.",
               "My Tasks gathers your action items. During a call, ask what you missed."},
              Action::openPage(SidebarPage::Meetings), "Open Meetings"),
        entry("0.21.0-new-look", "0.21.0", Scene::NewLook, "A New Look",
              "Quillhaven has a new design, from Home to Settings.",
              {"Calmer pages that are easier to read, in light and dark.",
               "Style shows what each style does to your words: point at a card.",
               "Settings and every dialog, redrawn to find things faster."},
              Action::openPage(SidebarPage::Style), "Open Style"),
        entry("0.17.0-meetings", "0.17.0", Scene::MeetingsSetup, "Meetings, Ready Before Your Call",
              "Set up meeting notes in one place, so everyone in the call is heard from the first minute.",
              {"Two steps: let Quillhaven hear the others, and download the transcription.",
               "A short tour of notes, transcripts and questions.",
               "Your next meeting on Home, with a button to join it."},
              Action::of(Action::Kind::OpenMeetingsSetup), "Set Up Meetings"),
    };
}

// The range is open below and closed above. From "0.28.0" to "0.30.0" it yields the 0.30.0 and
// 0.29.0 entries, but not 0.28.0, which the user of that version already had. Equal bounds give an
// empty list, and so does a step without a row of its own, such as "0.26.0" to "0.27.0".
QList<WhatsNewEntry> WhatsNewEntry::entries(const QString &lower, const QString &upper)
{
    QList<WhatsNewEntry> result;
    // The list is a temporary that belongs to this call and lives until the loop ends, so matching
    // entries can be moved out of it instead of copied.
    for (WhatsNewEntry &e : catalog()) {
        // isVersion() asks whether its first argument is newer than its second, so the negated
        // second test also admits an entry whose version equals the upper bound.
        if (AnnouncementCenter::isVersion(e.version, lower) && !AnnouncementCenter::isVersion(e.version, upper))
            result.append(std::move(e));
    }
    return result;
}

// Has no lower bound and does not consult the log, so entries already seen are included. For
// "0.23.0" it returns four: 0.23.0, 0.22.0, 0.21.0 and 0.17.0. A version older than the last row
// gives an empty list.
QList<WhatsNewEntry> WhatsNewEntry::entriesUpTo(const QString &version)
{
    QList<WhatsNewEntry> result;
    for (WhatsNewEntry &e : catalog()) {
        if (!AnnouncementCenter::isVersion(e.version, version))
            result.append(std::move(e));
    }
    return result;
}

} // namespace qh
