#include "ui/main/settings/DesktopApplications.h"

#include "insertion/context/ApplicationAliases.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    const auto keys = ApplicationAliases::desktopEntryKeys(path);
    if (!keys)
        return std::nullopt;
    Entry entry;
    entry.application.id = id;
    entry.application.path = path;
    entry.application.name = keys->value(QStringLiteral("Name"));
    entry.application.icon = keys->value(QStringLiteral("Icon"));
    entry.application.windowClass = keys->value(QStringLiteral("StartupWMClass"));
    entry.application.program = ApplicationAliases::execProgram(keys->value(QStringLiteral("Exec")));
    const bool isApplication = keys->value(QStringLiteral("Type"), QStringLiteral("Application")) == QLatin1String("Application");
    const bool hidden = keys->value(QStringLiteral("NoDisplay")) == QLatin1String("true")
                        || keys->value(QStringLiteral("Hidden")) == QLatin1String("true");
    entry.visible = !hidden && isApplication && !entry.application.name.isEmpty();
    return entry;
}

// Every entry by id, the first folder winning.
QList<Entry> allEntries(const QStringList &applicationDirs)
{
    QList<Entry> entries;
    for (const auto &[id, path] : ApplicationAliases::desktopEntryFiles(applicationDirs)) {
        if (auto entry = readEntry(path, id))
            entries.append(*entry);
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
    return DesktopApplicationIndex(applicationDirs).find(applicationId);
}

QString DesktopApplications::displayName(const QString &applicationId, const QStringList &applicationDirs)
{
    const auto entry = find(applicationId, applicationDirs);
    return entry && !entry->name.isEmpty() ? entry->name : applicationId;
}

std::optional<DesktopApplication> DesktopApplications::readFile(const QString &path)
{
    const QFileInfo info(path);
    if (!path.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    const auto entry = readEntry(path, info.fileName().chopped(8));
    if (!entry || entry->application.name.isEmpty())
        return std::nullopt;
    return entry->application;
}

QIcon DesktopApplications::icon(const DesktopApplication &application)
{
    if (application.icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(application.icon))
        return QFileInfo::exists(application.icon) ? QIcon(application.icon) : QIcon();
    return QIcon::fromTheme(application.icon);
}

QString DesktopApplications::windowApplicationId(const DesktopApplication &application)
{
    return application.windowClass.isEmpty() ? application.id : application.windowClass;
}

DesktopApplicationIndex::DesktopApplicationIndex(const QStringList &applicationDirs)
{
    const QList<Entry> entries = allEntries(applicationDirs);
    for (const Entry &entry : entries) {
        m_byId.insert(entry.application.id, entry.application);
        if (!entry.application.windowClass.isEmpty() && !m_byClass.contains(entry.application.windowClass))
            m_byClass.insert(entry.application.windowClass, entry.application);
    }
    // A desktop id before a window class before a program, each in the folders' order.
    for (const auto name : {&DesktopApplication::id, &DesktopApplication::windowClass, &DesktopApplication::program}) {
        for (const Entry &entry : entries) {
            const QString key = (entry.application.*name).toLower();
            if (!key.isEmpty() && !m_byOtherName.contains(key))
                m_byOtherName.insert(key, entry.application);
        }
    }
}

std::optional<DesktopApplication> DesktopApplicationIndex::find(const QString &applicationId) const
{
    // A desktop id is a file name: a path in it names no entry.
    if (applicationId.isEmpty() || applicationId.contains(QLatin1Char('/')))
        return std::nullopt;
    if (const auto it = m_byId.constFind(applicationId); it != m_byId.cend())
        return *it;
    if (const auto it = m_byClass.constFind(applicationId); it != m_byClass.cend())
        return *it;
    if (const auto it = m_byOtherName.constFind(applicationId.toLower()); it != m_byOtherName.cend())
        return *it;
    return std::nullopt;
}

} // namespace qh
