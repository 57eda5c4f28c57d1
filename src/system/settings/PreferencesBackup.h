#pragma once

#include "system/settings/LaunchPreferences.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace qh {

class AppDefaults;
class Clock;
class PreferencesHealth;
class SerialExecutor;

// Keys whose latest change did not reach the settings file, with the file's value before the
// first such change. Touched only on the backup's writer executor.
struct PendingPreferenceChanges {
    bool isDegraded = false;
    QSet<QString> keys;
    QVariantMap base;

    void record(const QStringList &changedKeys, const QVariantMap &fileBase);
    void clear(const QStringList &clearedKeys);
};

// The application's own copy of its settings, "PreferencesBackup.json" in the application
// folder, in the settings file's own typed JSON. It mirrors every change 0.3 s after the last
// one, restores the copy at a launch where the settings file exists but hands out nothing, writes
// back changes that never reached the file, and checks after saves that the file really changed
// (PreferencesHealth). A "Preferences.plist" copy that an earlier version kept in the same folder
// stands in for a missing one at launch and goes once the new copy is written. Secrets never go
// into the copy. Main thread; file work on its own serial writer.
class PreferencesBackup : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferencesBackup)
public:
    enum class Source { Backup, PreferencesFile };
    static QString toRawValue(Source source);

    struct LaunchOutcome {
        enum class Kind { RestoredInMemory, RestoredAndSaved, SavedAgain, Unchanged };
        Kind kind = Kind::Unchanged;
        qint64 count = 0;
        Source source = Source::Backup;
        bool operator==(const LaunchOutcome &) const = default;
    };

    struct Snapshot {
        QVariantMap values;
        QDateTime savedAt;
        std::optional<QSet<QString>> pendingKeys;
        QVariantMap pendingBase;
    };

    PreferencesBackup(AppDefaults &defaults, QString fileURL, QVariantMap codeDefaults, PreferencesHealth &health,
                      Clock &clock, QObject *parent = nullptr);
    ~PreferencesBackup() override;

    // Builds the instance, runs the launch restore, makes the first save and starts observing.
    static PreferencesBackup *start(const StoredPreferencesStatus &status, AppDefaults &defaults, const QString &domain,
                                    const QString &preferencesFileURL, const QVariantMap &codeDefaults,
                                    const QString &backupFileURL, PreferencesHealth &health, Clock &clock,
                                    QObject *parent = nullptr);
    static PreferencesBackup *current();

    LaunchOutcome launchRestore(const StoredPreferencesStatus &status, const QString &domain,
                                const QString &preferencesFileURL);
    void beginObserving();

    void save();
    // Emitted on the main thread each time a save queues a write, with the keys it changed.
    Q_SIGNAL void saveQueued(const QStringList &changedKeys);
    // Cancels waiting saves and checks, saves now and waits until the writer has written it.
    void flush();

    void scheduleVerification(const QStringList &keys);
    void applicationDidBecomeActive(const QDateTime &at);
    void verify(const QStringList &keys, const QVariantMap &current);

    static bool isBackedUpKey(const QString &key);
    static bool valuesEqual(const QVariant &a, const QVariant &b);
    static QStringList updateFrameworkKeys();
    static std::optional<Snapshot> readSnapshot(const QString &settingsFile);
    static std::optional<Snapshot> readBackup(const QString &fileURL);
    static std::optional<QByteArray> encodeBackup(const Snapshot &snapshot);
    // The earlier version's binary property-list copy beside `fileURL`.
    static QString legacyFileURL(const QString &fileURL);
    static std::optional<Snapshot> readLegacyBackup(const QString &legacyFileURL);

    static inline const QString fileName = QStringLiteral("PreferencesBackup.json");

    // Backed-up values of the defaults' merged view that differ from their code defaults.
    QVariantMap currentBackedUpValues() const;

    QString fileURL() const { return m_fileURL; }
    static constexpr auto debounce = std::chrono::milliseconds(300);
    static constexpr auto verificationDelay = std::chrono::seconds(5);

private:
    void scheduleSave();
    void writeOnWriter(bool firstSave, const QStringList &changedKeys, const QVariantMap &values);

    AppDefaults &m_defaults;
    QString m_fileURL;
    QVariantMap m_codeDefaults;
    PreferencesHealth &m_health;
    Clock &m_clock;
    QString m_preferencesFileURL;
    std::shared_ptr<void> m_pendingSave;
    std::shared_ptr<void> m_pendingVerification;
    QSet<QString> m_keysToVerify;
    QSet<QString> m_unsavedKeys;
    std::optional<QDateTime> m_lastActivationCheck;
    std::optional<QVariantMap> m_lastSaved;
    std::unique_ptr<SerialExecutor> m_writer;
    std::shared_ptr<PendingPreferenceChanges> m_pending; // writer only
};

} // namespace qh
