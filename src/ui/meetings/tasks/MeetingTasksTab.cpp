/*
 * Shows one meeting's tasks, open or archived, and sends each change to the library instead of
 * altering its own rows. The library's signals, like the tab's own switches, lead to refresh(),
 * which reads the tasks again and brings heading, buttons, placeholder and rows in line with them.
 * Rows are kept by task identity, and their callbacks look the task up afresh when used. The
 * new-task row follows one optional text: set means open, even when empty, and none means closed.
 * Changes to existing tasks go through change(), which ties the edit, its undo step and its toast
 * together.
 */
#include "ui/meetings/tasks/MeetingTasksTab.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "ui/design/controls/QHCountText.h"

#include "core/Clock.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/tasks/TaskChanges.h"
#include "ui/meetings/tasks/TaskRow.h"
#include "ui/meetings/tasks/TaskViewKit.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace qh {

namespace {

using library::TaskItem;
using Kind = MeetingTaskChange::Kind;

constexpr auto kUndoToast = std::chrono::seconds(8);
constexpr auto kErrorToast = std::chrono::seconds(3);

QString tabText(const char *text, const char *comment = nullptr)
{
    // The second text only tells apart equal source texts for translators, such as "Tasks" as this
    // tab's heading; it is not shown.
    return QCoreApplication::translate("MeetingTasks", text, comment);
}

QString counted(const char *text, int n)
{
    // The source texts are plural; English says one task in its own words, and the count is
    // written as the locale groups numbers.
    static const QHash<QByteArray, const char *> singular{
        {"Marked %n tasks as done.", "Marked %n task as done."},
        {"Deleted %n tasks.", "Deleted %n task."},
        {"Archived %n tasks.", "Archived %n task."},
        {"Restored %n tasks.", "Restored %n task."},
    };
    // Translated without a number, so the %n is still in the text and can become %1 for countText
    // to fill. For 1, "Deleted %n tasks." is swapped for "Deleted %n task." through the table.
    const auto form = [](const char *source) {
        return QCoreApplication::translate("MeetingTasks", source).replace(QStringLiteral("%n"), QStringLiteral("%1"));
    };
    const char *one = singular.value(QByteArray(text), nullptr);
    // A text missing from the table serves as its own singular.
    return countText(n, form(one ? one : text), form(text));
}

const QHButtonStyle &linkStyle()
{
    static const QHButtonStyle style{QHButtonStyle::Variant::linkSecondary, QHButtonStyle::Size::sm};
    return style;
}

bool isLineBreak(QChar c)
{
    // Each character counts alone, so a "\r\n" pair is two breaks with an empty piece between
    // them, which newTaskPieces drops.
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

// The arguments are taken by value because the coroutine outlives the call that started it.
// Library and tab may both go during the wait, so each is held by a guarded pointer, and a tab
// that is gone is not called back.
QCoro::Task<void> awaitRefresh(QPointer<MeetingsLibrary> library, QUuid meeting, QPointer<MeetingTasksTab> tab, int generation,
                               std::function<void(int)> done)
{
    if (library)
        co_await library->refreshMeeting(meeting);
    if (tab)
        done(generation);
}

} // namespace

// ---- the new-task field

NewTaskField::NewTaskField(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(tabText("New task"));
    const QHTextStyle style = tasks::textStyle(16, 400, 24);
    setFont(style.font());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One line, 24 points high, without wrapping or scroll bars; longer text scrolls sideways with
    // the cursor.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control; by default a text edit would insert a tab character.
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    setFixedHeight(24);
    setAccessibleName(tabText("New task"));
    applyColors();
}

void NewTaskField::applyColors()
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QColor text = QHColor::foreground.resolve(look);
    const QColor placeholder = QHColor::foregroundTertiary.resolve(look);
    QPalette p = palette();
    // Setting a palette asks for a repaint, and paintEvent calls this method: without the early
    // return the field would keep repainting itself.
    if (p.color(QPalette::Text) == text && p.color(QPalette::PlaceholderText) == placeholder)
        return;
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::Base, Qt::transparent);
    setSelectionColors(p, look);
    setPalette(p);
}

