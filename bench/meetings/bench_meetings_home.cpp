// The meetings home over many past meetings, each listed with its real row, under three
// upcoming events:
// - first show: the page built, laid out, settled and painted once, offscreen (goal: at most
//   150 ms with 2,000 past meetings);
// - the minute tick: the clock moves on one minute (the upcoming rows' countdowns and actions
//   look again) and the whole page is painted again through its window. Goal: with 2,000 past meetings at most 1.2 times the
//   figure with 200.
// Benchmarks report; they never fail on time.
// Measured here (a shared 15-core machine under a load of about 8, RelWithDebInfo): first show
// 19-22 ms with 200 and 36-40 ms with 2,000; minute tick 5.7-7.5 ms with 200 and 6.3-7.7 ms with
// 2,000, 0.93 to 1.11 times.
#include "meetings/coordinator/MeetingCoordinator.h"

#include "doubles/FixedMeetingsHomeSource.h"
#include "doubles/FixedUpcomingEvents.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/store/MeetingStore.h"
#include "ui/meetings/home/MeetingsHomeSource.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/kit/MeetingTexts.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/upcoming/UpcomingSection.h"

#include "core/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace qh;

namespace {

const QSize kPage(1126, 798);
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc());

UpcomingMeetingEvent event(const QString &title, int fromMinutes, int lengthMinutes)
{
    UpcomingMeetingEvent e;
    e.event.identifier = title.toLower().replace(u' ', u'-');
    e.event.title = title;
    e.event.start = kNow.addSecs(fromMinutes * 60);
    e.event.end = e.event.start.addSecs(lengthMinutes * 60);
    UpcomingAttendee priya;
    priya.name = QStringLiteral("Priya Shah");
    e.attendees = {priya};
    return e;
}

// Five meetings a day, back from today, with an app, some with tasks.
MeetingsHomeState::Entries pastMeetings(int count)
{
    MeetingsHomeState::Entries entries;
    for (int i = 0; i < count; ++i) {
        MeetingStore::IndexEntry e;
        e.id = QUuid::createUuidV5(QUuid(), QString::number(i));
        e.title = QStringLiteral("Meeting %1 about the plan").arg(i);
        e.startedAt = kNow.addDays(-(i / 5)).addSecs(-3600 * (1 + i % 5));
        e.durationSeconds = 600 + 60 * (i % 50);
        e.phase = MeetingPhase::Ready;
        e.notes = MeetingNotesState::Ready;
        e.appName = QStringLiteral("Zoom");
        e.appBundleID = QStringLiteral("us.zoom.Zoom");
        entries.push_back(e);
    }
    return entries;
}

struct Home {
    ManualClock clock{kNow};
    QTemporaryDir dir;
    MeetingStore store{dir.filePath(QStringLiteral("Meetings")), clock};
    DeferredMeetingProcessor processor;
    FixedUpcomingEvents events;
    std::unique_ptr<MeetingCoordinator> coordinator;
    std::unique_ptr<UpcomingMeetings> upcoming;
    MeetingsNavigator navigator;
    FixedMeetingsHomeSource source;
    MeetingRowServices rowServices;
    MeetingsHomeState state;

    explicit Home(int meetings)
    {
        MeetingCoordinator::Dependencies deps;
        deps.store = &store;
        deps.processor = &processor;
        deps.openURL = [](const QUrl &) { return true; };
        coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), clock);
        upcoming = std::make_unique<UpcomingMeetings>(events, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                                      [this] { return clock.wallNow(); }, clock, QTimeZone::utc());
        events.events = {event(QStringLiteral("Design review"), 3, 30), event(QStringLiteral("Hiring sync"), 90, 30),
                         event(QStringLiteral("Planning"), 24 * 60 + 60, 60)};
        QCoro::waitFor(upcoming->refresh());

        rowServices.navigator = &navigator;
        rowServices.clock = &clock;
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        rowServices.timeText = [locale](const QDateTime &d) { return meetingTimeText(d, locale, QTimeZone::utc()); };
        rowServices.durationText = [locale](double seconds) { return meetingDurationText(seconds, locale); };
        rowServices.notesWithAI = [] { return true; };
        rowServices.tasks = [](const QUuid &) { return std::vector<library::TaskItem>(2); };

        state.libraryLoaded = true;
        state.upcomingLoaded = true;
        state.modelsReady = true;
        state.calendarConnected = true;
        state.upcomingDays = upcoming->days();
        state.entries = pastMeetings(meetings);
        source.setState(state);
    }

    MeetingsHomeFactories factories()
    {
        MeetingsHomeFactories f;
        f.upcomingSection = [this](const MeetingsUpcomingInputs &inputs, QWidget *parent) -> QWidget * {
            UpcomingRow::Services rows{navigator, *coordinator};
            rows.clock = &clock;
            rows.zone = QTimeZone::utc();
            auto *section = new UpcomingSection(*upcoming, rows, inputs.maxListHeight, parent);
            section->setCalendarState(MeetingsSetup::Calendar::Connected);
            return section;
        };
        f.past.meetingRow = [this](const MeetingStore::IndexEntry &entry, std::function<void(std::optional<MeetingPageTab>)> onOpen,
                                   QWidget *parent) -> QWidget * {
            return new MeetingRow(entry, rowServices, std::move(onOpen), parent);
        };
        return f;
    }

    std::unique_ptr<MeetingsHomeView> show(QPixmap &canvas)
    {
        auto view = std::make_unique<MeetingsHomeView>(navigator, source, clock, factories(), MeetingsHomeActions{});
        view->resize(kPage);
        view->show();
        // The page settles (its rows near the view are made on the next turn), then paints.
        QApplication::processEvents();
        view->render(&canvas);
        return view;
    }
};

std::map<int, double> minuteTickMs;

void BM_HomeFirstShow(benchmark::State &state)
{
    Home home(int(state.range(0)));
    QPixmap canvas(kPage);
    for (auto _ : state) {
        auto view = home.show(canvas);
        benchmark::DoNotOptimize(canvas);
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["meetings"] = double(state.range(0));
    state.counters["goal_ms"] = 150;
}
BENCHMARK(BM_HomeFirstShow)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_HomeMinuteTick(benchmark::State &state)
{
    Home home(int(state.range(0)));
    QPixmap canvas(kPage);
    auto view = home.show(canvas);
    QApplication::processEvents();
    double total = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        home.clock.advance(std::chrono::minutes(1));
        QApplication::processEvents();
        // The whole page painted again through its window, as the screen would show it.
        view->repaint();
        total += double(timer.nsecsElapsed()) / 1e6;
        ++ticks;
    }
    minuteTickMs[int(state.range(0))] = total / double(std::max<int64_t>(ticks, 1));
    state.counters["meetings"] = double(state.range(0));
}
BENCHMARK(BM_HomeMinuteTick)->Arg(200)->Arg(2000)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (minuteTickMs.count(200) && minuteTickMs.count(2000) && minuteTickMs[200] > 0)
        std::printf("minute tick: %.3f ms with 200, %.3f ms with 2000: %.2f times (goal: at most 1.2)\n", minuteTickMs[200],
                    minuteTickMs[2000], minuteTickMs[2000] / minuteTickMs[200]);
    return 0;
}
