/*
 * Carries edits from one editor to the library and decides when the tab may move on. An edit
 * raises m_revision, marks the session dirty and restarts the autosave timer; flush() submits the
 * blocks, and saveFinished() accepts the result if the revision still matches. whenSaved() parks
 * one action in m_afterSave until content and metadata are stored, and open() switches notes
 * through it. Deletion locks the session and can be undone, while discard() is final. Asynchronous
 * steps hold weak pointers and check the state again after waiting.
 */
#include "scratchpad/session/ScratchpadSession.h"

#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "scratchpad/notes/ScratchpadTransformsModel.h"
#include "scratchpad/session/ScratchpadSessionLibrary.h"

namespace qh {

namespace {

Error cancelledImport()
{
    return Error{QStringLiteral("cancelled"), QString(), QString()};
}

Error unreadableImage()
{
    return Error{ScratchpadNoteFiles::unreadableCode, QString(), QString()};
}

} // namespace

ScratchpadSession::ScratchpadSession(std::optional<QUuid> noteID, ScratchpadSessionLibrary *library, const EditorFactory &makeEditor,
                                     Clock &clock, std::optional<Duration> autosaveDelay, QObject *parent)
    : ScratchpadSessionPort(parent), m_library(library), m_clock(clock), m_autosaveDelay(autosaveDelay.value_or(defaultAutosaveDelay))
{
    // An ID that the library can't resolve is treated like no ID: the session gets a fresh one and
    // an empty document.
    std::optional<ScratchpadNote> note;
    if (noteID && library)
        note = library->note(*noteID);
    // A new note comes into being with its first non-empty save.
    m_noteID = note ? note->id : QUuid::createUuid();

    m_editor = makeEditor(note ? note->document.blocks : ScratchpadDocument::empty().blocks);
    // Makes the unique_ptr the sole owner; a parent left from the factory could delete the editor
    // while the session still uses it.
    m_editor->setParent(nullptr);
    m_editor->onChange = [this](const ScratchpadEditSource &source) { handleEdit(source); };
    m_editor->onEscape = [this] { return handleEscape(); };

    m_transforms = new ScratchpadTransformsModel(this);
    m_transforms->setSession(this);

    if (library) {
        // Every change of the failed set may change saveFailed.
        connect(library, &ScratchpadSessionLibrary::failedMetadataChanged, this, &ScratchpadSession::changed);
        connect(library, &ScratchpadSessionLibrary::notesChanged, this, &ScratchpadSession::changed);
    }
    refreshEditability();
    if (library) {
        connect(library, &ScratchpadSessionLibrary::deletedChanged, this, [this] {
            if (m_library)
                setDeletionLocked(m_library->deleted().contains(m_noteID));
        });
        // The signal reports later changes alone, so a note already in the deleted set has to be
        // locked here.
        setDeletionLocked(library->deleted().contains(m_noteID));
    }
}

// Left to QObject's child cleanup, the model would outlive m_editor, because members are destroyed
// before the base class deletes its children.
ScratchpadSession::~ScratchpadSession()
{
    // The transforms model refers to the editor through this session; it goes first.
    delete m_transforms;
    m_transforms = nullptr;
}

void ScratchpadSession::setBottomBar(BottomBar bar)
{
    if (m_bottomBar == bar)
        return;
    m_bottomBar = bar;
    Q_EMIT changed();
}

bool ScratchpadSession::saveFailed() const
{
    // Content and metadata fail independently, and a successful content save does not clear a
    // metadata failure.
    return m_contentSaveFailed || (m_library && m_library->failedMetadata().contains(m_noteID));
}

bool ScratchpadSession::hasNote() const
{
    return m_library && m_library->note(m_noteID).has_value();
}

QString ScratchpadSession::title() const
{
    if (m_library) {
        if (const std::optional<ScratchpadNote> note = m_library->note(m_noteID); note && !note->title.isEmpty())
            return note->title;
    }
    return tr("Untitled");
}

ScratchpadEditSource ScratchpadSession::mergedSource(const std::optional<ScratchpadEditSource> &pending, const ScratchpadEditSource &next)
{
    using Kind = ScratchpadEditSource::Kind;
    if (!pending)
        return next;
    // A transform's label wins over everything until it is saved; dictation over typing.
    if (pending->kind == Kind::Transform)
        return *pending;
    if (pending->kind == Kind::Dictated && next.kind == Kind::Typed)
        return *pending;
    // Typed followed by Dictated becomes Dictated, and a Transform replaces either.
    return next;
}

void ScratchpadSession::setDirty(bool dirty)
{
    if (m_isDirty == dirty)
        return;
    m_isDirty = dirty;
    Q_EMIT changed();
}

void ScratchpadSession::edited()
{
    if (onEdit)
        onEdit();
    Q_EMIT contentChanged();
}

void ScratchpadSession::handleEdit(const ScratchpadEditSource &source)
{
    if (m_isReadOnly || m_isDiscarded)
        return;
    // Makes the result of a save already in flight stale, so saveFinished() will not clear the
    // dirty flag for text it did not contain.
    ++m_revision;
    m_afterSave = nullptr; // a new edit cancels what waited for the save
    setDirty(true);
    edited();
    m_pendingSource = mergedSource(m_pendingSource, source);
    scheduleAutosave();
}

void ScratchpadSession::cancelAutosave()
{
    m_autosave.reset();
}

void ScratchpadSession::scheduleAutosave()
{
    // With the default delay, edits at 0 s and 1.5 s lead to one save at 3.5 s.
    cancelAutosave();
    m_autosave = m_clock.callAfter(m_autosaveDelay, this, [this] { flush(); });
}

void ScratchpadSession::flush()
{
    cancelAutosave();
    // Comes before the guards below, so a failed metadata write is retried even when the content
    // is clean.
    if (m_library)
        m_library->retryFailedMetadata(m_noteID);
    if (!m_isDirty || m_isReadOnly || m_isDiscarded || !m_library)
        return;
    if (m_submittedRevision == m_revision)
        return; // this revision's save is in flight
    const ScratchpadEditSource source = m_pendingSource.value_or(ScratchpadEditSource::typed());
    // Taken out now, so that edits made during this save collect an origin of their own;
    // saveFinished() puts it back on failure.
    m_pendingSource.reset();
    // Must be set before saveContent(), whose completion may run before it returns. Set
    // afterwards, it would stay behind and make flush() skip a retry of this revision.
    m_submittedRevision = m_revision;
    const qint64 revision = m_revision;
    const ScratchpadBlocks blocks = ScratchpadDocument::normalize(m_editor->projectedBlocks());
    QPointer<ScratchpadSession> self(this);
    m_library->saveContent(m_noteID, blocks, source, [self, revision, source](bool stored) {
        if (self)
            self->saveFinished(stored, revision, source);
    });
}

void ScratchpadSession::saveFinished(bool success, qint64 revision, const ScratchpadEditSource &source)
{
    // If revision 5 was submitted and an edit made it 6, the result for 5 is ignored.
    // m_submittedRevision may stay at 5, which does not hold up the save of 6.
    if (m_isDiscarded || revision != m_revision)
        return; // stale: a newer edit has its own save coming
    m_submittedRevision.reset();
    const bool failedBefore = m_contentSaveFailed;
    m_contentSaveFailed = !success;
    if (success) {
        setDirty(false);
        if (failedBefore)
            Q_EMIT changed();
        // The slot is emptied first because the action may fill it again. It goes back through
        // whenSaved() rather than running directly, since metadata may still be pending.
        if (std::function<void()> action = std::exchange(m_afterSave, nullptr))
            whenSaved(std::move(action));
        return;
    }
    // Nothing retries by itself: the next edit or the notice's Retry saves again, with this origin.
    m_pendingSource = source;
    // After a failed save the waiting action is dropped, so a tab does not close or switch notes
    // over unsaved text.
    m_afterSave = nullptr;
    Q_EMIT changed();
}

// Runs the action at once if nothing is outstanding, otherwise parks it. There is one slot, so a
// later call replaces an action still waiting, and a discarded or locked session drops the action.
void ScratchpadSession::whenSaved(std::function<void()> action)
{
    if (m_isDiscarded || m_deletionLocked)
        return;
    if (m_isDirty) {
        // Stored before flush(), because the save may complete inside that call. If this revision
        // is already in flight, flush() does nothing and the running save picks the action up.
        m_afterSave = std::move(action);
        flush();
        return;
    }
    if (m_library && m_library->metadataPending(m_noteID)) {
        m_library->retryFailedMetadata(m_noteID);
        m_afterSave = std::move(action);
        // The returned task is dropped on purpose: a QCoro task starts at once and goes on without
        // its handle.
        runAfterMetadata(m_revision, m_noteID);
        return;
    }
    action();
}

QCoro::Task<void> ScratchpadSession::runAfterMetadata(qint64 revision, QUuid noteID)
{
    QPointer<ScratchpadSession> self(this);
    QPointer<ScratchpadSessionLibrary> library = m_library;
    if (library && library->hasWrites()) {
        QCoro::Task<void> writes = library->waitForWrites();
        co_await writes;
    }
    // The revision check keeps an old waiter from running a newer action. If it waits at revision
    // 3 and an edit makes it 4, the slot may by now hold an action that depends on the save of 4.
    if (!self || self->m_isDiscarded || self->m_noteID != noteID || self->m_revision != revision || !self->m_library
        || self->m_library->metadataPending(noteID))
        co_return; // stays stored; a later successful save runs it
    if (std::function<void()> action = std::exchange(self->m_afterSave, nullptr))
        action();
}

void ScratchpadSession::open(const QUuid &noteID)
{
    if (m_deletionLocked || noteID == m_noteID || !m_library || m_library->deleted().contains(noteID) || !m_library->note(noteID))
        return;
    // A running transform stops at once; the suggestions, the instruction and the answer go with
    // the switch, so a switch that does not happen leaves them to the note still shown.
    if (m_transforms->isWorking())
        m_transforms->cancelTransform();
    QPointer<ScratchpadSession> self(this);
    // The action may run much later, so the lock, the library and the target note are tested again
    // inside it.
    whenSaved([self, noteID] {
        if (!self || self->m_deletionLocked || !self->m_library)
            return;
        ScratchpadSessionLibrary *library = self->m_library;
        const std::optional<ScratchpadNote> note = library->note(noteID);
        if (library->deleted().contains(noteID) || !note || (self->canOpenDocument && !self->canOpenDocument(noteID)))
            return;
        self->m_transforms->reset();
        // Sent while m_noteID still names the old note; noteChanged() follows once the new one is
        // loaded.
        self->edited();
        self->m_noteID = noteID;
        self->m_editor->load(note->document.blocks);
        self->m_editor->invalidateImageImports();
        self->refreshEditability();
        if (self->onDocumentOpened)
            self->onDocumentOpened();
        Q_EMIT self->noteChanged();
        Q_EMIT self->changed();
    });
}

bool ScratchpadSession::applyTransform(const QString &markdown, const ScratchpadTransformTarget &target, const ScratchpadEditSource &source)
{
    if (m_isReadOnly)
        return false;
    if (!m_editor->applyTransformResult(markdown, target, source))
        return false;
    // Set outright instead of merged, so the save carries the transform's origin whatever was
    // pending before.
    m_pendingSource = source;
    setDirty(true);
    flush();
    return true;
}

bool ScratchpadSession::applyRewrite(const QString &markdown, const ScratchpadTransformTarget &target, bool custom, const QString &prompt)
{
    return applyTransform(markdown, target, ScratchpadEditSource::transform(custom, prompt));
}

void ScratchpadSession::replaceDocument(const ScratchpadBlocks &blocks, const ScratchpadEditSource &source)
{
    if (m_isReadOnly)
        return;
    // The save below depends on the editor reporting this change through onChange: handleEdit()
    // sets the dirty flag without which flush() returns early.
    m_editor->replaceDocument(blocks, source);
    m_pendingSource = source;
    flush();
}

void ScratchpadSession::rename(const QString &title)
{
    if (m_isReadOnly)
        return;
    // Content goes first, because a new note does not exist in the library until its first save.
    flush();
    if (m_library)
        m_library->rename(m_noteID, title);
    Q_EMIT changed();
}

void ScratchpadSession::discard()
{
    // Set before the rest, so that edits, flushes and save results arriving from here on are
    // ignored. Unsaved text is not written; a caller that wants it stored goes through whenSaved()
    // first.
    m_isDiscarded = true;
    m_afterSave = nullptr;
    cancelAutosave();
    m_transforms->reset();
    m_editor->invalidateImageImports();
    edited();
}

void ScratchpadSession::refreshEditability()
{
    bool readOnly = m_deletionLocked;
    if (!readOnly && m_library) {
        // A note written by a newer release is only read.
        if (const std::optional<ScratchpadNote> note = m_library->note(m_noteID))
            readOnly = note->version >= 2;
    }
    // Passed on even if the flag is unchanged, so the editor gets its state at construction and
    // after each note switch. A note not yet in the library counts as editable.
    m_editor->setReadOnly(readOnly);
    if (m_isReadOnly == readOnly)
        return;
    m_isReadOnly = readOnly;
    Q_EMIT changed();
    Q_EMIT contentChanged();
}

void ScratchpadSession::setDeletionLocked(bool locked)
{
    if (m_isDiscarded || locked == m_deletionLocked)
        return;
    m_deletionLocked = locked;
    // Makes the session read-only before the clean-up below, so flush() can't submit content for a
    // note being deleted. The dirty flag is kept for a possible undo.
    refreshEditability();
    if (!locked) {
        // The deletion was undone or failed: edits made before it still get saved.
        if (m_isDirty)
            scheduleAutosave();
        return;
    }
    m_afterSave = nullptr;
    cancelAutosave();
    if (m_transforms->isWorking())
        m_transforms->cancelTransform();
    m_editor->invalidateImageImports();
    edited();
}

// True tells the editor that Escape was used up by stopping a transform; false leaves the key to
// others.
bool ScratchpadSession::handleEscape()
{
    if (!m_transforms->isWorking())
        return false;
    m_transforms->cancelTransform();
    return true;
}

QCoro::Task<std::optional<QString>> ScratchpadSession::imagePath(QUuid imageID)
{
    QPointer<ScratchpadSessionLibrary> library = m_library;
    if (!library)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> path = library->imagePath(imageID);
    co_return co_await path;
}

QCoro::Task<Result<ScratchpadImageRef>> ScratchpadSession::importImage(QByteArray data, int existingCount)
{
    // The session or the library may be destroyed at any co_await below, so both are reached
    // through weak pointers and tested after each wait.
    QPointer<ScratchpadSession> self(this);
    QPointer<ScratchpadSessionLibrary> library = m_library;
    if (!library)
        co_return unreadableImage();
    if (m_isDiscarded)
        co_return cancelledImport();
    // Remembered before the first wait, because open() may point the tab at another note
    // meanwhile.
    const QUuid noteID = m_noteID;
    if (library->hasWrites()) {
        QCoro::Task<void> writes = library->waitForWrites();
        co_await writes;
    }
    if (!self || !library)
        co_return unreadableImage();
    if (library->deleted().contains(noteID))
        co_return cancelledImport();
    QCoro::Task<Result<ScratchpadImageRef>> saving = library->saveImage(std::move(data), existingCount);
    Result<ScratchpadImageRef> stored = co_await saving;
    if (!stored)
        co_return stored;
    if (!self || !library || library->deleted().contains(noteID) || self->m_noteID != noteID || self->m_isDiscarded) {
        // The note this image was for is gone from the tab: keep no orphan file.
        if (library)
            library->removeImage(stored->id);
        co_return cancelledImport();
    }
    co_return stored;
}

} // namespace qh

#include "moc_ScratchpadSession.cpp"
