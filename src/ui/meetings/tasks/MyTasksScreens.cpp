/*
 * Registers named catalogue screens, each showing a MyTasksView over a library filled with fixed
 * tasks. For each screen the factory made by page() builds a TasksScreenData, which writes
 * records, transcripts and edits to a folder store and then indexes them. It wraps the view in a
 * TasksScreen and applies an optional setup that drives the view through its own methods. Start
 * times, creation times and due days are counted from the context's clock, so one clock reading
 * gives one set of days.
 */
#include "ui/meetings/tasks/MyTasksScreens.h"

#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/records/MeetingTranscript.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/meetings/tasks/MyTasksView.h"
#include "ui/meetings/tasks/TaskDatePicker.h"
#include "ui/meetings/tasks/TaskRow.h"
#include "ui/meetings/tasks/TaskViewKit.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QPainter>
#include <QSemaphore>
#include <QUndoStack>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qh {

// The fixed meetings and tasks these screens show.
namespace taskscreens {

// Filled by position in the lists below, so a new field belongs at the end. To reach `archived`,
// an entry has to spell out the fields before it, as "Old idea we parked" does with nullptr and
// 1000.
struct FixedTask {
    const char *text;
    int daysAgo = 0;
    bool done = false;
    const char *owner = nullptr; // "S0" is the user
    int dueInDays = 1000;        // 1000: no day
    bool archived = false;
};

struct FixedMeeting {
    const char *title;
    int daysAgo;
    std::vector<FixedTask> tasks;
};

// Meetings with tasks of fixed texts and days, in a library over a temporary folder.
struct TasksScreenData {
    // Declared before `library`, which is built over this folder's store and people: members are
    // destroyed in reverse order, so the library goes first.
    ScreenMeetingLibrary folder;
    std::unique_ptr<MeetingsLibrary> library;
    ToastCenter toasts;
    QUndoStack stack;
    // Holds the store's worker while a screen shows the library still loading.
    std::shared_ptr<QSemaphore> hold;

    // The destructor's body runs before any member is destroyed, so a held worker is let go while
    // the library and the folder still exist.
    ~TasksScreenData()
    {
        if (hold)
            hold->release();
    }

    TasksScreenData(Clock &clock, const std::vector<FixedMeeting> &meetings, bool indexed = true)
        : folder(clock)
        , toasts(clock)
    {
        const QDateTime now = clock.wallNow();
        for (const FixedMeeting &m : meetings) {
            MeetingRecord record;
            // Made from the title alone, so a meeting has the same id on each run, and two
            // meetings of one list must not share a title.
            record.id = QUuid::createUuidV5(QUuid(), QString::fromUtf8(m.title));
            record.startedAt = now.addDays(-m.daysAgo).addSecs(-3600);
            record.title = QString::fromUtf8(m.title);
            record.titleSource = MeetingTitleSource::User;
            record.phase = MeetingPhase::Ready;
            record.notes = MeetingNotesState::Ready;
            MeetingTranscript transcript = screenTranscriptOfSpeakers({"S0", "S1"}, false);
            MeetingEdits edits;
            int n = 0;
            for (const FixedTask &t : m.tasks) {
                MeetingUserTask task;
                // The id comes from the meeting's id and the task's place in its list: a task
                // inserted in the middle shifts the ids of those after it.
                task.id = QUuid::createUuidV5(record.id, QString::number(n++));
                task.text = QString::fromUtf8(t.text);
                // `n` has been raised already, so each later task of a meeting is a minute older:
                // the third one made today is 180 seconds before now.
                task.createdAt = now.addDays(-t.daysAgo).addSecs(-60 * n);
                task.done = t.done;
                // A null owner leaves the field unset, which makes it a task nobody took.
                if (t.owner)
                    task.owner = QString::fromLatin1(t.owner);
                // Stored as a day without a time: on the 10th of a month, 1 gives the 11th and -2
                // the 8th.
                if (t.dueInDays != 1000)
                    task.dueDay = now.date().addDays(t.dueInDays).toString(QStringLiteral("yyyy-MM-dd"));
                if (t.archived)
                    task.archivedAt = now;
                edits.userTasks.push_back(task);
            }
            // The tasks reach the library through edits.json; the record itself carries none of
            // them.
            folder.write(record, {{QStringLiteral("transcript.json"), transcript.toJson()}, {QStringLiteral("edits.json"), edits.toJson()}});
        }
        // Made once all the meetings are written, so that indexing finds them.
        library = std::make_unique<MeetingsLibrary>(folder.store(), folder.people(), clock, QStringLiteral("Ada"));
        hold = folder.index(*library, indexed);
    }
};

// The due days run from -2 to 9 around today, and the owners cover the user, another voice and
// nobody. The setups below find tasks by these exact texts, so a text changed here has to be
// changed there too.
std::vector<FixedMeeting> sampleMeetings()
{
    return {
        {"Design review", 0,
         {{"Send the revised mockups to Priya", 0, false, "S0", 1},
          {"Book a room for the usability sessions", 0, false, nullptr, 0},
          {"Share the research notes", 0, true, nullptr},
          {"Draft the onboarding copy", 0, false, "S1", 3}}},
        {"Weekly planning", 1,
         {{"Update the roadmap slide with the new dates", 1, false, "S0", -2},
          {"Ask finance about the travel budget", 1, false, nullptr, 9}}},
        {"Customer call: Northwind", 5,
         {{"Write up the call summary for the team", 5, true, "S0"},
          {"Follow up on the pricing question", 5, false, nullptr, 6},
          {"Old idea we parked", 40, false, nullptr, 1000, true}}},
    };
}

// The page in a window-like frame with an overlay host, so menus and popovers can show.
class TasksScreen final : public QWidget {
public:
    TasksScreen(ScreenContext &context, std::shared_ptr<TasksScreenData> data)
        : m_data(std::move(data))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        MyTasksContext ctx;
        ctx.library = m_data->library.get();
        ctx.toasts = &m_data->toasts;
        ctx.undoStack = &m_data->stack;
        ctx.clock = &context.clock();
        // Opening a meeting does nothing here. `searchMeetings` stays unset, so the view makes no
        // Ctrl+K shortcut.
        ctx.openMeeting = [](const QUuid &, std::optional<MeetingPageTab>, std::optional<QString>) {};
        m_view = new MyTasksView(ctx, this);
        layout->addWidget(m_view);
        new QHOverlayHost(this, context.clock());
    }
    MyTasksView *view() const { return m_view; }

private:
    std::shared_ptr<TasksScreenData> m_data;
    MyTasksView *m_view;
};