void NewTaskField::paintEvent(QPaintEvent *event)
{
    // The window's look can change after the field is made; follow it as it draws.
    applyColors();
    QPlainTextEdit::paintEvent(event);
}

bool NewTaskField::event(QEvent *event)
{
    // Return and Escape belong to the field while it has the focus, not to the page's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::NoModifier
            && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void NewTaskField::keyPressEvent(QKeyEvent *event)
{
    // Return never adds a line here, with or without modifiers. Line breaks can still arrive with
    // pasted text, and they are split into separate tasks when it is stored.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT submitted();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelled();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NewTaskField::focusOutEvent(QFocusEvent *event)
{
    // The base class goes first so that the cursor and focus state are settled before a listener
    // reacts to focusLost.
    QPlainTextEdit::focusOutEvent(event);
    // Another window coming forward, or a menu opening, does not move the focus within ours.
    if (qhFocusLeavesForAWhile(event->reason()))
        return;
    Q_EMIT focusLost();
}

// ---- the tab

MeetingTasksTab::MeetingTasksTab(const QUuid &meeting, std::function<void(const QString &)> onShowLine,
                                 MeetingTasksServices services, QWidget *parent)
    : QWidget(parent)
    , m_meeting(meeting)
    , m_onShowLine(std::move(onShowLine))
    , m_services(std::move(services))
{
    // The library and clock are required. The toasts and the way to My Tasks may be missing, and
    // are tested before use.
    Q_ASSERT(m_services.library && m_services.clock);
    setAccessibleName(tabText("Tasks", "tasks.tab.heading"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 0, 10, 0);
    headerLayout->setSpacing(16);
    m_heading = new tasks::TaskLabel(tasks::textStyle(15, 700, 28), QHColor::foreground, header);
    m_heading->setHeading(true);
    m_markAll = new QHButton(tabText("Mark All as Done"), linkStyle(), header);
    m_archiveAll = new QHButton(tabText("Archive All"), linkStyle(), header);
    headerLayout->addWidget(m_heading, 0, Qt::AlignVCenter);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_markAll, 0, Qt::AlignVCenter);
    headerLayout->addWidget(m_archiveAll, 0, Qt::AlignVCenter);
    connect(m_markAll, &QAbstractButton::clicked, this, &MeetingTasksTab::markAllDone);
    connect(m_archiveAll, &QAbstractButton::clicked, this, &MeetingTasksTab::archiveAll);
    layout->addWidget(header);

    // What changes between the open and the archived tasks fades in as they switch.
    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(8);
    m_bodyOpacity = new QGraphicsOpacityEffect(m_body);
    // The effect is on only during a switch; at rest the body paints directly, without going
    // through an offscreen picture.
    m_bodyOpacity->setEnabled(false);
    m_body->setGraphicsEffect(m_bodyOpacity);
    m_switch = new QHAnimator(m_body, 1, *m_services.clock);
    connect(m_switch, &QHAnimator::valueChanged, this, [this](double value) {
        // The two lists fade against each other: at 0.25 the new one is a quarter opaque and the
        // picture of the old one three quarters. The value is clamped because opacity runs from 0
        // to 1.
        const double shown = std::clamp(value, 0.0, 1.0);
        m_bodyOpacity->setOpacity(shown);
        if (m_leaving)
            static_cast<QGraphicsOpacityEffect *>(m_leaving->graphicsEffect())->setOpacity(1 - shown);
    });
    connect(m_switch, &QHAnimator::finished, this, [this] {
        // Once the new list is fully shown, the effect goes off again and the old list's picture
        // is removed.
        m_bodyOpacity->setEnabled(false);
        dropLeaving();
    });

    auto *status = new QWidget(m_body);
    // The layout is kept as a member but its widget is not: refresh() reaches that widget through
    // the layout to hide the whole slot.
    m_statusLayout = new QVBoxLayout(status);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    m_statusLayout->setSpacing(0);
    m_emptyBox = new QWidget(status);
    auto *emptyLayout = new QVBoxLayout(m_emptyBox);
    emptyLayout->setContentsMargins(10, 8, 10, 8);
    m_empty = new tasks::TaskLabel(tasks::textStyle(15, 400, 20), QHColor::foregroundTertiary, m_emptyBox);
    emptyLayout->addWidget(m_empty);
    m_statusLayout->addWidget(m_emptyBox);
    bodyLayout->addWidget(status);

    m_rowsBox = new QWidget(m_body);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    bodyLayout->addWidget(m_rowsBox);

    m_addArea = new QWidget(m_body);
    m_addLayout = new QVBoxLayout(m_addArea);
    m_addLayout->setContentsMargins(0, 0, 0, 0);
    m_addLayout->setSpacing(0);
    m_addButton = new QHButton(tabText("Add a Task"), {QHButtonStyle::Variant::ghost, QHButtonStyle::Size::sm}, m_addArea);
    m_addButton->setLeadingIcon(QHIconName::plus);
    m_addLayout->addWidget(m_addButton, 0, Qt::AlignLeft);
    connect(m_addButton, &QAbstractButton::clicked, this, &MeetingTasksTab::openNewTask);
    bodyLayout->addWidget(m_addArea);

    auto *footer = new QWidget(m_body);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(10, 8, 10, 0);
    footerLayout->setSpacing(16);
    m_archivedToggle = new QHButton(QString(), linkStyle(), footer);
    m_viewAll = new QHButton(tabText("View All in My Tasks"), linkStyle(), footer);
    footerLayout->addWidget(m_archivedToggle, 0, Qt::AlignVCenter);
    footerLayout->addWidget(m_viewAll, 0, Qt::AlignVCenter);
    footerLayout->addStretch(1);
    // A lambda, because toggleArchived also has a form that takes a task; this one switches the
    // list.
    connect(m_archivedToggle, qOverload<bool>(&QAbstractButton::clicked), this, [this] { toggleArchived(); });
    connect(m_viewAll, &QAbstractButton::clicked, this, [this] {
        if (m_services.openMyTasks)
            m_services.openMyTasks();
    });
    bodyLayout->addWidget(footer);
    layout->addWidget(m_body);
    layout->addStretch(1);

    MeetingsLibrary *library = m_services.library;
    // Whichever part of the library changed, the whole tab is worked out again; refresh() leaves
    // alone the rows that did not change.
    for (auto signal : {&MeetingsLibrary::pendingTasksChanged, &MeetingsLibrary::indexedTasksChanged,
                        &MeetingsLibrary::digestsChanged, &MeetingsLibrary::hasIndexedChanged})
        connect(library, signal, this, &MeetingTasksTab::refresh);
    connect(library, &MeetingsLibrary::taskSaveFailuresChanged, this, [this] {
        // The library has already dropped the edit it could not save; this says why it went.
        if (!m_services.toasts)
            return;
        ToastCenter::Toast toast;
        toast.message = tabText("Couldn’t save the change to the task.");
        toast.kind = ToastCenter::Toast::Kind::error;
        m_services.toasts->show(toast, kErrorToast);
    });
    // Comes last because it touches nearly every widget made above.
    refresh();
}

MeetingTasksTab::~MeetingTasksTab()
{
    // Nothing answers the field's last focus change once the tab is going.
    if (m_field)
        m_field->disconnect(this);
}

QString MeetingTasksTab::emptyText(bool showsArchived, bool anyArchived, const std::optional<QString> &notesPending)
{
    // The order of the tests decides: the archived list has one text of its own, archived tasks
    // come before the state of the notes, and "No tasks came up" is left for when nothing else
    // explains the gap.
    if (showsArchived)
        return tabText("No archived tasks.");
    if (anyArchived)
        return tabText("Every task here is archived.");
    // Notes that have not been written say nothing about the meeting's tasks yet.
    if (notesPending)
        return *notesPending + u'.';
    return tabText("No tasks came up in this meeting.");
}

void MeetingTasksTab::setNotesPending(std::optional<QString> status)
{
    // The status comes without its full stop, which emptyText adds.
    if (m_notesPending == status)
        return;
    m_notesPending = std::move(status);
    refresh();
}

QStringList MeetingTasksTab::newTaskPieces(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    // Runs one past the end so that the last piece is closed like the others. "Book\r\nMail"
    // breaks at 4 and 5: "Book" is kept, the empty piece between is dropped, and "Mail" is added
    // at the end.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i)))
            continue;
        const QString piece = text.mid(start, i - start);
        // Trimming is only the test for emptiness; a piece keeps its own leading and trailing
        // spaces.
        if (!piece.trimmed().isEmpty())
            pieces << piece;
        start = i + 1;
    }
    return pieces;
}

// With reduced motion a short plain fade takes the place of the spring.
QHAnimation MeetingTasksTab::switchAnimation(bool reduceMotion)
{
    if (reduceMotion)
        return QHAnimation::timingCurve(QHMotion::easeOut, 0.12);
    return QHAnimation::spring(0.07905, 1);
}

// ---- state

// The end of a switch can come from inside a walk over the tab's children (reduce motion or
// static rendering set on the window): the picture goes after it.
void MeetingTasksTab::dropLeaving()
{
    if (!m_leaving)
        return;
    // Hidden at once but deleted later, and the pointer cleared so that a further animation step
    // does not touch the picture.
    m_leaving->hide();
    m_leaving->deleteLater();
    m_leaving = nullptr;
}

void MeetingTasksTab::toggleArchived()
{
    m_showsArchived = !m_showsArchived;
    // The list that goes fades out where it stood while the one that comes in fades up over it;
    // the curve is chosen at the moment of the press.
    dropLeaving();
    // The picture has to be taken before refresh() below replaces the rows, or it would show the
    // new list. A tab not on screen has nothing to fade out, so it skips this.
    if (m_body->isVisible()) {
        auto *leaving = new QLabel(this);
        // The picture lies over the live list: clicks pass through it, and a screen reader is not
        // offered the old tasks a second time.
        leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        qhLeaveOutOfAccessibleTree(leaving);
        leaving->setPixmap(m_body->grab());
        leaving->setGeometry(m_body->geometry());
        auto *fade = new QGraphicsOpacityEffect(leaving);
        fade->setOpacity(1);
        leaving->setGraphicsEffect(fade);
        leaving->show();
        leaving->raise();
        m_leaving = leaving;
    }
    // The effect is enabled and set fully clear before the run starts, so the new list begins
    // invisible under the picture of the old one.
    m_bodyOpacity->setEnabled(true);
    m_switch->setValue(0);
    m_bodyOpacity->setOpacity(0);
    m_switch->run(1, switchAnimation(m_switch->reduceMotion()));
    refresh();
}

void MeetingTasksTab::openNewTask()
{
    // A second request while the row is open changes nothing, which keeps what has been typed.
    if (m_newTask)
        return;
    m_newTask = QString();
    syncNewTask();
}

void MeetingTasksTab::setEditing(const QString &id, bool editing)
{
    // The call updates m_editingID and returns the tasks whose editing state changed. Those
    // without a row in the shown list, or no longer in the library, are passed over.
    for (const QString &changed : tasks::setEditedTask(m_editingID, id, editing)) {
        if (TaskRow *row = m_rows.value(changed))
            if (const auto task = current(changed))
                updateRow(row, *task);
    }
}

MeetingTasksTab::Tasks MeetingTasksTab::allTasks() const
{
    // Asked of the library each time and not cached, so a change still waiting to be saved is seen
    // as the library reports it.
    return m_services.library->tasks(m_meeting);
}

MeetingTasksTab::Tasks MeetingTasksTab::visibleTasks() const
{
    Tasks visible;
    for (const TaskItem &task : allTasks())
        if (task.isArchived == m_showsArchived)
            visible.push_back(task);
    return visible;
}

std::optional<TaskItem> MeetingTasksTab::current(const QString &id) const
{
    // None when the task has gone since its row was drawn; the row's callback then does nothing.
    for (const TaskItem &task : allTasks())
        if (task.identity() == id)
            return task;
    return std::nullopt;
}

std::vector<library::Voice> MeetingTasksTab::voices() const
{
    const auto &digests = m_services.library->digests();
    const auto it = digests.constFind(m_meeting);
    // A meeting without a digest gives an empty list.
    return it == digests.cend() ? std::vector<library::Voice>() : it->voices;
}

// ---- changes

void MeetingTasksTab::change(const MeetingTaskChange &change, const Tasks &tasks, const QString &actionName,
                             const std::optional<QString> &toast)
{
    // Nothing to change means no undo step and no toast, as when Mark All finds every task done.
    if (tasks.empty())
        return;
    // The edit is made whether or not a toast follows; the action name labels its undo step.
    const auto edit = TaskChanges::edit(change, tasks, *m_services.library, m_services.undoStack, actionName);
    if (!toast || !m_services.toasts)
        return;
    ToastCenter::Toast shown;
    shown.message = *toast;
    shown.kind = ToastCenter::Toast::Kind::info;
    // The toast's Undo is built from this very edit, so it is bound to it and not to whatever was
    // changed last.
    shown.undo = ToastCenter::UndoAction{tabText("Undo"), TaskChanges::undoOf(edit, *m_services.library, m_services.undoStack), false};
    m_services.toasts->show(shown, kUndoToast);
}

void MeetingTasksTab::markAllDone()
{
    // The button is hidden in the archived list, but a direct call has to leave archived tasks
    // alone too.
    if (m_showsArchived)
        return;
    // Tasks already done are left out, so the count and the undo cover only what changed: of four
    // tasks with one done, the toast says 3.
    Tasks open;
    for (const TaskItem &task : visibleTasks())
        if (!task.isDone)
            open.push_back(task);
    change(MeetingTaskChange::done(true), open, tabText("Mark as Done"), counted("Marked %n tasks as done.", int(open.size())));
}

void MeetingTasksTab::archiveAll()
{
    if (m_showsArchived)
        return;
    // Done and open tasks are archived alike.
    const Tasks visible = visibleTasks();
    change(MeetingTaskChange::archived(true), visible, tabText("Archive Tasks"), counted("Archived %n tasks.", int(visible.size())));
}

void MeetingTasksTab::toggleDone(const TaskItem &task)
{
    // No toast here: the box itself shows the result, and the same button reverses it.
    change(MeetingTaskChange::done(!task.isDone), {task}, task.isDone ? tabText("Mark as Not Done") : tabText("Mark as Done"),
           std::nullopt);
}

void MeetingTasksTab::rename(const TaskItem &task, const QString &text)
{
    change(MeetingTaskChange::text(text), {task}, tabText("Edit Task"), std::nullopt);
}

void MeetingTasksTab::toggleArchived(const TaskItem &task)
{
    // The direction comes from the task itself, not from which list is shown.
    const bool restoring = task.isArchived;
    change(MeetingTaskChange::archived(!restoring), {task}, restoring ? tabText("Restore Tasks") : tabText("Archive Tasks"),
           restoring ? counted("Restored %n tasks.", 1) : counted("Archived %n tasks.", 1));
}

void MeetingTasksTab::deleteTask(const TaskItem &task)
{
    change(MeetingTaskChange::of(Kind::Deleted), {task}, tabText("Delete Tasks"), counted("Deleted %n tasks.", 1));
}

void MeetingTasksTab::assign(const TaskItem &task, const std::optional<QString> &owner)
{
    change(MeetingTaskChange::owner(owner), {task}, tabText("Assign Task"), std::nullopt);
}

void MeetingTasksTab::setDay(const TaskItem &task, const std::optional<QString> &day)
{
    change(MeetingTaskChange::day(day), {task}, tabText("Set Date"), std::nullopt);
}

// No row is added here: new tasks appear when the library reports them and refresh() runs.
void MeetingTasksTab::addText(const QString &text)
{
    // Each piece goes to the store when called, so the pieces are stored in line order.
    for (const QString &piece : newTaskPieces(text))
        [[maybe_unused]] auto writing = m_services.library->addTask(piece, m_meeting);
}

// ---- the new-task row

void MeetingTasksTab::syncNewTask()
{
    // Brings the row in line with m_newTask, so callers set or clear the text first and then call
    // this. When the two already agree it does nothing.
    const bool open = m_newTask.has_value();
    if (open && !m_newRow) {
        m_newRow = new tasks::TaskLine(m_addArea);
        auto *row = new QHBoxLayout(m_newRow);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(12);
        m_newCheckbox = new QHCheckbox(QHCheckbox::Size::Small, QString(), m_newRow, *m_services.clock);
        m_newCheckbox->setEnabled(false);
        m_newCheckbox->setChecked(false);
        m_field = new NewTaskField(m_newRow);
        // The field sets its line at its top in the font's own height, not centred in 24 points.
        QHTextStyle fieldLine = tasks::textStyle(16, 400);
        fieldLine.lineHeight.reset();
        row->addWidget(tasks::taskCheckboxSlot(m_newCheckbox, fieldLine, m_newRow), 0, Qt::AlignTop);
        row->addWidget(m_field, 1, Qt::AlignTop);
        connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
            // After the focus is lost the text is already cleared while the field still exists;
            // storing a late change would mark the row open again.
            if (!m_field || !m_newTask)
                return;
            m_newTask = m_field->toPlainText();
            // The box carries the typed text as its name.
            m_newCheckbox->setAccessibleName(*m_newTask);
        });
        connect(m_field, &NewTaskField::submitted, this, &MeetingTasksTab::submitNewTask);
        connect(m_field, &NewTaskField::cancelled, this, &MeetingTasksTab::cancelNewTask);
        connect(m_field, &NewTaskField::focusLost, this, &MeetingTasksTab::newTaskFocusLost);
        m_addLayout->addWidget(m_newRow);
        m_addButton->hide();
        m_field->setFocus(Qt::OtherFocusReason);
    } else if (!open && m_newRow) {
        closeNewTaskRow();
    }
}

