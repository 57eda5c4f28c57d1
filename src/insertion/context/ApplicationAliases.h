#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace qh {

// The names under which one application's windows and processes are known, from its XDG desktop
// entry: the entry's desktop id, its StartupWMClass (the WM_CLASS of windows that publish no
// desktop id: xterm, Chrome, VS Code, Slack) and the program its Exec line starts. An id names
// an entry as its desktop id, its StartupWMClass or its program, in any letter case. Any thread.
namespace ApplicationAliases {
// The id itself and, where an entry is found in `applicationDirs` (XDG order, the first folder
// holding an id winning), the entry's other names; launchers that start many applications
// (flatpak, sh, env…) give no program name.
QSet<QString> of(const QStringList &ids, const QStringList &applicationDirs);
// The desktop's application folders in XDG order.
QStringList standardApplicationDirs();
// The program an Exec line starts, none for a launcher that starts other applications.
QString execProgram(const QString &exec);
// Every desktop entry file in `applicationDirs` as (desktop id, path), the first folder holding
// an id winning (XDG order).
QList<std::pair<QString, QString>> desktopEntryFiles(const QStringList &applicationDirs);
// The keys and values of a desktop entry file's "[Desktop Entry]" group (white space trimmed);
// none when the file cannot be read.
std::optional<QHash<QString, QString>> desktopEntryKeys(const QString &path);
} // namespace ApplicationAliases

} // namespace qh
