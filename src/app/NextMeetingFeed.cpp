#include "app/NextMeetingFeed.h"

#include "core/AppDefaults.h"
#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/NextMeeting.h"
#include "platform/ical/IcalCalendarStore.h"

namespace qh {

struct NextMeetingFeed::Private {
    std::shared_ptr<IcalCalendarStore> store;
    std::unique_ptr<MeetingCalendar> calendar;
    NextMeeting *model = nullptr;
};

NextMeetingFeed::NextMeetingFeed(MeetingPreferences &preferences, AppDefaults &defaults, Clock &clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    AppDefaults *settings = &defaults;
    d->store = std::make_shared<IcalCalendarStore>([settings] { return settings->stringListValue(CalendarSettings::sourcesKey); },
                                                   [settings] { return settings->stringListValue(CalendarSettings::addressesKey); });
    d->calendar = std::make_unique<MeetingCalendar>(d->store, clock);
    d->calendar->startObserving();
    IcalCalendarStore *store = d->store.get();
    d->model = new NextMeeting(
        preferences, *d->calendar, [store] { return store->access() == CalendarAccess::FullAccess; }, clock,
        QTimeZone::systemTimeZone(), this);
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
