#include "app/NextMeetingFeed.h"

#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/NextMeeting.h"

namespace qh {

struct NextMeetingFeed::Private {
    NextMeeting *model = nullptr;
};

NextMeetingFeed::NextMeetingFeed(MeetingPreferences &preferences, MeetingCalendar &calendar, std::function<bool()> fullAccess,
                                 Clock &clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // The next meeting follows changes of the sources whether or not reminders run.
    calendar.startObserving();
    d->model = new NextMeeting(preferences, calendar, std::move(fullAccess), clock, QTimeZone::systemTimeZone(), this);
    connect(d->model, &NextMeeting::eventChanged, this, &NextMeetingFeed::changed);
}

NextMeetingFeed::~NextMeetingFeed()
{
    // The model's pending picks hold the calendar: it goes first.
    delete d->model;
    d->model = nullptr;
}

std::optional<NextMeetingFeed::Meeting> NextMeetingFeed::meeting() const
{
    const auto &event = d->model->event();
    if (!event)
        return std::nullopt;
    return Meeting{event->title, event->start, event->end, event->link.value_or(QUrl())};
}

QString NextMeetingFeed::countdownText(const QDateTime &start, const QDateTime &now)
{
    return nextMeetingCountdownText(start, now);
}

} // namespace qh
