/*
 * Shows the library's tasks as sections of rows and turns clicks, keys and menus into edits. A
 * change of mode, filter, query or library data leads to refresh(), which computes the
 * presentation anew and fits the widgets to it, reusing rows by task id and sections by section
 * id. Edits go the other way: an operation hands a change to TaskChanges and the library, and the
 * page follows the library's signals. Selection, edited task and row budget live in the view and
 * outlast a rebuild. refresh() does nothing while the page is hidden, so showEvent() has to run it
 * again.
 */
#include "ui/meetings/tasks/MyTasksView.h"

#include "ui/design/controls/QHCountText.h"

#include "core/Clock.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/lists/QHBorderedList.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHLetterKeys.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHSegmentedControl.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/tasks/TaskChanges.h"
#include "ui/meetings/tasks/TaskRow.h"
#include "ui/meetings/tasks/TaskSection.h"
#include "ui/meetings/tasks/TaskViewKit.h"

#include <QHash>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qh {

namespace {

using library::TaskItem;
using Kind = MeetingTaskChange::Kind;

constexpr auto kUndoToast = std::chrono::seconds(8);
constexpr auto kErrorToast = std::chrono::seconds(3);
// Rows are widgets, so they are made in steps of this many; m_rowBudget grows by it as the list is
// scrolled.
constexpr int kRowBatch = 200;

QString pageText(const char *text)
{
    return QCoreApplication::translate("MyTasks", text);
}

// Looks the text up by its exact bytes, so a plural reworded at a call has to be reworded here
// too. A text without an entry uses one form for both: "Show Everyone’s (%n)" reads the same for 1
// and for 5.
QString counted(const char *text, int n)
{
    // The source texts are plural; English says one task in its own words, and the count is
    // written as the locale groups numbers.
    static const QHash<QByteArray, const char *> singular{
        {"Deleted %n tasks.", "Deleted %n task."},
        {"Archived %n tasks.", "Archived %n task."},
        {"Restored %n tasks.", "Restored %n task."},
        {"%n tasks weren’t assigned: no voice in their meeting is marked as you.",
         "%n task wasn’t assigned: no voice in its meeting is marked as you."},
        {"%n tasks belong to others.", "%n task belongs to others."},
        {"%n tasks for others are hidden.", "%n task for others is hidden."},
    };
    const auto form = [](const char *source) {
        // translate() without a count leaves %n as it stands; it becomes %1 only after the lookup,
        // so the translated texts keep %n.
        return QCoreApplication::translate("MyTasks", source).replace(QStringLiteral("%n"), QStringLiteral("%1"));
    };
    const char *one = singular.value(QByteArray(text), nullptr);
    return countText(n, form(one ? one : text), form(text));
}

// A column at most 800 points wide, centred in what it is given, inside `margins`.
QWidget *centredColumn(QWidget *inner, const QMargins &margins, QWidget *parent)
{
    auto *outer = new QWidget(parent);
    auto *row = new QHBoxLayout(outer);
    row->setContentsMargins(margins);
    row->setSpacing(0);
    row->addStretch(1);
    inner->setParent(outer);
    inner->setMaximumWidth(800);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The huge stretch gives the column nearly all the width until it reaches its maximum; then
    // the two sides share what is left. In 1000 points with margins of 40 there are 920: 800 for
    // the column and 60 on each side.
    row->addWidget(inner, 100000);
    row->addStretch(1);
    return outer;
}

QHMenuItem menuAction(const QString &id, const QString &title, std::function<void()> perform)
{
    QHMenuItem::Action a;
    a.id = id;
    a.title = title;
    a.perform = std::move(perform);
    return QHMenuItem{a};
}

} // namespace

