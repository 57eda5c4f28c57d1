#pragma once

#include <QHash>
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
    QString icon; // the entry's Icon: a theme name or an absolute path
    QString path; // the entry file
    QString program; // the program its Exec line starts (none for a launcher such as flatpak)
    bool operator==(const DesktopApplication &) const = default;
};

namespace DesktopApplications {
// Every visible application (no NoDisplay or Hidden entry), the first folder holding an id
// winning as in the XDG search order, sorted by name.
QList<DesktopApplication> installed(const QStringList &applicationDirs);
// The entry for an application id: the desktop id itself, else the entry whose StartupWMClass
// is that id; else, in any letter case, the entry whose desktop id, StartupWMClass or program it
// is (a Wayland app id such as "mousepad", the accessibility bus's "Firefox").
std::optional<DesktopApplication> find(const QString &applicationId, const QStringList &applicationDirs);
// The id's name as the desktop shows it, else the id itself.
QString displayName(const QString &applicationId, const QStringList &applicationDirs);
// The entry of one .desktop file, hidden or not; none when it is no readable application entry.
std::optional<DesktopApplication> readFile(const QString &path);
// The entry's icon: its theme icon, or the image file it names; null without one.
QIcon icon(const DesktopApplication &application);
// The id under which the frontmost-application source knows the application's windows when it
// has none of them to ask: the entry's StartupWMClass, else its desktop id.
QString windowApplicationId(const DesktopApplication &application);
} // namespace DesktopApplications

// Every entry of the folders read once, for many look-ups by desktop id or window class.
class DesktopApplicationIndex {
public:
    explicit DesktopApplicationIndex(const QStringList &applicationDirs);
    std::optional<DesktopApplication> find(const QString &applicationId) const;

private:
    QHash<QString, DesktopApplication> m_byId;
    QHash<QString, DesktopApplication> m_byClass;
    QHash<QString, DesktopApplication> m_byOtherName; // lower-case id, class and program, in that order
};

} // namespace qh