void MeetingTasksTab::closeNewTaskRow()
{
    // The members are cleared before anything is hidden or refocused, so code that runs as a
    // result finds no open row.
    QWidget *row = m_newRow;
    NewTaskField *field = m_field;
    m_newRow = nullptr;
    m_newCheckbox = nullptr;
    m_field = nullptr;
    // The field loses the focus as it goes: that is not the user leaving it.
    field->disconnect(this);
    // Shown before the focus is handed over, since a hidden button can't take it.
    m_addButton->show();
    // Closed from the field itself (Escape, Return on nothing): the keyboard goes back to the
    // button that opened it.
    if (field->hasFocus())
        m_addButton->setFocus(Qt::OtherFocusReason);
    row->hide();
    // Deleted later because the call may come from the field's own key handler, which still has to
    // return.
    row->deleteLater();
}

void MeetingTasksTab::submitNewTask()
{
    const QString text = m_newTask.value_or(QString());
    // Return on blank text closes the row, so two presses after a task store it and then finish.
    if (text.trimmed().isEmpty()) {
        m_newTask.reset();
        syncNewTask();
        return;
    }
    // Pasted text with three filled lines becomes three tasks.
    addText(text);
    // Open, empty and focused for the next one.
    m_newTask = QString();
    // Clearing sends textChanged, which stores the empty text again and resets the box's name.
    m_field->clear();
    m_field->setFocus(Qt::OtherFocusReason);
}

