#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qh {

// The applications the desktop lists (XDG desktop entries), as application ids: the entry's file
// name without ".desktop", which is the id the frontmost-application source reports for windows
// that publish it; `windowClass` is the entry's StartupWMClass, the id of windows that do not.
struct DesktopApplication {
    QString id;
    QString name;
    QString windowClass;
    bool operator==(const DesktopApplication &) const = default;
};

namespace DesktopApplications {
// Every visible application (no NoDisplay or Hidden entry), the first folder holding an id
// winning as in the XDG search order, sorted by name.
QList<DesktopApplication> installed(const QStringList &applicationDirs);
// The entry for an application id: the desktop id itself, else the entry whose StartupWMClass
// is that id.
std::optional<DesktopApplication> find(const QString &applicationId, const QStringList &applicationDirs);
// The id's name as the desktop shows it, else the id itself.
QString displayName(const QString &applicationId, const QStringList &applicationDirs);
} // namespace DesktopApplications

} // namespace qh