using Setup = std::function<void(MyTasksView &, ScreenContext &)>;

ScreenFactory page(std::vector<FixedMeeting> meetings, Setup setup = {}, bool indexed = true)
{
    // The factory runs after page() has returned, so it keeps copies. Each call makes new data,
    // and no two screens share a library or an undo stack.
    return [meetings, setup, indexed](ScreenContext &context) -> QWidget * {
        auto data = std::make_shared<TasksScreenData>(context.clock(), meetings, indexed);
        auto *screen = new TasksScreen(context, data);
        // Runs before the screen is shown, while the view has no rows yet; what needs a row has to
        // wait for afterShown().
        if (setup)
            setup(*screen->view(), context);
        return screen;
    };
}

// Searches what the view lists in its present mode and filter, so a setup has to set those first.
// A text that isn't listed gives an empty id.
QString idOf(MyTasksView &view, const char *text)
{
    for (const QString &id : view.presentation().taskIDs())
        if (const auto tasks = view.tasksFor({id}); !tasks.empty() && tasks.front().text == QString::fromUtf8(text))
            return id;
    return {};
}

} // namespace taskscreens

void registerMyTasksScreens(ScreenCatalogue &catalogue)
{
    using namespace taskscreens;
    const QSize size(1000, 760);
    catalogue.add(QStringLiteral("my-tasks-open"), size, page(sampleMeetings()));
    catalogue.add(QStringLiteral("my-tasks-everyones"), size, page(sampleMeetings(), [](MyTasksView &view, ScreenContext &) {
        view.setOnlyMine(false);
    }));
    catalogue.add(QStringLiteral("my-tasks-by-date"), size, page(sampleMeetings(), [](MyTasksView &view, ScreenContext &) {
        view.setMode(MyTasksView::Mode::byDue);
        view.setOnlyMine(false);
    }));
    catalogue.add(QStringLiteral("my-tasks-archived"), size, page(sampleMeetings(), [](MyTasksView &view, ScreenContext &) {
        view.setMode(MyTasksView::Mode::archived);
    }));
    catalogue.add(QStringLiteral("my-tasks-loading"), size, page({}, {}, false));
    catalogue.add(QStringLiteral("my-tasks-empty"), size, page({}));
    // One open task: the library has something to show, but its archive is empty.
    catalogue.add(QStringLiteral("my-tasks-nothing-archived"), size, page({{"Sync", 0, {{"Open task"}}}}, [](MyTasksView &view, ScreenContext &) {
        view.setMode(MyTasksView::Mode::archived);
    }));
    // Both tasks belong to S1, not the user, so the only-mine filter hides them and leaves nothing
    // to list.
    catalogue.add(QStringLiteral("my-tasks-only-others"), size,
                  page({{"Sync", 0, {{"Priya's task", 0, false, "S1"}, {"Another of hers", 0, false, "S1"}}}}));
    catalogue.add(QStringLiteral("my-tasks-no-match"), size, page(sampleMeetings(), [](MyTasksView &view, ScreenContext &) {
        view.searchField()->setSearching(true);
        view.setQuery(QStringLiteral("zebra"));
    }));
    catalogue.add(QStringLiteral("my-tasks-selection"), size, page(sampleMeetings(), [](MyTasksView &view, ScreenContext &) {
        // Has to come before the clicks: the onboarding copy belongs to S1, and idOf() wouldn't
        // find it with only-mine on.
        view.setOnlyMine(false);
        view.clickRow(idOf(view, "Book a room for the usability sessions"), ListClick::Command);
        view.clickRow(idOf(view, "Draft the onboarding copy"), ListClick::Command);
    }));
    catalogue.add(QStringLiteral("my-tasks-task-menu"), size, page(sampleMeetings(), [](MyTasksView &view, ScreenContext &context) {
        QPointer<MyTasksView> v(&view);
        // The row is made only when the view is shown, so the menu waits for that. The view may be
        // gone by then, hence the QPointer.
        context.afterShown([v] {
            if (v)
                if (TaskRow *row = v->row(idOf(*v, "Book a room for the usability sessions")))
                    row->setShowsMenu(true);
        });
    }));
    catalogue.add(QStringLiteral("my-tasks-date-picker"), size, page(sampleMeetings(), [](MyTasksView &view, ScreenContext &context) {
        QPointer<MyTasksView> v(&view);
        context.afterShown([v] {
            if (v)
                if (TaskRow *row = v->row(idOf(*v, "Send the revised mockups to Priya")))
                    row->setShowsDatePicker(true);
        });
    }));
}

} // namespace qh
