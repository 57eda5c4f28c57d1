#pragma once

#include "core/Clock.h"
#include "input/FnProcessInspecting.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QTimer;

namespace qh {

class AppDefaults;

// What a read of the "Fn usage" setting found. Accepted writes: 0...3 and Absent.
struct FnSystemActionPreferenceValue {
    enum class Kind { Integer, Absent, Malformed, Unreadable };
    Kind kind = Kind::Absent;
    qint64 value = 0; // Integer only

    static FnSystemActionPreferenceValue integer(qint64 n) { return {Kind::Integer, n}; }
    static FnSystemActionPreferenceValue absent() { return {Kind::Absent, 0}; }
    static FnSystemActionPreferenceValue malformed() { return {Kind::Malformed, 0}; }
    static FnSystemActionPreferenceValue unreadable() { return {Kind::Unreadable, 0}; }

    bool operator==(const FnSystemActionPreferenceValue &o) const
    {
        return kind == o.kind && (kind != Kind::Integer || value == o.value);
    }
    bool isNeutral() const { return kind == Kind::Integer && value == 0; }
    QString toString() const;
};

struct FnSystemSettingFreshRead {
    bool readable = false;
    FnSystemActionPreferenceValue value; // when readable
    static FnSystemSettingFreshRead unreadable() { return {}; }
    static FnSystemSettingFreshRead of(FnSystemActionPreferenceValue v) { return {true, v}; }
    bool operator==(const FnSystemSettingFreshRead &o) const
    {
        return readable == o.readable && (!readable || value == o.value);
    }
};

// A text-input layer's own view of the Fn usage type. Linux has none; kept as an optional
// hook so the lease logic stays whole.
struct TextInputFnUsage {
    std::function<qint32()> get;
    std::function<void(qint32)> update;
};

// The "Fn usage" setting: what a press of Fn does on its own. Main thread.
class FnSystemActionPreferenceStoring {
public:
    virtual ~FnSystemActionPreferenceStoring() = default;
    virtual FnSystemActionPreferenceValue read() = 0;
    virtual bool write(const FnSystemActionPreferenceValue &value) = 0;
    virtual bool synchronize() = 0;
    virtual const std::optional<TextInputFnUsage> &textInput() const = 0;
};

// Change notifications of the setting. The application tags its own posts with its token.
class FnSystemActionNotificationServing {
public:
    virtual ~FnSystemActionNotificationServing() = default;
    virtual void observe(std::function<void(std::optional<QString> token)> handler) = 0;
    virtual void post(const QString &token) = 0;
};

// Reads the setting back fresh, bypassing any cached state. The result arrives on the main thread.
class FnSystemSettingVerifying {
public:
    virtual ~FnSystemSettingVerifying() = default;
    virtual void freshRead(QObject *context, std::function<void(FnSystemSettingFreshRead)> done) = 0;
};

// One lease on the setting, as the journal records it.
struct FnSystemActionLeaseJournal {
    qint64 version = 1;
    qint32 ownerPID = 0;
    std::optional<FnProcessStartTime> ownerStartTime;
    QString launchToken;
    bool originalWasPresent = false;
    std::optional<qint64> originalValue;
    std::optional<qint64> originalEffectiveValue;
    double acquiredAt = 0;               // seconds since 2001-01-01 UTC
    std::optional<double> verifiedAt;    // seconds since 2001-01-01 UTC

    bool operator==(const FnSystemActionLeaseJournal &) const = default;

    // The value the lease must put back; absent for an invalid journal.
    std::optional<FnSystemActionPreferenceValue> originalPreferenceValue() const;
};

enum class FnJournalLoadKind { Loaded, Missing, Malformed };
struct FnSystemActionJournalLoadResult {
    FnJournalLoadKind kind = FnJournalLoadKind::Missing;
    FnSystemActionLeaseJournal journal; // Loaded only
};

class FnSystemActionJournalStoring {
public:
    virtual ~FnSystemActionJournalStoring() = default;
    virtual FnSystemActionJournalLoadResult load() = 0;
    virtual bool recordedConsent() = 0;
    virtual bool recordConsent() = 0;
    virtual bool storeJournal(const std::optional<FnSystemActionLeaseJournal> &journal) = 0;
};

// "FnKeyLease.json": the lease journal and the user's consent, written atomically and only
// counted as durable when reading it back gives what was written.
class FileFnSystemActionJournalStore final : public FnSystemActionJournalStoring {
public:
    struct State {
        bool consent = false;
        std::optional<FnSystemActionLeaseJournal> journal;
        bool operator==(const State &) const = default;
    };