void MeetingTasksTab::cancelNewTask()
{
    // Escape throws the typed text away. With m_newTask cleared first, a focus change that follows
    // finds nothing to store.
    m_newTask.reset();
    syncNewTask();
}

void MeetingTasksTab::newTaskFocusLost()
{
    // The text is taken out and cleared before it is stored, so a second loss of focus can't add
    // the same task twice. The timer is bound to this tab and does not fire once the tab is
    // destroyed.
    if (!m_newTask)
        return;
    const QString text = *m_newTask;
    m_newTask.reset();
    // The row closes once the focus change is done, with the keyboard already where it went, not
    // while the field is still giving it up.
    QTimer::singleShot(0, this, [this] {
        if (!m_newTask)
            syncNewTask();
    });
    // Leaving the field keeps what was typed; blank text stores nothing, as newTaskPieces drops
    // it.
    addText(text);
}

// ---- showing

QList<TaskRow *> MeetingTasksTab::rows() const
{
    return m_rowOrder;
}

void MeetingTasksTab::syncPlaceholder(bool indexed)
{
    // The placeholder's presence records that a refresh was started, so repeated calls while the
    // meeting is unread don't start another.
    if (!indexed && !m_skeleton) {
        m_skeleton = new TaskRowsSkeleton(3, nullptr, *m_services.clock);
        m_statusLayout->insertWidget(0, m_skeleton);
        // The job belongs to the placeholder: when it goes, whatever the refresh brings back is
        // no longer awaited.
        const int generation = ++m_refreshGeneration;
        // Set before the job starts, because the job may finish without ever waiting; set
        // afterwards, the flag would stay on.
        m_refreshing = true;
        QPointer<MeetingTasksTab> self(this);
        [[maybe_unused]] auto job = awaitRefresh(m_services.library, m_meeting, self, generation, [self](int generation) {
            if (self && self->m_refreshGeneration == generation)
                self->m_refreshing = false;
        });
    } else if (indexed && m_skeleton) {
        // Raising the number makes the running job's answer stale: started as 1, it finds 2 on its
        // return and leaves the flag alone.
        ++m_refreshGeneration;
        m_refreshing = false;
        m_skeleton->hide();
        m_skeleton->deleteLater();
        m_skeleton = nullptr;
    }
}

