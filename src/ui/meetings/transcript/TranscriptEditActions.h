#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qh {

class MeetingDocument;
class MeetingPeopleStore;
class MeetingStore;

// The meeting page's side of the Transcript tab's edits: each change goes through the open
// meeting's document, which writes "edits.json" and publishes the new edits, then the library
// re-reads the meeting. Merging voices and marking a voice as the user's own offer an undo, but
// only once the write is known to have succeeded: a toast saying "Voices merged." over a merge
// that was never stored would be false, and its undo would undo nothing. Main thread; every
// operation is a task the caller may drop (the document outliving the page is not assumed).
class TranscriptEditActions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptEditActions)
public:
    // Shows a toast with an Undo and registers the same undo with the window under the action
    // name; the page routes it to its toast centre and undo stack.
    using UndoToast = std::function<void(const QString &message, const QString &actionName, std::function<void()> undo)>;
    // Re-reads the meeting into the library (digest, task owners); may be empty.
    using LibraryRefresh = std::function<QCoro::Task<void>()>;

    TranscriptEditActions(MeetingDocument &document, UndoToast undoToast, LibraryRefresh refresh = {}, QObject *parent = nullptr);
    ~TranscriptEditActions() override;

    QCoro::Task<void> rename(QString speaker, QString name);
    // True when the merge was stored (and its toast shown).
    QCoro::Task<bool> merge(QString speaker, QString into);
    QCoro::Task<bool> markAsUser(QString speaker);
    QCoro::Task<void> editLine(QString lineID, QString text);
    QCoro::Task<void> assignLine(QString lineID, std::optional<QString> speaker);
    QCoro::Task<void> setLineRemoved(QString lineID, bool removed);

    // Fire-and-forget forms for signal connections.
    void startRename(const QString &speaker, const QString &name);
    void startMerge(const QString &speaker, const QString &into);
    void startMarkAsUser(const QString &speaker);
    void startEditLine(const QString &lineID, const QString &text);
    void startAssignLine(const QString &lineID, const std::optional<QString> &speaker);
    void startSetLineRemoved(const QString &lineID, bool removed);

Q_SIGNALS:
    // A started task finished (tests and the page's busy state).
    void finished();

private:
    static QCoro::Task<void> refreshLibrary(LibraryRefresh refresh);
    // An undo runs on the page's document, or on one opened afresh when the page (and its
    // document) went while the toast still offered it.
    using DocumentEdit = std::function<QCoro::Task<void>(MeetingDocument &)>;
    std::function<void()> undoStep(DocumentEdit edit);

    QPointer<MeetingDocument> m_document;
    QUuid m_meeting;
    MeetingStore *m_store;
    MeetingPeopleStore *m_people;
    UndoToast m_undoToast;
    LibraryRefresh m_refresh;
};

} // namespace qh
