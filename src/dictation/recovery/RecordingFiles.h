#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qh::recordingfiles {

// "<UPPER-UUID>.<extension>" directly inside `directory`: the name new files get.
QString canonicalPath(const QString &directory, const QUuid &id, const QString &extension);

// Every entry directly inside `directory` whose name is "<id>.<extension>" in any letter case,
// so that a recording named in lower case is found (and deleted) as surely as the canonical one.
QStringList matchingPaths(const QString &directory, const QUuid &id, const QString &extension);

// The recording ID of a file directly inside `directory` with the extension (any case) and a
// UUID (any case) as its name; nothing otherwise.
std::optional<QUuid> recordingID(const QString &filePath, const QString &directory, const QString &extension);

} // namespace qh::recordingfiles