void MeetingTasksTab::updateRow(TaskRow *row, const TaskItem &task)
{
    const QString id = task.identity();
    TaskRowInputs in;
    in.task = task;
    // The rows here belong to one meeting, so none carries its title.
    in.meetingTitle = std::nullopt;
    in.isSelected = false;
    in.voices = voices();
    in.isEditing = m_editingID == id;
    QPointer<MeetingTasksTab> self(this);
    // A row's callbacks act on the task as the library has it at the moment of the press.
    const auto with = [self, id](auto &&act) {
        // Wraps an action so that it acts only while both the tab and the task still exist. The
        // row may have been drawn before a later change, so acting on the copy it was given could
        // toggle from an old state.
        return [self, id, act](auto &&...args) {
            if (!self)
                return;
            if (const auto task = self->current(id))
                act(*self, *task, args...);
        };
    };
    // Not wrapped like the others, as it needs only the identifier: an edit can be ended even
    // after its task has gone.
    in.setEditing = [self, id](bool editing) {
        if (self)
            self->setEditing(id, editing);
    };
    in.onToggle = with([](MeetingTasksTab &tab, const TaskItem &t) { tab.toggleDone(t); });
    // There is no selection in this tab, so a request to select is ignored.
    in.onSelect = [](ListClick) {};
    in.onRename = with([](MeetingTasksTab &tab, const TaskItem &t, const QString &text) { tab.rename(t, text); });
    in.onArchive = with([](MeetingTasksTab &tab, const TaskItem &t) { tab.toggleArchived(t); });
    in.onDelete = with([](MeetingTasksTab &tab, const TaskItem &t) { tab.deleteTask(t); });
    in.onOwner = with([](MeetingTasksTab &tab, const TaskItem &t, std::optional<QString> owner) { tab.assign(t, owner); });
    in.onDay = with([](MeetingTasksTab &tab, const TaskItem &t, std::optional<QString> day) { tab.setDay(t, day); });
    // Without a source line the callback stays unset.
    if (task.source) {
        const QString source = *task.source;
        in.onOpenSource = [self, source] {
            if (self && self->m_onShowLine)
                self->m_onShowLine(source);
        };
    }
    row->setInputs(std::move(in));
}