// The library and the clock are required. Toasts, `searchMeetings` and `openMeeting` may be left
// out and are checked where they are used. The widgets made here stay for the page's life; the
// rows, sections and empty state come and go with refresh().
MyTasksView::MyTasksView(MyTasksContext context, QWidget *parent)
    : QWidget(parent)
    , m_ctx(std::move(context))
{
    Q_ASSERT(m_ctx.library && m_ctx.clock);
    setAccessibleName(pageText("My Tasks"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: title, then mode, whose tasks and search.
    auto *header = new QWidget;
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 12);
    headerLayout->setSpacing(16);
    auto *title = new ListText(pageText("My Tasks"), QHTextStyle::pageTitle, QHColor::foreground, header);
    title->setHeading(true);
    headerLayout->addWidget(title);
    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    // The third text tells this "Open" apart from the same word used elsewhere, so the two can be
    // translated differently. The segments' values are the Mode numbers, which the handler casts
    // back.
    m_modePicker = new QHSegmented({QHSegment{int(Mode::open), QCoreApplication::translate("MyTasks", "Open", "tasks.view.open")},
                                    QHSegment{int(Mode::byDue), QCoreApplication::translate("MyTasks", "By Date", "tasks.view.byDate")},
                                    QHSegment{int(Mode::archived), pageText("Archived")}},
                                   int(Mode::open), header);
    connect(m_modePicker, &QHChoiceRow::selectionChanged, this, [this](const QVariant &value) { setMode(Mode(value.toInt())); });
    m_whose = tasks::chevronButton(pageText("Mine"), {QHButtonStyle::Variant::ghost, QHButtonStyle::Size::sm}, 6, header);
    m_whoseMenu = new QHPopoverAnchor(m_whose, QHPopoverAlignment::Leading, 220, {});
    // The items come from a function, so their check marks are read from m_onlyMine when the menu
    // is asked for.
    m_whoseMenu->setMenu([this] { return QHPopoverPresentation::Menu{whoseItems(), 0, false, std::nullopt}; });
    connect(m_whose, &QAbstractButton::clicked, this, [this] { setShowsWhose(!m_whoseMenu->isPresented()); });
    m_search = new QHExpandingSearchField(pageText("Search tasks"), pageText("Search tasks (Ctrl+F)"), 200, header);
    // m_list is made further down; the function reads it only when it is called.
    m_search->setOnMoveDown([this] { m_list->setFocus(Qt::OtherFocusReason); });
    connect(m_search, &QHExpandingSearchField::textChanged, this, &MyTasksView::setQuery);
    if (m_ctx.searchMeetings) {
        auto *searchMeetings = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
        connect(searchMeetings, &QShortcut::activated, this, [this] { m_ctx.searchMeetings(); });
    }
    toolbar->addWidget(m_modePicker);
    toolbar->addWidget(m_whose);
    toolbar->addStretch(1);
    toolbar->addWidget(m_search);
    headerLayout->addLayout(toolbar);
    layout->addWidget(centredColumn(header, QMargins(40, 40, 40, 0), this));

    // The list: empty state, sections, the hidden-tasks note.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is never drawn, but it still exists and its value drives the building of more rows
    // below.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    m_listLayout = new QVBoxLayout(column);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(36);
    // The sections have a box of their own, so the empty state can go in above them and the note
    // stays below, whatever sections are there.
    m_sectionsBox = new QWidget(column);
    m_sectionsLayout = new QVBoxLayout(m_sectionsBox);
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(36);
    m_note = new QWidget(column);
    auto *noteLayout = new QHBoxLayout(m_note);
    noteLayout->setContentsMargins(10, 0, 10, 0);
    noteLayout->setSpacing(8);
    m_noteText = new tasks::TaskLabel(tasks::textStyle(12, 400, 20), QHColor::foregroundTertiary, m_note);
    m_showEveryone = new QHButton(pageText("Show Everyone’s"), {QHButtonStyle::Variant::linkSecondary, QHButtonStyle::Size::xs}, m_note);
    connect(m_showEveryone, &QAbstractButton::clicked, this, [this] { setOnlyMine(false); });
    noteLayout->addWidget(m_noteText);
    noteLayout->addWidget(m_showEveryone);
    noteLayout->addStretch(1);
    m_listLayout->addWidget(m_sectionsBox);
    m_listLayout->addWidget(m_note);
    m_listLayout->addStretch(1);
    // The 96 at the bottom leaves room under the last row, where the selection bar floats 24 above
    // the page's edge.
    m_list = centredColumn(column, QMargins(40, 20, 40, 96), nullptr);
    // The column takes the focus for the whole list, and the event filter set on it handles the
    // list's keys.
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setAccessibleName(pageText("Tasks"));
    m_list->installEventFilter(this);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Rows are made as the list nears its end, so a long list shows at once.
        if (value >= m_scroll->verticalScrollBar()->maximum() - 800 && m_rows.size() >= m_rowBudget) {
            // Reached only when the last build stopped at the budget. With 450 tasks and a budget
            // of 200, it grows to 400 and then to 600; the 450 rows are then fewer than the
            // budget, and scrolling builds no more.
            m_rowBudget += kRowBatch;
            refresh();
        }
    });

    // The actions ask for the selected tasks when they are pressed, so the bar keeps no copy that
    // could go out of date.
    TaskSelectionBar::Actions bar;
    bar.toggleDone = [this] { toggleDone(selectedTasks()); };
    bar.assignItems = [this] { return assignItems(selectedTasks()); };
    bar.dateItems = [this] { return dateItems(selectedTasks()); };
    bar.archive = [this] { setArchived(selectedTasks(), m_mode != Mode::archived); };
    bar.remove = [this] { deleteTasks(selectedTasks()); };
    bar.clear = [this] { clearSelection(); };
    m_bar = new TaskSelectionBar(std::move(bar), this);
    m_bar->hide();
    m_barOpacity = new QGraphicsOpacityEffect(m_bar);
    m_barOpacity->setOpacity(0); // the bar's first frame is the hidden one, not the effect's 0.7
    m_bar->setGraphicsEffect(m_barOpacity);
    // The shadow draws the bar's surface under it: it fades with the bar, or the surface would
    // stand there at once.
    if (QWidget *shadow = m_bar->shadow()) {
        m_shadowOpacity = new QGraphicsOpacityEffect(shadow);
        m_shadowOpacity->setOpacity(0);
        shadow->setGraphicsEffect(m_shadowOpacity);
    }
    // Runs from 0 (hidden) to 1 (shown). target() is where the bar is going and value() where it
    // is now; the code below uses the first to decide and the second to draw.
    m_barShown = new QHAnimator(m_bar, 0, *m_ctx.clock);
    connect(m_barShown, &QHAnimator::valueChanged, this, [this](double value) {
        m_barOpacity->setOpacity(value);
        if (m_shadowOpacity)
            m_shadowOpacity->setOpacity(value);
        placeSelectionBar();
        // Hidden only at the end of the fade, and only if the selection is still empty: a row
        // selected meanwhile needs the bar again.
        if (value <= 0 && m_selection.ids.isEmpty())
            m_bar->hide();
    });

    m_keyboard.onReturn = [this](const QString &id) { setEditing(id, true); };
    m_keyboard.onSpace = [this](const QStringList &ids) { toggleDone(tasksFor(ids)); };
    m_keyboard.onDelete = [this](const QStringList &ids) { deleteTasks(tasksFor(ids)); };
    m_keyboard.scrollTo = [this](const QString &id) {
        // The row may lie past the row budget, so it has to be built before it is looked up.
        ensureBuilt(id);
        if (TaskRow *row = m_rows.value(id))
            m_scroll->ensureWidgetVisible(row, 0, 24);
    };

    MeetingsLibrary *library = m_ctx.library;
    for (auto signal : {&MeetingsLibrary::pendingTasksChanged, &MeetingsLibrary::digestsChanged, &MeetingsLibrary::hasIndexedChanged})
        connect(library, signal, this, &MyTasksView::refresh);
    connect(library, &MeetingsLibrary::indexedTasksChanged, this, [this] {
        // Before refresh(), because the presentation reads the m_doneBefore that this fills.
        takeStock(m_ctx.library->indexedTasks());
        refresh();
    });
    connect(library, &MeetingsLibrary::taskSaveFailuresChanged, this, [this] {
        // The edit itself is gone already: the library drops a pending edit once its save is
        // over, so the row shows what is stored again; this says why it changed back.
        if (m_ctx.toasts) {
            ToastCenter::Toast toast;
            toast.message = pageText("Couldn’t save the change to the task.");
            toast.kind = ToastCenter::Toast::Kind::error;
            m_ctx.toasts->show(toast, kErrorToast);
        }
    });
    refresh();
}

