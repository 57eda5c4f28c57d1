/*
 * Keeps the paused application ids in step with the defaults and caches whether the frontmost
 * application matches one of them. Editing the list stores it and drops the cached lower-case
 * names, which the next comparison that needs them rebuilds. add(), remove() and setAliases() then
 * call refresh(), which signals only when the answer changes.
 */
#include "shell/PausedApps.h"

#include "shell/FrontmostApplicationSource.h"
#include "core/AppDefaults.h"

#include <QGuiApplication>

namespace qh {

const QString PausedApps::storageKey = QStringLiteral("Quillhaven.PausedApps");

QString PausedApps::ownApplicationId()
{
    const QString desktop = QGuiApplication::desktopFileName();
    return desktop.isEmpty() ? QStringLiteral("org.quillhaven.Quillhaven") : desktop;
}

PausedApps::PausedApps(AppDefaults &defaults, FrontmostApplicationSource *frontmost, bool observeActivation,
                       QObject *parent)
    : QObject(parent), m_defaults(defaults), m_frontmost(frontmost)
{
    const QVariant stored = defaults.value(storageKey);
    if (stored.typeId() == QMetaType::QStringList) {
        m_ids = stored.toStringList();
    } else if (stored.typeId() == QMetaType::QVariantList) {
        const QVariantList list = stored.toList();
        bool allStrings = true;
        QStringList ids;
        // One element that is not a string rejects the whole stored list, so the ids stay empty
        // rather than partly loaded.
        for (const QVariant &v : list) {
            if (v.typeId() != QMetaType::QString) {
                allStrings = false;
                break;
            }
            ids.append(v.toString());
        }
        if (allStrings)
            m_ids = ids;
    }
    // No aliases are set yet, so this first answer takes each id as its own name.
    m_frontmostPaused = computeFrontmostPaused();
    if (observeActivation && frontmost)
        connect(frontmost, &FrontmostApplicationSource::applicationActivated, this, &PausedApps::refresh);
}

void PausedApps::setApplicationIds(const QStringList &ids)
{
    m_ids = ids;
    m_lowerCaseNames.reset();
    m_defaults.setValue(storageKey, m_ids);
    Q_EMIT applicationIdsChanged();
}

void PausedApps::add(const QString &applicationId)
{
    // This comparison is case-sensitive, so an id that differs only in letter case is added as a
    // further entry.
    if (applicationId == ownApplicationId() || m_ids.contains(applicationId))
        return;
    setApplicationIds(m_ids + QStringList{applicationId});
    refresh();
}

void PausedApps::remove(const QString &applicationId)
{
    QStringList ids = m_ids;
    ids.removeAll(applicationId);
    setApplicationIds(ids);
    refresh();
}

void PausedApps::setAliases(Aliases aliases)
{
    m_aliases = std::move(aliases);
    // Names cached before this call came from the previous aliases, and refresh() would otherwise
    // compare against them.
    m_lowerCaseNames.reset();
    refresh();
}

bool PausedApps::computeFrontmostPaused(bool now) const
{
    if (!m_frontmost || m_ids.isEmpty())
        return false;
    const QStringList names = now ? m_frontmost->frontmostApplicationNamesNow() : m_frontmost->frontmostApplicationNames();
    if (names.isEmpty())
        return false;
    if (!m_lowerCaseNames) {
        const QSet<QString> aliases = m_aliases ? m_aliases(m_ids) : QSet<QString>(m_ids.cbegin(), m_ids.cend());
        m_lowerCaseNames.emplace();
        for (const QString &alias : aliases)
            m_lowerCaseNames->insert(alias.toLower());
    }
    for (const QString &name : names) {
        // Both sides are lower-cased, so an alias "Org.Example.Editor" matches the reported name
        // "org.example.editor"; empty names are skipped.
        if (!name.isEmpty() && m_lowerCaseNames->contains(name.toLower()))
            return true;
    }
    return false;
}

void PausedApps::refresh()
{
    const bool paused = computeFrontmostPaused();
    if (paused != m_frontmostPaused) {
        m_frontmostPaused = paused;
        Q_EMIT frontmostPausedChanged(paused);
    }
}

} // namespace qh

#include "moc_PausedApps.cpp"
