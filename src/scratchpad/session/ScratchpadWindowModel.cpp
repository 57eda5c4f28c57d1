/*
 * Keeps a window's ordered tabs and decides which one is active. A session comes in through
 * openSession or insertSession, and both hand it to attach, which takes ownership and wires its
 * callbacks, before activate selects it. It leaves through removeSession, which gives ownership
 * back; closeSession goes the same way but first waits for the note to be saved. Views follow the
 * state through changed(), while the window layer is told through the callbacks.
 */
#include "scratchpad/session/ScratchpadWindowModel.h"

#include "scratchpad/notes/ScratchpadHtmlWriter.h"
#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadTransformsModel.h"
#include "scratchpad/session/ScratchpadSessionLibrary.h"

#include <algorithm>

namespace qh {

ScratchpadWindowModel::ScratchpadWindowModel(ScratchpadSessionLibrary *library, SessionFactory makeSession, CopyText copyText,
                                             Clock &clock, QObject *parent)
    : QObject(parent), m_library(library), m_makeSession(std::move(makeSession)), m_copyText(std::move(copyText)), m_clock(clock)
{
}

ScratchpadWindowModel::~ScratchpadWindowModel()
{
    // The sessions are deleted here, while the model's members still exist; left to QObject they
    // would go after those members. Emptying the list first means that a lookup made during the
    // deletions finds no half-destroyed session.
    const QList<ScratchpadSession *> sessions = std::exchange(m_sessions, {});
    qDeleteAll(sessions);
}

ScratchpadSession *ScratchpadWindowModel::session(const QUuid &id) const
{
    for (ScratchpadSession *s : m_sessions) {
        if (s->id() == id)
            return s;
    }
    return nullptr;
}

ScratchpadSession *ScratchpadWindowModel::activeSession() const
{
    return m_activeID ? session(*m_activeID) : nullptr;
}

void ScratchpadWindowModel::setRenamingID(const std::optional<QUuid> &id)
{
    // Setting the same value again emits nothing, so a listener that writes the value back cannot
    // start a loop.
    if (m_renamingID == id)
        return;
    m_renamingID = id;
    Q_EMIT changed();
}

void ScratchpadWindowModel::setMergeCandidate(const std::optional<QString> &title)
{
    if (m_mergeCandidate == title)
        return;
    m_mergeCandidate = title;
    Q_EMIT changed();
}

ScratchpadSession *ScratchpadWindowModel::openSession(const std::optional<QUuid> &noteID)
{
    if (m_sessions.size() >= maximumSessions)
        return nullptr;
    // A deleted or unknown note opens no tab, and without a library no existing note can. Without
    // an id the check is skipped and a new note is made.
    if (noteID && (!m_library || m_library->deleted().contains(*noteID) || !m_library->note(*noteID)))
        return nullptr;
    std::unique_ptr<ScratchpadSession> made = m_makeSession(noteID);
    ScratchpadSession *s = made.get();
    attach(std::move(made), int(m_sessions.size()));
    activate(s->id());
    return s;
}

void ScratchpadWindowModel::attach(std::unique_ptr<ScratchpadSession> owned, int index)
{
    ScratchpadSession *s = owned.release();
    s->setParent(this);
    m_sessions.insert(index, s);
    const QUuid id = s->id();
    // The callbacks below stay installed in the session after removeSession, so they can run when
    // this window is gone. They therefore hold guarded pointers and do nothing once the window has
    // been destroyed.
    QPointer<ScratchpadWindowModel> self(this);
    QPointer<ScratchpadSession> weak(s);
    s->onEdit = [self, id] {
        if (self && self->onSessionEdited)
            self->onSessionEdited(id);
    };
    // With no canOpenDocument installed every note may be opened; once the window is gone none
    // may.
    s->canOpenDocument = [self](const QUuid &note) { return self && (!self->canOpenDocument || self->canOpenDocument(note)); };
    s->onDocumentOpened = [self, weak] {
        if (self && weak && self->m_activeID == weak->id() && self->onActivate)
            self->onActivate(weak);
    };
    // The editor's notices (an image refused) are errors of this window; a copy from the text
    // arms the same watch as the Copy button. Set again when the tab moves to another window.
    if (ScratchpadEditorPort *editor = s->editor()) {
        editor->onNotice = [self](const QString &text) {
            if (self)
                self->showNotice(text, true);
        };
        editor->onCopied = [self, weak](qint64 changeCount) {
            if (self && weak && self->onCopied)
                self->onCopied(weak, changeCount);
        };
    }
    if (ScratchpadTransformsModel *transforms = s->transforms()) {
        transforms->onNotice = [self](const QString &text, bool isError) {
            if (self)
                self->showNotice(text, isError);
        };
    }
    // Detached again in removeSession.
    connect(s, &ScratchpadSession::changed, this, &ScratchpadWindowModel::changed);
    Q_EMIT changed();
}

void ScratchpadWindowModel::activate(const QUuid &id)
{
    if (m_activeID == id)
        return;
    ScratchpadSession *next = session(id);
    if (!next)
        return;
    // This must run before m_activeID changes, since activeSession() looks the current tab up by
    // that id.
    if (ScratchpadSession *current = activeSession())
        current->flush(); // leaving a tab saves its edits
    m_activeID = id;
    Q_EMIT changed();
    if (onActivate)
        onActivate(next);
}

std::unique_ptr<ScratchpadSession> ScratchpadWindowModel::removeSession(const QUuid &id)
{
    ScratchpadSession *s = session(id);
    if (!s)
        return nullptr;
    const int i = int(m_sessions.indexOf(s));
    m_sessions.removeAt(i);
    disconnect(s, &ScratchpadSession::changed, this, &ScratchpadWindowModel::changed);
    // Without a parent the session belongs to the returned pointer alone; otherwise this model's
    // destruction would delete it as well.
    s->setParent(nullptr);
    std::unique_ptr<ScratchpadSession> removed(s);
    // The tab that moves into the gap becomes active, or the new last one. With A, B, C, removing
    // B (index 1) selects C; removing C gives min(2, 1) and selects B.
    if (m_activeID == id)
        m_activeID = m_sessions.isEmpty() ? std::nullopt : std::optional<QUuid>(m_sessions[std::min(i, int(m_sessions.size()) - 1)]->id());
    if (m_sessions.isEmpty() && onEmpty) {
        // The window left empty ends first: its views then take the last tab down out of sight,
        // so the keyboard and a screen reader are not handed to the controls left behind.
        onEmpty();
        Q_EMIT changed();
        return removed;
    }
    Q_EMIT changed();
    // This also runs when an inactive tab was removed, and then passes the unchanged active
    // session.
    if (ScratchpadSession *active = activeSession(); active && onActivate)
        onActivate(active);
    return removed;
}

void ScratchpadWindowModel::closeSession(const QUuid &id)
{
    ScratchpadSession *s = session(id);
    if (!s)
        return;
    if (ScratchpadTransformsModel *transforms = s->transforms(); transforms && transforms->isWorking())
        transforms->cancelTransform();
    QPointer<ScratchpadWindowModel> self(this);
    QPointer<ScratchpadSession> weak(s);
    s->whenSaved([self, weak] {
        // The action may run later than this call. A tab that has moved to another window by then
        // is no longer in m_sessions and must stay open.
        if (!self || !weak || !self->m_sessions.contains(weak.data()))
            return;
        weak->discard();
        // Freed after the session's own call into this action has returned.
        std::unique_ptr<ScratchpadSession> removed = self->removeSession(weak->id());
        if (removed)
            removed.release()->deleteLater();
    });
}

void ScratchpadWindowModel::closeAllSessions()
{
    // Closing can remove tabs while we walk: walk a snapshot of the ids.
    QList<QUuid> ids;
    for (ScratchpadSession *s : m_sessions)
        ids.append(s->id());
    for (const QUuid &id : ids)
        closeSession(id);
}

bool ScratchpadWindowModel::insertSession(std::unique_ptr<ScratchpadSession> s, int index, bool atEnd)
{
    // Ownership has already passed to the parameter, so a session refused because the window is
    // full is destroyed on return.
    if (!s || m_sessions.size() >= maximumSessions)
        return false;
    const int at = atEnd ? int(m_sessions.size()) : std::clamp(index, 0, int(m_sessions.size()));
    // The id is read now because s is null after the move into attach.
    const QUuid id = s->id();
    attach(std::move(s), at);
    activate(id);
    return true;
}

void ScratchpadWindowModel::moveSession(const QUuid &id, int index)
{
    ScratchpadSession *s = session(id);
    if (!s)
        return;
    m_sessions.removeOne(s);
    // The index counts positions after the removal, as the Reorder target of tabDrag does: moving
    // A to 2 in A, B, C inserts it into B, C and gives B, C, A.
    m_sessions.insert(std::clamp(index, 0, int(m_sessions.size())), s);
    Q_EMIT changed();
}

void ScratchpadWindowModel::flushSessions()
{
    // The loop walks a copy, so a flush that leads to a change of m_sessions cannot upset it.
    const QList<ScratchpadSession *> sessions = m_sessions;
    for (ScratchpadSession *s : sessions)
        s->flush();
}

void ScratchpadWindowModel::copyActiveNote()
{
    ScratchpadSession *s = activeSession();
    if (!s || s->editor()->isEmpty())
        return;
    const ScratchpadBlocks blocks = ScratchpadDocument::normalize(s->editor()->projectedBlocks());
    // The charset is declared so that a program pasting the HTML decodes non-ASCII text as UTF-8.
    const QString html = QStringLiteral("<meta charset=\"utf-8\">") + scratchpadHTML(blocks);
    const qint64 changeCount = m_copyText ? m_copyText(scratchpadMarkdown(blocks), html) : 0;
    if (onCopied)
        onCopied(s, changeCount);
    showNotice(tr("Copied to clipboard"), false);
}

void ScratchpadWindowModel::showNotice(const QString &text, bool isError)
{
    // A fresh id makes two notices with the same text compare unequal, so a repeat can be told
    // from the one before.
    m_notice = Notice{QUuid::createUuid(), text, isError};
    // Every notice, an error as well, stays its two seconds from the latest call.
    m_noticeTask = m_clock.callAfter(noticeDuration, this, [this] {
        m_notice.reset();
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

} // namespace qh

#include "moc_ScratchpadWindowModel.cpp"
