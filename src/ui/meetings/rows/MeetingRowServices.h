#pragma once

#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/records/MeetingRecord.h"
#include "meetings/store/MeetingStore.h"
#include "ui/meetings/rows/MeetingNotesCopy.h"

#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/ToastCenter.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qh {

class Clock;
class MeetingCoordinator;
class MeetingFeature;
class MeetingsNavigator;
class Pasteboard;

// Everything the past-meeting rows of one window read and do, as plain calls, so the rows can
// be drawn from fixed data and their actions tested without the whole meetings feature.
// `changed` tells every row to look again. Main thread.
class MeetingRowServices : public QObject {
    Q_OBJECT
public:
    explicit MeetingRowServices(QObject *parent = nullptr);
    // Wired to the feature's library, coordinator, notes service, preferences and drafts; the
    // copies go to `clipboard` (the application's, which ends a dictation's loan first), which
    // outlives the services.
    MeetingRowServices(MeetingFeature &feature, ToastCenter &toasts, QHDialogCenter &dialogs, Pasteboard &clipboard,
                       QWidget *dialogParent, QObject *parent = nullptr);

    MeetingsNavigator *navigator = nullptr;
    MeetingCoordinator *coordinator = nullptr; // the live indicator's recording
    Clock *clock = nullptr; // the hover delay and the shimmer; the system monotonic clock when unset
    QPointer<ToastCenter> toasts;
    QPointer<QHDialogCenter> dialogs;
    Pasteboard *clipboard = nullptr; // Copy Notes and Copy as Markdown; none: they fail with a toast

    // Reads. `liveState`: none unless the coordinator holds this meeting, else whether paused.
    std::function<std::optional<bool>(const QUuid &)> liveState;
    std::function<std::optional<MeetingNotesService::Activity::Kind>(const QUuid &)> activity;
    // The code of the notes service's failure for the meeting; empty unless it failed.
    std::function<QString(const QUuid &)> failureCode;
    // Why the AI can't be used here (the availability answer's reason); empty while it can.
    std::function<QString()> aiUnavailable;
    // None without a digest.
    std::function<std::optional<bool>(const QUuid &)> canWriteNotes;
    std::function<bool()> notesWithAI;
    // Whether the meeting's processing only waits for free disk space (the processor's own
    // answer, which the full disk's card follows too).
    std::function<bool(const QUuid &)> waitingForSpace;
    std::function<std::vector<library::TaskItem>(const QUuid &)> tasks;
    std::function<QString(const QDateTime &)> timeText;
    std::function<QString(double seconds)> durationText;
    std::function<std::optional<QString>(const MeetingStore::IndexEntry &)> appName;

    // Actions; each ends with the library refreshed where that is theirs to do.
    std::function<QCoro::Task<void>(QUuid)> writeNotes;
    std::function<QCoro::Task<void>(QUuid, MeetingPhase)> retry;
    // Saves the meeting's summary drafts; false when one could not be saved.
    std::function<QCoro::Task<bool>(QUuid)> flushDrafts;
    std::function<QCoro::Task<void>()> awaitPendingWrite;
    MeetingNotesTextLoader notesText;
    MeetingMarkdownLoader markdownExport;
    MeetingSaveFileChooser chooseSaveFile;
    std::function<QCoro::Task<void>(QUuid)> deleteMeeting;

    // Slots other areas fill in: the call application's tile (a MeetingAppTile of the entry's
    // app without it; any other widget is told "dimmed" through the widget property of that
    // name), the folder chip (a
    // folder-role QHChip is kept active with the row's highlight and shares the row's
    // folder-picker state; none without it) and the live recording indicator (the kit's cluster over
    // `coordinator` without it).
    std::function<QWidget *(const MeetingStore::IndexEntry &, QWidget *parent)> makeAppTile;
    std::function<QWidget *(const QUuid &meeting, QWidget *parent)> makeFolderChip;
    std::function<QWidget *(QWidget *parent)> makeRecordingCluster;

    void notifyChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

// The default texts of the subtitle line.
QString meetingRowTimeText(const QDateTime &start);
QString meetingRowDurationText(double seconds);

} // namespace qh
