#include "ui/widget/control/WidgetCoordinatorPort.h"

#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/coordinator/MeetingNotice.h"
#include "meetings/detection/MeetingCatalog.h"

namespace qh::widget {

WidgetCoordinatorPort::WidgetCoordinatorPort(MeetingCoordinator *coordinator, QObject *parent)
    : WidgetMeetingCoordinator(parent), m_coordinator(coordinator)
{
    connect(coordinator, &MeetingCoordinator::noticeChanged, this, &WidgetMeetingCoordinator::noticeChanged);
    for (auto signal : {&MeetingCoordinator::stateChanged, &MeetingCoordinator::snapshotChanged, &MeetingCoordinator::wordsSoFarChanged})
        connect(coordinator, signal, this, &WidgetMeetingCoordinator::recordingChanged);
}

WidgetMeetingCoordinator::State WidgetCoordinatorPort::state() const
{
    switch (m_coordinator ? m_coordinator->state() : MeetingCoordinator::State::Idle) {
    case MeetingCoordinator::State::Idle: return State::idle;
    case MeetingCoordinator::State::Recording: return State::recording;
    case MeetingCoordinator::State::Paused: return State::paused;
    case MeetingCoordinator::State::Finishing: return State::finishing;
    }
    return State::idle;
}

std::optional<WidgetMeetingCoordinator::Snapshot> WidgetCoordinatorPort::snapshot() const
{
    if (!m_coordinator || !m_coordinator->snapshot())
        return std::nullopt;
    const auto &s = *m_coordinator->snapshot();
    return Snapshot{s.title, s.appName.value_or(QString()), s.capturesSystemAudio};
}

int WidgetCoordinatorPort::wordsSoFar() const
{
    return m_coordinator ? m_coordinator->wordsSoFar() : 0;
}

std::optional<qh::MeetingNotice> WidgetCoordinatorPort::notice() const
{
    if (!m_coordinator || !m_coordinator->notice())
        return std::nullopt;
    return toWidget(*m_coordinator->notice());
}

std::optional<NoticeTimeline> WidgetCoordinatorPort::noticeTimeline() const
{
    return m_coordinator ? m_coordinator->noticeTimeline() : std::nullopt;
}

std::optional<WidgetMeetingCoordinator::Levels> WidgetCoordinatorPort::sessionLevels() const
{
    if (!m_coordinator || !m_coordinator->session())
        return std::nullopt;
    const auto levels = m_coordinator->session()->levels();
    if (!levels)
        return std::nullopt;
    return Levels{levels->microphone, levels->system};
}

void WidgetCoordinatorPort::start()
{
    if (m_coordinator)
        (void)m_coordinator->start(std::nullopt, std::nullopt,
                                   MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
}

void WidgetCoordinatorPort::stop()
{
    if (m_coordinator)
        (void)m_coordinator->stop(MeetingCaptureJournal::StopReason::User);
}

void WidgetCoordinatorPort::pause()
{
    if (m_coordinator)
        (void)m_coordinator->pause();
}

void WidgetCoordinatorPort::resume()
{
    if (m_coordinator)
        (void)m_coordinator->resume();
}

void WidgetCoordinatorPort::handle(const qh::MeetingNoticeAction &action)
{
    if (m_coordinator)
        (void)m_coordinator->handle(fromWidget(action));
}

void WidgetCoordinatorPort::setNoticeHeld(bool held, NoticeHold by)
{
    if (m_coordinator)
        m_coordinator->setNoticeHold(by == NoticeHold::pointer ? MeetingCoordinator::NoticeHold::Pointer
                                                               : MeetingCoordinator::NoticeHold::Dictation,
                                     held);
}

qh::MeetingNotice WidgetCoordinatorPort::toWidget(const meetings::MeetingNotice &n)
{
    qh::MeetingNotice w;
    w.kind = static_cast<qh::MeetingNotice::Kind>(static_cast<int>(n.kind));
    w.title = n.title;
    w.service = MeetingCatalog::displayName(n.service);
    w.weak = n.weak;
    w.seconds = n.seconds;
    w.reason = n.reason == MeetingEndUncertainty::Silence ? qh::MeetingNotice::EndUncertainty::silence
                                                          : qh::MeetingNotice::EndUncertainty::missingSignals;
    if (n.candidate) {
        const auto service = n.candidate->effectiveService();
        w.candidate.appName = service ? MeetingCatalog::displayName(*service) : n.candidate->bundleID;
        w.candidate.title = n.candidate->title.value_or(QString());
    }
    w.meetingId = n.meetingID;
    w.link = n.link;
    w.startsAt = n.startsAt;
    w.openTasks = n.openTasks;
    w.takesNotes = n.takesNotes;
    w.bytes = n.bytes;
    w.downloadFailed = n.downloadFailed;
    return w;
}

meetings::MeetingNoticeAction WidgetCoordinatorPort::fromWidget(const qh::MeetingNoticeAction &a) const
{
    using meetings::MeetingNoticeAction;
    MeetingNoticeAction action = MeetingNoticeAction::of(static_cast<MeetingNoticeAction::Kind>(static_cast<int>(a.kind)));
    action.meetingID = a.meetingId;
    action.link = a.link;
    action.takeNotes = a.takeNotes;
    // The widget carries only the call's names; the card on show holds the call itself.
    if (a.kind == qh::MeetingNoticeAction::Kind::finishAndStartNew && m_coordinator && m_coordinator->notice())
        action.candidate = m_coordinator->notice()->candidate;
    return action;
}

} // namespace qh::widget