// hideEvent() usually ends the refreshing; this covers a page destroyed while it is still signed
// up, since each beginRefreshing() needs its endRefreshing().
MyTasksView::~MyTasksView()
{
    ++m_generation;
    if (m_refreshClient && m_ctx.library)
        m_ctx.library->endRefreshing();
}

QDateTime MyTasksView::now() const
{
    return m_ctx.clock->wallNow();
}

// Reads the library and the view's state but no widget, so it also answers while the page is
// hidden. `tasks` is a local copy that the input points to; it lasts through build(), and the
// result holds its own tasks.
MyTasksPresentation MyTasksView::presentation() const
{
    const Tasks tasks = m_ctx.library->tasks();
    MyTasksPresentation::Input in;
    in.tasks = &tasks;
    in.mode = m_mode;
    in.onlyMine = m_onlyMine;
    in.query = m_query;
    in.doneBefore = m_doneBefore;
    in.hasIndexed = m_ctx.library->hasIndexed();
    in.now = now();
    in.zone = QTimeZone::systemTimeZone();
    return MyTasksPresentation::build(in);
}

// ---- state

void MyTasksView::setMode(Mode mode)
{
    // Brings the picker along when the mode is set from code. If the picker reports the change
    // back, the nested call finds the picker right and does the work, and this one stops at the
    // next check.
    if (m_modePicker->selection().toInt() != int(mode))
        m_modePicker->setSelection(int(mode));
    if (m_mode == mode)
        return;
    m_mode = mode;
    // What is done now sinks to the end of its section; seen tasks stay seen.
    m_doneBefore.clear();
    // A task ticked after this isn't in the set, so it keeps its place until the mode changes
    // again.
    MyTasksPresentation::IDs ids;
    for (const TaskItem &task : m_ctx.library->tasks()) {
        if (task.isDone)
            m_doneBefore.insert(ids.of(task));
    }
    // Not through clearSelection(), which would sync the old mode's rows; selectionChanged() runs
    // once refresh() has built the new ones.
    m_selection.clear();
    refresh();
    selectionChanged();
}

void MyTasksView::setOnlyMine(bool onlyMine)
{
    if (m_onlyMine == onlyMine)
        return;
    m_onlyMine = onlyMine;
    refresh();
}

void MyTasksView::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    // Stored before the field is written: the field's textChanged comes back here with an equal
    // query and stops at the check above.
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    refresh();
}

void MyTasksView::setEditing(const QString &id, bool editing)
{
    // One id at most is being edited. The call moves m_editingID and names the tasks whose rows
    // have to change, such as the one left and the one entered.
    for (const QString &changed : tasks::setEditedTask(m_editingID, id, editing)) {
        // A row past the budget is built first. If there is still no row, as on a hidden page,
        // there is nothing to update: the next updateRow() reads m_editingID.
        ensureBuilt(changed);
        if (TaskRow *row = m_rows.value(changed)) {
            const auto tasks = tasksFor({changed});
            if (!tasks.empty())
                updateRow(row, tasks.front());
        }
    }
}

// Only the state in which a task is first met counts. One met open, ticked and then indexed again
// as done is already in m_seen, so it doesn't enter m_doneBefore and doesn't jump to the end under
// the user's hand.
void MyTasksView::takeStock(const Tasks &indexed)
{
    MyTasksPresentation::IDs ids;
    for (const TaskItem &task : indexed) {
        const QString id = ids.of(task);
        if (m_seen.contains(id))
            continue;
        m_seen.insert(id);
        if (task.isDone)
            m_doneBefore.insert(id);
    }
}

// ---- operations

void MyTasksView::toggleDone(const Tasks &tasks)
{
    if (tasks.empty())
        return;
    // A mixed selection is marked done: with two done and one open, all three end up done. Only
    // when every task is done does the toggle take the mark away.
    const bool allDone = std::all_of(tasks.begin(), tasks.end(), [](const TaskItem &t) { return t.isDone; });
    TaskChanges::edit(MeetingTaskChange::done(!allDone), tasks, *m_ctx.library, m_ctx.undoStack,
                      allDone ? pageText("Mark as Not Done") : pageText("Mark as Done"));
}

void MyTasksView::showToast(const QString &message, std::function<void()> undo)
{
    // The callers have made their edit by now, so without a toast centre only the message is lost.
    if (!m_ctx.toasts)
        return;
    ToastCenter::Toast toast;
    toast.message = message;
    toast.kind = ToastCenter::Toast::Kind::info;
    toast.undo = ToastCenter::UndoAction{pageText("Undo"), std::move(undo), false};
    m_ctx.toasts->show(toast, kUndoToast);
}

