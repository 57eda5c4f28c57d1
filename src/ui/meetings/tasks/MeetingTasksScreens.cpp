/*
 * Builds sample meeting pages opened on their Tasks tab and adds them to the screen catalogue
 * under fixed names. Each factory call writes one meeting's record, transcript and edits to a
 * folder of its own, then opens the document and the library on them. The real page and tab are
 * put on top, inside a holder widget that keeps the data alive and deletes the page first. Times
 * come from the screen's clock and identifiers from fixed names, so the content depends on nothing
 * but that clock.
 */
#include "ui/meetings/tasks/MeetingTasksScreens.h"
#include "core/StoredJson.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingTranscript.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/page/MeetingPageModel.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/tasks/MeetingTasksTab.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QPointer>
#include <QSemaphore>
#include <QUndoStack>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qh {

// The fixed meetings and tasks these screens show.
namespace meetingtaskscreens {

// Filled in by position in the lists below, so a new field belongs at the end. The texts are plain
// pointers and have to be literals, as the factories keep them for later calls.
struct FixedTask {
    const char *text;
    bool done = false;
    const char *owner = nullptr; // "S0" is the user
    int dueInDays = 1000;        // 1000: no day
    bool archived = false;
    const char *source = nullptr;
};

// One meeting with fixed tasks in a library over a temporary folder, opened as a document.
struct TabScreenData {
    // Members are destroyed in reverse order: the library and document, made from this folder's
    // store, go before it.
    ScreenMeetingLibrary folder;
    std::unique_ptr<MeetingsLibrary> library;
    std::unique_ptr<MeetingDocument> document;
    ToastCenter toasts;
    QHDialogCenter dialogs;
    QUndoStack stack;
    ScreenPasteboard clipboard;
    // The meeting's questions, as the application gives the page of a meeting with a transcript.
    std::shared_ptr<MeetingAskSession> ask;
    // Holds the store's worker while a screen shows the meeting still being read.
    std::shared_ptr<QSemaphore> hold;

    ~TabScreenData()
    {
        // Runs before any member is destroyed, so a worker still waiting on the semaphore can move
        // on before the library and folder are taken down.
        if (hold)
            hold->release();
    }

    TabScreenData(Clock &clock, const std::vector<FixedTask> &tasks, bool indexed)
        : folder(clock)
        , toasts(clock)
    {
        const QDateTime now = clock.wallNow();
        MeetingRecord record;
        // A name-based identifier is the same on each run, and so are the task identifiers derived
        // from it below.
        record.id = QUuid::createUuidV5(QUuid(), QStringLiteral("meeting-tasks-screens"));
        record.startedAt = now.addSecs(-3 * 3600);
        record.durationSeconds = 1860;
        record.title = QStringLiteral("Spring launch plan");
        record.titleSource = MeetingTitleSource::User;
        record.phase = MeetingPhase::Ready;
        record.notes = MeetingNotesState::Ready;
        MeetingTranscript transcript = screenTranscriptOfSpeakers({"S0", "S1"}, false);
        const QStringList lines{QStringLiteral("Let's settle the launch date first."),
                                QStringLiteral("I'll write the announcement draft and share it on Monday."),
                                QStringLiteral("Then the press kit is the only open item.")};
        for (int i = 0; i < lines.size(); ++i) {
            MeetingTranscript::Utterance u;
            // Lines start 14 seconds apart and last 12, with the start in milliseconds as
            // identifier: m0 by S1, m14000 by S0, m28000 by S1. A task's source has to use one of
            // these.
            u.id = QStringLiteral("m%1").arg(i * 14000);
            u.speaker = i % 2 ? QStringLiteral("S0") : QStringLiteral("S1");
            u.start = i * 14.0;
            u.end = u.start + 12;
            u.text = lines[i];
            transcript.utterances.push_back(u);
        }
        MeetingEdits edits;
        int n = 0;
        for (const FixedTask &t : tasks) {
            MeetingUserTask task;
            // The counter moves on here, before the creation time is worked out: the first task
            // gets the name "0" and a time one minute after the meeting's start, the next "1" and
            // two minutes. The times therefore differ and follow the list's order.
            task.id = QUuid::createUuidV5(record.id, QString::number(n++));
            task.text = QString::fromUtf8(t.text);
            task.createdAt = now.addSecs(-3 * 3600 + 60 * n);
            task.done = t.done;
            if (t.owner)
                task.owner = QString::fromLatin1(t.owner);
            // Days count from the clock's today: 0 is due today, -1 was due yesterday, 3 is due in
            // three days.
            if (t.dueInDays != 1000)
                task.dueDay = now.date().addDays(t.dueInDays).toString(QStringLiteral("yyyy-MM-dd"));
            if (t.archived)
                task.archivedAt = now;
            if (t.source)
                task.source = QString::fromLatin1(t.source);
            edits.userTasks.push_back(task);
        }
        // The files have to be written before the document is opened and the library indexed,
        // since both read this folder.
        folder.write(record, {{QStringLiteral("transcript.json"), transcript.toJson()}, {QStringLiteral("edits.json"), edits.toJson()}});
        document = folder.open(record.id);
        library = std::make_unique<MeetingsLibrary>(folder.store(), folder.people(), clock, QStringLiteral("Ada"));
        // With indexed false the meeting is left unread, and the semaphore kept here is what the
        // destructor releases. It may be null, so the destructor checks it.
        hold = folder.index(*library, indexed);
        ask = std::make_shared<MeetingAskSession>(MeetingAskSession::Scope::Meeting, record.id, MeetingAskSession::Dependencies{},
                                                  MeetingAskSession::SourceProvider{});
    }
};

class PageHolder final : public QWidget {
public:
    // Without the deletion in the destructor the children would go in QWidget's own destructor,
    // which runs after m_data has been released.
    explicit PageHolder(std::shared_ptr<TabScreenData> data) : m_data(std::move(data)) {}
    // The page goes before the meeting and library it shows.
    ~PageHolder() override { qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)); }

