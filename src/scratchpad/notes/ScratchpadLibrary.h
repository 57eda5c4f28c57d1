#pragma once

#include "scratchpad/notes/ScratchpadNote.h"
#include "scratchpad/notes/ScratchpadWake.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qh {

class ScratchpadNoteStore;

// The in-memory list of scratchpad notes every view observes, and the only way to the note store.
// Changes apply to the list at once; the file work goes through one serial write queue in call
// order. Tokens tell which completion of a note's writes still counts; a generation raised by each
// delete-all makes results of older loads and deletes harmless, so a deleted note never returns.
// Main thread; every completion handler runs there.
class ScratchpadLibrary final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadLibrary)
public:
    using Clock = std::function<ScratchpadTime()>;

    ScratchpadLibrary(ScratchpadNoteStore &store, Clock now, QObject *parent = nullptr);
    ~ScratchpadLibrary() override;

    const QList<ScratchpadNote> &notes() const { return m_notes; }
    bool isLoaded() const { return m_isLoaded; }
    bool loadFailed() const { return m_loadFailed; }
    bool deleteAllFailed() const { return m_deleteAllFailed; }
    QSet<QUuid> failedDeletions() const { return m_failedDeletions; }
    QSet<QUuid> failedMetadata() const { return m_failedMetadata; }
    QSet<QUuid> deleted() const { return m_deleted; }
    bool hasMetadataWrites() const { return !m_metadataWrites.isEmpty(); }
    ScratchpadNoteStore &store() const { return m_store; }

    QCoro::Task<void> loadIfNeeded();
    // Starts loadIfNeeded() without waiting for it (a page that opens, a Retry button); nothing
    // once the library is gone.
    static void startLoading(QPointer<ScratchpadLibrary> library);
    std::optional<ScratchpadNote> note(const QUuid &id) const;
    QList<ScratchpadNote> pinnedNotes() const;
    QList<ScratchpadNote> search(const QString &query) const;

    void saveDocument(const ScratchpadDocument &document, const QUuid &noteID, const ScratchpadEditSource &source,
                      std::function<void(bool stored)> completion = {});
    void setTitle(const QString &title, const QUuid &noteID);
    void setPinned(bool pinned, const QUuid &noteID);
    void markActive(const QUuid &noteID);
    void retryFailedMetadata(const QUuid &noteID);
    bool hasPendingMetadata(const QUuid &noteID) const;
    void remove(const QUuid &noteID, std::function<void(bool removed)> completion = {});
    void removeAll(const QList<QUuid> &including);
    QCoro::Task<QList<ScratchpadVersion>> versions(QUuid noteID);

    // Returns once every write queued before the call has run.
    QCoro::Task<void> waitForWrites();
    bool hasQueuedWrites() const { return m_completedWrites < m_queuedWrites; }

    static constexpr double imagePruneAge = 3600;

Q_SIGNALS:
    void notesChanged();
    void isLoadedChanged();
    void loadFailedChanged();
    void deleteAllFailedChanged();
    void failedDeletionsChanged();
    void failedMetadataChanged();
    void deletedChanged();

private:
    using WriteStep = std::function<QCoro::Task<void>()>;
    void enqueueWrite(WriteStep step);
    QCoro::Task<void> drainWrites();
    QCoro::Task<void> waitForWrite(quint64 sequence);
    QCoro::Task<void> runLoad();
    void upsert(const ScratchpadNote &note);
    void sortNotes();
    void index(const ScratchpadNote &note);
    void writeMetadata(const ScratchpadNote &note);
    void setLoadFailed(bool failed);

    ScratchpadNoteStore &m_store;
    Clock m_now;
    QList<ScratchpadNote> m_notes;
    bool m_isLoaded = false;
    bool m_loadFailed = false;
    bool m_loading = false;
    bool m_deleteAllFailed = false;
    QSet<QUuid> m_failedDeletions;
    QSet<QUuid> m_failedMetadata;
    QSet<QUuid> m_deleted;
    qint64 m_deletionGeneration = 0;
    QHash<QUuid, QUuid> m_metadataWrites;
    QHash<QUuid, QUuid> m_unconfirmedDocuments;
    QHash<QUuid, std::pair<QString, QString>> m_index; // folded title, folded text

    QList<WriteStep> m_pendingWrites;
    bool m_draining = false;
    quint64 m_queuedWrites = 0;
    quint64 m_completedWrites = 0;
    ScratchpadWake m_writesAdvanced{this};
    ScratchpadWake m_loadEnded{this};
};

} // namespace qh
