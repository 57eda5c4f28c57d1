#include "ui/main/settings/DesktopApplications.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <algorithm>

namespace qh {

namespace {
struct Entry {
    DesktopApplication application;
    bool visible = true;
};

std::optional<Entry> readEntry(const QString &path, const QString &id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    Entry entry;
    entry.application.id = id;
    bool inEntry = false;
    bool isApplication = true;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.application.name = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.application.windowClass = value;
        else if (key == QLatin1String("Type"))
            isApplication = value == QLatin1String("Application");
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden")) && value == QLatin1String("true"))
            entry.visible = false;
    }
    entry.visible = entry.visible && isApplication && !entry.application.name.isEmpty();
    return entry;
}

// Every entry by id, the first folder winning.
QList<Entry> allEntries(const QStringList &applicationDirs)
{
    QList<Entry> entries;
    QSet<QString> seen;
    for (const QString &dir : applicationDirs) {
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable);
        for (const QString &file : files) {
            const QString id = file.chopped(8);
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (auto entry = readEntry(QDir(dir).filePath(file), id))
                entries.append(*entry);
        }
    }
    return entries;
}
} // namespace

QList<DesktopApplication> DesktopApplications::installed(const QStringList &applicationDirs)
{
    QList<DesktopApplication> result;
    for (const Entry &entry : allEntries(applicationDirs)) {
        if (entry.visible)
            result.append(entry.application);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(), [&](const DesktopApplication &a, const DesktopApplication &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return result;
}

std::optional<DesktopApplication> DesktopApplications::find(const QString &applicationId, const QStringList &applicationDirs)
{
    if (applicationId.isEmpty() || applicationId.contains(QLatin1Char('/')))
        return std::nullopt;
    const QList<Entry> entries = allEntries(applicationDirs);
    for (const Entry &entry : entries) {
        if (entry.application.id == applicationId)
            return entry.application;
    }
    for (const Entry &entry : entries) {
        if (!entry.application.windowClass.isEmpty() && entry.application.windowClass == applicationId)
            return entry.application;
    }
    return std::nullopt;
}

QString DesktopApplications::displayName(const QString &applicationId, const QStringList &applicationDirs)
{
    const auto entry = find(applicationId, applicationDirs);
    return entry && !entry->name.isEmpty() ? entry->name : applicationId;
}

} // namespace qh
