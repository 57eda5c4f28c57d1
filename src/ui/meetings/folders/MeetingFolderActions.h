#pragma once

#include "core/Result.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingLibraryRecords.h"

#include <QHash>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qh {

class FolderMeetings;
class MeetingFolderLibrary;
class QHDialogCenter;
class ToastCenter;

// The services every view that changes folders needs. All are main-thread objects that outlive
// the views; the actions' tasks hold these references until they end.
struct FolderActionsEnvironment {
    MeetingFolderLibrary &folders;
    FolderMeetings &meetings;
    QHDialogCenter &dialogs;
    ToastCenter &toasts;
};

// The text shown for a failed folder change: the store's own reasons, "Try again." for others.
QString folderErrorMessage(const Error &error);

// Every meeting the library has indexed, offered to a series rule's filing of past meetings.
std::vector<MeetingSeriesCandidate> seriesCandidates(const QHash<QUuid, library::Digest> &digests);

// The "also add past meetings" choice of one series offer; every offer starts checked.
struct CheckboxState {
    bool isOn = true;
};
QWidget *makePastMeetingsToggle(std::shared_ptr<CheckboxState> state, QWidget *parent);

// The confirmed, user-facing folder changes that several views share: deleting after a
// confirmation, filing with the series-sync offers, and one error dialog for every failure.
// Keeps no state between calls; confirmed changes run in tasks that are not tied to any view.
class MeetingFolderActions {
public:
    static constexpr int kPastMeetingsLimit = 100;
    static constexpr auto kToastDuration = std::chrono::seconds(3);

    explicit MeetingFolderActions(FolderActionsEnvironment env) : m_env(env) {}

    void confirmDelete(const MeetingFolder &folder, std::function<void()> onDeleted) const;
    QCoro::Task<void> deleteFolder(MeetingFolder folder, std::function<void()> onDeleted) const;
    QCoro::Task<void> setMembership(QUuid meeting, MeetingFolder folder, bool isMember) const;
    void offerSeriesSync(const library::Digest &digest, const MeetingFolder &folder) const;
    void syncSeries(const MeetingSeriesKey &series, const MeetingFolder &folder, bool includingPast) const;
    QCoro::Task<void> applySeriesSync(MeetingSeriesKey series, MeetingFolder folder,
                                      std::optional<std::vector<MeetingSeriesCandidate>> candidates) const;
    void offerStopSync(const MeetingSeriesRule &rule, const MeetingFolder &folder) const;
    QCoro::Task<void> stopSyncing(MeetingSeriesRule rule) const;
    void showError(const Error &error) const;

    const FolderActionsEnvironment &environment() const { return m_env; }

private:
    FolderActionsEnvironment m_env;
};

} // namespace qh
