/*
 * Adapts MeetingCoordinator to the interface the floating widget works with: queries are
 * translated into widget types, commands are forwarded, and the coordinator's signals are reduced
 * to two. The coordinator is held through a QPointer and not owned, so after its destruction
 * queries answer idle, zero or nothing, and commands have no effect. Results of commands are
 * dropped; the widget follows their outcome through the signals and queries.
 */
#include "ui/widget/control/WidgetCoordinatorPort.h"

#include "meetings/coordinator/MeetingCoordinator.h"

namespace qh::widget {

WidgetCoordinatorPort::WidgetCoordinatorPort(MeetingCoordinator *coordinator, QObject *parent)
    : WidgetMeetingCoordinator(parent), m_coordinator(coordinator)
{
    connect(coordinator, &MeetingCoordinator::noticeChanged, this, &WidgetMeetingCoordinator::noticeChanged);
    // Three signals become one, so a receiver cannot tell what changed and has to read state,
    // snapshot and word count again. Looping over them like this requires the three signals to
    // share one signature.
    for (auto signal : {&MeetingCoordinator::stateChanged, &MeetingCoordinator::snapshotChanged, &MeetingCoordinator::wordsSoFarChanged})
        connect(coordinator, signal, this, &WidgetMeetingCoordinator::recordingChanged);
}

WidgetMeetingCoordinator::State WidgetCoordinatorPort::state() const
{
    // A destroyed coordinator counts as idle. Leaving out a default case lets the compiler warn
    // when the coordinator gains a state that is not mapped here.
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
    // A missing app name becomes an empty string, so the widget sees no difference between the
    // two.
    const auto &s = *m_coordinator->snapshot();
    return Snapshot{s.title, s.appName.value_or(QString()), s.capturesSystemAudio};
}

int WidgetCoordinatorPort::wordsSoFar() const
{
    return m_coordinator ? m_coordinator->wordsSoFar() : 0;
}

std::optional<meetings::MeetingNotice> WidgetCoordinatorPort::notice() const
{
    return m_coordinator ? m_coordinator->notice() : std::nullopt;
}

std::optional<NoticeTimeline> WidgetCoordinatorPort::noticeTimeline() const
{
    return m_coordinator ? m_coordinator->noticeTimeline() : std::nullopt;
}

std::optional<WidgetMeetingCoordinator::Levels> WidgetCoordinatorPort::sessionLevels() const
{
    if (!m_coordinator || !m_coordinator->session())
        return std::nullopt;
    // Both channels come from this one reading, so microphone and system levels belong together.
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

void WidgetCoordinatorPort::handle(const meetings::MeetingNoticeAction &action)
{
    if (m_coordinator)
        (void)m_coordinator->handle(action);
}

// The arguments change places on the way through, and a hold other than pointer is passed on as
// Dictation, so a new NoticeHold value needs its own mapping here.
void WidgetCoordinatorPort::setNoticeHeld(bool held, NoticeHold by)
{
    if (m_coordinator)
        m_coordinator->setNoticeHold(by == NoticeHold::pointer ? MeetingCoordinator::NoticeHold::Pointer
                                                               : MeetingCoordinator::NoticeHold::Dictation,
                                     held);
}

} // namespace qh::widget
