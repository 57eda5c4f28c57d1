#pragma once

#include "audio/SystemAudioMuteService.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/detection/MeetingCallObservation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <set>

namespace qh {

class FrontmostApplicationSource;
class MeetingFeature;
class MeetingSystemActivity;
class MicrophoneHoldersMonitor;

// The desktop's pieces behind the meetings as the application hands them in; the feature wires
// each into its coordinator. Any may be missing: a test host has no desktop.
struct MeetingDesktop {
    // The applications that own a window now; a call's candidates are among them.
    std::function<QList<RunningApplication>()> windowOwners;
    // Told of each call application found, so that its process's end is reported at once.
    std::function<void(qint32 pid, const QString &applicationId)> watchProcessExit;
    MeetingCallObserver *callObserver = nullptr;
    // Runs on a thread of its own.
    MicrophoneHoldersMonitor *holders = nullptr;
    FrontmostApplicationSource *frontmost = nullptr;
    // The idle lock of a recording, the sleep delay of a busy coordinator, sleep and wake.
    MeetingSystemActivity *activity = nullptr;
    // Keeps the output audible while a meeting records or a call runs.
    SystemAudioMuteService *mute = nullptr;
};

// Keeps the coordinator in step with the desktop: fills the coordinator's desktop closures,
// holds the locks they take and follows the desktop's signals. Main thread.
class MeetingDesktopLink final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingDesktopLink)

public:
    explicit MeetingDesktopLink(MeetingDesktop desktop, QObject *parent = nullptr);

    // Before the coordinator is built: its desktop closures, and the start of the holders
    // monitor; what the caller set already stays.
    void fill(MeetingCoordinator::Dependencies &c, std::function<void()> &startHolders);
    // Once the feature's coordinator exists: the desktop's signals reach it, the sleep lock and
    // the audible reasons follow its state. The link becomes the coordinator's child.
    void attach(MeetingFeature &feature);

private:
    QList<MeetingCandidate> runningCallApplications() const;
    void followState(const MeetingCoordinator &coordinator);

    MeetingDesktop m_desktop;
    std::shared_ptr<void> m_idleLock;
    std::shared_ptr<void> m_sleepLock;
    int64_t m_audibleSequence = 0;
    std::set<SystemAudioMuteService::AudibleReason> m_audibleReasons;
};

} // namespace qh
