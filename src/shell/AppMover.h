#pragma once

#include <QString>

namespace qh {

// Where the application runs from does not matter on Linux: there is no Applications folder,
// no quarantine and no per-location permissions, so the launch check always lets the
// application start. Only the relaunch after "Restart Quillhaven" remains.
class AppMover {
public:
    // Always false: the application starts.
    static bool moveToApplicationsIfNeeded();
    // Starts a shell that waits until this process (or `waitFor`) has ended, then starts
    // `executable` again. The path is an argument of the script, never part of its text.
    static bool relaunch(const QString &executable, qint64 waitFor = 0);
};

} // namespace qh