void MeetingTasksTab::refresh()
{
    // One reading of the library serves the whole refresh, so the count, the buttons and the rows
    // agree with each other.
    const Tasks all = allTasks();
    Tasks visible;
    int archived = 0;
    for (const TaskItem &task : all) {
        if (task.isArchived)
            ++archived;
        if (task.isArchived == m_showsArchived)
            visible.push_back(task);
    }
    const bool anyOpen = std::any_of(visible.begin(), visible.end(), [](const TaskItem &t) { return !t.isDone; });
    const bool indexed = m_services.library->isIndexed(m_meeting);

    m_heading->setText(m_showsArchived ? tabText("Archived") : tabText("Tasks", "tasks.tab.heading"));
    const bool marksAll = !m_showsArchived && anyOpen;
    const bool archivesAll = !m_showsArchived && !visible.empty();
    // In the archived list the toggle stays even with nothing left there, because it is the way
    // back.
    const bool togglesArchived = archived > 0 || m_showsArchived;
    // A header button that goes with the keyboard on it (Mark All as Done once every task is
    // done, both once every task is archived) hands the keyboard on first: to the next button
    // still there, else to the archived tasks' toggle below.
    const auto handOn = [&](QWidget *going, bool stays) {
        if (stays || !going->hasFocus())
            return;
        // Archive All is already visible in this case: it shows whenever the open list has tasks,
        // and Mark All needs one.
        if (going == m_markAll && archivesAll)
            m_archiveAll->setFocus(Qt::OtherFocusReason);
        else if (togglesArchived) {
            // Made visible first, as a hidden button can't take the focus. When the first tasks
            // are archived, it appears only with this refresh.
            m_archivedToggle->setVisible(true);
            m_archivedToggle->setFocus(Qt::OtherFocusReason);
        }
    };
    // Has to come before the buttons are hidden: hiding a focused widget makes Qt move the focus
    // on by itself.
    handOn(m_markAll, marksAll);
    handOn(m_archiveAll, archivesAll);
    m_markAll->setVisible(marksAll);
    m_archiveAll->setVisible(archivesAll);

    // Creates or removes the placeholder that the slot's visibility is decided by just below.
    syncPlaceholder(indexed);
    // An unread meeting shows the placeholder, never the claim that it has no tasks.
    m_emptyBox->setVisible(indexed && visible.empty());
    // An empty slot takes no room, nor the column's spacing after it.
    m_statusLayout->parentWidget()->setVisible(m_skeleton || (indexed && visible.empty()));
    if (indexed && visible.empty())
        m_empty->setText(emptyText(m_showsArchived, archived > 0, m_notesPending));

    // Rows are kept by task, so a row's own state (an open menu, the rename field) survives.
    QHash<QString, TaskRow *> old = m_rows;
    m_rows.clear();
    QList<TaskRow *> order;
    const std::vector<library::Voice> shownVoices = voices();
    for (const TaskItem &task : visible) {
        const QString id = task.identity();
        // Taking rows out of the old table leaves in it just those whose task is no longer shown,
        // which are removed below.
        TaskRow *row = old.take(id);
        if (!row) {
            row = new TaskRow({}, *m_services.clock, m_rowsBox);
            updateRow(row, task);
        } else if (!(row->task() == task) || row->inputs().isEditing != (m_editingID == id) || row->inputs().voices != shownVoices) {
            // A kept row gets new inputs only when its task, its editing state or the voices
            // changed; otherwise it is left untouched.
            updateRow(row, task);
        }
        m_rows.insert(id, row);
        order << row;
    }
    // A row that went may be the one whose menu asked for this change.
    for (TaskRow *row : std::as_const(old)) {
        row->hide();
        row->deleteLater();
    }
    // The layout is rebuilt only when a row came, went or moved. A change inside a task leaves the
    // order equal and the layout as it is.
    if (order != m_rowOrder) {
        // This deletes the layout's items, not the rows themselves, which are then added again in
        // the new order.
        while (m_rowsLayout->count() > 0)
            delete m_rowsLayout->takeAt(0);
        for (TaskRow *row : std::as_const(order)) {
            m_rowsLayout->addWidget(row);
            // A row created while its parent is already on screen stays hidden until it is shown.
            if (row->isHidden())
                row->show();
        }
    }
    m_rowOrder = order;
    m_rowsBox->setVisible(!order.isEmpty());

    // Tasks are added only from the open list.
    m_addArea->setVisible(!m_showsArchived);
    m_archivedToggle->setVisible(togglesArchived);
    // With one archived task the open list offers "Show Archived (1)".
    m_archivedToggle->setText(m_showsArchived ? tabText("Back to Tasks") : tabText("Show Archived (%1)").arg(archived));
}

} // namespace qh

#include "moc_MeetingTasksTab.cpp"