void MyTasksView::deleteTasks(const Tasks &tasks)
{
    if (tasks.empty())
        return;
    // Drops the whole selection, even when a row's own menu deletes a task outside it. `tasks`
    // holds tasks already looked up, so it isn't emptied by this.
    clearSelection();
    const auto edit = TaskChanges::edit(MeetingTaskChange::of(Kind::Deleted), tasks, *m_ctx.library, m_ctx.undoStack,
                                        pageText("Delete Tasks"));
    showToast(counted("Deleted %n tasks.", int(tasks.size())), TaskChanges::undoOf(edit, *m_ctx.library, m_ctx.undoStack));
}

void MyTasksView::setArchived(const Tasks &tasks, bool archived)
{
    if (tasks.empty())
        return;
    clearSelection();
    const auto edit = TaskChanges::edit(MeetingTaskChange::archived(archived), tasks, *m_ctx.library, m_ctx.undoStack,
                                        archived ? pageText("Archive Tasks") : pageText("Restore Tasks"));
    const int n = int(tasks.size());
    // Counts the tasks handed in, which for a section's header button includes those that have no
    // row yet.
    showToast(archived ? counted("Archived %n tasks.", n) : counted("Restored %n tasks.", n),
              TaskChanges::undoOf(edit, *m_ctx.library, m_ctx.undoStack));
}

void MyTasksView::rename(const TaskItem &task, const QString &text)
{
    TaskChanges::edit(MeetingTaskChange::text(text), {task}, *m_ctx.library, m_ctx.undoStack, pageText("Edit Task"));
}

// Gives the tasks as the library has them now, in the order of `ids`. An id the library no longer
// has is left out, so the result can be shorter or empty, and callers that use its front have to
// check. Each call goes through all the library's tasks, so one call with many ids is cheaper than
// many calls.
MyTasksView::Tasks MyTasksView::tasksFor(const QStringList &ids) const
{
    QHash<QString, TaskItem> byID;
    MyTasksPresentation::IDs taskIDs;
    for (const TaskItem &task : m_ctx.library->tasks())
        byID.insert(taskIDs.of(task), task);
    Tasks out;
    for (const QString &id : ids) {
        const auto it = byID.constFind(id);
        if (it != byID.cend())
            out.push_back(*it);
    }
    return out;
}

// No owner at all takes the present one away, which is what the menu's "No One" does.
void MyTasksView::assign(const Tasks &tasks, const std::optional<QString> &owner)
{
    TaskChanges::edit(MeetingTaskChange::owner(owner), tasks, *m_ctx.library, m_ctx.undoStack, pageText("Assign Task"));
}

void MyTasksView::setDay(const Tasks &tasks, const std::optional<QString> &day)
{
    TaskChanges::edit(MeetingTaskChange::day(day), tasks, *m_ctx.library, m_ctx.undoStack, pageText("Set Date"));
}

void MyTasksView::assignToMe(const Tasks &tasks)
{
    // A voice's token belongs to its meeting, so the user's token has to be looked up for each
    // one. The tasks are grouped by meeting in the order met, and each group is an edit of its
    // own: tasks from three meetings make up to three.
    std::vector<std::pair<QUuid, Tasks>> groups;
    for (const TaskItem &task : tasks) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == task.meetingID; });
        if (group == groups.end())
            groups.push_back({task.meetingID, {task}});
        else
            group->second.push_back(task);
    }
    // A meeting where no voice is marked as the user keeps its tasks' owners, without a message.
    for (const auto &[meeting, group] : groups) {
        const std::vector<library::Voice> voices = voicesOf(meeting);
        const auto me = std::find_if(voices.begin(), voices.end(), [](const library::Voice &v) { return v.isUser; });
        if (me != voices.end())
            assign(group, me->token);
    }
}

// A meeting without a digest has no voices; assignItems() then offers "Me" instead of a list of
// names.
std::vector<library::Voice> MyTasksView::voicesOf(const QUuid &meeting) const
{
    const auto &digests = m_ctx.library->digests();
    const auto it = digests.constFind(meeting);
    return it == digests.cend() ? std::vector<library::Voice>() : it->voices;
}

QList<QHMenuItem> MyTasksView::assignItems(const Tasks &tasks)
{
    // The menu can outlast the page, so its actions hold a QPointer and check it. They also hold
    // the tasks the menu was made for, whatever is selected by the time one is chosen.
    QPointer<MyTasksView> self(this);
    QList<QHMenuItem> items{QHMenuItem{QHMenuItem::Header{pageText("Assign to")}}};
    QSet<QUuid> meetings;
    for (const TaskItem &task : tasks)
        meetings.insert(task.meetingID);
    // Voices are offered only when all the tasks come from one meeting, because a token means
    // nothing in another. For several meetings "Me" is offered, and assignToMe() finds the token
    // of each.
    const std::vector<library::Voice> voices = meetings.size() == 1 ? voicesOf(*meetings.begin()) : std::vector<library::Voice>();
    if (!voices.empty()) {
        for (const library::Voice &voice : voices) {
            const QString token = voice.token;
            items << menuAction(QStringLiteral("voice-") + token, voice.label, [self, tasks, token] {
                if (self)
                    self->assign(tasks, token);
            });
        }
    } else {
        items << menuAction(QStringLiteral("me"), pageText("Me"), [self, tasks] {
            if (self)
                self->assignToMe(tasks);
        });
    }
    items << menuAction(QStringLiteral("nobody"), pageText("No One"), [self, tasks] {
        if (self)
            self->assign(tasks, std::nullopt);
    });
    return items;
}

