/*
 * Each publish call stores all its values before its one signal, so a slot reading state, snapshot
 * and words together finds them from the same call.
 */
#include "doubles/FixedMeetingCoordinator.h"

namespace qh::widget {

void FixedMeetingCoordinator::publishRecording(State state, std::optional<Snapshot> snapshot, int words)
{
    m_state = state;
    m_snapshot = std::move(snapshot);
    m_words = words;
    Q_EMIT recordingChanged();
}

void FixedMeetingCoordinator::publishNotice(std::optional<meetings::MeetingNotice> notice, std::optional<NoticeTimeline> timeline)
{
    m_notice = std::move(notice);
    m_timeline = std::move(timeline);
    Q_EMIT noticeChanged();
}

} // namespace qh::widget

#include "moc_FixedMeetingCoordinator.cpp"
