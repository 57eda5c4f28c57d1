#pragma once

#include "system/updates/SelfUpdateFramework.h"

#include <QString>

namespace qh {
class AppDefaults;
}

namespace qh::updates {

// The user's update choices and the time of the last check, kept in the settings so that the
// next launch starts from them.
class UpdateSettings final {
public:
    static const QString automaticallyChecksKey;    // "Quillhaven.AutomaticallyChecksForUpdates"
    static const QString automaticallyDownloadsKey; // "Quillhaven.AutomaticallyDownloadsUpdates"
    static const QString lastCheckKey;              // "Quillhaven.LastUpdateCheck"

    // Sets the configuration's two choices (each on until the user turned it off) and its last
    // check (none when none was stored or the stored one is not a time).
    static void read(const AppDefaults &defaults, SelfUpdateFramework::Config &config);
    // Stores each change of a choice and each finished check for as long as both live.
    static void keep(SelfUpdateFramework &framework, AppDefaults &defaults);
};

} // namespace qh::updates
