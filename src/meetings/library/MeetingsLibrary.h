#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "meetings/library/MeetingLibraryIndex.h"
#include "meetings/library/MeetingTaskChanges.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

class Clock;
class MeetingPeopleStore;
class MeetingsNavigator;

// The observable model of the meetings library that every meetings page reads: the stored
// meetings newest first, the digests and tasks the library index knows, search results, the
// last-time recap, pending task edits and the undo window of the last deletion. Main thread only;
// the store and the index are reached through their executors. Publishes a value only when it
// changed, so periodic refreshes that find nothing new redraw nothing.
class MeetingsLibrary : public QObject {
    Q_OBJECT
public:
    struct SearchMatch {
        MeetingTextIndex::Kind kind = MeetingTextIndex::Kind::Transcript;
        std::optional<QString> utteranceID;
        QString snippet;
        bool operator==(const SearchMatch &) const = default;
    };
    struct PendingTask {
        std::optional<bool> isDone;
        std::optional<bool> isArchived;
        std::optional<bool> isDeleted;
        std::optional<QString> text;
        std::optional<std::optional<QString>> owner;
        std::optional<std::optional<QString>> day;
        qint64 token = 0;
        bool operator==(const PendingTask &) const = default;
    };
    struct LastTime {
        QUuid meetingID;
        QDateTime date;
        QStringList tasks;
        QStringList questions;
        bool operator==(const LastTime &) const = default;
    };
    enum class DeletionFailure { UnsavedSummary, Trash, Restore };
    Q_ENUM(DeletionFailure)

    // What the feature composition connects; each default does nothing (or allows).
    struct Hooks {
        std::function<QCoro::Task<void>(QUuid)> willDelete;
        std::function<QCoro::Task<void>()> didPurge;
        // Saves the meeting's summary drafts and holds them; false when one could not be saved.
        std::function<QCoro::Task<bool>(QUuid)> beginDeleting;
        std::function<void(QUuid, bool deleted)> endDeleting;
        // The meeting being recorded, which cannot be deleted.
        std::function<std::optional<QUuid>()> recordingMeeting;
        // Finds task items whose notes were written again since they were read.
        TaskReanchor reanchor;
        // Makes the correction that carries an action item's reworded text with its mentions.
        TaskCorrection correctAction;
        // The user's summary corrections over stored notes, for the index's reads.
        MeetingLibraryIndex::CorrectNotes correctNotes;
    };

    static constexpr auto kUndoWindow = std::chrono::seconds(8);
    static constexpr auto kBusyRefresh = std::chrono::seconds(2);
    static constexpr auto kIdleRefresh = std::chrono::seconds(15);

    // `clock` counts across sleep (boot clock): the undo window and the refresh loop run on it.
    MeetingsLibrary(MeetingStore &store, MeetingPeopleStore &people, Clock &clock,
                    std::optional<QString> userFirstName = {}, QObject *parent = nullptr);
    ~MeetingsLibrary() override;

    void setHooks(Hooks hooks);
    // The meetings pages' navigator, told of meetings that went and of a restored one.
    void setNavigator(MeetingsNavigator *navigator);
    MeetingLibraryIndex &index() { return *m_index; }

    const std::vector<MeetingStore::IndexEntry> &entries() const { return m_entries; }
    const std::optional<QUuid> &lastDeleted() const { return m_lastDeleted; }
    const std::vector<library::TaskItem> &indexedTasks() const { return m_indexedTasks; }
    const QHash<QString, PendingTask> &pendingTasks() const { return m_pendingTasks; }
    int taskSaveFailures() const { return m_taskSaveFailures; }
    const QHash<QUuid, std::vector<SearchMatch>> &searchMatches() const { return m_searchMatches; }
    const QHash<QUuid, library::Digest> &digests() const { return m_digests; }
    bool hasLoaded() const { return m_hasLoaded; }
    bool hasIndexed() const { return m_hasIndexed; }

