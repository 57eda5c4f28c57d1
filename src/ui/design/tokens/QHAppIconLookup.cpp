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
    // A desktop id names a file in the folder, never a path.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')) || desktopId.startsWith(QLatin1Char('.'))
        || desktopId.contains(QChar(0)))
        return std::nullopt;
    // The id is the file's name without ".desktop"; an id given with it is taken as the file's
    // name too, but only after the plain id, since an id may itself end in ".desktop"
    // ("org.telegram.desktop").
    QStringList names{desktopId + QLatin1String(".desktop")};
    if (desktopId.endsWith(QLatin1String(".desktop")) && desktopId.size() > 8)
        names << desktopId;
    for (const QString &dir : applicationDirs) {
        QFile file;
        for (const QString &name : std::as_const(names)) {
            file.setFileName(dir + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly | QIODevice::Text))
                break;
        }
        if (!file.isOpen())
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
