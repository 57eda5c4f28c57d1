#include "meetings/calendar/NextMeetingFeed.h"

#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/calendar/NextMeeting.h"
#include "meetings/calendar/NextMeetingPreferences.h"

#include <QPointer>

namespace qh {

struct NextMeetingFeed::Private {
    NextMeeting *model = nullptr;
    NextMeetingPreferences *preferences = nullptr;
    std::function<bool()> fullAccess;
};

NextMeetingFeed::NextMeetingFeed(NextMeetingPreferences &preferences, MeetingCalendar &calendar, std::function<bool()> fullAccess,
                                 Clock &clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // The next meeting follows changes of the sources whether or not reminders run.
    calendar.startObserving();
    d->preferences = &preferences;
    d->fullAccess = fullAccess;
    d->model = new NextMeeting(preferences, calendar, std::move(fullAccess), clock, std::nullopt, this);
    connect(d->model, &NextMeeting::eventChanged, this, &NextMeetingFeed::changed);
    QPointer<NextMeetingFeed> self(this);
    calendar.addChangeListener([self] {
        if (self)
            self->calendarChanged();
    });
}

void NextMeetingFeed::calendarChanged()
{
    // A source chosen, removed or made unreadable turns the pick on or off; a changed file is
    // picked from again at once rather than at the next minute.
    const bool active = d->preferences->calendarEnabled() && d->preferences->showsNextMeeting() && d->fullAccess && d->fullAccess();
    if (active != d->model->isActive())
        d->model->setActive(active);
    else if (active)
        (void)d->model->refresh();
}

NextMeetingFeed::~NextMeetingFeed()
{
    // The model's pending picks hold the calendar: it goes first.
    delete d->model;
    d->model = nullptr;
}

std::optional<ShellMeetingEvent> NextMeetingFeed::meeting() const
{
    const auto &event = d->model->event();
    if (!event)
        return std::nullopt;
    return ShellMeetingEvent{event->title, event->start, event->end, event->link.value_or(QUrl())};
}

QString NextMeetingFeed::countdownText(const QDateTime &start, const QDateTime &now)
{
    return nextMeetingCountdownText(start, now);
}

} // namespace qh

#include "moc_NextMeetingFeed.cpp"
