/*
 * Keeps a second copy of the application's non-default settings and uses it at launch to bring
 * back values the settings file lost. start() first compares the old copy with the settings file,
 * then queues a new copy and begins to watch for changes. Each later change leads to a delayed
 * save, and then to a delayed check that the settings file really holds the changed values. File
 * writes and checks run as tasks on m_writer, which share the pending state, and results return to
 * the application's thread. Keys that did not reach the settings file are marked in the copy, so
 * that the next launch can merge them one by one.
 */
#include "system/settings/PreferencesBackup.h"

#include "system/updates/UpdateSettings.h"

#include "shell/AppLogging.h"
#include "system/settings/BinaryPropertyList.h"
#include "shell/PreferencesHealth.h"
#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/SerialExecutor.h"
#include "core/SettingsFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include <algorithm>

namespace qh {

namespace {

// Does not own the object: start() sets it as its last step and the destructor clears it.
PreferencesBackup *s_current = nullptr;

// The same list can arrive as a QStringList from one source and a QVariantList from another, so
// both are brought to one type before comparing. Only the outer value is converted, not lists
// nested inside it.
QVariant normalized(const QVariant &v)
{
    if (v.typeId() == QMetaType::QStringList)
        return QVariant(v.toList());
    return v;
}

QStringList sortedList(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

QVariantMap backedUpEntries(const QVariantMap &map)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (PreferencesBackup::isBackedUpKey(it.key()))
            out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace

// Marks keys as not yet in the settings file and remembers what the file held at that time. The
// first record of a key wins: if the file held 1 when the key was marked and holds 2 at a later
// call, the base stays 1, because launch needs the value from before the unsaved change.
void PendingPreferenceChanges::record(const QStringList &changedKeys, const QVariantMap &fileBase)
{
    for (const QString &key : changedKeys) {
        if (keys.contains(key))
            continue;
        keys.insert(key);
        // A key without a base entry means the file did not hold it; launchRestore() then takes
        // the code default as its base.
        if (fileBase.contains(key))
            base.insert(key, fileBase.value(key));
        else
            base.remove(key);
    }
}

// Unmarks keys found to be in the file. The degraded state ends only when no marked key is left,
// so a check of some keys does not end it for the others.
void PendingPreferenceChanges::clear(const QStringList &clearedKeys)
{
    for (const QString &key : clearedKeys) {
        keys.remove(key);
        base.remove(key);
    }
    if (keys.isEmpty())
        isDegraded = false;
}

QString PreferencesBackup::toRawValue(Source source)
{
    return source == Source::Backup ? QStringLiteral("backup") : QStringLiteral("preferences_file");
}

// The shared pending state is used by tasks posted to m_writer and not directly by the methods
// here, so it needs no lock as long as those tasks run one at a time. The defaults, health and
// clock objects are held by reference and must outlive this one.
PreferencesBackup::PreferencesBackup(AppDefaults &defaults, QString fileURL, QVariantMap codeDefaults,
                                     PreferencesHealth &health, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_fileURL(std::move(fileURL))
    , m_codeDefaults(std::move(codeDefaults))
    , m_health(health)
    , m_clock(clock)
    , m_writer(std::make_unique<SerialExecutor>(QStringLiteral(".PreferencesBackup")))
    , m_pending(std::make_shared<PendingPreferenceChanges>())
{
}

PreferencesBackup::~PreferencesBackup()
{
    if (s_current == this)
        s_current = nullptr;
    m_writer->shutdown();
}

QStringList PreferencesBackup::updateFrameworkKeys()
{
    // The update framework's own flags, as it stores them.
    using updates::UpdateSettings;
    return {UpdateSettings::automaticallyChecksKey, UpdateSettings::automaticallyDownloadsKey, UpdateSettings::lastCheckKey};
}

// Decides what may enter or leave the copy; both the readers and encodeBackup() filter through it.
// The prefix is matched exactly, the secret words anywhere and in any case: "Quillhaven.ApiKey" is
// refused, "Quillhaven.SelectedHotkey" passes.
bool PreferencesBackup::isBackedUpKey(const QString &key)
{
    if (!key.startsWith(QStringLiteral("Quillhaven.")) && !updateFrameworkKeys().contains(key))
        return false;
    // A secret never goes into a file of ours, whoever stored it under an application key.
    static const char *const secretWords[] = {"token", "secret", "password", "apikey", "api_key", "credential"};
    const QString lower = key.toLower();
    for (const char *word : secretWords) {
        if (lower.contains(QLatin1String(word)))
            return false;
    }
    return true;
}

// A missing key reads as an invalid QVariant, which equals only another invalid one. Callers rely
// on this to see added and removed keys as changes.
bool PreferencesBackup::valuesEqual(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return normalized(a) == normalized(b);
}

// Collects the values that differ from the code defaults, so a key missing from the result stands
// for its default: with a default of true, a stored true is left out and a stored false goes in.
QVariantMap PreferencesBackup::currentBackedUpValues() const
{
    QSet<QString> keys;
    const QVariantMap registered = m_defaults.registeredDefaults();
    for (auto it = registered.begin(); it != registered.end(); ++it)
        keys.insert(it.key());
    if (auto stored = m_defaults.storedDomain(m_defaults.domain())) {
        for (auto it = stored->begin(); it != stored->end(); ++it)
            keys.insert(it.key());
    }
    QVariantMap out;
    for (const QString &key : keys) {
        if (!isBackedUpKey(key))
            continue;
        const QVariant value = m_defaults.value(key);
        if (!value.isValid())
            continue;
        // The comparison uses m_codeDefaults and not the registered defaults, because
        // launchRestore() may register restored values as defaults. Measured against those, the
        // restored values would drop out of the next copy.
        if (m_codeDefaults.contains(key) && valuesEqual(m_codeDefaults.value(key), value))
            continue;
        out.insert(key, value);
    }
    return out;
}

// Reads the settings file in the same shape as the copy, with the file's modification time as
// savedAt, so that the two can be compared by age. A file that is missing, unreadable or does not
// parse gives nullopt, not an empty snapshot.
std::optional<PreferencesBackup::Snapshot> PreferencesBackup::readSnapshot(const QString &settingsFile)
{
    const QFileInfo info(settingsFile);
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    const QDateTime modified = info.lastModified().toUTC();
    if (!modified.isValid())
        return std::nullopt;
    QFile file(settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSettings::SettingsMap map;
    if (!detail::readTypedJsonSettings(file.readAll(), map))
        return std::nullopt;
    Snapshot snapshot;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (isBackedUpKey(it.key()))
            snapshot.values.insert(it.key(), it.value());
    }
    snapshot.savedAt = modified;
    return snapshot;
}

namespace {

// The copy's members, whichever file they were read from; "savedAt" already a date.
std::optional<PreferencesBackup::Snapshot> snapshotOf(const QVariantMap &map, const QDateTime &savedAt)
{
    const QVariant values = map.value(QStringLiteral("values"));
    if (!savedAt.isValid() || values.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    PreferencesBackup::Snapshot snapshot;
    snapshot.savedAt = savedAt;
    snapshot.values = backedUpEntries(values.toMap());
    // An unset pendingKeys and an empty one mean different things at launch: unset lets every
    // value of the copy be considered, empty lets none. One entry that is not a string voids the
    // whole list and leaves it unset.
    const QVariant pendingKeys = map.value(QStringLiteral("pendingKeys"));
    if (pendingKeys.typeId() == QMetaType::QVariantList || pendingKeys.typeId() == QMetaType::QStringList) {
        QSet<QString> keys;
        bool allStrings = true;
        for (const QVariant &k : pendingKeys.toList()) {
            if (k.typeId() != QMetaType::QString) {
                allStrings = false;
                break;
            }
            if (PreferencesBackup::isBackedUpKey(k.toString()))
                keys.insert(k.toString());
        }
        if (allStrings)
            snapshot.pendingKeys = keys;
    }
    const QVariant pendingBase = map.value(QStringLiteral("pendingBase"));
    if (pendingBase.typeId() == QMetaType::QVariantMap)
        snapshot.pendingBase = backedUpEntries(pendingBase.toMap());
    return snapshot;
}

} // namespace

std::optional<PreferencesBackup::Snapshot> PreferencesBackup::readBackup(const QString &fileURL)
{
    QFile file(fileURL);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSettings::SettingsMap map;
    if (!detail::readTypedJsonSettings(file.readAll(), map))
        return std::nullopt;
    const QVariant savedAt = map.value(QStringLiteral("savedAt"));
    if (savedAt.typeId() != QMetaType::QString)
        return std::nullopt;
    // A text that is not a valid date gives an invalid QDateTime, which snapshotOf() turns down.
    return snapshotOf(map, QDateTime::fromString(savedAt.toString(), Qt::ISODateWithMs));
}

QString PreferencesBackup::legacyFileURL(const QString &fileURL)
{
    return QFileInfo(fileURL).dir().filePath(QStringLiteral("Preferences.plist"));
}

std::optional<PreferencesBackup::Snapshot> PreferencesBackup::readLegacyBackup(const QString &legacyFileURL)
{
    QFile file(legacyFileURL);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto top = BinaryPropertyList::decode(file.readAll());
    if (!top || top->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = top->toMap();
    const QVariant savedAt = map.value(QStringLiteral("savedAt"));
    if (savedAt.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return snapshotOf(map, savedAt.toDateTime());
}

// Gives nullopt without a valid time, since the readers would refuse such a copy. The filter on
// keys is applied again here, so a caller cannot write an excluded key by filling the snapshot
// itself.
std::optional<QByteArray> PreferencesBackup::encodeBackup(const Snapshot &snapshot)
{
    if (!snapshot.savedAt.isValid())
        return std::nullopt;
    QSettings::SettingsMap top;
    // Typed JSON has no dates: the moment is kept as UTC text, to the millisecond.
    top.insert(QStringLiteral("savedAt"), snapshot.savedAt.toUTC().toString(Qt::ISODateWithMs));
    top.insert(QStringLiteral("values"), backedUpEntries(snapshot.values));
    // An empty set is still written as an empty list, so the reader can tell "nothing pending"
    // from a copy that has no pending information. The base is meaningful only together with the
    // keys.
    if (snapshot.pendingKeys) {
        QStringList keys;
        for (const QString &k : sortedList(*snapshot.pendingKeys)) {
            if (isBackedUpKey(k))
                keys.append(k);
        }
        top.insert(QStringLiteral("pendingKeys"), keys);
        top.insert(QStringLiteral("pendingBase"), backedUpEntries(snapshot.pendingBase));
    }
    return detail::writeTypedJsonSettings(top);
}

PreferencesBackup *PreferencesBackup::current()
{
    return s_current;
}

// The order matters: launchRestore() must read the old copy before save() queues its replacement,
// and observing starts last so that the values written while restoring do not schedule another
// save. The returned object belongs to the given parent.
PreferencesBackup *PreferencesBackup::start(const StoredPreferencesStatus &status, AppDefaults &defaults,
                                            const QString &domain, const QString &preferencesFileURL,
                                            const QVariantMap &codeDefaults, const QString &backupFileURL,
                                            PreferencesHealth &health, Clock &clock, QObject *parent)
{
    auto *backup = new PreferencesBackup(defaults, backupFileURL, codeDefaults, health, clock, parent);
    const LaunchOutcome outcome = backup->launchRestore(status, domain, preferencesFileURL);
    switch (outcome.kind) {
    case LaunchOutcome::Kind::RestoredInMemory:
        qCCritical(lcPreferences).noquote() << QStringLiteral("Stored preferences unreadable; using %1 values from the %2")
                                                   .arg(outcome.count)
                                                   .arg(toRawValue(outcome.source));
        break;
    case LaunchOutcome::Kind::RestoredAndSaved:
        qCCritical(lcPreferences).noquote() << QStringLiteral("Stored preferences unreadable; kept as %1, and %2 values from the %3 saved again")
                                                   .arg(defaults.setAsideFile().value_or(QString()))
                                                   .arg(outcome.count)
                                                   .arg(toRawValue(outcome.source));
        break;
    case LaunchOutcome::Kind::SavedAgain:
        qCInfo(lcPreferences).noquote()
            << QStringLiteral("Saved %1 preferences changed while they could not be saved").arg(outcome.count);
        break;
    case LaunchOutcome::Kind::Unchanged:
        break;
    }
    backup->save();
    backup->beginObserving();
    s_current = backup;
    return backup;
}

void PreferencesBackup::beginObserving()
{
    connect(&m_defaults, &AppDefaults::changed, this, [this](const QString &) { scheduleSave(); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive(m_clock.wallNow());
        });
    }
}

// Chooses between the copy and the settings file according to how the file was read. The earlier
// version's copy is used only if ours does not exist; one of ours that exists but cannot be read
// does not fall back to it.
PreferencesBackup::LaunchOutcome PreferencesBackup::launchRestore(const StoredPreferencesStatus &status,
                                                                  const QString &domain, const QString &preferencesFileURL)
{
    m_preferencesFileURL = preferencesFileURL;
    // An earlier version's copy stands in until the first save writes ours.
    const auto backup = QFile::exists(m_fileURL) ? readBackup(m_fileURL) : readLegacyBackup(legacyFileURL(m_fileURL));

    m_health.setSettingsFile(preferencesFileURL);
    if (status.kind == StoredPreferencesStatus::Kind::Unreadable && m_defaults.setAsideFile()) {
        // The file that no longer parsed is kept aside and the domain is saved again: our own
        // copy (or the newer readable file) goes back into it, so the next launch reads it.
        m_health.noteSetAside(*m_defaults.setAsideFile());
        const auto file = readSnapshot(preferencesFileURL);
        std::optional<Snapshot> chosen = backup;
        Source source = Source::Backup;
        // The file wins only when strictly newer; at equal times the copy is kept.
        if (file && (!backup || file->savedAt > backup->savedAt)) {
            chosen = file;
            source = Source::PreferencesFile;
        }
        if (!chosen || chosen->values.isEmpty())
            return {};
        for (auto it = chosen->values.begin(); it != chosen->values.end(); ++it)
            m_defaults.setValue(it.key(), it.value());
        m_defaults.sync();
        return {LaunchOutcome::Kind::RestoredAndSaved, chosen->values.size(), source};
    }
    if (status.kind == StoredPreferencesStatus::Kind::Unreadable) {
        m_health.raiseAtLaunch();
        const auto pendingKeys = backup ? backup->pendingKeys : std::nullopt;
        const QVariantMap pendingBase = backup ? backup->pendingBase : QVariantMap();
        // Posted before start() queues the first save, so that the new copy still carries the
        // marks of the old one. Without this, the first write would replace them with an empty
        // list.
        m_writer->post([pending = m_pending, pendingKeys, pendingBase] {
            pending->isDegraded = true;
            if (pendingKeys)
                pending->record(sortedList(*pendingKeys), pendingBase);
        });
        const auto file = readSnapshot(preferencesFileURL);
        std::optional<Snapshot> chosen;
        Source source = Source::Backup;
        if (backup && file) {
            if (file->savedAt > backup->savedAt) {
                chosen = file;
                source = Source::PreferencesFile;
            } else {
                chosen = backup;
            }
        } else if (backup) {
            chosen = backup;
        } else if (file) {
            chosen = file;
            source = Source::PreferencesFile;
        }
        // The values go in as registered defaults and a restored copy, not through setValue() as
        // in the branch above, because here the unreadable file is still in place.
        if (chosen && !chosen->values.isEmpty()) {
            m_defaults.registerDefaults(chosen->values);
            m_defaults.setRestoredCopy(domain, chosen->values);
            return {LaunchOutcome::Kind::RestoredInMemory, chosen->values.size(), source};
        }
        return {};
    }
    // With no stored preferences at all, the copy is not put back and the application starts from
    // its defaults.
    if (status.kind == StoredPreferencesStatus::Kind::Absent || !backup)
        return {};

    const auto stored = m_defaults.storedDomain(domain);
    if (!stored)
        return {};
    const QFileInfo info(preferencesFileURL);
    const QDateTime modified = info.exists() ? info.lastModified().toUTC() : QDateTime();
    if (!modified.isValid())
        return {};
    // The copy must be more than two seconds newer than the settings file to count as holding
    // unsaved changes. With the file at 12:00:00.000, a copy from 12:00:02.000 is passed over and
    // one from 12:00:02.001 is used.
    if (modified.msecsTo(backup->savedAt) <= 2000)
        return {};

    qint64 written = 0;
    // Without pending information, every differing value of the copy is written. Stored keys that
    // the copy lacks are left alone.
    if (!backup->pendingKeys) {
        for (auto it = backup->values.begin(); it != backup->values.end(); ++it) {
            if (!valuesEqual(stored->value(it.key()), it.value())) {
                m_defaults.setValue(it.key(), it.value());
                ++written;
            }
        }
    } else {
        qint64 kept = 0;
        for (const QString &key : sortedList(*backup->pendingKeys)) {
            const QVariant storedValue = stored->value(key);
            const QVariant backupValue = backup->values.value(key);
            if (valuesEqual(storedValue, backupValue))
                continue;
            // A three-way comparison: the copy's value is applied only if the stored one is still
            // what it was when the key was marked. Say the default is "bottom", the copy has
            // "left", and neither base nor stored value exists: both count as "bottom", so "left"
            // is written. Had "top" been stored since, it would be kept.
            const QVariant currentValue = storedValue.isValid() ? storedValue : m_codeDefaults.value(key);
            const QVariant base = backup->pendingBase.contains(key) ? backup->pendingBase.value(key) : m_codeDefaults.value(key);
            if (valuesEqual(currentValue, base)) {
                // A marked key without a value in the copy had gone back to its default, so the
                // stored entry is removed rather than overwritten.
                if (backupValue.isValid())
                    m_defaults.setValue(key, backupValue);
                else
                    m_defaults.remove(key);
                ++written;
            } else {
                ++kept;
            }
        }
        if (kept > 0) {
            qCInfo(lcPreferences).noquote()
                << QStringLiteral("Kept %1 stored preferences that changed since Quillhaven's copy was made").arg(kept);
        }
    }
    if (written > 0)
        return {LaunchOutcome::Kind::SavedAgain, written, Source::Backup};
    return {};
}

// Every change puts a new timer in m_pendingSave in place of the one before, so a burst of changes
// is meant to end in a single save.
void PreferencesBackup::scheduleSave()
{
    m_pendingSave = m_clock.callAfter(debounce, this, [this] {
        m_pendingSave.reset();
        save();
    });
}

// Queues a new copy if the values differ from those last queued. The first call always writes,
// even with no values, since m_lastSaved is still unset.
void PreferencesBackup::save()
{
    const QVariantMap values = currentBackedUpValues();
    if (m_lastSaved && *m_lastSaved == values)
        return;
    const QVariantMap previous = m_lastSaved.value_or(QVariantMap());
    QSet<QString> keys;
    // Keys from both sides are needed to notice one that returned to its default: going from {A:
    // 1, B: 2} to {B: 2, C: 3} gives A and C as changed.
    for (auto it = previous.begin(); it != previous.end(); ++it)
        keys.insert(it.key());
    for (auto it = values.begin(); it != values.end(); ++it)
        keys.insert(it.key());
    QStringList changed;
    for (const QString &key : sortedList(keys)) {
        if (!valuesEqual(previous.value(key), values.value(key)))
            changed.append(key);
    }
    const bool firstSave = !m_lastSaved.has_value();
    m_lastSaved = values;
    writeOnWriter(firstSave, changed, values);
    Q_EMIT saveQueued(changed);
    // On the first save every non-default value looks changed, although nothing was altered by the
    // user, so no check follows it.
    if (!firstSave && !m_preferencesFileURL.isEmpty() && !changed.isEmpty())
        scheduleVerification(changed);
}

void PreferencesBackup::writeOnWriter(bool firstSave, const QStringList &changedKeys, const QVariantMap &values)
{
    m_writer->post([pending = m_pending, firstSave, preferencesFile = m_preferencesFileURL, changedKeys, values,
                    fileURL = m_fileURL, wallNow = &m_clock] {
        // While the settings file is not taking changes, each changed key is marked along with
        // what the file holds now. The first save is left out for the same reason as in save():
        // its list is not one of real changes.
        if (pending->isDegraded && !firstSave && !preferencesFile.isEmpty()) {
            const auto file = readSnapshot(preferencesFile);
            pending->record(changedKeys, file ? file->values : QVariantMap());
        }
        Snapshot snapshot;
        snapshot.values = values;
        // The time is taken when the copy is written, not when the save was asked for, since
        // launch compares it with the settings file's modification time.
        snapshot.savedAt = wallNow->wallNow();
        snapshot.pendingKeys = pending->keys;
        snapshot.pendingBase = pending->base;
        const auto data = encodeBackup(snapshot);
        if (!data)
            return;
        // Once ours is written, the earlier version's copy has served its one launch.
        if (writeFileAtomically(*data, fileURL) && firstSave)
            QFile::remove(legacyFileURL(fileURL));
    });
}

// Saves at once and waits for the writer, for callers that cannot wait for the timers. Keys of a
// dropped check stay in m_keysToVerify until a later check takes them.
void PreferencesBackup::flush()
{
    m_pendingSave.reset();
    m_pendingVerification.reset();
    save();
    m_writer->waitForIdle();
}

void PreferencesBackup::scheduleVerification(const QStringList &keys)
{
    // Keys add up across saves, because a new timer replaces the earlier one and its keys would
    // otherwise go unchecked. The values to compare are read when the timer fires, not now.
    for (const QString &k : keys)
        m_keysToVerify.insert(k);
    m_pendingVerification = m_clock.callAfter(verificationDelay, this, [this] {
        m_pendingVerification.reset();
        const QStringList keys = sortedList(std::exchange(m_keysToVerify, {}));
        verify(keys, currentBackedUpValues());
    });
}

// Tries again after a failed check, at most once a minute: 59,999 ms after the last attempt it
// returns, at 60,000 ms it goes on. It does nothing while saving works.
void PreferencesBackup::applicationDidBecomeActive(const QDateTime &at)
{
    if (m_health.canSave() || m_preferencesFileURL.isEmpty())
        return;
    // A last check later than `at` (the wall clock was set back) is not one made within the minute.
    if (const qint64 since = m_lastActivationCheck ? m_lastActivationCheck->msecsTo(at) : -1; since >= 0 && since < 60'000)
        return;
    m_lastActivationCheck = at;
    m_defaults.sync();
    const QVariantMap current = currentBackedUpValues();
    // If no single key is known to be unsaved, as when the file was already unreadable at launch,
    // all current values are checked.
    QStringList keys = sortedList(m_unsavedKeys);
    if (keys.isEmpty()) {
        for (auto it = current.begin(); it != current.end(); ++it)
            keys.append(it.key());
    }
    verify(keys, current);
}

// Compares the given values with the settings file on disk, on the writer, then reports back. The
// task works on copies and only passes the guarded pointer along, so this object may be destroyed
// while the check is under way.
void PreferencesBackup::verify(const QStringList &keys, const QVariantMap &current)
{
    QPointer<PreferencesBackup> self(this);
    m_writer->post([self, keys, current, codeDefaults = m_codeDefaults, preferencesFile = m_preferencesFileURL,
                    fileURL = m_fileURL, pending = m_pending] {
        const auto file = readSnapshot(preferencesFile);
        const QVariantMap fileValues = file ? file->values : QVariantMap();
        QStringList missing;
        for (const QString &key : keys) {
            const QVariant fileValue = fileValues.value(key);
            // A key in current must be in the file with the same value. A key not in current is at
            // its default, so the file may lack it or hold that default; only a different value
            // there counts as not saved.
            if (current.contains(key)) {
                if (!fileValue.isValid() || !valuesEqual(current.value(key), fileValue))
                    missing.append(key);
            } else if (fileValue.isValid() && !valuesEqual(fileValue, codeDefaults.value(key))) {
                missing.append(key);
            }
        }
        if (!missing.isEmpty()) {
            pending->isDegraded = true;
            pending->record(missing, fileValues);
            // Only the marks are renewed in the copy on disk; its values and its savedAt stay as
            // they were, so a check does not make the copy look newer than it is.
            if (auto backup = readBackup(fileURL)) {
                backup->pendingKeys = pending->keys;
                backup->pendingBase = pending->base;
                if (auto data = encodeBackup(*backup))
                    (void)writeFileAtomically(*data, fileURL);
            }
        } else {
            pending->clear(keys);
        }
        // m_unsavedKeys and the health object are changed on the application's thread, not on the
        // writer. The pointer is tested there too, as this object may be gone by the time the call
        // is delivered.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), // qApp would downcast to QGuiApplication, which a headless run lacks
            [self, keys, missing] {
                if (!self)
                    return;
                if (missing.isEmpty()) {
                    for (const QString &k : keys)
                        self->m_unsavedKeys.remove(k);
                } else {
                    for (const QString &k : missing)
                        self->m_unsavedKeys.insert(k);
                }
                self->m_health.recordCheck(missing.isEmpty());
            },
            Qt::QueuedConnection);
    });
}

} // namespace qh

#include "moc_PreferencesBackup.cpp"
