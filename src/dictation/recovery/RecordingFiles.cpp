/*
 * Maps recording IDs to file names and back. New names come from canonicalPath, while
 * matchingPaths and recordingID accept the ID and extension in any letter case. Only matchingPaths
 * reads the disk; the other functions work on path text alone.
 */
#include "dictation/recovery/RecordingFiles.h"

#include "core/StoredJson.h"

#include <QDir>
#include <QRegularExpression>

namespace qh::recordingfiles {

namespace {

bool isUuidText(const QString &text)
{
    // QUuid::fromString also takes a UUID in braces, so this stricter pattern is what keeps such
    // names from counting as recordings.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

QString canonicalPath(const QString &directory, const QUuid &id, const QString &extension)
{
    return QDir::cleanPath(directory) + QLatin1Char('/') + json::uuidText(id) + QLatin1Char('.') + extension;
}

QStringList matchingPaths(const QString &directory, const QUuid &id, const QString &extension)
{
    const QString wanted = json::uuidText(id) + QLatin1Char('.') + extension;
    QStringList paths;
    const QDir dir(directory);
    // System is needed for broken links and special files to be listed as well.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            paths << dir.absoluteFilePath(name);
    }
    const QString canonical = canonicalPath(directory, id, extension);
    if (!paths.contains(canonical) && paths.isEmpty())
        paths << canonical; // nothing listed: callers still see the path a file would have
    return paths;
}

std::optional<QUuid> recordingID(const QString &filePath, const QString &directory, const QString &extension)
{
    const QString file = QDir::cleanPath(filePath);
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    // For "/a.wav" the slash is at 0 and left(0) would be empty, which could never equal the
    // cleaned root "/".
    const QString parent = slash == 0 ? QStringLiteral("/") : file.left(slash);
    if (parent != QDir::cleanPath(directory))
        return std::nullopt;
    const QString name = file.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Rejects names with no dot or only a leading one. Just the file's side is lowered, so callers
    // must pass `extension` in lower case.
    if (dot <= 0 || name.mid(dot + 1).toLower() != extension)
        return std::nullopt;
    const QString base = name.left(dot);
    if (!isUuidText(base))
        return std::nullopt;
    return QUuid::fromString(base);
}

} // namespace qh::recordingfiles
