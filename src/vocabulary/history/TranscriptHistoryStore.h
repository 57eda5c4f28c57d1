#pragma once

#include "vocabulary/history/HistoryMetrics.h"
#include "vocabulary/history/HistoryTranscript.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

class AppDefaults;
class Clock;
class PipelineTraceRecorder;
class SerialExecutor;
class SystemTimeZoneWatcher;

enum class HistoryRetention { Keep, Day, None };
QString toRawValue(HistoryRetention retention);
HistoryRetention historyRetentionFromRaw(const QString &raw);

// Writes history snapshots one at a time on its own worker, numbered so that an older snapshot
// never overwrites a newer one. Also writes the metrics archive, in the order scheduled.
class TranscriptHistoryPersistence {
public:
    explicit TranscriptHistoryPersistence(PipelineTraceRecorder *trace = nullptr);
    ~TranscriptHistoryPersistence();

    QFuture<bool> write(std::vector<HistoryTranscript> snapshot, qint64 version, const QString &path, qint64 sequence,
                        std::optional<QUuid> traceID);
    QFuture<bool> writeMetrics(StoredHistoryMetrics metrics, const QString &path);
    // Removes the history file after every write scheduled before; true when it is gone.
    QFuture<bool> removeFile(const QString &path);
    // The history file holds a newer version: the first write copies it aside before writing
    // over it, and fails (to be tried again with the next snapshot) while it cannot be copied.
    void keepNewerVersionBeforeWriting(qint64 version);
    // Blocks until every scheduled write has run; true when the newest snapshot is not on disk
    // (its write failed, the disk full say).
    bool newestSnapshotUnwritten();
    void waitForIdle();

private:
    bool writeNow(std::vector<HistoryTranscript> snapshot, qint64 version, const QString &path, qint64 sequence,
                  const std::optional<QUuid> &traceID);

    std::unique_ptr<SerialExecutor> m_executor;
    PipelineTraceRecorder *m_trace;
    qint64 m_latestSequence = 0;        // touched only on the worker
    qint64 m_latestWrittenSequence = 0; // touched only on the worker
    std::optional<qint64> m_newerVersion; // touched only on the worker
};

