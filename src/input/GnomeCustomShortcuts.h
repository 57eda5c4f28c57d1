#pragma once

#include <QString>

#include <optional>

namespace qh {

// One of GNOME's own custom keyboard shortcuts (gnome-settings-daemon's media keys). They fire on
// press only, so the one we add for dictation toggles.
struct GnomeCustomShortcut {
    QString name;
    QString command;
    QString binding; // a GNOME accelerator ("F9", "<Super>d"); empty leaves the keys to the user
    bool operator==(const GnomeCustomShortcut &) const = default;
};

// Reads and adds custom shortcuts through GSettings, keeping every shortcut the user already has.
class GnomeCustomShortcuts {
public:
    enum class Result {
        Added,        // a new entry, appended to the user's list
        AlreadyThere, // an entry already runs the same command: nothing changed
        Unavailable,  // no GNOME media-keys schema on this system
        Failed,       // GSettings refused the write
    };
    static QString resultCode(Result result);

    static bool isAvailable();
    static Result add(const GnomeCustomShortcut &shortcut);
    // The listed entry that runs `command`, if any.
    static std::optional<GnomeCustomShortcut> find(const QString &command);
};

// The shortcut that toggles dictation: GNOME cannot start a custom shortcut from a modifier alone,
// so for one of those the keys are left for the user to choose.
GnomeCustomShortcut dictationToggleShortcut(const QString &keysymName, const QString &command);
QString gnomeBindingForKeysym(const QString &keysymName);

} // namespace qh
