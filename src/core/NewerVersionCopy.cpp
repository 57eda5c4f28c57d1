#include "core/NewerVersionCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace qh {

namespace {

Error copyFailed(const QString &detail)
{
    return Error{QStringLiteral("version_copy_failed"),
                 QStringLiteral("A file of a newer version could not be kept before saving."), detail};
}

std::optional<QByteArray> contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

Result<QString> keepNewerVersionCopy(const QString &path, qint64 version)
{
    const std::optional<QByteArray> original = contents(path);
    if (!original)
        return copyFailed(QStringLiteral("the file could not be read"));

    // Only the last extension counts, and a leading dot (a hidden file) is not one.
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem =
        (hasExtension ? name.left(dot) : name) + QStringLiteral(".version-") + QString::number(version);
    const QString extension = hasExtension ? name.mid(dot) : QString();
    const QDir folder = info.absoluteDir();

    for (int counter = 1; counter < 1000; ++counter) {
        const QString candidate =
            folder.filePath(counter == 1 ? QString(stem + extension)
                                         : QString(stem + QLatin1Char('-') + QString::number(counter) + extension));
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink()) {
            if (contents(candidate) == original)
                return candidate; // kept by an earlier run
            continue;
        }
        // QFile::copy never replaces an existing file: it writes a temporary file in the folder and
        // renames it into place only when the name is still free.
        if (QFile::copy(path, candidate))
            return candidate;
        if (!QFileInfo::exists(candidate))
            return copyFailed(QStringLiteral("the copy could not be written"));
        // Another process took the name in the meantime; try the next one.
    }
    return copyFailed(QStringLiteral("no free name"));
}

} // namespace qh
