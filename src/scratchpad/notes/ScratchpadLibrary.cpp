/*
 * Keeps the sorted note list, its search index and the failure sets in step with a store that
 * answers asynchronously. Saves and metadata edits change the list first, then queue a step that
 * calls the store and records the outcome; a single deletion instead keeps its list entry until
 * the store has answered. Loading and version reading wait for a position in that queue, so they
 * see the writes queued before them. An id in m_deleted is refused by saves, metadata writes and
 * load merges alike. Queued steps that use members after a co_await check a QPointer first,
 * because the library can be destroyed while they are suspended.
 */
#include "scratchpad/notes/ScratchpadLibrary.h"

#include "core/StoredJson.h"
#include "core/TextFolding.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "scratchpad/notes/ScratchpadSearch.h"
#include "scratchpad/notes/ScratchpadText.h"

#include <QPointer>


#include <algorithm>

namespace qh {

// The store is held by reference and has to outlive the library.
ScratchpadLibrary::ScratchpadLibrary(ScratchpadNoteStore &store, Clock now, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_now(std::move(now))
{
}

ScratchpadLibrary::~ScratchpadLibrary() = default;

// ---- the write queue ----------------------------------------------------------------------------

void ScratchpadLibrary::enqueueWrite(WriteStep step)
{
    // The step can start before this call returns, since drainWrites runs at once up to its first
    // suspension. Callers therefore set the list, tokens and marks before queuing. While a drain
    // is active the step is only appended, which keeps a single step running at a time.
    m_pendingWrites.append(std::move(step));
    ++m_queuedWrites;
    if (!m_draining)
        drainWrites();
}

QCoro::Task<void> ScratchpadLibrary::drainWrites()
{
    QPointer<ScratchpadLibrary> self(this);
    m_draining = true;
    while (!m_pendingWrites.isEmpty()) {
        // Holding the step in this frame keeps its lambda captures alive until the coroutine it
        // returned has finished; a coroutine lambda reads captures from the lambda object, not
        // from its own frame.
        WriteStep step = m_pendingWrites.takeFirst();
        co_await step();
        if (!self)
            co_return; // the library went away while the store worked
        ++m_completedWrites;
        m_writesAdvanced.notify();
    }
    m_draining = false;
}

// The sequence is a value of m_queuedWrites, compared with the running count of finished steps.
// With 5 queued and 3 finished, waiting for 5 ends after two more steps, even if a sixth is queued
// meanwhile. A step counts as finished whether or not the store succeeded.
QCoro::Task<void> ScratchpadLibrary::waitForWrite(quint64 sequence)
{
    while (m_completedWrites < sequence)
        co_await m_writesAdvanced.next();
}

QCoro::Task<void> ScratchpadLibrary::waitForWrites()
{
    co_await waitForWrite(m_queuedWrites);
}

// ---- loading ------------------------------------------------------------------------------------

QCoro::Task<void> ScratchpadLibrary::loadIfNeeded()
{
    // A caller arriving during a load shares it and returns when it ends, successful or not. After
    // a failure m_isLoaded is still false, so the next call tries again.
    if (m_loading) {
        while (m_loading)
            co_await m_loadEnded.next();
        co_return;
    }
    if (m_isLoaded)
        co_return;
    setLoadFailed(false);
    m_loading = true;
    co_await runLoad();
}

void ScratchpadLibrary::startLoading(QPointer<ScratchpadLibrary> library)
{
    // The pointer is a parameter, not a capture, because parameters are moved into the coroutine
    // frame while this temporary lambda is gone after the statement.
    [](QPointer<ScratchpadLibrary> library) -> QCoro::Task<void> {
        if (!library)
            co_return;
        auto load = library->loadIfNeeded();
        co_await std::move(load);
    }(std::move(library));
}

QCoro::Task<void> ScratchpadLibrary::runLoad()
{
    QPointer<ScratchpadLibrary> self(this);
    // Taken before the first suspension, so a delete-all during either wait below changes the
    // number and the notes read from disk are dropped. The library still counts as loaded then.
    const qint64 generation = m_deletionGeneration;
    // Everything queued before the load reaches the disk first.
    co_await waitForWrite(m_queuedWrites);
    if (!self)
        co_return;
    auto task = m_store.loadAll();
    const auto loaded = co_await std::move(task);
    if (!self)
        co_return;
    if (!loaded) {
        setLoadFailed(true);
        m_loading = false;
        m_loadEnded.notify();
        co_return;
    }
    if (generation == m_deletionGeneration) {
        // A note already in memory wins over its stored copy, since it may have been created or
        // edited while the load was running.
        QSet<QUuid> present;
        for (const ScratchpadNote &note : std::as_const(m_notes))
            present.insert(note.id);
        for (const ScratchpadNote &note : *loaded) {
            if (present.contains(note.id) || m_deleted.contains(note.id))
                continue;
            m_notes.append(note);
            index(note);
        }
        sortNotes();
        Q_EMIT notesChanged();
    }
    m_isLoaded = true;
    Q_EMIT isLoadedChanged();
    // The snapshot holds the notes of saves queued earlier, because those enter the list before
    // their write is queued.
    enqueueWrite([this, notes = m_notes]() -> QCoro::Task<void> { auto task = m_store.pruneImages(notes, imagePruneAge);
        co_await std::move(task);
    });
    // Cleared before the wake-up, since waiters in loadIfNeeded test the flag again and would
    // otherwise go back to waiting.
    m_loading = false;
    m_loadEnded.notify();
}

void ScratchpadLibrary::setLoadFailed(bool failed)
{
    if (m_loadFailed == failed)
        return;
    m_loadFailed = failed;
    Q_EMIT loadFailedChanged();
}

// ---- the list -----------------------------------------------------------------------------------

std::optional<ScratchpadNote> ScratchpadLibrary::note(const QUuid &id) const
{
    for (const ScratchpadNote &n : m_notes) {
        if (n.id == id)
            return n;
    }
    return std::nullopt;
}

QList<ScratchpadNote> ScratchpadLibrary::pinnedNotes() const
{
    QList<ScratchpadNote> pinned;
    for (const ScratchpadNote &n : m_notes) {
        if (n.pinned)
            pinned.append(n);
    }
    return pinned;
}

// Pinned notes come first, then the most recently modified; a pinned note from Monday precedes an
// unpinned one from Tuesday. The id breaks ties, so equal times still give a fixed order.
void ScratchpadLibrary::sortNotes()
{
    std::stable_sort(m_notes.begin(), m_notes.end(), [](const ScratchpadNote &a, const ScratchpadNote &b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        if (a.modifiedAt != b.modifiedAt)
            return a.modifiedAt > b.modifiedAt;
        return json::uuidText(a.id) < json::uuidText(b.id);
    });
}

void ScratchpadLibrary::index(const ScratchpadNote &note)
{
    m_index.insert(note.id, {foldedForSearch(note.title), foldedForSearch(note.document.plainText(false))});
}

void ScratchpadLibrary::upsert(const ScratchpadNote &note)
{
    auto it = std::find_if(m_notes.begin(), m_notes.end(), [&](const ScratchpadNote &n) { return n.id == note.id; });
    if (it != m_notes.end())
        *it = note;
    else
        m_notes.append(note);
    sortNotes();
    // Indexed before the announcement: an observer that searches at once finds the note as it is.
    index(note);
    Q_EMIT notesChanged();
}

// Each query word must occur in the title or the text, but not all in the same one: "milk eggs"
// finds a note titled "milk" whose text mentions "eggs". Results keep the list order, and a query
// without words returns the whole list.
QList<ScratchpadNote> ScratchpadLibrary::search(const QString &query) const
{
    const QStringList words = scratchpadQueryWords(query);
    if (words.isEmpty())
        return m_notes;
    QList<ScratchpadNote> found;
    for (const ScratchpadNote &note : m_notes) {
        const auto it = m_index.constFind(note.id);
        if (it == m_index.constEnd())
            continue;
        const QString &title = it->first;
        const QString &body = it->second;
        const bool all = std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
            // Title, line feed, text: a word never spans the two.
            return title.contains(word) || body.contains(word);
        });
        if (all)
            found.append(note);
    }
    return found;
}

