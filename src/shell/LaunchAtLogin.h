#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace qh {

// Starting the application at login, through a freedesktop autostart entry
// ($XDG_CONFIG_HOME/autostart/<app id>.desktop). The entry is the only record of the setting.
// Synchronous file work; any thread. Changes made at once from several threads (the settings
// switch flipped twice while the first write is still on its way to the disk) take turns, so
// each one decides on the state the one before it left.
class LaunchAtLogin {
public:
    // Writes the entry's bytes to a path; unset: writeFileAtomically.
    using Writer = std::function<Status(const QByteArray &text, const QString &path)>;
    // Removes the entry at a path, saying why it could not; unset: QFile::remove.
    using Remover = std::function<Status(const QString &path)>;
    // `autostartDir` empty: $XDG_CONFIG_HOME/autostart (or ~/.config/autostart).
    explicit LaunchAtLogin(QString executablePath, QString autostartDir = {}, Writer writer = {}, Remover remover = {});

    QString entryPath() const;
    // True when our entry exists and is not hidden.
    bool isEnabled() const;
    // Returns the state in force afterwards; a failure is logged, not passed on.
    bool setEnabled(bool enabled);
    // An entry that is on but starts another binary (the copy it was turned on from was
    // installed, moved or replaced) is written again for this one; true when it was.
    bool followExecutable();

    static QString defaultAutostartDir();
    // The binary a login or a restart should start: the AppImage file when this copy runs from
    // one (its own path is a mount that goes with the process); the launcher when it runs from
    // the self-updating copies' version folders (<root>/versions/<version>/bin/…: an update
    // moves `current`, which only the launcher <root>/quillhaven follows); else this process's
    // executable.
    static QString runningExecutable();
    static QString executableToStart(const QString &binary, const QString &appImage);

private:
    bool write();
    QString m_executable;
    QString m_dir;
    Writer m_writer;
    Remover m_remover;
};

} // namespace qh