private:
    // The factory's own pointer ends when it returns, so this one keeps the data for as long as
    // the screen exists.
    std::shared_ptr<TabScreenData> m_data;
};

using Setup = std::function<void(MeetingTasksTab &, ScreenContext &)>;

// Returns a factory, not a widget: nothing is created until the catalogue calls it, and each call
// gets new data, so a change made in one screen does not show in another.
ScreenFactory tabScreen(std::vector<FixedTask> tasks, Setup setup = {}, bool indexed = true)
{
    return [tasks, setup, indexed](ScreenContext &context) -> QWidget * {
        auto data = std::make_shared<TabScreenData>(context.clock(), tasks, indexed);
        auto *holder = new PageHolder(data);
        new QHOverlayHost(holder, context.clock());
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        MeetingPageServices services;
        services.library = data->library.get();
        services.toasts = &data->toasts;
        services.dialogs = &data->dialogs;
        services.undoStack = &data->stack;
        services.clock = &context.clock();
        services.navigation.isCurrent = [] { return true; };
        services.askSession = [ask = data->ask](MeetingDocument &) { return ask; };
        // A plain pointer is enough for the tab's factory: the page that holds the factory is
        // deleted by the holder before the data.
        TabScreenData *raw = data.get();
        // The context is captured by reference and used when the page asks for its tab, so it has
        // to be alive then.
        services.tasksTab = [raw, setup, &context](MeetingPageModel &model, MeetingPageCommands &, QWidget *parent) -> QWidget * {
            MeetingTasksServices tab;
            tab.library = raw->library.get();
            tab.toasts = &raw->toasts;
            tab.undoStack = &raw->stack;
            tab.clock = &model.clock();
            // Opening a task's source line does nothing on these screens.
            auto *view = new MeetingTasksTab(raw->document->id(), [](const QString &) {}, tab, parent);
            // Setup runs before the tab is handed to the page, so it can't count on anything being
            // visible yet.
            if (setup)
                setup(*view, context);
            return view;
        };
        layout->addWidget(new MeetingPageView(*data->document, MeetingPageTab::Tasks, services, data->clipboard, holder));
        return holder;
    };
}

std::vector<FixedTask> sampleTasks()
{
    // Four tasks in the open list and one archived: one due in three days with a source line, one
    // due today, one done, one a day overdue. That is enough for both header buttons and the
    // archived toggle to appear.
    return {
        {"Write the announcement draft and share it on Monday", false, "S0", 3, false, "m14000"},
        {"Book the room for the press briefing", false, nullptr, 0},
        {"Send the final screens to the store review", true, "S1"},
        {"Ask legal about the pricing page wording", false, "S1", -1},
        {"Collect the beta testers' quotes", false, nullptr, 1000, true},
    };
}

} // namespace meetingtaskscreens

void registerMeetingTasksScreens(ScreenCatalogue &catalogue)
{
    using namespace meetingtaskscreens;
    // Each screen is registered twice, under its plain name at 1350 by 850 and with "-narrow" at
    // 1200 by 720.
    for (const auto &[suffix, size] : {std::pair{QString(), QSize(1350, 850)}, std::pair{QStringLiteral("-narrow"), QSize(1200, 720)}}) {
        catalogue.add(QStringLiteral("meeting-tasks-tab") + suffix, size, tabScreen(sampleTasks()));
        catalogue.add(QStringLiteral("meeting-tasks-tab-empty") + suffix, size, tabScreen({}));
        catalogue.add(QStringLiteral("meeting-tasks-tab-all-archived") + suffix, size,
                      tabScreen({{"Collect the beta testers' quotes", false, nullptr, 1000, true},
                                 {"Update the launch checklist", true, nullptr, 1000, true}}));
        // The tab is not visible yet when setup switches it, so no picture of the open list is
        // taken to fade out.
        catalogue.add(QStringLiteral("meeting-tasks-tab-archived") + suffix, size,
                      tabScreen(sampleTasks(), [](MeetingTasksTab &tab, ScreenContext &) { tab.toggleArchived(); }));
        catalogue.add(QStringLiteral("meeting-tasks-tab-adding") + suffix, size,
                      tabScreen(sampleTasks(), [](MeetingTasksTab &tab, ScreenContext &context) {
                          tab.openNewTask();
                          QPointer<MeetingTasksTab> shown(&tab);
                          // Text is typed only after the screen is shown. By then the tab or its
                          // field may be gone, hence the guarded pointer and the second test.
                          context.afterShown([shown] {
                              if (shown && shown->newTaskField())
                                  shown->newTaskField()->insertPlainText(QStringLiteral("Print the handouts"));
                          });
                      }));
        // The last argument keeps the meeting unindexed, which makes the tab show placeholder rows
        // where the tasks would be.
        catalogue.add(QStringLiteral("meeting-tasks-tab-reading") + suffix, size, tabScreen(sampleTasks(), {}, false));
    }
}

} // namespace qh
