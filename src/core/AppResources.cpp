/*
 * Finds an installed resource by trying folders in order: roots() builds the list, find() returns
 * the first match, and bundledResourcePath() feeds them from this process's environment.
 */
#include "core/AppResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qh {

QStringList AppResources::roots(const QString &overrideDir, const QString &applicationDir)
{
    QStringList roots;
    if (!overrideDir.isEmpty())
        roots << overrideDir;
    if (!applicationDir.isEmpty()) {
        const QDir dir(applicationDir);
        // cleanPath() folds ".." steps by text alone, whether or not the folder exists.
        roots << QDir::cleanPath(dir.filePath(QStringLiteral(QUILLHAVEN_INSTALLED_RESOURCES_FROM_BINARY)))
              << dir.filePath(QStringLiteral("resources"));
    }
    roots << QStringLiteral(QUILLHAVEN_SOURCE_RESOURCES_DIR);
    return roots;
}

std::optional<QString> AppResources::find(const QString &relativePath, const QStringList &roots)
{
    for (const QString &root : roots) {
        const QFileInfo info(QDir(root).filePath(relativePath));
        // A folder of that name does not count; the search goes on.
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return std::nullopt;
}

std::optional<QString> bundledResourcePath(const QString &relativePath)
{
    // applicationDirPath() needs an application object; without one, both folders relative to the
    // executable are left out.
    const QString applicationDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return AppResources::find(relativePath, AppResources::roots(qEnvironmentVariable("QUILLHAVEN_RESOURCES_DIR"), applicationDir));
}

} // namespace qh
