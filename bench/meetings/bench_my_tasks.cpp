// My Tasks over 5,000 tasks (500 meetings of 10 tasks each, some done, owned or dated): the
// presentation built from the library's tasks, and the page's first show (built, laid out and
// painted once, the presentation built inside). Goal: at most 20 ms.
// Measured here (a shared 15-core machine under a load of 12): presentation 2.0 ms in either
// mode; first show 15.9 ms.
#include "LibraryFixture.h"

#include "core/EventWait.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/meetings/tasks/MyTasksPresentation.h"
#include "ui/meetings/tasks/MyTasksView.h"

#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kMeetings = 500;
constexpr int kTasksPerMeeting = 10;

struct Library : LibraryFixture {
    std::unique_ptr<MeetingsLibrary> model;
    Library()
    {
        const QDateTime now = clock.wallNow();
        for (int m = 0; m < kMeetings; ++m) {
            MeetingEdits edits;
            for (int t = 0; t < kTasksPerMeeting; ++t) {
                MeetingUserTask task = *MeetingUserTask::make(QStringLiteral("Task %1 of meeting %2: follow up on the plan").arg(t).arg(m),
                                                              now.addDays(-(m % 30)).addSecs(-t * 60));
                task.done = t % 4 == 0;
                if (t % 3 == 0)
                    task.owner = QStringLiteral("S1");
                if (t % 2 == 0)
                    task.dueDay = now.date().addDays(t - 4).toString(QStringLiteral("yyyy-MM-dd"));
                edits.userTasks.push_back(task);
            }
            addMeeting(readyRecord(QStringLiteral("Meeting %1").arg(m), 800000000 + m * 3600), transcriptJson({{"S0", "a"}, {"S1", "b"}}),
                       {}, edits.toJson());
        }
        model = std::make_unique<MeetingsLibrary>(*store, *people, clock, QStringLiteral("Ada"));
        QEventLoop loop;
        QObject::connect(model.get(), &MeetingsLibrary::indexingFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        QCoro::waitFor(model->refresh());
        if (!model->hasIndexed())
            loop.exec();
        // Asleep between events: a loop of processEvents with a time limit spins while the index
        // is built on other threads.
        (void)qh::processEventsUntil([&] { return model->tasks().size() >= size_t(kMeetings * kTasksPerMeeting); }, 60000);
    }
};

Library &library()
{
    static Library shared;
    return shared;
}

void BM_Presentation(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        const auto tasks = lib.model->tasks();
        MyTasksPresentation::Input in;
        in.tasks = &tasks;
        in.mode = state.range(0) ? MyTasksPresentation::Mode::byDue : MyTasksPresentation::Mode::open;
        in.onlyMine = false;
        in.hasIndexed = true;
        in.now = lib.clock.wallNow();
        benchmark::DoNotOptimize(MyTasksPresentation::build(in));
    }
    state.counters["tasks"] = double(lib.model->tasks().size());
}
BENCHMARK(BM_Presentation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FirstShow(benchmark::State &state)
{
    Library &lib = library();
    QPixmap canvas(1000, 760);
    for (auto _ : state) {
        MyTasksContext context;
        context.library = lib.model.get();
        context.clock = &lib.clock;
        MyTasksView view(context);
        view.setOnlyMine(false);
        view.resize(1000, 760);
        view.show();
        view.render(&canvas);
        benchmark::DoNotOptimize(canvas);
    }
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond);

} // namespace