// ---- saving -------------------------------------------------------------------------------------

void ScratchpadLibrary::saveDocument(const ScratchpadDocument &document, const QUuid &noteID,
                                     const ScratchpadEditSource &source, std::function<void(bool)> completion)
{
    auto done = [completion](bool stored) {
        if (completion)
            completion(stored);
    };
    if (m_deleted.contains(noteID)) {
        done(false);
        return;
    }
    const ScratchpadTime now = m_now();
    std::optional<ScratchpadNote> existing = note(noteID);
    ScratchpadNote updated;
    if (!existing) {
        // A new note that was never typed into is never written.
        if (document.isEmpty()) {
            done(true);
            return;
        }
        updated.version = 1;
        updated.id = noteID;
        updated.createdAt = now;
    } else {
        if (existing->version > 1) {
            done(false);
            return;
        }
        // Unchanged text is skipped only when its last write is confirmed. After a failed write
        // the entry remains, so saving the same text again does reach the store.
        if (existing->document == document && !m_unconfirmedDocuments.contains(noteID)) {
            done(true);
            return;
        }
        updated = *existing;
    }
    updated.document = document;
    updated.modifiedAt = now;
    // A title is derived only while there is none, so later edits to the text leave it alone.
    if (updated.title.isEmpty())
        updated.title = document.derivedTitle();
    upsert(updated);
    const QUuid token = QUuid::createUuid();
    m_unconfirmedDocuments.insert(noteID, token);
    QPointer<ScratchpadLibrary> self(this);
    enqueueWrite([this, self, updated, document, source, token, done]() -> QCoro::Task<void> {
        auto task = m_store.writeNote(updated, document, source); // made first: see ScratchpadNoteStore
        const auto written = co_await std::move(task);
        if (!self)
            co_return;
        if (written) {
            // Only the latest save may confirm. If save A is followed by save B before A finishes,
            // the entry holds B's token, and A's success leaves it in place until B succeeds.
            if (m_unconfirmedDocuments.value(updated.id) == token)
                m_unconfirmedDocuments.remove(updated.id);
            done(true);
        } else {
            done(false);
        }
    });
}

