#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qh {

class AppDefaults;

// What is stored at launch: read (with its key count), unreadable (the domain is empty although
// its file holds more than 64 bytes) or absent.
struct StoredPreferencesStatus {
    enum class Kind { Read, Unreadable, Absent };
    Kind kind = Kind::Absent;
    qint64 count = 0;
    // Unreadable only: the file that no longer parsed was moved aside, so the domain is saved
    // again (our own copy goes back into it) instead of being held in memory alone.
    bool setAside = false;
    bool operator==(const StoredPreferencesStatus &) const = default;
};

// The settings steps the application runs once at launch, before any service exists.
namespace LaunchPreferences {

StoredPreferencesStatus readStatus(const AppDefaults &defaults, const QString &domain, const QString &preferencesFile);
void logStatus(const StoredPreferencesStatus &status);

// The registered defaults, computed from the user's ordered preferred languages.
QVariantMap registeredDefaults(const QStringList &preferredLanguages);

// Moves values of retired keys to their successors; returns the changed keys, sorted.
QStringList migrateStoredPreferences(AppDefaults &defaults, const QString &domain);

// "-forceInteractiveTour" (or "--forceInteractiveTour"), or QUILLHAVEN_FORCE_INTERACTIVE_TOUR set to 1, true or yes.
bool forcesInteractiveTour(const QStringList &arguments, const QProcessEnvironment &environment);

// The user's preferred languages, most preferred first.
QStringList preferredLanguages();

} // namespace LaunchPreferences

} // namespace qh
