#pragma once

#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDraft.h"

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

class MeetingNotepad;

// Every summary draft of the running application: the ones with work to save (held until they
// are saved), flushing before a meeting's notes are read or replaced, and the freeze around
// deletions, after which drafts are either invalidated or resume. Main thread only.
class MeetingSummaryDrafts : public QObject {
    Q_OBJECT
public:
    explicit MeetingSummaryDrafts(QObject *parent = nullptr);
    ~MeetingSummaryDrafts() override;
    Q_DISABLE_COPY_MOVE(MeetingSummaryDrafts)

    const std::vector<std::shared_ptr<MeetingSummaryDraft>> &pending() const { return m_pending; }

    // Installs the draft's hooks, freezes it while its meeting is being deleted and tracks it.
    // `document` is the open meeting through which the draft edits.
    void add(const std::shared_ptr<MeetingSummaryDraft> &draft, MeetingDocument *document = nullptr);
    // A live draft of the meeting and field, made against notes of that generation, that still
    // has work: the page reuses it instead of starting another.
    std::shared_ptr<MeetingSummaryDraft> reusable(const QUuid &meeting, const QString &field, const QString &generation) const;

    // An editor of a meeting's other text that saves a while after the last change (My Notes,
    // the notepad): flush() saves it too, first, so that no way out of the application loses what
    // was typed last, and no reader of a meeting's notes misses it. `holds` says whether it holds
    // text of that meeting now. It leaves the list as `editor` is destroyed.
    void addDelayedSave(QObject *editor, std::function<bool(const QUuid &)> holds, std::function<bool()> pending,
                        std::function<QCoro::Task<void>()> save);
    // The meeting notepad's saves: its current meeting's lines within the save delay, and the
    // lines of earlier meetings that wait for a disk that refused them.
    void addNotepad(MeetingNotepad &notepad);

    // Saves the matching delayed saves and pending drafts (all meetings without an id); true when
    // no draft is left pending.
    QCoro::Task<bool> flush(std::optional<QUuid> meeting = {});
    QCoro::Task<bool> prepareToDelete(QUuid meeting);
    std::vector<std::shared_ptr<MeetingSummaryDraft>> beginDeleting(std::optional<QUuid> meeting);
    void finishDeleting(const QUuid &meeting, bool deleted);
    void finishDeletingAll(const std::optional<QSet<QUuid>> &kept);
    bool isDeleting(const QUuid &meeting) const;

    void draftChanged(const std::shared_ptr<MeetingSummaryDraft> &draft);

Q_SIGNALS:
    void pendingChanged();
    // After each successful write of a draft; `document` is null when it no longer exists.
    void didSave(const QUuid &meeting, qh::MeetingDocument *document);

private:
    std::vector<std::shared_ptr<MeetingSummaryDraft>> liveDrafts() const;
    void revive(const std::shared_ptr<MeetingSummaryDraft> &draft);

    struct DelayedSave {
        QPointer<QObject> editor;
        std::function<bool(const QUuid &)> holds;
        std::function<bool()> pending;
        std::function<QCoro::Task<void>()> save;
    };
    std::vector<DelayedSave> m_delayedSaves;
    std::vector<std::shared_ptr<MeetingSummaryDraft>> m_pending;
    std::vector<std::weak_ptr<MeetingSummaryDraft>> m_live;
    QHash<QUuid, int> m_deleting;
    int m_deletingAll = 0;
};

} // namespace qh
