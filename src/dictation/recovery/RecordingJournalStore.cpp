/*
 * Keeps recording journals in a hash and mirrors changes to disk, with all access to the hash
 * going through one serial queue. Callers post work and return; journal() and flush() await the
 * queue, and waitForIdle() blocks on it. Queued work holds its own reference to the shared state.
 * A journal must enter through begin() or adopt() before update() has any effect on it.
 */
#include "dictation/recovery/RecordingJournalStore.h"

#include "dictation/recovery/RecordingFiles.h"
#include "core/AtomicFile.h"
#include "core/RecordingArtifactJanitor.h"
#include "core/SerialExecutor.h"
#include "dictation/recovery/RecoveryLogging.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace qh {

struct RecordingJournalStore::Private {
    QString directory;
    SerialExecutor queue{QStringLiteral(".recordingJournal")};
    QHash<QUuid, RecordingJournal> journals; // only touched on `queue`

    void write(const RecordingJournal &journal);
    void removeRecording(const QUuid &id);
};

RecordingJournalStore::RecordingJournalStore(const QString &directory)
    : d(std::make_shared<Private>())
{
    // recordingID() compares cleaned paths as text, and the canonical file paths are built from
    // this same value.
    d->directory = QDir::cleanPath(directory);
}

RecordingJournalStore::~RecordingJournalStore()
{
    // Needed explicitly because posted tasks share ownership of the state, so dropping `d` alone
    // need not end the queue.
    d->queue.shutdown();
}

QString RecordingJournalStore::directory() const
{
    return d->directory;
}

// Failures are logged and not reported to the caller. The cache keeps the change even then, and
// since each write holds the whole journal, the next successful update also saves what was missed.
void RecordingJournalStore::Private::write(const RecordingJournal &journal)
{
    journals.insert(journal.id, journal); // before anything can fail
    auto bytes = journal.encode();
    Status written = bytes ? writeFileAtomically(*bytes, recordingfiles::canonicalPath(directory, journal.id,
                                                                                          QStringLiteral("json")))
                           : Status(bytes.error());
    if (!written)
        qCCritical(lcRecovery).noquote()
            << QStringLiteral("Failed to write recording journal: %1")
                   .arg(written.error().detail.isEmpty() ? written.error().message : written.error().detail);
}

void RecordingJournalStore::Private::removeRecording(const QUuid &id)
{
    // With the entry gone, an update() queued later finds nothing and cannot bring the journal
    // file back.
    journals.remove(id);
    for (const QString &audio : recordingfiles::matchingPaths(directory, id, QStringLiteral("wav")))
        RecordingArtifactJanitor::deleteArtifact(audio, directory);
    for (const QString &journal : recordingfiles::matchingPaths(directory, id, QStringLiteral("json")))
        QFile::remove(journal);
}

void RecordingJournalStore::begin(const QUuid &id, const QDateTime &createdAt)
{
    d->queue.post([d = d, journal = RecordingJournal::begin(id, createdAt)] { d->write(journal); });
}

// Only fills the cache, replacing any entry with the same ID; the file is first rewritten by a
// later update().
void RecordingJournalStore::adopt(const RecordingJournal &journal)
{
    d->queue.post([d = d, journal] { d->journals.insert(journal.id, journal); });
}

void RecordingJournalStore::update(const QUuid &id, Change change)
{
    // `change` runs on the queue, after this call may have returned, so whatever it captures must
    // live that long. It must leave `id` alone, because write() picks the cache key and file name
    // from it.
    d->queue.post([d = d, id, change = std::move(change)] {
        const auto it = d->journals.constFind(id);
        if (it == d->journals.constEnd())
            return;
        RecordingJournal copy = *it;
        change(copy);
        d->write(copy);
    });
}

QCoro::Task<std::optional<RecordingJournal>> RecordingJournalStore::journal(const QUuid &id)
{
    // Built before the await: g++ 12 releases captures of a lambda temporary inside a
    // co_await expression twice.
    std::shared_ptr<Private> state = d;
    // Queued behind earlier posts, the lookup sees every change requested before it and returns a
    // copy.
    std::function<std::optional<RecordingJournal>()> lookup = [state, id]() -> std::optional<RecordingJournal> {
        const auto it = state->journals.constFind(id);
        if (it == state->journals.constEnd())
            return std::nullopt;
        return *it;
    };
    auto found = co_await state->queue.run(std::move(lookup));
    co_return found;
}

QCoro::Task<void> RecordingJournalStore::flush()
{
    std::shared_ptr<Private> state = d;
    std::function<void()> nothing = [] {};
    // The empty task does no work; its turn comes only after the earlier ones are done.
    co_await state->queue.run(std::move(nothing));
}

void RecordingJournalStore::remove(const QUuid &id)
{
    d->queue.post([d = d, id] { d->removeRecording(id); });
}

namespace {

// Parameters are taken by value because the coroutine outlives its caller. The weak reference
// keeps a slow save from holding the store's state alive; if the store has gone by then, nothing
// is deleted.
QCoro::Task<void> removeAfter(std::weak_ptr<RecordingJournalStore::Private> weak, QUuid id, QCoro::Task<bool> stored)
{
    const bool ok = co_await std::move(stored);
    // The transcript was not saved, so the audio and journal stay for another try.
    if (!ok)
        co_return;
    if (auto d = weak.lock()) {
        d->queue.post([d, id] { d->removeRecording(id); });
    }
}

} // namespace

void RecordingJournalStore::remove(const QUuid &id, QCoro::Task<bool> &&stored)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    removeAfter(d, id, std::move(stored));
}

std::optional<QUuid> RecordingJournalStore::recordingID(const QString &audioPath) const
{
    return recordingfiles::recordingID(audioPath, d->directory, QStringLiteral("wav"));
}

void RecordingJournalStore::waitForIdle()
{
    d->queue.waitForIdle();
}

} // namespace qh