// The history of finished dictations in "TranscriptHistory.json", at most 1000, with the
// retention choice (keep, one day, memory only) and lifetime totals that survive pruning
// through the metrics archive "HistoryMetrics.json" beside it. Main-thread object; encoding
// and writing run on the persistence worker. Completion futures yield true when the state
// with the change is on disk (or need not be), false when it could not be written.
class TranscriptHistoryStore : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptHistoryStore)
public:
    static constexpr int historyLimit = 1000;
    static constexpr int pinMaximum = 3;
    static constexpr qint64 fileVersion = 3;
    static constexpr qint64 dayCutOffSeconds = 86400;
    static constexpr int expiryIntervalSeconds = 900;
    static inline const QString retentionKey = QStringLiteral("Quillhaven.History.Retention");

    struct OverallMetrics {
        qint64 totalWordCount = 0;
        qint64 averageWPM = 0;
        bool operator==(const OverallMetrics &) const = default;
    };

    struct DerivedViews {
        HistoryCalendar calendar;
        QDateTime today;
        std::vector<DateGroup> groups;
        std::vector<DateGroup> groupsExcludingPinned;
        std::vector<HistoryTranscript> pinned;
        qint64 pinnedCount = 0;
        qint64 streakDays = 0;
    };

    TranscriptHistoryStore(const QString &filePath, AppDefaults &defaults, Clock &clock,
                           PipelineTraceRecorder *trace = nullptr, QObject *parent = nullptr);
    ~TranscriptHistoryStore() override;

    const std::vector<HistoryTranscript> &transcripts() const { return m_transcripts; }
    void setTranscripts(std::vector<HistoryTranscript> transcripts);
    HistoryRetention retention() const { return m_retention; }
    // Yields whether the change is on disk: for none, the history file removed on the writer
    // after the writes queued before it (so none of them brings it back).
    QFuture<bool> setRetention(HistoryRetention retention);
    bool savesBlocked() const { return m_savesBlocked; }
    // The file read at launch was written by a newer version (it is copied aside before the
    // first write).
    bool isNewerFormat() const { return m_newerFormat; }
    QString metricsPath() const { return m_metricsPath; }

    QFuture<bool> add(const HistoryTranscript &transcript, std::optional<QUuid> traceID = std::nullopt);
    QFuture<bool> insertRecovered(const HistoryTranscript &transcript);
    bool contains(const QUuid &id) const;
    void dismiss(const QUuid &id);
    void undismiss(const QUuid &id);
    void pin(const QUuid &id);
    void unpin(const QUuid &id);
    void deleteTranscript(const QUuid &id);
    void restore(const HistoryTranscript &transcript);
    // Yields whether the emptied history was written.
    QFuture<bool> clearHistory();

    OverallMetrics overallMetrics() const { return m_overallMetrics; }
    const HistoryMetricsArchive &metricsArchive() const { return m_metricsArchive; }
    const DerivedViews &derivedViews(const QDateTime &asOf);
    // The streak and the pinned count of the derived views, read without making them (each
    // change of the history would copy every transcript into them again).
    qint64 streakDays(const QDateTime &asOf) const;
    qint64 pinnedCount() const;
    std::optional<QDateTime> lastActiveDay() const;
    bool hasVisibleTranscript() const;

    // The calendar of day groups and day keys: the system time zone as it is at each call, so a
    // change of zone while the application runs takes effect at once, unless one was set.
    HistoryCalendar calendar() const;
    void setCalendar(const HistoryCalendar &calendar);
    // Blocks until every scheduled write has run (shutdown and tests).
    void waitForWrites();

Q_SIGNALS:
    void transcriptsChanged();
    void retentionChanged();
    // The system time zone changed: day groups, streak and day keys follow the new one.
    void calendarChanged();

private:
    void listChanged();
    bool load();
    static qint64 removeDuplicates(std::vector<HistoryTranscript> &transcripts);
    QFuture<bool> save(std::optional<QUuid> traceID = std::nullopt);
    void insertByDate(const HistoryTranscript &transcript);
    void enforceLimit();
    void expire(const QDateTime &asOf);
    void restartExpiry();
    void scheduleExpiry();
    void archiveLeaving(const std::vector<HistoryTranscript> &leaving);
    void archiveMetrics(const std::vector<HistoryTranscript> &list);
    OverallMetrics computeOverallMetrics();
    void persistMetrics();
    HistoryTranscript *find(const QUuid &id);

    QString m_filePath;
    QString m_metricsPath;
    AppDefaults &m_defaults;
    Clock &m_clock;
    std::unique_ptr<TranscriptHistoryPersistence> m_persistence;
    std::vector<HistoryTranscript> m_transcripts;
    std::optional<DerivedViews> m_derivedViewsCache;
    OverallMetrics m_overallMetrics;
    HistoryRetention m_retention = HistoryRetention::Keep;
    HistoryMetricsArchive m_metricsArchive;
    // Transcripts whose statistics the archive already holds although they may be in the list:
    // skipped by the totals and when they leave. Kept, with the archive, until a launch finds
    // them gone from the history file, since the file may still hold them until then.
    QSet<QUuid> m_archivedLiveIDs;
    QHash<QUuid, std::pair<size_t, qint64>> m_wordCountCache;
    std::optional<HistoryCalendar> m_fixedCalendar;
    SystemTimeZoneWatcher *m_zoneWatcher;
    std::shared_ptr<void> m_expiryHandle;
    qint64 m_persistenceSequence = 0;
    bool m_savesBlocked = false;
    bool m_newerFormat = false;
    bool m_metricsSavesBlocked = false;
};

} // namespace qh
