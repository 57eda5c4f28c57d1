#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qh {

// Where the files installed with the application (the voice-activity model, the meeting model
// list, the icon) are found. The folders, in order:
//   1. $QUILLHAVEN_RESOURCES_DIR, when set;
//   2. the installed data folder, "<prefix>/share/quillhaven" for a binary in "<prefix>/bin";
//   3. "resources" beside the executable;
//   4. "resources" of the source tree the binary was built from (running from the build tree).
namespace AppResources {

// The folders above for an executable in `applicationDir`, with `overrideDir` as the variable's
// value (empty: not set).
QStringList roots(const QString &overrideDir, const QString &applicationDir);
// The path of `relativePath` in the first of `roots` that holds it as a file.
std::optional<QString> find(const QString &relativePath, const QStringList &roots);

} // namespace AppResources

// `relativePath` among this process's resource folders, or none when no folder holds it.
std::optional<QString> bundledResourcePath(const QString &relativePath);

} // namespace qh
