#pragma once

#include "ui/meetings/kit/MeetingNotesCopies.h"
#include "ui/meetings/page/MeetingPageModel.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

namespace qh {

// What the meeting page does for its header's actions and for edits that offer an undo: copies
// and the export (after the meeting's pending summary corrections are saved), writing the notes
// again and deleting the audio (each after asking), deleting the meeting, and the undo toast.
// Every command starts a task and returns at once; the tasks keep what they need, so one started
// just before the page goes still finishes. Main thread.
class MeetingPageCommands final : public QObject, public MeetingNotesCopies {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPageCommands)
public:
    explicit MeetingPageCommands(MeetingPageModel &model, QObject *parent = nullptr);

    MeetingPageModel::HeaderActions headerActions();

    // Saves this meeting's pending summary drafts and waits for the library's queued writes;
    // false (with Summary shown, so the failing draft is in view) when a draft could not be saved.
    QCoro::Task<bool> settleSummaryEdits();
    QCoro::Task<void> copyNotes();
    QCoro::Task<void> copyMarkdown();
    QCoro::Task<void> copySection(QString key);
    // The same copies for the Summary tab's buttons, started and left to finish.
    void startCopyNotes() override;
    void startCopySection(const QString &sectionID) override;
    QCoro::Task<void> exportMarkdown();
    void writeAgain();
    void deleteAudio();
    QCoro::Task<void> deleteMeeting();
    // Shows `message` with "Undo" for 8 seconds and registers the same undo with the window's
    // undo stack under `actionName`; whichever is used first, the other no longer undoes, and
    // the step leaves the stack either way.
    void showUndoToast(const QString &message, const QString &actionName, std::function<void()> undo);

    QCoro::Task<void> retryProcessing();
    QCoro::Task<void> writeNotes();
    QCoro::Task<void> retryNotes();

Q_SIGNALS:
    // A started task finished (tests).
    void finished();

private:
    QCoro::Task<void> rewriteNotes();
    QCoro::Task<void> removeAudio();

    QPointer<MeetingPageModel> m_model;
};

} // namespace qh
