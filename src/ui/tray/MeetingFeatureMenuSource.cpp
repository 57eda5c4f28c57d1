/*
 * Presents the meetings feature as the plain values and commands that the tray menu's meetings
 * section asks for. Nothing is cached: each read goes through the guarded feature pointer to the
 * feature or its coordinator and falls back to idle, zero or an empty result when one is missing,
 * and a command then does nothing. Changes in the library, the coordinator and the next meeting
 * all come out as the one changed signal, so a listener reads everything again.
 */
#include "ui/tray/MeetingFeatureMenuSource.h"

#include "shell/ShellServices.h"

namespace qh::menubar {

namespace {

// Null stands both for a feature that is gone and for one without a coordinator, so callers need a
// single check.
MeetingCoordinatorService *coordinatorOf(const QPointer<MeetingFeatureService> &feature)
{
    return feature ? feature->coordinator() : nullptr;
}

} // namespace

MeetingFeatureMenuSource::MeetingFeatureMenuSource(MeetingFeatureService *feature, QObject *parent)
    : MeetingsMenuSource(parent)
    , m_feature(feature)
{
    // `feature` is used unchecked here and must not be null. Only a coordinator and a next-meeting
    // source that exist by now are connected.
    connect(feature, &MeetingFeatureService::recentMeetingsChanged, this, &MeetingsMenuSource::changed);
    if (MeetingCoordinatorService *coordinator = feature->coordinator()) {
        connect(coordinator, &MeetingCoordinatorService::stateChanged, this, &MeetingsMenuSource::changed);
        connect(coordinator, &MeetingCoordinatorService::recordedSecondsChanged, this, &MeetingsMenuSource::changed);
    }
    if (NextMeetingSource *next = feature->nextMeeting())
        connect(next, &NextMeetingSource::eventChanged, this, &MeetingsMenuSource::changed);
}

MeetingsMenuSource::State MeetingFeatureMenuSource::state() const
{
    const MeetingCoordinatorService *coordinator = coordinatorOf(m_feature);
    // Without a default case, a compiler can warn when the enum gains a state; the return below
    // covers a value outside the named ones.
    switch (coordinator ? coordinator->state() : MeetingRecordingState::Idle) {
    case MeetingRecordingState::Idle: return State::idle;
    case MeetingRecordingState::Recording: return State::recording;
    case MeetingRecordingState::Paused: return State::paused;
    case MeetingRecordingState::Finishing: return State::finishing;
    }
    return State::idle;
}

double MeetingFeatureMenuSource::recordedSeconds() const
{
    const MeetingCoordinatorService *coordinator = coordinatorOf(m_feature);
    // Without a coordinator state() is idle, and the section then never asks for this clock.
    return coordinator ? coordinator->recordedSeconds() : 0;
}

std::optional<MeetingsMenuSource::NextMeeting> MeetingFeatureMenuSource::nextMeeting() const
{
    const NextMeetingSource *next = m_feature ? m_feature->nextMeeting() : nullptr;
    // A missing source and a source without an event both end as an empty optional.
    const auto event = next ? next->event() : std::nullopt;
    if (!event)
        return std::nullopt;
    return NextMeeting{event->title, event->start, event->link};
}

QList<MeetingsMenuSource::RecentMeeting> MeetingFeatureMenuSource::recentMeetings() const
{
    QList<RecentMeeting> out;
    if (!m_feature)
        return out;
    // The feature's order is kept and the list is not cut here; the menu section takes the first
    // five.
    for (const auto &m : m_feature->recentMeetings())
        out << RecentMeeting{m.id, m.title};
    return out;
}

void MeetingFeatureMenuSource::showNotepad()
{
    if (m_feature)
        m_feature->showNotepad();
}

void MeetingFeatureMenuSource::pause()
{
    if (MeetingCoordinatorService *coordinator = coordinatorOf(m_feature))
        coordinator->pause();
}

void MeetingFeatureMenuSource::resume()
{
    if (MeetingCoordinatorService *coordinator = coordinatorOf(m_feature))
        coordinator->resume();
}

void MeetingFeatureMenuSource::stop()
{
    if (MeetingCoordinatorService *coordinator = coordinatorOf(m_feature))
        coordinator->stopByUser();
}

void MeetingFeatureMenuSource::startNotes()
{
    if (MeetingCoordinatorService *coordinator = coordinatorOf(m_feature))
        coordinator->startManually();
}

void MeetingFeatureMenuSource::join(const QUrl &link)
{
    if (MeetingCoordinatorService *coordinator = coordinatorOf(m_feature))
        coordinator->join(link);
}

void MeetingFeatureMenuSource::openMeeting(const std::optional<QUuid> &id)
{
    // An empty id is passed on as it is and stands for the meetings home.
    if (m_feature)
        m_feature->openMeeting(id);
}

} // namespace qh::menubar

#include "moc_MeetingFeatureMenuSource.cpp"