void ScratchpadLibrary::writeMetadata(const ScratchpadNote &note)
{
    if (m_deleted.contains(note.id))
        return;
    upsert(note);
    const QUuid token = QUuid::createUuid();
    m_metadataWrites.insert(note.id, token);
    QPointer<ScratchpadLibrary> self(this);
    enqueueWrite([this, self, note, token]() -> QCoro::Task<void> {
        auto task = m_store.writeNote(note);
        const Status written = co_await std::move(task);
        // A newer metadata write has replaced the token, or a deletion has cleared it, so this
        // outcome no longer decides whether the note counts as failed.
        if (!self || m_metadataWrites.value(note.id) != token)
            co_return;
        m_metadataWrites.remove(note.id);
        bool changed = false;
        if (written) {
            changed = m_failedMetadata.remove(note.id);
        } else {
            changed = !m_failedMetadata.contains(note.id);
            m_failedMetadata.insert(note.id);
        }
        if (changed)
            Q_EMIT failedMetadataChanged();
    });
}

void ScratchpadLibrary::setTitle(const QString &title, const QUuid &noteID)
{
    std::optional<ScratchpadNote> n = note(noteID);
    if (!n || n->version > 1)
        return;
    QString text = scratchpadCharacterPrefix(title.trimmed(), 100);
    // A blank title, such as three spaces, falls back to the one derived from the document.
    if (text.isEmpty())
        text = n->document.derivedTitle();
    n->title = text;
    n->modifiedAt = m_now();
    writeMetadata(*n);
}

void ScratchpadLibrary::setPinned(bool pinned, const QUuid &noteID)
{
    std::optional<ScratchpadNote> n = note(noteID);
    if (!n || n->version > 1 || n->pinned == pinned)
        return;
    // modifiedAt stays as it was, so pinning moves a note between the two groups without making it
    // look edited.
    n->pinned = pinned;
    if (pinned)
        n->lastActiveAt = m_now();
    writeMetadata(*n);
}

void ScratchpadLibrary::markActive(const QUuid &noteID)
{
    std::optional<ScratchpadNote> n = note(noteID);
    if (!n || n->version > 1 || !n->pinned)
        return;
    n->lastActiveAt = m_now();
    writeMetadata(*n);
}

