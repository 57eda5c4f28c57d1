/*
 * Connects the meeting coordinator to the desktop in two steps. fill() puts closures into the
 * coordinator's dependencies, and attach() later routes desktop signals to the finished
 * coordinator. From then on the coordinator's own signals lead back into followState(), which
 * works out the sleep lock and the audible reasons from its current state. Several closures
 * capture the link or a raw desktop pointer, so those objects must outlive the calls.
 */
#include "meetings/feature/MeetingDesktop.h"

#include "meetings/coordinator/MeetingSystemActivity.h"
#include "meetings/detection/MeetingCatalog.h"
#include "meetings/detection/MicrophoneHoldersMonitor.h"
#include "meetings/feature/MeetingFeature.h"
#include "shell/FrontmostApplicationSource.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QSet>

namespace qh {

MeetingDesktopLink::MeetingDesktopLink(MeetingDesktop desktop, QObject *parent) : QObject(parent), m_desktop(std::move(desktop)) {}

void MeetingDesktopLink::fill(MeetingCoordinator::Dependencies &c, std::function<void()> &startHolders)
{
    if (!c.openURL)
        c.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (QPointer<FrontmostApplicationSource> frontmost = m_desktop.frontmost; frontmost && !c.frontmostCallApp)
        c.frontmostCallApp = [frontmost]() -> std::optional<QString> {
            // Tested at each call, because the source may be deleted after the closure was stored;
            // the answer is then no application.
            return frontmost ? frontmost->frontmostApplicationId() : std::nullopt;
        };
    if (MeetingCallObserver *observer = m_desktop.callObserver; observer && !c.observeCall)
        c.observeCall = [observer](MeetingCandidate candidate, AXReadBudget budget) -> QCoro::Task<MeetingCallObservation> {
            // The observer is a capture and lives in the closure, not in the coroutine's frame. It
            // is read before the first suspension; using it after the co_await would need the
            // closure to be still alive.
            auto observing = observer->observe(std::move(candidate), budget);
            co_return co_await observing;
        };
    if (m_desktop.windowOwners && !c.runningCallApplications)
        c.runningCallApplications = [this] { return runningCallApplications(); };
    if (!c.holdRecordingActivity)
        c.holdRecordingActivity = [this](bool on) {
            if (!on) {
                m_idleLock.reset();
                return;
            }
            // A repeated "on" takes the new lock before the assignment drops the old one, so no
            // gap opens between them.
            if (m_desktop.activity)
                m_idleLock = m_desktop.activity->holdAwake(QStringLiteral("Recording a meeting"));
        };
    if (MicrophoneHoldersMonitor *monitor = m_desktop.holders) {
        if (!c.setHoldersRecording)
            c.setHoldersRecording = [monitor](bool on) { monitor->setRecording(on); };
        if (!c.refreshHolders)
            c.refreshHolders = [monitor] { monitor->nudge(); };
        // Queued, so start() runs from the event loop of the monitor's thread and this closure
        // returns before it has.
        if (!startHolders)
            startHolders = [monitor] { QMetaObject::invokeMethod(monitor, &MicrophoneHoldersMonitor::start, Qt::QueuedConnection); };
    }
}

// Needs windowOwners to be set; fill() installs the closure only then. One application with
// entries for pids 100, 100 and 200 gives two candidates if the catalog knows it. The duplicates
// are forgotten between calls, so watchProcessExit hears of the same process again on the next
// one.
QList<MeetingCandidate> MeetingDesktopLink::runningCallApplications() const
{
    const qint32 ownPID = static_cast<qint32>(QCoreApplication::applicationPid());
    QList<MeetingCandidate> list;
    QSet<QPair<QString, qint32>> seen;
    for (const RunningApplication &app : m_desktop.windowOwners()) {
        if (app.pid == ownPID || seen.contains({app.bundleID, app.pid}))
            continue;
        const auto known = MeetingCatalog::app(app.bundleID);
        if (!known)
            continue;
        seen.insert({app.bundleID, app.pid});
        MeetingCandidate candidate;
        candidate.bundleID = app.bundleID;
        candidate.service = known->service;
        candidate.kind = known->kind;
        candidate.mainPID = app.pid;
        list << candidate;
        // A call application's end is told by its process, at once.
        if (m_desktop.watchProcessExit)
            m_desktop.watchProcessExit(app.pid, app.bundleID);
    }
    return list;
}

void MeetingDesktopLink::attach(MeetingFeature &feature)
{
    MeetingCoordinator *coordinator = feature.coordinator();
    // The coordinator lets go of its idle lock as it ends: the locks go with it, not before.
    setParent(coordinator);
    // The queued connection runs the slot on the coordinator's thread, whichever thread emits.
    if (m_desktop.holders)
        connect(m_desktop.holders, &MicrophoneHoldersMonitor::snapshotChanged, coordinator, &MeetingCoordinator::holdersDidChange,
                Qt::QueuedConnection);
    if (m_desktop.frontmost)
        connect(m_desktop.frontmost, &FrontmostApplicationSource::applicationActivated, coordinator,
                &MeetingCoordinator::applicationActivated);
    connect(coordinator, &MeetingCoordinator::stateChanged, this, [this, coordinator] { followState(*coordinator); });
    connect(coordinator, &MeetingCoordinator::callInProgressChanged, this, [this, coordinator] { followState(*coordinator); });
    if (m_desktop.activity) {
        // The coordinator is the feature's child and can outlive the feature's own part during
        // destruction, hence a separate guard.
        QPointer<MeetingFeature> self(&feature);
        connect(m_desktop.activity, &MeetingSystemActivity::sleepChanged, coordinator, [coordinator, self](bool start) {
            if (start) {
                coordinator->systemWillSleep();
            } else {
                coordinator->systemDidWake();
                if (self)
                    self->systemDidWake();
            }
        });
    }
}

// Without a call, going from idle to recording takes the lock and sends {MeetingRecording} as
// number 1. Pausing sends nothing, finishing keeps the lock but sends the empty set as number 2,
// and idle drops the lock.
void MeetingDesktopLink::followState(const MeetingCoordinator &coordinator)
{
    // Sleep: while a recording runs a delay lock gives the stop time to write "capture.json"
    // with its reason; the lock goes once the coordinator is idle again.
    const bool busy = coordinator.state() != MeetingCoordinator::State::Idle;
    // Paused and finishing count as busy too; the check for a held lock keeps one lock across all
    // those states.
    if (busy && !m_sleepLock && m_desktop.activity)
        m_sleepLock = m_desktop.activity->delaySleep(QStringLiteral("Finishing the meeting recording"));
    else if (!busy)
        m_sleepLock.reset();
    // Muting the sink for a dictation would also silence its monitor, the system track, and
    // the other side of a call: both keep the output audible. Only a changed set is sent.
    if (!m_desktop.mute)
        return;
    std::set<SystemAudioMuteService::AudibleReason> reasons;
    if (coordinator.state() == MeetingCoordinator::State::Recording || coordinator.state() == MeetingCoordinator::State::Paused)
        reasons.insert(SystemAudioMuteService::AudibleReason::MeetingRecording);
    if (coordinator.callInProgress())
        reasons.insert(SystemAudioMuteService::AudibleReason::CallInProgress);
    if (reasons == m_audibleReasons)
        return;
    m_audibleReasons = reasons;
    (void)m_desktop.mute->setAudibleReasons(reasons, ++m_audibleSequence);
}

} // namespace qh

#include "moc_MeetingDesktop.cpp"