QList<QHMenuItem> MyTasksView::dateItems(const Tasks &tasks)
{
    QPointer<MyTasksView> self(this);
    // Worked out once, when the items are made: a menu still open after midnight sets the days it
    // was made with.
    const TaskDayChoices days = taskDayChoices(now(), QTimeZone::systemTimeZone());
    // Makes one action for each day; no day at all clears the date.
    const auto set = [self, tasks](std::optional<QString> day) {
        return [self, tasks, day] {
            if (self)
                self->setDay(tasks, day);
        };
    };
    return {QHMenuItem{QHMenuItem::Header{pageText("Date")}},
            menuAction(QStringLiteral("today"), pageText("Today"), set(days.today)),
            menuAction(QStringLiteral("tomorrow"), pageText("Tomorrow"), set(days.tomorrow)),
            menuAction(QStringLiteral("next-week"), pageText("Next Week"), set(days.nextWeek)),
            QHMenuItem{QHMenuItem::Divider{QStringLiteral("none")}},
            menuAction(QStringLiteral("none"), pageText("No Date"), set(std::nullopt))};
}

void MyTasksView::open(const TaskItem &task, const std::optional<QString> &line)
{
    // With a line the meeting opens at that line and no tab is named; without one it opens on its
    // Tasks tab.
    if (m_ctx.openMeeting)
        m_ctx.openMeeting(task.meetingID, line ? std::nullopt : std::optional<MeetingPageTab>(MeetingPageTab::Tasks), line);
}

MyTasksView::Tasks MyTasksView::selectedTasks() const
{
    // Taken in the list's order, not in the order the rows were clicked.
    return tasksFor(m_selection.orderedIDs(m_keyboard.order()));
}

// ---- selection and keys

void MyTasksView::clickRow(const QString &id, ListClick click)
{
    m_keyboard.click(id, click);
    // The focus goes to the column so that keys work on after a click, and before
    // selectionChanged(), which asks whether the list has the focus.
    m_list->setFocus(Qt::MouseFocusReason);
    selectionChanged();
}

void MyTasksView::clearSelection()
{
    // An anchor can be left with no row selected, so both have to be empty before there is nothing
    // to do.
    if (m_selection.ids.isEmpty() && !m_selection.anchor)
        return;
    m_selection.clear();
    selectionChanged();
}

// Returns whether the key was used: eventFilter() keeps a used key from the list widget and lets
// the others go on.
bool MyTasksView::handleListKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (isLetterCommand(*event, u'e')) {
        // An unused key is left to others. A held key must not archive again, and while a task is
        // being edited the key isn't for the list.
        if (event->isAutoRepeat() || m_editingID || m_selection.ids.isEmpty())
            return false;
        setArchived(selectedTasks(), m_mode != Mode::archived);
        return true;
    }
    if (event->key() == Qt::Key_A && mods == Qt::ControlModifier) {
        if (event->isAutoRepeat() || m_editingID)
            return false;
        for (const QString &id : m_keyboard.order()) {
            if (m_selection.ids.contains(id))
                m_selection.ids.remove(id);
            else
                m_selection.ids.insert(id);
            m_selection.anchor = id;
        }
        selectionChanged();
        return true;
    }
    const bool used = m_keyboard.handleKey(*event);
    if (used)
        selectionChanged();
    return used;
}

// Callers change m_selection first and then run this. The reader's focus comes last because
// scrolling can build rows that weren't there, and the new one may be the row to announce.
void MyTasksView::selectionChanged()
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(m_selection.ids.contains(it.key()));
    syncSelectionBar();
    scrollToLastSelected();
    syncReaderFocus();
}

void MyTasksView::syncReaderFocus()
{
    // The keys move the selection while the focus stays on the column: the row they are on is
    // what a screen reader is on. The one that leaves goes first, so the new one is heard last.
    const std::optional<QString> current = m_list->hasFocus() ? m_selection.anchor : std::nullopt;
    TaskRow *focused = nullptr;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (current && it.key() == *current)
            focused = it.value();
        else
            it.value()->setReaderFocus(false);
    }
    if (focused)
        focused->setReaderFocus(true);
}

void MyTasksView::scrollToLastSelected()
{
    // The last in the list's order, so a selection spread over the list scrolls to its lowest row.
    const QStringList selected = m_selection.orderedIDs(m_keyboard.order());
    if (selected.isEmpty())
        return;
    ensureBuilt(selected.last());
    if (TaskRow *row = m_rows.value(selected.last()))
        m_scroll->ensureWidgetVisible(row, 0, 24);
}

// Index 350 with a budget of 200 raises the budget to 550, so the row and up to 199 after it are
// made. An unknown id gives -1 and changes nothing. On a hidden page, or inside a refresh, no row
// is made yet, so callers must allow for a missing one.
void MyTasksView::ensureBuilt(const QString &id)
{
    const qsizetype index = m_keyboard.order().indexOf(id);
    if (index >= m_rowBudget) {
        m_rowBudget = int(index) + kRowBatch;
        refresh();
    }
}

