/*
 * Registers two catalogue screens that show real meeting rows over fixed sample data. rowsScreen
 * points the row services at a shared map from meeting id to Sample, turns each sample into an
 * index entry, files it in its folders and only then builds the rows. That order matters, because
 * the rows and their folder chips read the map and the loaded folders. The page owns the widgets
 * and services, while the map and folder data live on through the lambdas that hold them.
 */
#include "ui/meetings/rows/RowsScreens.h"

#include "doubles/FixedFolderMeetings.h"

#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/folders/FolderMeetings.h"
#include "ui/meetings/folders/FolderPicker.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/MeetingTexts.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QHash>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qh {

namespace {

// The opaque attribute tells Qt not to clear the background first, so paintEvent has to cover the
// whole rectangle.
class Backdrop : public QWidget {
public:
    Backdrop() { setAttribute(Qt::WA_OpaquePaintEvent); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
    }
};

// The folders the sample rows are filed in, from fixed data, kept alive by the screen's widget.
struct FolderData {
    // Member order counts: the store takes its path from the directory and the library refers to
    // the store. Destruction runs the other way, so the temporary directory is removed after
    // everything that uses it.
    QTemporaryDir dir;
    MeetingFolderStore store;
    MeetingFolderLibrary folders{store};
    FixedFolderMeetings meetings;
    QHDialogCenter dialogs;
    ToastCenter toasts;
    QHash<QString, QUuid> byName;

