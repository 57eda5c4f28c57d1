/*
 * Builds the one sentence shown for a waiting update; the version is filled in after translation,
 * so translators may place %1 freely.
 */
#include "shell/AppUpdates.h"

namespace qh {

QString AppUpdates::pendingInstallText(const QString &version, bool installsInBackground)
{
    if (installsInBackground)
        return tr("Version %1 is downloaded. It installs when you aren’t dictating and Quillhaven is in the background.")
            .arg(version);
    return tr("Version %1 is downloaded and installs when you quit Quillhaven.").arg(version);
}

} // namespace qh

#include "moc_AppUpdates.cpp"
