/*
 * Tracks summary drafts by weak reference and holds strong ones only to those with work left, so
 * unsaved text outlives the page that edited it. Drafts report back through the hooks that add()
 * installs: a change moves the draft into or out of m_pending, and a save is passed on as didSave.
 * flush() runs the delayed editor saves first and the pending drafts after them. A deletion is a
 * bracket: beginDeleting(), directly or through prepareToDelete(), raises a count and freezes
 * drafts, and the matching finish call lowers it and invalidates or revives them. A begin without
 * its finish leaves drafts frozen.
 */
#include "meetings/document/MeetingSummaryDrafts.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingNotepad.h"

#include <QPointer>

namespace qh {

MeetingSummaryDrafts::MeetingSummaryDrafts(QObject *parent) : QObject(parent) {}

MeetingSummaryDrafts::~MeetingSummaryDrafts() = default;

std::vector<std::shared_ptr<MeetingSummaryDraft>> MeetingSummaryDrafts::liveDrafts() const
{
    std::vector<std::shared_ptr<MeetingSummaryDraft>> drafts;
    // The strong copies let callers invalidate or revive drafts in a loop while hooks change
    // m_pending.
    for (const auto &weak : m_live)
        if (auto draft = weak.lock())
            drafts.push_back(draft);
    return drafts;
}

void MeetingSummaryDrafts::add(const std::shared_ptr<MeetingSummaryDraft> &draft, MeetingDocument *document)
{
    QPointer<MeetingSummaryDrafts> registry(this);
    // The hook is stored in the draft itself, so a strong pointer here would be a cycle that keeps
    // the draft alive for good.
    std::weak_ptr<MeetingSummaryDraft> weak = draft;
    draft->changed = [registry, weak] {
        if (auto d = weak.lock(); d && registry)
            registry->draftChanged(d);
    };
    QPointer<MeetingDocument> page(document);
    const QUuid meeting = draft->meeting();
    draft->saved = [registry, page, meeting] {
        if (registry)
            Q_EMIT registry->didSave(meeting, page.data());
    };
    // A draft opened in the middle of a deletion starts frozen like those beginDeleting() caught,
    // and being in m_live it is released by the same finish call.
    if (isDeleting(meeting))
        draft->setFrozen(true);
    std::erase_if(m_live, [](const auto &w) { return w.expired(); });
    m_live.push_back(draft);
}

std::shared_ptr<MeetingSummaryDraft> MeetingSummaryDrafts::reusable(const QUuid &meeting, const QString &field,
                                                                  const QString &generation) const
{
    for (const auto &draft : liveDrafts()) {
        if (!draft->isInvalidated() && draft->meeting() == meeting && draft->field() == field
            && draft->base().generation == generation && (draft->isWriting() || draft->hasUnsavedChanges()))
            return draft;
    }
    return nullptr;
}

void MeetingSummaryDrafts::draftChanged(const std::shared_ptr<MeetingSummaryDraft> &draft)
{
    const auto it = std::find(m_pending.begin(), m_pending.end(), draft);
    // Membership of m_pending follows the draft's state, and the signal is sent only when
    // membership changes. Removal may drop the registry's last strong reference; the hook's own
    // locked pointer keeps the draft alive until this returns.
    if (draft->isInvalidated() || (!draft->isWriting() && !draft->hasUnsavedChanges())) {
        if (it != m_pending.end()) {
            std::erase(m_pending, draft);
            Q_EMIT pendingChanged();
        }
    } else if (it == m_pending.end()) {
        m_pending.push_back(draft);
        Q_EMIT pendingChanged();
    }
}

void MeetingSummaryDrafts::addDelayedSave(QObject *editor, std::function<bool(const QUuid &)> holds,
                                          std::function<bool()> pending, std::function<QCoro::Task<void>()> save)
{
    std::erase_if(m_delayedSaves, [](const DelayedSave &d) { return !d.editor; });
    m_delayedSaves.push_back({editor, std::move(holds), std::move(pending), std::move(save)});
    // By the time destroyed is emitted the QPointer may already be null, so both forms are tested.
    // The raw pointer is only compared, never dereferenced.
    connect(editor, &QObject::destroyed, this, [this, editor] {
        std::erase_if(m_delayedSaves, [editor](const DelayedSave &d) { return !d.editor || d.editor == editor; });
    });
}

void MeetingSummaryDrafts::addNotepad(MeetingNotepad &notepad)
{
    // The notepad moves on to the next meeting while an earlier one's refused lines wait for the
    // disk: a reader of that earlier meeting's notes asks for them by its own id.
    QPointer<MeetingNotepad> pad(&notepad);
    addDelayedSave(
        &notepad, [pad](const QUuid &id) { return pad && pad->holdsUnsavedLines(id); },
        [pad] { return pad && pad->hasPendingSave(); },
        [pad]() -> QCoro::Task<void> {
            // Captures live in the closure, not in the coroutine frame, so the pointer is copied
            // into the frame before the first suspension.
            const QPointer<MeetingNotepad> held = pad;
            if (held)
                co_await held->savePending();
        });
}

QCoro::Task<bool> MeetingSummaryDrafts::flush(std::optional<QUuid> meeting)
{
    QPointer<MeetingSummaryDrafts> self(this);
    // The list may change while a save runs: each is taken from a copy, and skipped once its editor went.
    const std::vector<DelayedSave> delayed = m_delayedSaves;
    for (const DelayedSave &d : delayed) {
        // pending() is asked only when the editor's turn comes, so one that was saved during an
        // earlier await is skipped.
        if (!d.editor || (meeting && !d.holds(*meeting)) || !d.pending())
            continue;
        auto saving = d.save();
        co_await std::move(saving);
        // The registry may be destroyed during any await, so no member is touched again before
        // this check.
        if (!self)
            co_return false;
    }
    const auto matches = [meeting](const std::shared_ptr<MeetingSummaryDraft> &d) { return !meeting || d->meeting() == *meeting; };
    // Each draft once per call: one whose save fails stays pending and makes the call false.
    QSet<MeetingSummaryDraft *> flushed;
    // The scan restarts after each await because a flush changes m_pending and would invalidate an
    // iterator. With A and B pending and A failing, pass one flushes A, pass two skips it and
    // flushes B, pass three finds nothing, and the result is false because A remains.
    for (;;) {
        // The strong copy keeps the draft alive when its own save removes it from m_pending.
        std::shared_ptr<MeetingSummaryDraft> next;
        for (const auto &draft : m_pending) {
            if (matches(draft) && !flushed.contains(draft.get())) {
                next = draft;
                break;
            }
        }
        if (!next)
            break;
        flushed.insert(next.get());
        auto flushing = next->flush();
        co_await flushing;
        if (!self)
            co_return false;
    }
    co_return std::none_of(m_pending.begin(), m_pending.end(), matches);
}

// True means the meeting is frozen and one finishDeleting() is owed; false means this call froze
// nothing.
QCoro::Task<bool> MeetingSummaryDrafts::prepareToDelete(QUuid meeting)
{
    QPointer<MeetingSummaryDrafts> self(this);
    auto flushing = flush(meeting);
    const bool flushed = co_await flushing;
    if (!self || !flushed)
        co_return false;
    // Checked again after the await, since a draft may have gained changes in the meantime.
    // Nothing suspends between this check and the freeze.
    if (std::any_of(m_pending.begin(), m_pending.end(), [&](const auto &d) { return d->meeting() == meeting; }))
        co_return false;
    beginDeleting(meeting);
    co_return true;
}

std::vector<std::shared_ptr<MeetingSummaryDraft>> MeetingSummaryDrafts::beginDeleting(std::optional<QUuid> meeting)
{
    // Counts let deletions overlap: two of the same meeting make 2, and the first finish leaves 1,
    // so its drafts stay frozen until the second.
    if (meeting)
        ++m_deleting[*meeting];
    else
        ++m_deletingAll;
    std::vector<std::shared_ptr<MeetingSummaryDraft>> frozen;
    for (const auto &draft : liveDrafts()) {
        if (meeting && draft->meeting() != *meeting)
            continue;
        draft->setFrozen(true);
        draft->cancelDebounce();
        frozen.push_back(draft);
    }
    return frozen;
}

void MeetingSummaryDrafts::revive(const std::shared_ptr<MeetingSummaryDraft> &draft)
{
    // Another deletion still covering the meeting keeps it frozen.
    if (m_deletingAll >= 1 || m_deleting.contains(draft->meeting()) || !draft->isFrozen() || draft->isInvalidated())
        return;
    // Unfrozen first, then flushed to write what waited during the freeze. The flush is not
    // awaited, so the finish calls do not wait for its outcome.
    draft->setFrozen(false);
    if (draft->isWriting() || draft->hasUnsavedChanges())
        draft->flush();
}

void MeetingSummaryDrafts::finishDeleting(const QUuid &meeting, bool deleted)
{
    // The entry is removed at zero, not stored as 0, because isDeleting() and revive() test with
    // contains(). The default of 1 makes a finish without a begin end at zero too. This comes
    // before the loop, as revive() reads the count.
    const int count = m_deleting.value(meeting, 1) - 1;
    if (count <= 0)
        m_deleting.remove(meeting);
    else
        m_deleting.insert(meeting, count);
    for (const auto &draft : liveDrafts()) {
        if (draft->meeting() != meeting)
            continue;
        if (deleted)
            draft->invalidate();
        else
            revive(draft);
    }
}

void MeetingSummaryDrafts::finishDeletingAll(const std::optional<QSet<QUuid>> &kept)
{
    --m_deletingAll;
    for (const auto &draft : liveDrafts()) {
        // Without a set every draft is offered to revive(); with one, drafts of meetings outside
        // it are invalidated, so an empty set invalidates all live drafts.
        if (kept && !kept->contains(draft->meeting()))
            draft->invalidate();
        else
            revive(draft);
    }
}

bool MeetingSummaryDrafts::isDeleting(const QUuid &meeting) const
{
    return m_deletingAll > 0 || m_deleting.contains(meeting);
}

} // namespace qh

#include "moc_MeetingSummaryDrafts.cpp"
