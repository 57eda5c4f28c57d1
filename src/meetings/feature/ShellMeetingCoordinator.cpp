/*
 * Presents a MeetingCoordinator through the shell's service interface, relaying its signals and
 * forwarding commands. The coordinator is not owned and may go first, so each call checks the
 * guarded pointer: without a coordinator the state is Idle, the recorded time is 0 and commands do
 * nothing. Quit preparation still calls back in that case, so its caller can go on.
 */
#include "meetings/feature/ShellMeetingCoordinator.h"

#include "meetings/coordinator/MeetingCoordinator.h"

namespace qh {

namespace {

MeetingRecordingState shellState(MeetingCoordinator::State state)
{
    switch (state) {
    case MeetingCoordinator::State::Idle: return MeetingRecordingState::Idle;
    case MeetingCoordinator::State::Recording: return MeetingRecordingState::Recording;
    case MeetingCoordinator::State::Paused: return MeetingRecordingState::Paused;
    case MeetingCoordinator::State::Finishing: return MeetingRecordingState::Finishing;
    }
    return MeetingRecordingState::Idle;
}

} // namespace

ShellMeetingCoordinator::ShellMeetingCoordinator(MeetingCoordinator *coordinator, QObject *parent)
    : MeetingCoordinatorService(parent), m_coordinator(coordinator)
{
    connect(coordinator, &MeetingCoordinator::stateChanged, this, &MeetingCoordinatorService::stateChanged);
    connect(coordinator, &MeetingCoordinator::recordedSecondsChanged, this, &MeetingCoordinatorService::recordedSecondsChanged);
}

MeetingRecordingState ShellMeetingCoordinator::state() const
{
    return m_coordinator ? shellState(m_coordinator->state()) : MeetingRecordingState::Idle;
}

void ShellMeetingCoordinator::prepareForTermination(Done done)
{
    (void)[](QPointer<MeetingCoordinator> c, Done done) -> QCoro::Task<void> {
        // The pointer and the callback are parameters, not captures: a coroutine keeps its
        // parameters in its own frame, while captures would go with the temporary lambda at the
        // first suspension.
        if (c) {
            auto quitting = c->prepareForQuit();
            co_await quitting;
        }
        // Runs after the wait, or straight away when the coordinator is gone.
        if (done)
            done();
    }(m_coordinator, std::move(done));
}

QCoro::Task<void> ShellMeetingCoordinator::startManually()
{
    // Nothing after the wait uses this object, only locals in the coroutine's frame. stopByUser is
    // built the same way.
    QPointer<MeetingCoordinator> c = m_coordinator;
    if (!c)
        co_return;
    auto starting = c->start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
    co_await starting;
}

QCoro::Task<void> ShellMeetingCoordinator::stopByUser()
{
    QPointer<MeetingCoordinator> c = m_coordinator;
    if (!c)
        co_return;
    auto stopping = c->stop(MeetingCaptureJournal::StopReason::User);
    co_await stopping;
}

void ShellMeetingCoordinator::pause()
{
    if (m_coordinator)
        (void)m_coordinator->pause();
}

void ShellMeetingCoordinator::resume()
{
    if (m_coordinator)
        (void)m_coordinator->resume();
}

double ShellMeetingCoordinator::recordedSeconds() const
{
    return m_coordinator ? m_coordinator->recordedSeconds() : 0;
}

void ShellMeetingCoordinator::join(const QUrl &link)
{
    if (m_coordinator)
        (void)m_coordinator->handle(meetings::MeetingNoticeAction::join(link, false));
}

} // namespace qh
