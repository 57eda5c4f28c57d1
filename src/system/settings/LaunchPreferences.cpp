/*
 * Judges whether a stored settings domain could be read, carries retired keys over and builds the
 * fallback values. The functions keep no state between calls: the status from readStatus() goes to
 * logStatus() and has the type PreferencesBackup::start() takes, and the list from
 * preferredLanguages() has the form registeredDefaults() expects. Only migrateStoredPreferences()
 * writes to AppDefaults, and it does so after working out its changes on a copy.
 */
#include "system/settings/LaunchPreferences.h"

#include "shell/AppLogging.h"
#include "speech/SupportedLanguage.h"
#include "core/AppDefaults.h"
#include "core/Logging.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace qh {

namespace {
const QString styleGlobal = QStringLiteral("Quillhaven.Style.global");
const QString styleOther = QStringLiteral("Quillhaven.Style.other");
const QString outputMode = QStringLiteral("Quillhaven.OutputMode");
const QString muteSystem = QStringLiteral("Quillhaven.MuteSystemAudioWhileDictating");
const QString muteMusic = QStringLiteral("Quillhaven.MuteMusicWhileDictating");

} // namespace

// The order of the checks decides the result: a file moved aside outranks everything else, then
// come stored values, and the file on disk is looked at only when the domain gave nothing.
StoredPreferencesStatus LaunchPreferences::readStatus(const AppDefaults &defaults, const QString &domain,
                                                      const QString &preferencesFile)
{
    // Moved aside as it no longer parsed: the domain is writable again and starts empty.
    if (defaults.setAsideFile())
        return {StoredPreferencesStatus::Kind::Unreadable, 0, true};
    const auto stored = defaults.storedDomain(domain);
    if (stored && !stored->isEmpty())
        return {StoredPreferencesStatus::Kind::Read, stored->size()};
    const QFileInfo info(preferencesFile);
    if (!info.exists() || !info.isFile())
        return {StoredPreferencesStatus::Kind::Absent, 0};
    // Size separates a file with next to nothing in it from one whose contents were lost on
    // reading: 64 bytes still counts as Absent, 65 as Unreadable.
    if (info.size() > 64)
        return {StoredPreferencesStatus::Kind::Unreadable, 0};
    return {StoredPreferencesStatus::Kind::Absent, 0};
}

void LaunchPreferences::logStatus(const StoredPreferencesStatus &status)
{
    switch (status.kind) {
    case StoredPreferencesStatus::Kind::Read:
        qCInfo(lcPreferences).noquote() << QStringLiteral("Read %1 stored preferences").arg(status.count);
        break;
    case StoredPreferencesStatus::Kind::Unreadable:
        // Only a file that stays where it is is left unwritten; one moved aside is saved again.
        if (status.setAside)
            qCCritical(lcPreferences).noquote() << "Stored preferences could not be read; restoring Quillhaven's own copy";
        else
            qCCritical(lcPreferences).noquote()
                << "Stored preferences could not be read; restoring Quillhaven's own copy in memory and writing nothing";
        break;
    case StoredPreferencesStatus::Kind::Absent:
        qCInfo(lcPreferences).noquote() << "No stored preferences yet; using the defaults";
        break;
    }
}

QVariantMap LaunchPreferences::registeredDefaults(const QStringList &preferredLanguages)
{
    QVariantMap map;
    map.insert(QStringLiteral("Quillhaven.EnhancementEnabled"), true);
    map.insert(QStringLiteral("Quillhaven.InstantDictationEnabled"), false);
    map.insert(styleGlobal, QStringLiteral("casual"));
    // No Fn key on most PC keyboards: the dictation key defaults to Right Ctrl.
    map.insert(QStringLiteral("Quillhaven.SelectedHotkey"), QStringLiteral("rightControl"));
    map.insert(QStringLiteral("Quillhaven.ShowWidgetAtAllTimes"), true);
    map.insert(QStringLiteral("Quillhaven.WidgetEdge"), QStringLiteral("bottom"));
    map.insert(QStringLiteral("Quillhaven.ShowInDock"), true);
    map.insert(QStringLiteral("Quillhaven.DictationSoundEffects"), true);
    map.insert(QStringLiteral("Quillhaven.History.Retention"), QStringLiteral("keep"));
    map.insert(muteSystem, false);
    map.insert(QStringLiteral("Quillhaven.PointerCursor"), true);
    // The codes are registered only when encoding them succeeds; otherwise the map has no entry
    // for this key at all.
    if (auto encoded = SupportedLanguage::encodedCodes(SupportedLanguage::supportedCodes(preferredLanguages)))
        map.insert(QStringLiteral("Quillhaven.SelectedLanguages"), *encoded);
    return map;
}

// Looks at the stored domain rather than at effective values, so that a registered default does
// not pass for a stored choice. An empty or absent domain gives an empty list and no writes. Once
// the changes are stored, a second run finds nothing left to do.
QStringList LaunchPreferences::migrateStoredPreferences(AppDefaults &defaults, const QString &domain)
{
    const auto stored = defaults.storedDomain(domain);
    if (!stored || stored->isEmpty())
        return {};
    QVariantMap copy = *stored;
    QStringList changed;

    // A value moves only into a gap and only if it is a string: with "formal" under styleOther and
    // nothing under styleGlobal, styleGlobal becomes "formal", while an existing styleGlobal stays
    // as it is. The styleOther entry itself is left in place.
    if (!copy.contains(styleGlobal) && copy.value(styleOther).typeId() == QMetaType::QString) {
        copy.insert(styleGlobal, copy.value(styleOther));
        changed.append(styleGlobal);
    }
    if (copy.contains(outputMode)) {
        copy.remove(outputMode);
        changed.append(outputMode);
    }
    // This has to come before muteMusic is removed below, or its value would be gone before it
    // could be carried over. A value that is not a bool is not carried over, yet its key is still
    // removed.
    if (!copy.contains(muteSystem) && copy.value(muteMusic).typeId() == QMetaType::Bool) {
        copy.insert(muteSystem, copy.value(muteMusic));
        changed.append(muteSystem);
    }
    if (copy.contains(muteMusic)) {
        copy.remove(muteMusic);
        changed.append(muteMusic);
    }

    for (const QString &key : changed) {
        // Presence in the edited copy tells the two kinds of change apart: a key still there was
        // filled in, a key gone from it was retired.
        if (copy.contains(key))
            defaults.setValue(key, copy.value(key));
        else
            defaults.remove(key);
    }
    std::sort(changed.begin(), changed.end());
    return changed;
}

bool LaunchPreferences::forcesInteractiveTour(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // "--forceInteractiveTour" too: the form `quillhaven --help` shows, which the command-line
    // parser accepts as the same option.
    if (arguments.contains(QStringLiteral("-forceInteractiveTour")) || arguments.contains(QStringLiteral("--forceInteractiveTour")))
        return true;
    const QString name = QStringLiteral("QUILLHAVEN_FORCE_INTERACTIVE_TOUR");
    if (!environment.contains(name))
        return false;
    // " Yes " passes after trimming and lowering, while "on", "0" and an empty value do not.
    const QString value = environment.value(name).trimmed().toLower();
    return value == QStringLiteral("1") || value == QStringLiteral("true") || value == QStringLiteral("yes");
}

QStringList LaunchPreferences::preferredLanguages()
{
    return QLocale::system().uiLanguages();
}

} // namespace qh
