#pragma once

#include "ui/meetings/kit/MeetingNotesCopies.h"
#include "ui/meetings/page/MeetingPageModel.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qh {

// What the meeting page does for its header's actions and for edits that offer an undo: copies
// and the export (after the meeting's pending summary corrections are saved), writing the notes
// again and deleting the audio (each after asking), deleting the meeting, and the undo toast.
// Every command starts a task and returns at once; the tasks keep what they need, so one started
// just before the page goes (another meeting, another route), or confirmed in a dialog that
// outlived it, still finishes: a meeting whose document went with the page is read afresh by its
// id. Main thread.
class MeetingPageCommands final : public QObject, public MeetingNotesCopies {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPageCommands)
public:
    explicit MeetingPageCommands(MeetingPageModel &model, QObject *parent = nullptr);

    MeetingPageModel::HeaderActions headerActions();

    // Saves this meeting's pending summary drafts, waits for the library's queued writes and reads
    // the meeting again; false (with Summary shown, so the failing draft is in view) when a draft
    // could not be saved, or when the meeting could not be read.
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
    // What a task takes from the page as it starts.
    struct Settling {
        QUuid id;
        QPointer<MeetingPageModel> model;
        QPointer<MeetingDocument> document;
        MeetingPageServices services;
        Pasteboard *clipboard = nullptr;
    };
    // The meeting as it is on disk once its drafts are saved: the page's document read again, or
    // the meeting opened afresh once that went.
    struct Settled {
        // False when a draft could not be saved: nothing may leave, and Summary shows why.
        bool settled = false;
        QPointer<MeetingDocument> shown;
        std::unique_ptr<MeetingDocument> reopened;
        // None when the meeting could not be read.
        const MeetingDocument *document() const;
    };
    Settling settling() const;
    // What one copy put on the clipboard from the settled meeting (none when it could not be
    // read), and the toast's words for it.
    struct Copied {
        bool copied = false;
        QString message;
    };
    using CopyFrom = std::function<Copied(const MeetingDocument *document, Pasteboard *clipboard)>;
    // Settles the meeting, copies from it as `copy` says and shows the result's toast.
    QCoro::Task<void> copyFromMeeting(CopyFrom copy);
    static QCoro::Task<Settled> settle(Settling s);
    static QCoro::Task<void> rewriteNotes(Settling s, QPointer<MeetingPageCommands> self);
    static QCoro::Task<void> removeAudio(Settling s, QPointer<MeetingPageCommands> self);

    QPointer<MeetingPageModel> m_model;
};

} // namespace qh
