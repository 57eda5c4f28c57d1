#pragma once

#include "dictation/recovery/RecordingJournal.h"

#include <QString>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class SerialExecutor;

// The one owner of recording journals while the application runs. Keeps the journals it knows
// in memory and writes every change straight through to "<ID>.json" (0600, folder 0700) on its
// own serial executor, in call order, whatever thread the call came from. Never reads a journal
// file: a recording of an earlier run is unknown until adopt().
class RecordingJournalStore {
public:
    using Change = std::function<void(RecordingJournal &)>;

    explicit RecordingJournalStore(const QString &directory);
    ~RecordingJournalStore();
    RecordingJournalStore(const RecordingJournalStore &) = delete;
    RecordingJournalStore &operator=(const RecordingJournalStore &) = delete;

    QString directory() const;

    void begin(const QUuid &id, const QDateTime &createdAt);
    void adopt(const RecordingJournal &journal);
    // Applies `change` to a copy of the cached journal and writes it; nothing when not cached.
    void update(const QUuid &id, Change change);
    QCoro::Task<std::optional<RecordingJournal>> journal(const QUuid &id);
    // Resumes once every operation enqueued before it has finished.
    QCoro::Task<void> flush();
    // Drops the cache entry and deletes the audio (through the janitor) and the journal,
    // matching the file names in any letter case. Errors are ignored.
    void remove(const QUuid &id);
    // Waits for `stored`, then remove(id) when it yielded true. Returns at once.
    void remove(const QUuid &id, QCoro::Task<bool> &&stored);

    std::optional<QUuid> recordingID(const QString &audioPath) const;

    // Blocks until the queue is idle; for shutdown paths and tests.
    void waitForIdle();

    // Implementation state, shared with the tasks still running on the queue.
    struct Private;

private:
    std::shared_ptr<Private> d;
};

} // namespace qh