    QCoro::Task<void> refresh();
    // A listed meeting's record as it was just saved (renamed): its row shows it at once instead
    // of at the next refresh, and a refresh read before the save no longer publishes over it.
    void showSaved(const MeetingRecord &record);
    void beginRefreshing();
    void endRefreshing();
    bool isRefreshing() const { return m_refreshClients > 0; }
    void reindex();
    QCoro::Task<void> refreshTasks();
    // Reads one ready meeting that has no digest yet (shown before the first synchronisation).
    QCoro::Task<void> refreshMeeting(QUuid id);
    // After an edit stored in one meeting: its digest read again, then the task list.
    QCoro::Task<void> refreshEdited(QUuid id);
    using EditRefresh = std::function<QCoro::Task<void>(QUuid meeting)>;
    // refreshEdited() as long as the library lives.
    static EditRefresh editRefresh(MeetingsLibrary &library);
    bool isIndexed(const QUuid &id) const { return m_hasIndexed || m_digests.contains(id); }
    bool hasPendingWork() const;
    bool hasActiveMeeting() const;
    QCoro::Task<void> search(QString query);
    static bool matches(const MeetingStore::IndexEntry &entry, const QString &filter);
    static std::vector<std::pair<QDate, std::vector<MeetingStore::IndexEntry>>> days(std::vector<MeetingStore::IndexEntry> entries);
    QCoro::Task<std::optional<LastTime>> lastTime(MeetingSeriesKey key, QDateTime moment);

    // Task edits across meetings.
    std::vector<library::TaskItem> tasks() const;
    std::vector<library::TaskItem> tasks(const QUuid &meeting) const;
    QCoro::Task<void> apply(MeetingTaskChange change, std::vector<library::TaskItem> items);
    // Stores a user task at once, beside the edits' queue (the store keeps the writes in call order).
    QCoro::Task<void> addTask(QString text, QUuid meeting);
    // Resumes once every task save and new task begun before the call has finished (at once
    // without any).
    QCoro::Task<void> pendingWrites();
    static QString pendingKey(const library::TaskItem &item);

    // Deletion and undo.
    bool canDelete(const QUuid &id) const;
    // How long the last deletion can still be undone; zero when there is none to undo.
    Duration undoTimeLeft() const;
    QCoro::Task<void> deleteMeeting(QUuid id);
    QCoro::Task<void> undoDelete();

Q_SIGNALS:
    void entriesChanged();
    void lastDeletedChanged();
    void indexedTasksChanged();
    void pendingTasksChanged();
    void taskSaveFailuresChanged();
    void searchMatchesChanged();
    void digestsChanged();
    void hasLoadedChanged();
    void hasIndexedChanged();
    void indexingFinished();
    void purged();
    void saveTurnChanged();
    void deletionFailed(const QUuid &id, MeetingsLibrary::DeletionFailure reason);

private:
    QCoro::Task<void> refreshLoop(CancellationToken token);
    QCoro::Task<void> runIndexing();
    QCoro::Task<void> undoWindow(QUuid id, CancellationToken token);
    bool isListedReady(const QUuid &id) const;
    std::optional<library::TaskItem> withPending(const library::TaskItem &item) const;
    template<typename T>
    void publish(T &field, T value, void (MeetingsLibrary::*signal)());

    MeetingStore &m_store;
    Clock &m_clock;
    std::unique_ptr<MeetingLibraryIndex> m_index;
    Hooks m_hooks;
    QPointer<MeetingsNavigator> m_navigator;

    std::vector<MeetingStore::IndexEntry> m_entries;
    std::optional<QUuid> m_lastDeleted;
    std::vector<library::TaskItem> m_indexedTasks;
    QHash<QString, PendingTask> m_pendingTasks;
    int m_taskSaveFailures = 0;
    QHash<QUuid, std::vector<SearchMatch>> m_searchMatches;
    QHash<QUuid, library::Digest> m_digests;
    bool m_hasLoaded = false;
    bool m_hasIndexed = false;
    QString m_searchQuery;

    int m_refreshClients = 0;
    // Refreshes in the order they were asked for: the store reads them in that order, so an
    // answer older than one already published is stale.
    quint64 m_refreshesAsked = 0;
    quint64 m_refreshPublished = 0;
    std::optional<CancellationSource> m_refreshLoop;
    bool m_indexing = false;
    bool m_indexesAgain = false;
    qint64 m_pendingCounter = 0;
    // Task saves run one at a time in call order: each takes a ticket and waits for its turn.
    qint64 m_saveTickets = 0;
    qint64 m_saveTurn = 0;
    // New tasks being stored (each by its number), apart from the edits' queue.
    qint64 m_addCounter = 0;
    QSet<qint64> m_addsRunning;
    std::optional<CancellationSource> m_deletionExpiry;
    // When the undo window of `m_lastDeleted` ends, on `m_clock`.
    Duration m_undoDeadline{};
    QSet<QUuid> m_movingToTrash;
    // Lets coroutines that outlive the model notice it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qh
