#include "ui/design/tokens/QHAppIconLookup.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace qh {

QHAppIconLookup::QHAppIconLookup(Resolver resolver) : m_resolver(std::move(resolver)) {}

QList<QIcon> QHAppIconLookup::icons(const QStringList &desktopIds, int limit)
{
    QList<QIcon> result;
    for (const QString &id : desktopIds) {
        if (result.size() >= limit)
            break;
        auto cached = m_cache.constFind(id);
        if (cached == m_cache.constEnd()) {
            ++m_calls;
            cached = m_cache.insert(id, m_resolver(id));
        }
        if (cached->has_value())
            result.append(**cached);
    }
    return result;
}

QStringList QHAppIconLookup::applicationDirs()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<QIcon> QHAppIconLookup::desktopEntryIcon(const QString &desktopId, const QStringList &applicationDirs)
{
    QString id = desktopId;
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    // A desktop id names a file in the folder, never a path.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')) || id.contains(QChar(0)))
        return std::nullopt;
    for (const QString &dir : applicationDirs) {
        QFile file(dir + QLatin1Char('/') + id + QLatin1String(".desktop"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        bool inEntry = false;
        QString iconName;
        bool hidden = false;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inEntry = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            if (!inEntry)
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed();
            const QString value = line.mid(eq + 1).trimmed();
            if (key == QLatin1String("Icon"))
                iconName = value;
            else if (key == QLatin1String("Hidden"))
                hidden = value == QLatin1String("true");
        }
        // The first entry found decides, also when it hides the application.
        if (hidden)
            return std::nullopt;
        QIcon icon;
        if (QFileInfo(iconName).isAbsolute()) {
            if (QFileInfo::exists(iconName))
                icon = QIcon(iconName);
        } else if (!iconName.isEmpty()) {
            icon = QIcon::fromTheme(iconName);
        }
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        return icon;
    }
    return std::nullopt;
}

} // namespace qh
