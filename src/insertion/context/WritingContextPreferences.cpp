/*
 * Holds the user's context choices in memory, loaded once from the settings, and condenses them
 * into a policy on request. Each setter updates the member, emits its signal and then stores the
 * value, so a slot that calls a getter already sees the new state. The names derived from the
 * exclusion list are cached, and the cache is dropped whenever the list or the folders behind it
 * change.
 */
#include "insertion/context/WritingContextPreferences.h"

#include "insertion/context/ApplicationAliases.h"

#include "core/AppDefaults.h"

namespace qh {

namespace {
bool storedBoolOrTrue(const AppDefaults &defaults, const QString &key)
{
    // Only a real bool counts; a value of another type, or an invalid one, leaves the choice on.
    const QVariant v = defaults.value(key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : true;
}

// The stored list's strings are the applications never read; anything else in it (a number, an
// object: a hand-edited file) is no application and is passed over. The strings stay: dropping
// the whole list would read the applications the user excluded.
QStringList storedStrings(const QVariant &value)
{
    // A list can arrive typed as strings or as a list of variants; both are accepted, and a value
    // of another type gives an empty list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList strings;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() == QMetaType::QString)
            strings << item.toString();
    }
    return strings;
}
} // namespace

WritingContextPreferences::WritingContextPreferences(AppDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_applicationDirs(ApplicationAliases::standardApplicationDirs())
{
    m_readsNearbyText = storedBoolOrTrue(defaults, ReadsNearbyTextKey);
    m_sharesNearbyTextWithAI = storedBoolOrTrue(defaults, SharesWithAIKey);
    m_readsScreenText = storedBoolOrTrue(defaults, ReadsScreenKey);
    m_excluded = storedStrings(defaults.value(ExcludedAppsKey));
}

void WritingContextPreferences::setReadsNearbyText(bool on)
{
    m_readsNearbyText = on;
    Q_EMIT readsNearbyTextChanged(on);
    m_defaults.setValue(ReadsNearbyTextKey, on);
}

void WritingContextPreferences::setSharesNearbyTextWithAI(bool on)
{
    m_sharesNearbyTextWithAI = on;
    Q_EMIT sharesNearbyTextWithAIChanged(on);
    m_defaults.setValue(SharesWithAIKey, on);
}

void WritingContextPreferences::setReadsScreenText(bool on)
{
    m_readsScreenText = on;
    Q_EMIT readsScreenTextChanged(on);
    m_defaults.setValue(ReadsScreenKey, on);
}

void WritingContextPreferences::setExcludedApplicationIds(const QStringList &ids)
{
    m_excluded = ids;
    // Dropped before the signal, so that a slot calling policy() does not get names for the old
    // list.
    m_excludedNames.reset();
    Q_EMIT excludedApplicationIdsChanged(ids);
    m_defaults.setValue(ExcludedAppsKey, ids);
}

void WritingContextPreferences::exclude(const QString &applicationId)
{
    // An id already in the list causes no signal and no write.
    if (m_excluded.contains(applicationId))
        return;
    setExcludedApplicationIds(m_excluded + QStringList{applicationId});
}

void WritingContextPreferences::removeExclusion(const QString &applicationId)
{
    QStringList kept = m_excluded;
    kept.removeAll(applicationId);
    setExcludedApplicationIds(kept);
}

WritingContextPolicy WritingContextPreferences::policy(bool enhancementEnabled) const
{
    // Sharing needs all three conditions, and reading the screen needs sharing as well. With
    // enhancement off, nearby text may still be read, but both `sharesNearbyTextWithAI` and
    // `readsScreenText` are false.
    const bool sharing = enhancementEnabled && m_readsNearbyText && m_sharesNearbyTextWithAI;
    WritingContextPolicy p;
    p.readsNearbyText = m_readsNearbyText;
    p.sharesNearbyTextWithAI = sharing;
    // The optional tells "not looked up yet" from "looked up and empty", so an empty result is not
    // looked up again. It is filled from a const method, hence the mutable member.
    if (!m_excludedNames)
        m_excludedNames = ApplicationAliases::of(m_excluded, m_applicationDirs);
    p.excludedApplicationIds = *m_excludedNames;
    p.readsScreenText = sharing && m_readsScreenText;
    return p;
}

void WritingContextPreferences::setApplicationDirs(const QStringList &dirs)
{
    m_applicationDirs = dirs;
    m_excludedNames.reset();
}

} // namespace qh

#include "moc_WritingContextPreferences.cpp"