    // `legacyDefaults` may be null (no migration source).
    FileFnSystemActionJournalStore(QString filePath, AppDefaults *legacyDefaults);

    static QString defaultFilePath(); // <application support>/FnKeyLease.json

    FnSystemActionJournalLoadResult load() override;
    bool recordedConsent() override;
    bool recordConsent() override;
    bool storeJournal(const std::optional<FnSystemActionLeaseJournal> &journal) override;

    std::optional<State> loadState(); // absent: malformed
    bool save(const State &state);

    static QByteArray encodeState(const State &state);
    static std::optional<State> decodeState(const QByteArray &bytes);
    static QByteArray encodeJournal(const FnSystemActionLeaseJournal &journal);
    static std::optional<FnSystemActionLeaseJournal> decodeJournal(const QByteArray &bytes);

    static constexpr const char *legacyConsentKey = "Quillhaven.FnSystemActionControlAuthorized";
    static constexpr const char *legacyJournalKey = "Quillhaven.FnSystemActionLeaseJournal";

private:
    std::optional<State> migrateLegacyState();

    QString m_filePath;
    AppDefaults *m_legacyDefaults;
};

// Change notifications inside this process, plus changes of the store's file made by anyone
// else (noticed through its folder). Delivered on the main thread after the current operation.
class LocalFnUsageNotifications final : public QObject, public FnSystemActionNotificationServing {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalFnUsageNotifications)
public:
    explicit LocalFnUsageNotifications(QString watchedFilePath = {}, QObject *parent = nullptr);
    ~LocalFnUsageNotifications() override;

    void observe(std::function<void(std::optional<QString> token)> handler) override;
    void post(const QString &token) override;
    void postUntagged();

private:
    void deliver(std::optional<QString> token);

    QString m_filePath;
    std::function<void(std::optional<QString>)> m_handler;
    static constexpr int kSettleInterval = 100; // ms
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    QByteArray m_lastSeen;
};

// Linux has no system-wide "Fn usage" setting, so the application keeps one of its own: a tiny
// JSON file {"fnUsageType": n}. The lease logic runs over it unchanged.
class FileFnUsageStore final : public FnSystemActionPreferenceStoring {
public:
    FileFnUsageStore(QString filePath, LocalFnUsageNotifications *notifications);

    static QString defaultFilePath(); // <application support>/Keyboard/FnUsage.json
    static constexpr const char *key = "fnUsageType";

    FnSystemActionPreferenceValue read() override;
    bool write(const FnSystemActionPreferenceValue &value) override;
    bool synchronize() override { return true; }
    const std::optional<TextInputFnUsage> &textInput() const override { return m_textInput; }

    static FnSystemActionPreferenceValue readFile(const QString &path);

private:
    QString m_filePath;
    LocalFnUsageNotifications *m_notifications;
    std::optional<TextInputFnUsage> m_textInput;
};

// Reads the store's file again on a thread of its own, so that the read never queues behind
// long jobs; a read still unanswered after `timeout` (a stalled home folder, a file that is a
// pipe) counts as unreadable.
class FileFnUsageVerifier final : public FnSystemSettingVerifying {
public:
    static constexpr Duration kTimeout = std::chrono::seconds(2);

    FileFnUsageVerifier(QString filePath, Clock &clock, Duration timeout = kTimeout)
        : m_filePath(std::move(filePath)), m_clock(clock), m_timeout(timeout)
    {
    }
    void freshRead(QObject *context, std::function<void(FnSystemSettingFreshRead)> done) override;

private:
    QString m_filePath;
    Clock &m_clock;
    Duration m_timeout;
};

} // namespace qh