    explicit FolderData(Clock &clock) : store(dir.filePath(QStringLiteral("folders.json")), clock), toasts(clock) {}
    FolderActionsEnvironment env() { return {folders, meetings, dialogs, toasts}; }
    // The first use of a name creates the folder and later uses find its id in `byName`, so two
    // samples that name the same folder share it.
    void file(const QUuid &meeting, const QString &name)
    {
        if (!byName.contains(name)) {
            auto folder = store.sync([&](MeetingFolderStore &s) { return s.createFolder(name, QString(), FolderAppearance{}); });
            byName.insert(name, folder->id);
        }
        (void)store.sync([&](MeetingFolderStore &s) { return s.setMeeting(meeting, byName.value(name), true); });
    }
};

// The defaults describe a finished half-hour meeting with its notes ready, no folder and no tasks,
// so a sample sets only what differs.
struct Sample {
    QString title;
    MeetingPhase phase = MeetingPhase::Ready;
    MeetingNotesState notes = MeetingNotesState::Ready;
    double seconds = 1800;
    std::optional<QString> app = QStringLiteral("Zoom");
    std::optional<MeetingProcessingStep> step;
    std::optional<QString> folder;
    int tasksDone = 0;
    int tasks = 0;
    std::optional<bool> live;
    std::optional<MeetingNotesService::Activity::Kind> activity;
    bool canWrite = false;

};

Sample sample(QString title, MeetingPhase phase, MeetingNotesState notes, double seconds)
{
    Sample s;
    s.title = std::move(title);
    s.phase = phase;
    s.notes = notes;
    s.seconds = seconds;
    return s;
}

// `hovered` and `selected` are positions in `samples`. A negative one means none; any other must
// be below the number of samples, as it is used unchecked.
QWidget *rowsScreen(ScreenContext &context, const QList<Sample> &samples, int hovered, int selected)
{
    auto *page = new Backdrop;
    auto *services = new MeetingRowServices(page);
    auto *navigator = new MeetingsNavigator(page);
    services->navigator = navigator;
    services->clock = &context.clock();
    // A fixed zone and locale keep the drawn times and durations the same on every machine.
    const QTimeZone zone("Europe/Madrid");
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    services->timeText = [zone, locale](const QDateTime &d) { return meetingTimeText(d, locale, zone); };
    services->durationText = [locale](double seconds) { return meetingDurationText(seconds, locale); };
    services->notesWithAI = [] { return true; };

    // Shared because the lambdas below outlive this function. They hold the map itself, so they
    // see the samples added later; an unknown id gives a default Sample.
    auto byID = std::make_shared<QHash<QUuid, Sample>>();
    services->liveState = [byID](const QUuid &id) { return byID->value(id).live; };
    services->activity = [byID](const QUuid &id) { return byID->value(id).activity; };
    services->canWriteNotes = [byID](const QUuid &id) { return std::optional(byID->value(id).canWrite); };
    services->appName = [byID](const MeetingStore::IndexEntry &e) { return byID->value(e.id).app; };
    services->tasks = [byID](const QUuid &id) {
        // Makes `tasks` items and marks the first `tasksDone` as done: 3 and 2 give done, done,
        // open. `tasksDone` must not be larger than `tasks`, or the loop writes past the end.
        std::vector<library::TaskItem> items(size_t(byID->value(id).tasks));
        for (int i = 0; i < byID->value(id).tasksDone; ++i)
            items[size_t(i)].isDone = true;
        return items;
    };
    auto folders = std::make_shared<FolderData>(context.clock());
    services->makeFolderChip = [folders](const QUuid &id, QWidget *parent) -> QWidget * {
        return makeFolderChip(id, folders->env(), {}, parent);
    };
    // No coordinator records here: the cluster is silent and its clock is set by hand.
    Clock *clock = &context.clock();
    services->makeRecordingCluster = [clock](QWidget *parent) {
        auto *cluster = new LiveRecordingCluster(nullptr, parent, *clock);
        cluster->clockText()->setSeconds(12 * 60 + 34);
        return cluster;
    };

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(4);
    // The first meeting starts two hours before the fixed time and each next one 90 minutes
    // earlier, so the third starts five hours before it.
    QDateTime start = ScreenContext::fixedNow().addSecs(-3600 * 2);
    QList<MeetingStore::IndexEntry> entries;
    for (const Sample &sample : samples) {
        MeetingStore::IndexEntry entry;
        entry.id = QUuid::createUuid();
        // An empty sample title is stored as no title at all, not as an empty string.
        entry.title = sample.title.isEmpty() ? std::nullopt : std::optional(sample.title);
        entry.startedAt = start;
        entry.durationSeconds = sample.seconds;
        entry.phase = sample.phase;
        entry.notes = sample.notes;
        entry.processingStep = sample.step;
        entry.appName = sample.app;
        byID->insert(entry.id, sample);
        // One sample can sit in several folders: "Leadership, Finance" files it in two.
        if (sample.folder)
            for (const QString &name : sample.folder->split(QStringLiteral(", ")))
                folders->file(entry.id, name);
        start = start.addSecs(-5400);
        entries << entry;
    }
    // Blocks here, running an event loop, until the library has read the folders filed above; the
    // chips made next then find them.
    QCoro::waitFor(folders->folders.load());
    // The chips read the folders until the page's children are gone, after the services.
    QObject::connect(page, &QObject::destroyed, [folders] {});
    QList<MeetingRow *> rows;
    // A second loop, since the rows may be built only after every sample is filed and the folders
    // are loaded.
    for (const auto &entry : entries) {
        auto *row = new MeetingRow(entry, *services, {}, page);
        rows << row;
        layout->addWidget(row);
    }
    layout->addStretch(1);
    // The selection goes through the navigator, the same object the services give the rows.
    if (selected >= 0)
        navigator->select(rows[selected]->model().selection());
    if (hovered >= 0)
        rows[hovered]->setHoveredForDisplay(true);
    return page;
}

using Phase = MeetingPhase;
using Notes = MeetingNotesState;
using Activity = MeetingNotesService::Activity::Kind;

// Twelve samples, from a live recording to finished notes with tasks. The height given to the
// status screen counts them, so adding one here means changing that too.
QList<Sample> everyStatus()
{
    QList<Sample> s;
    auto add = [&s](const QString &title, Phase phase, Notes notes, double seconds, std::function<void(Sample &)> more = {}) {
        Sample x = sample(title, phase, notes, seconds);
        if (more)
            more(x);
        s << x;
    };
    add("Design review", Phase::Recording, Notes::Pending, 2400, [](Sample &x) {
        x.app = QStringLiteral("Google Meet");
        // False means recording and not paused; the next sample's true means paused. No value at
        // all would mean not live.
        x.live = false;
    });
    add("Standup", Phase::Paused, Notes::Pending, 600, [](Sample &x) { x.live = true; });
    add("Customer call", Phase::Processing, Notes::Pending, 3300, [](Sample &x) { x.app = QStringLiteral("Microsoft Teams"); });
    add("Hiring sync", Phase::Processing, Notes::Pending, 1500, [](Sample &x) {
        x.app.reset();
        // The step changes the progress phrases from finishing the transcript to telling the
        // voices apart.
        x.step = MeetingProcessingStep::SeparatingVoices;
    });
    add("Roadmap planning", Phase::Ready, Notes::Generating, 3600, [](Sample &x) {
        x.folder = QStringLiteral("Product");
        // A Generating activity counts as busy, so this row shows the note-writing phrases and
        // offers no Retry.
        x.activity = Activity::Generating;
    });
    // The failed phase is enough for meetingRowOffersRetry; the notes state is not looked at.
    add("Budget", Phase::ProcessingFailed, Notes::NotRequested, 1200);
    add("Offsite prep", Phase::Ready, Notes::WaitingForConnection, 900);
    add("Vendor intro", Phase::Ready, Notes::Failed, 2000);
    add("Quick chat", Phase::Ready, Notes::NotRequested, 700, [](Sample &x) {
        x.app.reset();
        // Together with `notesWithAI` being true and notes not requested, this meets every
        // condition of meetingRowOffersWriteNotes.
        x.canWrite = true;
    });
    // Neither title nor application, and under a minute long: the row with the least to show.
    add(QString(), Phase::Ready, Notes::Ready, 45, [](Sample &x) { x.app.reset(); });
    add("Weekly sync", Phase::Ready, Notes::Ready, 2700, [](Sample &x) {
        x.folder = QStringLiteral("Team");
        x.tasksDone = 2;
        x.tasks = 3;
    });
    add("Board update", Phase::Ready, Notes::Ready, 5400, [](Sample &x) {
        x.app = QStringLiteral("Webex");
        x.folder = QStringLiteral("Leadership, Finance");
        // Three of three, where the sample before has two of three, so both the complete and the
        // partial count are drawn.
        x.tasksDone = 3;
        x.tasks = 3;
    });
    return s;
}

} // namespace

void registerMeetingRowsScreens(ScreenCatalogue &catalogue)
{
    // The height is the layout's margins, 24 above and 24 below, plus 64 for each of the twelve
    // rows: 816.
    catalogue.add(QStringLiteral("meetings-rows-status"), QSize(760, 48 + 12 * 64), [](ScreenContext &context) {
        return rowsScreen(context, everyStatus(), -1, -1);
    });
    catalogue.add(QStringLiteral("meetings-rows-hover"), QSize(760, 48 + 3 * 64), [](ScreenContext &context) {
        QList<Sample> s{sample("Weekly sync", Phase::Ready, Notes::Ready, 2700), sample("Board update", Phase::Ready, Notes::Ready, 5400),
                        sample("Hiring sync", Phase::Ready, Notes::Ready, 1500)};
        s[0].folder = QStringLiteral("Team");
        s[0].tasksDone = 2;
        s[0].tasks = 3;
        // All done here, while the row above has one task open and the row below has none.
        s[1].tasksDone = s[1].tasks = 3;
        // The first row rests under the pointer, which also makes it the selection.
        return rowsScreen(context, s, 0, -1);
    });
}

} // namespace qh