void MyTasksView::syncSelectionBar()
{
    const int n = int(m_selection.ids.size());
    // The bar comes and goes with a fade and a 12-point drop (a plain fade under reduce motion).
    static const QHAnimation motion = QHAnimation::timingCurve(QHMotion::ease, 0.13);
    if (n == 0) {
        // Its Archive, Delete or clear pressed from the keyboard: the keyboard stays on the list
        // rather than on a fading bar, and is not lost when the bar hides.
        if (holdsFocus(m_bar))
            m_list->setFocus(Qt::OtherFocusReason);
        // This runs on every refresh; comparing the target keeps a fade already under way from
        // being started again.
        if (m_barShown->target() != 0)
            m_barShown->animateTo(0, motion, QHReducedMotion::Fade);
        // At 0 there may be no further step of the animation to hide the bar, so it is hidden
        // here.
        if (m_barShown->value() <= 0)
            m_bar->hide();
        return;
    }
    if (m_barShown->target() != 1)
        m_barShown->animateTo(1, motion, QHReducedMotion::Fade);
    const Tasks selected = selectedTasks();
    // all_of() is true for an empty list, so that case is ruled out first.
    const bool allDone = !selected.empty() && std::all_of(selected.begin(), selected.end(), [](const TaskItem &t) { return t.isDone; });
    // The state comes before the placing, which goes by the bar's size hint.
    m_bar->setState(n, allDone, m_mode == Mode::archived);
    m_bar->show();
    m_bar->raise();
    placeSelectionBar();
}

bool MyTasksView::showsSelectionBar() const
{
    // Goes by the target, so a bar that is fading out already counts as gone.
    return m_barShown->target() > 0;
}

void MyTasksView::placeSelectionBar()
{
    const QSize size = m_bar->sizeHint();
    // At 0.5 the bar sits 6 points low. On a page 800 high with a bar of 48, its top is at 734
    // then and at 728 once fully shown.
    const double drop = m_barShown->reduceMotion() ? 0 : 12 * (1 - m_barShown->value());
    m_bar->setGeometry((width() - size.width()) / 2, height() - 24 - size.height() + int(std::lround(drop)), size.width(), size.height());
}

