/*
 * Passes on one feed's change signal and reads the current meeting from it on demand; nothing is
 * cached, so a destroyed feed simply reads as no meeting.
 */
#include "meetings/feature/ShellNextMeeting.h"

#include "meetings/calendar/NextMeetingFeed.h"

namespace qh {

ShellNextMeeting::ShellNextMeeting(NextMeetingFeed *feed, QObject *parent) : NextMeetingSource(parent), m_feed(feed)
{
    if (feed)
        connect(feed, &NextMeetingFeed::changed, this, &NextMeetingSource::eventChanged);
}

std::optional<ShellMeetingEvent> ShellNextMeeting::event() const
{
    return m_feed ? m_feed->meeting() : std::nullopt;
}

QString ShellNextMeeting::countdownText(const QDateTime &start, const QDateTime &now) const
{
    return NextMeetingFeed::countdownText(start, now);
}

} // namespace qh
