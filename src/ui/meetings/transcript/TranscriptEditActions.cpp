/*
 * Runs transcript edits as coroutines: each one writes through the meeting document, then awaits
 * the library refresh. The start methods launch these tasks without awaiting them and emit
 * finished() at the end, while merging and marking a voice also offer an undo toast. Either the
 * document or this object may disappear while a task is suspended, so tasks copy what they need
 * first and recheck guarded pointers afterwards.
 */
#include "ui/meetings/transcript/TranscriptEditActions.h"

#include "meetings/document/MeetingDocument.h"

#include <QCoreApplication>

namespace qh {

namespace {

QString tx(const char *text)
{
    return QCoreApplication::translate("TranscriptEditActions", text);
}

// Runs a task to its end without anyone awaiting it; `done` runs afterwards.
template<typename T>
void detach(QCoro::Task<T> task, QPointer<TranscriptEditActions> owner)
{
    // The lambda captures nothing and takes its state as parameters, because a coroutine frame
    // copies parameters but not the closure. With captures, the state would be gone once detach
    // returns and the task resumes.
    auto runner = [](QCoro::Task<T> t, QPointer<TranscriptEditActions> o) -> QCoro::Task<void> {
        co_await std::move(t);
        // Emitted after any normal completion, including an early return for a missing document or
        // a merge that gave false; the task's result is dropped.
        if (o)
            Q_EMIT o->finished();
    };
    runner(std::move(task), owner);
}

} // namespace

// The id and both stores are taken now because an undo may run after the document is gone. The
// stores are held as plain pointers, so they must outlive every undo step handed out.
TranscriptEditActions::TranscriptEditActions(MeetingDocument &document, UndoToast undoToast, LibraryRefresh refresh, QObject *parent)
    : QObject(parent), m_document(&document), m_meeting(document.id()), m_store(&document.store()),
      m_people(&document.peopleStore()), m_undoToast(std::move(undoToast)), m_refresh(std::move(refresh))
{
}

// Wraps an edit in a function that can be called later, even after this object is destroyed.
// Everything is captured by value or guarded pointer, never through a bare `this`.
std::function<void()> TranscriptEditActions::undoStep(DocumentEdit edit)
{
    auto run = [](QPointer<TranscriptEditActions> owner, QPointer<MeetingDocument> document, QUuid meeting, MeetingStore *store,
                  MeetingPeopleStore *people, LibraryRefresh refresh, DocumentEdit edit) -> QCoro::Task<void> {
        // Decided when the undo runs, not when the toast is shown. An open document is edited
        // directly; otherwise a temporary one is built from the id and stores, and it lives in the
        // coroutine frame until its edit has finished.
        if (document) {
            co_await edit(*document);
        } else {
            MeetingDocument reopened(meeting, *store, *people);
            co_await edit(reopened);
        }
        co_await refreshLibrary(refresh);
        if (owner)
            Q_EMIT owner->finished();
    };
    return [owner = QPointer<TranscriptEditActions>(this), document = m_document, meeting = m_meeting, store = m_store,
            people = m_people, refresh = m_refresh, edit = std::move(edit), run] {
        run(owner, document, meeting, store, people, refresh, edit);
    };
}

TranscriptEditActions::~TranscriptEditActions() = default;

// The refresh is copied into the task, not read from the actions: an edit written after the
// user left the page must still reach the library's digest and task owners.
QCoro::Task<void> TranscriptEditActions::refreshLibrary(LibraryRefresh refresh)
{
    if (refresh)
        co_await refresh();
}

QCoro::Task<void> TranscriptEditActions::rename(QString speaker, QString name)
{
    // Copied before the first suspension, since `this` may be gone on resuming. Nothing after the
    // await reads a member, so no guard on the actions is needed here.
    LibraryRefresh refresh = m_refresh;
    QPointer<MeetingDocument> document = m_document;
    if (!document)
        co_return;
    co_await document->renameSpeaker(speaker, name);
    co_await refreshLibrary(refresh);
}

// Gives true only if the merge was saved and this object still exists, so false does not prove
// that nothing was written.
QCoro::Task<bool> TranscriptEditActions::merge(QString speaker, QString into)
{
    QPointer<TranscriptEditActions> self(this);
    LibraryRefresh refresh = m_refresh;
    QPointer<MeetingDocument> document = m_document;
    if (!document)
        co_return false;
    const std::optional<QString> merged = co_await document->mergeSpeaker(speaker, into);
    if (!merged)
        co_return false;
    // The document answers with the merged voice whether or not the write went through; its
    // save-failure flag, set or cleared by this very save, tells which.
    const bool stored = document && !document->saveFailed();
    // Runs before the result is checked, so the library is refreshed even when the save failed or
    // the page was left. The save flag is read before this await, while it still describes this
    // save.
    co_await refreshLibrary(refresh);
    if (!stored || !self)
        co_return false;
    const QString voice = *merged;
    if (m_undoToast)
        m_undoToast(tx("Voices merged."), tx("Merge Voices"),
                    undoStep([voice](MeetingDocument &d) { return d.unmergeSpeaker(voice); }));
    co_return true;
}

QCoro::Task<bool> TranscriptEditActions::markAsUser(QString speaker)
{
    QPointer<TranscriptEditActions> self(this);
    LibraryRefresh refresh = m_refresh;
    QPointer<MeetingDocument> document = m_document;
    if (!document)
        co_return false;
    // Read before the write, which would replace it. If nobody was marked, this is empty and the
    // undo passes that empty value back.
    const std::optional<QString> previous = document->edits().selfSpeaker;
    co_await document->markSelfSpeaker(speaker);
    const bool stored = document && !document->saveFailed();
    co_await refreshLibrary(refresh);
    if (!stored || !self)
        co_return false;
    if (m_undoToast)
        m_undoToast(tx("Marked as you."), tx("Mark as You"),
                    undoStep([previous](MeetingDocument &d) { return d.setSelfSpeaker(previous); }));
    co_return true;
}

// The strings are taken by value so the coroutine frame owns them across suspensions; the start
// methods pass references that may not last that long.
QCoro::Task<void> TranscriptEditActions::editLine(QString lineID, QString text)
{
    LibraryRefresh refresh = m_refresh;
    QPointer<MeetingDocument> document = m_document;
    if (!document)
        co_return;
    co_await document->setLineText(lineID, text);
    co_await refreshLibrary(refresh);
}

QCoro::Task<void> TranscriptEditActions::assignLine(QString lineID, std::optional<QString> speaker)
{
    LibraryRefresh refresh = m_refresh;
    QPointer<MeetingDocument> document = m_document;
    if (!document)
        co_return;
    // An empty speaker is passed on as it is; the document decides what it means.
    co_await document->reassignLine(lineID, speaker);
    co_await refreshLibrary(refresh);
}

QCoro::Task<void> TranscriptEditActions::setLineRemoved(QString lineID, bool removed)
{
    LibraryRefresh refresh = m_refresh;
    QPointer<MeetingDocument> document = m_document;
    if (!document)
        co_return;
    co_await document->setLineRemoved(lineID, removed);
    co_await refreshLibrary(refresh);
}

void TranscriptEditActions::startRename(const QString &speaker, const QString &name)
{
    detach(rename(speaker, name), this);
}

void TranscriptEditActions::startMerge(const QString &speaker, const QString &into)
{
    // The merge shows its own undo toast, so its bool can be ignored here.
    detach(merge(speaker, into), this);
}

void TranscriptEditActions::startMarkAsUser(const QString &speaker)
{
    detach(markAsUser(speaker), this);
}

void TranscriptEditActions::startEditLine(const QString &lineID, const QString &text)
{
    detach(editLine(lineID, text), this);
}

void TranscriptEditActions::startAssignLine(const QString &lineID, const std::optional<QString> &speaker)
{
    detach(assignLine(lineID, speaker), this);
}

void TranscriptEditActions::startSetLineRemoved(const QString &lineID, bool removed)
{
    detach(setLineRemoved(lineID, removed), this);
}

} // namespace qh

#include "moc_TranscriptEditActions.cpp"