bool MyTasksView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The column's own focus event follows this filter; the row's comes after it, so that
        // the row is what a screen reader is left on.
        QMetaObject::invokeMethod(this, &MyTasksView::syncReaderFocus, Qt::QueuedConnection);
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        if (handleListKey(static_cast<QKeyEvent *>(event)))
            return true;
    }
    if (watched == m_list && event->type() == QEvent::ShortcutOverride) {
        // Ctrl+A selects the tasks here, before any window shortcut takes it.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_A && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            // Accepting the override makes Qt send the key on as a plain key press, which
            // handleListKey() then gets, instead of firing a shortcut.
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- whose tasks

QAbstractButton *MyTasksView::whoseButton() const
{
    return m_whose;
}

QString MyTasksView::whoseTooltip() const
{
    return m_onlyMine ? pageText("Yours and the ones nobody took") : pageText("Everyone’s tasks");
}

QList<QHMenuItem> MyTasksView::whoseItems()
{
    QPointer<MyTasksView> self(this);
    QHMenuItem::Choice mine{QStringLiteral("mine"), pageText("Mine"), std::nullopt, m_onlyMine, [self] {
                                if (self)
                                    self->setOnlyMine(true);
                            }};
    QHMenuItem::Choice all{QStringLiteral("all"), pageText("Everyone’s"), std::nullopt, !m_onlyMine, [self] {
                               if (self)
                                   self->setOnlyMine(false);
                           }};
    return {QHMenuItem{mine}, QHMenuItem{all}};
}

void MyTasksView::setShowsWhose(bool shown)
{
    m_whoseMenu->setPresented(shown);
}

// ---- building the list

QString MyTasksView::emptyTitle() const
{
    // Tells what the last refresh put on the page rather than computing it anew.
    if (!m_emptyShown)
        return {};
    using EK = MyTasksPresentation::Empty::Kind;
    switch (m_emptyShown->kind) {
    case EK::noTasks: return pageText("No tasks yet");
    case EK::noArchived: return pageText("Nothing archived");
    case EK::onlyOthers: return pageText("Nothing for you here");
    case EK::noMatch: return pageText("No tasks match your search.");
    case EK::loading:
    case EK::none: return {};
    }
    return {};
}

QString MyTasksView::hiddenNoteText() const
{
    // isVisibleTo() tells whether the note is shown within the page, even when the page itself is
    // not on screen.
    return m_note->isVisibleTo(this) ? m_noteText->text() : QString();
}

void MyTasksView::refresh()
{
    // A page that is not on screen builds nothing; showing it refreshes it.
    if (m_refreshing || !isVisible())
        return;
    // The steps below can come back here, for instance when the scroll bar's value moves as rows
    // go; the flag makes such a nested call return.
    m_refreshing = true;
    const MyTasksPresentation p = presentation();
    // Copied before setOrder(), which can drop selected tasks that are no longer listed; the end
    // of the function compares the two.
    const auto selectedBefore = m_selection.ids;
    m_keyboard.setOrder(p.taskIDs());
    // Its name is its text, told by setText only when it changes; each refresh runs this.
    m_whose->setText(m_onlyMine ? pageText("Mine") : pageText("Everyone’s"));
    m_whose->updateGeometry();
    tasks::setTooltip(m_whose, whoseTooltip());
    rebuildEmpty(p);
    rebuildSections(p);
    rebuildNote(p);
    // Rows that are reused with an unchanged task don't get new inputs, so the selection is set on
    // all of them here.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(m_selection.ids.contains(it.key()));
    syncSelectionBar();
    syncReaderFocus();
    // Lowered before the scrolling below: that can call ensureBuilt(), whose refresh() would
    // otherwise return without making the row.
    m_refreshing = false;
    // A search or a filter that hid some selected tasks: the list follows what stays selected,
    // as it does after a click or a key.
    if (m_selection.ids != selectedBefore)
        scrollToLastSelected();
}

void MyTasksView::rebuildEmpty(const MyTasksPresentation &p)
{
    // The same state keeps its widget, so a loading skeleton runs on and a focused button keeps
    // its focus. For onlyOthers the count is compared too: 3 hidden turning into 4 builds it
    // again.
    if (m_emptyShown && *m_emptyShown == p.empty)
        return;
    m_emptyShown = p.empty;
    if (m_empty) {
        // Its "Show Everyone’s" pressed from the keyboard: the keyboard goes on to the list that
        // now shows the tasks, not wherever Qt sends a hidden widget's focus.
        if (holdsFocus(m_empty))
            m_list->setFocus(Qt::OtherFocusReason);
        m_empty->hide();
        // Not deleted at once, since the click being handled may come from the button inside it.
        m_empty->deleteLater();
        m_empty = nullptr;
        m_emptyButton = nullptr;
    }
    using EK = MyTasksPresentation::Empty::Kind;
    if (p.empty.kind == EK::none)
        return;
    QWidget *parent = m_sectionsBox->parentWidget();
    if (p.empty.kind == EK::loading) {
        m_empty = new TaskRowsSkeleton(3, parent, *m_ctx.clock);
    } else if (p.empty.kind == EK::noMatch) {
        m_empty = new QWidget(parent);
        auto *layout = new QVBoxLayout(m_empty);
        layout->setContentsMargins(0, 8, 0, 0);
        layout->addWidget(new ListNoResults(pageText("No tasks match your search."), m_empty));
    } else {
        m_empty = new QWidget(parent);
        auto *layout = new QVBoxLayout(m_empty);
        layout->setContentsMargins(0, 24, 0, 0);
        layout->setSpacing(4);
        QString title;
        QString message;
        switch (p.empty.kind) {
        case EK::noTasks:
            title = pageText("No tasks yet");
            message = pageText("Action items from your meetings show up here.");
            break;
        case EK::noArchived:
            title = pageText("Nothing archived");
            message = pageText("Tasks you archive wait here.");
            break;
        // Only onlyOthers gets here: none, loading and noMatch were dealt with above. One hidden
        // task reads "1 task belongs to others."
        default:
            title = pageText("Nothing for you here");
            message = counted("%n tasks belong to others.", p.empty.hidden);
            break;
        }
        auto *heading = new ListText(title, QHTextStyle::bodyMedium, QHColor::foreground, m_empty);
        heading->setHeading(true);
        layout->addWidget(heading);
        layout->addWidget(new ListText(message, QHTextStyle::body, QHColor::foregroundTertiary, m_empty));
        if (p.empty.kind == EK::onlyOthers) {
            layout->addSpacing(8);
            m_emptyButton = new QHButton(counted("Show Everyone’s (%n)", p.empty.hidden),
                                         {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, m_empty);
            connect(m_emptyButton, &QAbstractButton::clicked, this, [this] { setOnlyMine(false); });
            layout->addWidget(m_emptyButton, 0, Qt::AlignLeft);
        }
    }
    // At index 0 it stands above the sections' box, the note and the closing stretch.
    m_listLayout->insertWidget(0, m_empty);
    m_empty->show();
}

void MyTasksView::rebuildNote(const MyTasksPresentation &p)
{
    // Only beside a list that has tasks: when everything is hidden, the empty state gives the
    // count and has its own button.
    const bool shown = p.empty.kind == MyTasksPresentation::Empty::Kind::none && p.hiddenForOthers > 0;
    if (!shown && holdsFocus(m_note))
        m_list->setFocus(Qt::OtherFocusReason); // as for the empty state's button
    m_note->setVisible(shown);
    if (shown) {
        m_noteText->setText(counted("%n tasks for others are hidden.", p.hiddenForOthers));
    }
}

// Replaces all of the row's inputs. The callbacks keep the task's id and not the task, so they act
// on what the library has when they run, and each checks that the view still exists.
void MyTasksView::updateRow(TaskRow *row, const TaskItem &task)
{
    // m_selection, m_editingID and m_rows are keyed by the ids the presentation makes; this has to
    // be the same text, or the row would lose its selection and its editing.
    const QString id = task.identity();
    TaskRowInputs in;
    in.task = task;
    in.meetingTitle = task.meetingTitle.value_or(pageText("Untitled meeting"));
    in.isSelected = m_selection.ids.contains(id);
    in.voices = voicesOf(task.meetingID);
    in.isEditing = m_editingID == id;
    QPointer<MyTasksView> self(this);
    // Empty when the task or the view is gone; the callbacks that need a task test for that before
    // taking the first.
    const auto one = [self, id]() -> Tasks { return self ? self->tasksFor({id}) : Tasks(); };
    in.setEditing = [self, id](bool editing) {
        if (self)
            self->setEditing(id, editing);
    };
    in.onToggle = [self, one] {
        if (self)
            self->toggleDone(one());
    };
    in.onSelect = [self, id](ListClick click) {
        if (self)
            self->clickRow(id, click);
    };
    in.onRename = [self, one](const QString &text) {
        const Tasks t = one();
        if (self && !t.empty())
            self->rename(t.front(), text);
    };
    in.onArchive = [self, one] {
        const Tasks t = one();
        if (self && !t.empty())
            self->setArchived(t, !t.front().isArchived);
    };
    in.onDelete = [self, one] {
        if (self)
            self->deleteTasks(one());
    };
    in.onOwner = [self, one](std::optional<QString> owner) {
        if (self)
            self->assign(one(), owner);
    };
    in.onDay = [self, one](std::optional<QString> day) {
        if (self)
            self->setDay(one(), day);
    };
    // Without a source the callback stays unset, so the row has no line to open.
    if (task.source) {
        in.onOpenSource = [self, one] {
            const Tasks t = one();
            if (self && !t.empty())
                self->open(t.front(), t.front().source);
        };
    }
    in.onOpenMeeting = [self, one] {
        const Tasks t = one();
        if (self && !t.empty())
            self->open(t.front(), std::nullopt);
    };
    row->setInputs(std::move(in));
}

TaskRow *MyTasksView::makeRow(const TaskItem &task)
{
    auto *row = new TaskRow({}, *m_ctx.clock, m_sectionsBox);
    updateRow(row, task);
    return row;
}

// Takes each section and row that is still wanted out of the old ones by id, makes those that are
// missing, and removes what remains. Reused widgets keep their own state, such as an open menu or
// the focus. Making stops at m_rowBudget, and sections past it aren't made at all.
void MyTasksView::rebuildSections(const MyTasksPresentation &p)
{
    QHash<QString, TaskSectionView *> oldSections;
    for (TaskSectionView *section : m_sections)
        oldSections.insert(section->id(), section);
    QHash<QString, TaskRow *> oldRows = m_rows;
    m_rows.clear();
    QList<TaskSectionView *> sections;
    const bool archived = m_mode == Mode::archived;
    int built = 0;
    for (const MyTasksPresentation::Section &section : p.sections) {
        if (built >= m_rowBudget)
            break;
        TaskSectionView *view = oldSections.take(section.id);
        if (!view)
            view = new TaskSectionView(section.id, m_sectionsBox);
        QPointer<MyTasksView> self(this);
        // All the section's tasks, also those past the budget: the header counts them and its
        // button acts on them, though they have no row yet.
        const Tasks all = section.tasks;
        view->setHeader(section.title, int(section.tasks.size()), archived, [self, all, archived] {
            if (self)
                self->setArchived(all, !archived);
        });
        QList<TaskRow *> rows;
        QList<int> gaps;
        for (size_t i = 0; i < section.tasks.size() && built < m_rowBudget; ++i, ++built) {
            const TaskItem &task = section.tasks[i];
            const QString &id = section.ids[qsizetype(i)];
            TaskRow *row = oldRows.take(id);
            // A kept row gets new inputs only if its task, its editing or its meeting's voices
            // changed. Anything added to the inputs that can change by itself has to be compared
            // here as well.
            if (!row)
                row = makeRow(task);
            else if (!(row->task() == task) || row->inputs().isEditing != (m_editingID == id)
                     || row->inputs().voices != voicesOf(task.meetingID))
                updateRow(row, task);
            m_rows.insert(id, row);
            // Marks where the tasks that were done before begin. With one open, one ticked just
            // now and one done before, the gap is at 2. A section that starts with a task done
            // before has no gap ahead of it.
            if (i > 0 && m_doneBefore.contains(id) && !m_doneBefore.contains(section.ids[qsizetype(i) - 1]))
                gaps << int(rows.size());
            rows << row;
        }
        view->setRows(rows, gaps);
        sections << view;
    }
    // Rows and sections that went: a row may be the one whose menu asked for this change, a
    // section the one whose "Archive All" did. The keyboard that pressed it goes on to the list,
    // not wherever Qt sends a hidden widget's focus.
    for (TaskRow *row : std::as_const(oldRows)) {
        if (holdsFocus(row))
            m_list->setFocus(Qt::OtherFocusReason);
        row->hide();
        row->deleteLater();
    }
    for (TaskSectionView *view : std::as_const(oldSections)) {
        if (holdsFocus(view))
            m_list->setFocus(Qt::OtherFocusReason);
        view->hide();
        view->deleteLater();
    }
    // With the same sections in the same order the layout is left alone.
    if (sections != m_sections) {
        // This deletes only the layout's items; the section widgets stay and are added again in
        // the new order.
        while (m_sectionsLayout->count() > 0)
            delete m_sectionsLayout->takeAt(0);
        for (TaskSectionView *view : sections) {
            m_sectionsLayout->addWidget(view);
            if (view->isHidden())
                view->show();
        }
    }
    m_sections = sections;
    m_sectionsBox->setVisible(!sections.isEmpty());
}

// ---- showing

void MyTasksView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window returns; the
    // page hasn't been left, so nothing starts again.
    if (event->spontaneous())
        return;
    // Each show and each hide takes a new number, by which appear() can tell whether its own show
    // still holds.
    const int generation = ++m_generation;
    takeStock(m_ctx.library->indexedTasks());
    // Shows what the library has now; appear() then asks it for newer data without holding up the
    // page.
    refresh();
    appear(generation);
}

QCoro::Task<void> MyTasksView::appear(int generation)
{
    // The page or the library can be destroyed during the wait, so both are held by QPointer and
    // checked before anything else is touched.
    QPointer<MyTasksView> self(this);
    QPointer<MeetingsLibrary> library(m_ctx.library);
    auto refreshing = library->refresh();
    // Shown, hidden and shown again gives numbers 1, 2 and 3: the first call wakes up, finds 3
    // instead of 1 and stops, and only the last one signs up.
    co_await refreshing;
    // A page that left the screen meanwhile does not sign up.
    if (!self || !library || self->m_generation != generation || self->m_refreshClient)
        co_return;
    library->beginRefreshing();
    self->m_refreshClient = true;
}

void MyTasksView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Makes an appear() that is still waiting give up, so a hidden page doesn't sign up late.
    ++m_generation;
    if (m_refreshClient) {
        // Lowered here so that the destructor doesn't end the refreshing a second time.
        m_refreshClient = false;
        m_ctx.library->endRefreshing();
    }
}

void MyTasksView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A hidden bar needs no placing: syncSelectionBar() places it whenever it shows it.
    if (m_bar->isVisible())
        placeSelectionBar();
}

void MyTasksView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QHColor::background.resolve(tasks::lookOf(this)));
}

} // namespace qh

#include "moc_MyTasksView.cpp"
