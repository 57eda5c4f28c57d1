// The events around now among 5,000 calendar events (goal: at most 100 ms), read from an .ics
// file with libical: after the file changed (parsed again) and after a plain invalidation.
#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/calendar/IcalCalendarStore.h"

#include "core/Clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

// A fixed now, used both to lay out the events and to query them, keeps the result independent of
// the day the benchmark runs.
const QDateTime kNow(QDate(2026, 6, 15), QTime(14, 0), QTimeZone::utc());

// 4,800 single events spread over a year around now, with attendees and a link in their notes,
// and 200 weekly series that began half a year ago.
QByteArray calendarOf5000Events()
{
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillhaven bench//EN\r\n";
    // The quotes keep T and Z literal, so kNow becomes 20260615T140000Z.
    const auto stamp = [](const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1(); };
    for (int i = 0; i < 4800; ++i) {
        // Event 2400 starts exactly at now. The spacing of 6571 s puts event 0 at 2400 * 6571 =
        // 15,770,400 s, about 182.5 days, before it, and the last one nearly as far after it.
        const QDateTime start = kNow.addSecs(qint64(i - 2400) * 6571);
        ics += "BEGIN:VEVENT\r\nUID:single-" + QByteArray::number(i) + "@bench\r\nSUMMARY:Meeting " + QByteArray::number(i)
               + "\r\nDTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(start.addSecs(1800))
               + "\r\nDESCRIPTION:Agenda at https://example.com/agenda and the call at https://zoom.us/j/"
               + QByteArray::number(100000000 + i) + "\r\nATTENDEE;CN=Ada;PARTSTAT=ACCEPTED:mailto:ada@example.com\r\n"
               + "ATTENDEE;CN=Me;PARTSTAT=ACCEPTED:mailto:me@example.com\r\nEND:VEVENT\r\n";
    }
    for (int i = 0; i < 200; ++i) {
        // 182 days are exactly 26 weeks, so series 0 has an occurrence starting at now. The others
        // follow at half-hour steps, the last 99.5 hours later. Their rule has no end, so the
        // reader has to expand them up to the time asked for.
        const QDateTime start = kNow.addDays(-182).addSecs(qint64(i) * 1800);
        ics += "BEGIN:VEVENT\r\nUID:series-" + QByteArray::number(i) + "@bench\r\nSUMMARY:Weekly " + QByteArray::number(i)
               + "\r\nDTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(start.addSecs(1800))
               + "\r\nRRULE:FREQ=WEEKLY\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\n";
    }
    return ics + "END:VCALENDAR\r\n";
}

// Members are destroyed in reverse order: the calendar goes before the store and the clock it was
// given, and the directory with the file goes last.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    ManualClock clock;
    std::shared_ptr<IcalCalendarStore> store;
    std::unique_ptr<MeetingCalendar> calendar;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("bench.ics"));
        // The file is flushed and closed when this local goes out of scope at the end of the
        // constructor. The benchmarks query the calendar only after that.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(calendarOf5000Events());
        // The lambda holds its own copy of the path, so it doesn't depend on the fixture's
        // address.
        store = std::make_shared<IcalCalendarStore>([p = path] { return QStringList{p}; },
                                                    [] { return QStringList{QStringLiteral("me@example.com")}; }, QTimeZone::utc());
        calendar = std::make_unique<MeetingCalendar>(store, clock, QTimeZone::utc());
    }
};

void BM_EventsAroundNow_FileChanged(benchmark::State &state)
{
    Fixture f;
    qsizetype count = 0;
    for (auto _ : state) {
        // The invalidation and the change to the file are preparation, kept out of the measured
        // time.
        state.PauseTiming();
        QCoro::waitFor(f.calendar->invalidate());
        // A new modification time makes the store parse the file again.
        QFile file(f.path);
        // Setting a file time needs an open file. ReadWrite, unlike WriteOnly alone, doesn't
        // truncate it, so the events stay in place.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(state.iterations()), QFileDevice::FileModificationTime);
        file.close();
        state.ResumeTiming();
        // Waiting for the task to finish puts the whole query inside the measured time, not just
        // its start.
        count = QCoro::waitFor(f.calendar->currentEvents(kNow)).size();
    }
    state.counters["events"] = double(count);
}
BENCHMARK(BM_EventsAroundNow_FileChanged)->Unit(benchmark::kMillisecond);

// Here the file stays untouched between queries, so the difference from the benchmark above is the
// cost of noticing and reading a changed file.
void BM_EventsAroundNow_Invalidated(benchmark::State &state)
{
    Fixture f;
    qsizetype count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QCoro::waitFor(f.calendar->invalidate());
        state.ResumeTiming();
        count = QCoro::waitFor(f.calendar->currentEvents(kNow)).size();
    }
    state.counters["events"] = double(count);
}
BENCHMARK(BM_EventsAroundNow_Invalidated)->Unit(benchmark::kMillisecond);

} // namespace
