#pragma once

#include "meetings/calendar/CalendarStore.h"

#include <QObject>
#include <QTimeZone>

#include <memory>

class QFileSystemWatcher;

namespace qh {

// The user's calendars as the .ics files and folders they chose, read with libical: events,
// their repetitions (RRULE, RDATE, EXDATE) in their own time zones and the occurrences moved or
// changed on their own (RECURRENCE-ID). Full access means a chosen source can be read; none
// chosen is "not determined". The user is known among the attendees by their own addresses.
// A calendar's colour is its COLOR (or X-APPLE-CALENDAR-COLOR) property.
//
// Threads: reads run on the calendar's executor and keep parsed files by modification time;
// the file watcher lives on the thread that calls observeChanges() (the main thread).
class IcalCalendarStore final : public QObject, public CalendarStore {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IcalCalendarStore)

public:
    IcalCalendarStore(std::function<QStringList()> sources, std::function<QStringList()> addresses,
                      QTimeZone floatingZone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);
    ~IcalCalendarStore() override;

    CalendarAccess access() const override;
    QList<CalendarItem> events(const QDateTime &from, const QDateTime &to) override;
    std::optional<CalendarItem> item(const QString &identifier) override;
    void observeChanges(std::function<void()> changed) override;
    // The chosen sources changed: watch the new ones (and forget the others) and tell the
    // observer, as for a change of their files. Main thread.
    void sourcesChanged() override;

private:
    void rewatch();
    struct Private;
    std::unique_ptr<Private> d;
    std::function<QStringList()> m_sources;
    QFileSystemWatcher *m_watcher = nullptr;
    std::function<void()> m_changed;
};

} // namespace qh