void ScratchpadLibrary::retryFailedMetadata(const QUuid &noteID)
{
    if (!m_failedMetadata.contains(noteID) || m_metadataWrites.contains(noteID))
        return;
    // Writes the note as it is in the list now, which may be newer than the one that failed.
    if (const auto n = note(noteID))
        writeMetadata(*n);
}

bool ScratchpadLibrary::hasPendingMetadata(const QUuid &noteID) const
{
    return m_metadataWrites.contains(noteID) || m_failedMetadata.contains(noteID);
}

// ---- deleting -----------------------------------------------------------------------------------

void ScratchpadLibrary::remove(const QUuid &noteID, std::function<void(bool)> completion)
{
    if (m_deleted.contains(noteID))
        return;
    // Marked before the write is queued, so saves and loads refuse the id while the deletion is
    // pending. After success the mark stays; after failure it is lifted and the note, still in the
    // list, can be edited again.
    m_deleted.insert(noteID);
    Q_EMIT deletedChanged();
    if (m_failedDeletions.remove(noteID))
        Q_EMIT failedDeletionsChanged();
    const qint64 generation = m_deletionGeneration;
    QPointer<ScratchpadLibrary> self(this);
    enqueueWrite([this, self, noteID, generation, completion]() -> QCoro::Task<void> {
        // Built when the step runs, not when it is queued, so notes added in between are included.
        QList<ScratchpadNote> remaining;
        for (const ScratchpadNote &n : std::as_const(m_notes)) {
            if (n.id != noteID)
                remaining.append(n);
        }
        auto task = m_store.remove(noteID, remaining);
        const Status removed = co_await std::move(task);
        if (!self || generation != m_deletionGeneration)
            co_return;
        if (removed) {
            m_unconfirmedDocuments.remove(noteID);
            m_metadataWrites.remove(noteID);
            if (m_failedMetadata.remove(noteID))
                Q_EMIT failedMetadataChanged();
            m_notes.removeIf([&](const ScratchpadNote &n) { return n.id == noteID; });
            m_index.remove(noteID);
            Q_EMIT notesChanged();
            if (completion)
                completion(true);
        } else {
            m_deleted.remove(noteID);
            Q_EMIT deletedChanged();
            m_failedDeletions.insert(noteID);
            Q_EMIT failedDeletionsChanged();
            if (completion)
                completion(false);
        }
    });
}

void ScratchpadLibrary::removeAll(const QList<QUuid> &including)
{
    // Raising the number first makes loads and single deletions already under way ignore their
    // results.
    const qint64 generation = ++m_deletionGeneration;
    m_unconfirmedDocuments.clear();
    m_metadataWrites.clear();
    m_failedMetadata.clear();
    m_failedDeletions.clear();
    // These ids need not be in the list; marking them also blocks later saves for notes that were
    // never stored.
    for (const QUuid &id : including)
        m_deleted.insert(id);
    for (const ScratchpadNote &n : std::as_const(m_notes))
        m_deleted.insert(n.id);
    m_notes.clear();
    m_index.clear();
    m_deleteAllFailed = false;
    Q_EMIT failedMetadataChanged();
    Q_EMIT failedDeletionsChanged();
    Q_EMIT deletedChanged();
    Q_EMIT notesChanged();
    Q_EMIT deleteAllFailedChanged();
    QPointer<ScratchpadLibrary> self(this);
    enqueueWrite([this, self, generation]() -> QCoro::Task<void> {
        const Status removed = co_await m_store.removeAll();
        // A failure only raises the flag: the list stays empty and the ids stay marked. The
        // outcome of an earlier delete-all is ignored once a newer one has been requested.
        if (!self || removed || generation != m_deletionGeneration)
            co_return;
        m_deleteAllFailed = true;
        Q_EMIT deleteAllFailedChanged();
    });
}

QCoro::Task<QList<ScratchpadVersion>> ScratchpadLibrary::versions(QUuid noteID)
{
    // Saves queued before this call finish first, so the log is read after them.
    co_await waitForWrites();
    auto task = m_store.versionLog(noteID);
    const ScratchpadVersionLog log = co_await std::move(task);
    co_return log.versions;
}

} // namespace qh

#include "moc_ScratchpadLibrary.cpp"
