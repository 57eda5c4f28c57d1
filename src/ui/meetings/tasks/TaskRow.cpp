/*
 * Draws one task as a list row with a check box, a title that turns into a text field for a
 * rename, a line of facts and a fading "More" button. The parent hands over state and callbacks
 * through `setInputs`, which refreshes the title, the facts, the editor and the hover look in that
 * order. Clicks, keys, menus and reader actions go back out through those callbacks, so the task
 * itself is changed by the parent. The parent may answer a callback with new inputs at once, which
 * is why some steps copy the inputs or wait for the event loop. Day labels are worked out again
 * when the local date turns.
 */
#include "ui/meetings/tasks/TaskRow.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "ui/design/controls/QHTextArea.h"
#include "core/Clock.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/meetings/kit/CitationPills.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/lists/ListSelection.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/meetings/tasks/TaskDatePicker.h"
#include "ui/meetings/tasks/TaskViewKit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace qh {

namespace {

using tasks::TextRun;

// The "TaskRow" context is named by hand because free functions have no `tr` of their own; the
// title's description is looked up in the same context, so a translator finds these texts
// together.
QString rowText(const char *text)
{
    return QCoreApplication::translate("TaskRow", text);
}

// Built at the first call and kept. Measuring, painting and the rename editor all take the font
// and the 24-point line from here, so the title keeps its place and height when it turns into a
// field.
const QHTextStyle &titleStyle()
{
    static const QHTextStyle style = tasks::textStyle(16, 400, 24);
    return style;
}
const QHTextStyle &factStyle()
{
    static const QHTextStyle style = tasks::textStyle(12, 400, 20);
    return style;
}
// Differs from `factStyle` in weight alone. The equal size and line height let both styles stand
// side by side in one fact, as in the "Check date" label.
const QHTextStyle &factStrongStyle()
{
    static const QHTextStyle style = tasks::textStyle(12, 550, 20);
    return style;
}

// With `icon` empty the item's icon field is left as it was constructed. `perform` is moved in, so
// what it captures lives as long as the item: the menus here capture a `QPointer` to the row
// rather than the bare row.
QHMenuItem action(const char *id, const QString &title, std::optional<const char *> icon, std::function<void()> perform,
                  bool destructive = false)
{
    QHMenuItem::Action a;
    a.id = QString::fromLatin1(id);
    a.title = title;
    if (icon)
        a.icon = QString::fromLatin1(*icon);
    a.isDestructive = destructive;
    a.perform = std::move(perform);
    return QHMenuItem{a};
}

QHMenuItem choice(const QString &id, const QString &title, bool selected, std::function<void()> perform)
{
    QHMenuItem::Choice c;
    c.id = id;
    c.title = title;
    c.isSelected = selected;
    c.perform = std::move(perform);
    return QHMenuItem{c};
}

QHMenuItem header(const QString &title)
{
    return QHMenuItem{QHMenuItem::Header{title}};
}

QHMenuItem divider(const char *id)
{
    return QHMenuItem{QHMenuItem::Divider{QString::fromLatin1(id)}};
}

// Text layout of a title at a width: its lines and their total height.
double titleHeight(const QString &text, double width)
{
    // The height is the number of wrapped lines times the style's line height, not the sum of the
    // font's own line heights. `paintEvent` steps down the page by the same amount, so the two
    // must change together.
    const QFont font = titleStyle().font();
    // An empty title is measured as a single space, which gives it the height of one line, so an
    // editor cleared of its text does not collapse.
    QTextLayout layout(text.isEmpty() ? QStringLiteral(" ") : text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A widget not laid out yet can offer a width of zero or less. At least one point keeps
        // the line width positive.
        line.setLineWidth(qMax(1.0, width));
        ++lines;
    }
    layout.endLayout();
    // Three wrapped lines give 3 × 24 = 72 points; no lines at all still count as one, 24 points.
    return qMax(1, lines) * *titleStyle().lineHeight;
}

// The row reads as one list item carrying the task's actions, its check box first inside.
class TaskRowAccessible final : public tasks::TaskLineAccessible {
public:
    // The cast in `row()` is unchecked. It holds because the row's constructor registers this
    // class for "qh::TaskRow" and nothing else here creates it.
    explicit TaskRowAccessible(QWidget *widget)
        : tasks::TaskLineAccessible(widget, QAccessible::ListItem)
    {
    }
    TaskRow *row() const { return static_cast<TaskRow *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // The facts as drawn and in their order: the day with the words that mark it overdue or
        // doubtful, the time pill by what it does.
        QStringList parts{row()->task().text};
        // The getters return null for a fact that is hidden, so the spoken name follows what is
        // shown without testing the task's fields again.
        for (QWidget *fact : {row()->ownerElement(), row()->dayElement(), row()->sourceElement(), row()->meetingLink()})
            if (fact && !fact->accessibleName().isEmpty())
                parts << fact->accessibleName();
        return parts.join(QStringLiteral(", "));
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->inputs().isSelected;
        // Its box's tick: a reader on the row hears the row, not the box inside it.
        s.checkable = true;
        s.checked = row()->task().isDone;
        s.focusable = true;
        // Two sources of focus count: the widget's real keyboard focus and the flag set through
        // `setReaderFocus`, for a row that is the current one while the keyboard focus is
        // elsewhere.
        s.focused = s.focused || row()->hasReaderFocus();
        return s;
    }
    QStringList actionNames() const override { return row()->actionNames() + QHContextMenuRegion::accessibleActionNames(row()); }
    void doAction(const QString &name) override
    {
        // The context menu region is asked first, and a name it handles does not reach the row.
        // This keeps one press from running an action twice where both lists hold the same name.
        if (!QHContextMenuRegion::doAccessibleAction(row(), name))
            row()->doAction(name);
    }
};

// The task's text is a button that starts the rename: a reader presses it as a click does.
class TaskTitleAccessible final : public QAccessibleWidget {
public:
    explicit TaskTitleAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString &name) override
    {
        auto *title = static_cast<TaskTitleText *>(widget());
        // Sent without modifiers, since the row reads Ctrl or Shift on this callback as a
        // selection click and would not start the rename.
        if (name == QAccessibleActionInterface::pressAction() && title->onClick)
            title->onClick(Qt::NoModifier);
    }
};

} // namespace

// ---- TaskTitleText

TaskTitleText::TaskTitleText(QWidget *parent)
    : QWidget(parent)
{
    registerControlAccessible("qh::TaskTitleText",
                              [](QObject *o) -> QAccessibleInterface * { return new TaskTitleAccessible(static_cast<QWidget *>(o)); });
    setCursor(Qt::IBeamCursor);
    // The layout must ask for the height at the width it gives, or a title that wraps would be cut
    // to the height of its size hint.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleDescription(QCoreApplication::translate("TaskRow", "Edits the task"));
}

void TaskTitleText::setTask(const QString &text, bool done)
{
    // The parent hands the same task over again at refreshes; stopping here spares a long list the
    // layout pass and the repaint.
    if (m_text == text && m_done == done)
        return;
    m_text = text;
    m_done = done;
    // A task marked done keeps its words: a reader hears every name set, the same or not.
    if (accessibleName() != text)
        setAccessibleName(text);
    // New words can wrap to another number of lines, so the column has to ask for the height
    // again, not just repaint.
    updateGeometry();
    update();
}

int TaskTitleText::heightForWidth(int width) const
{
    return int(std::ceil(titleHeight(m_text, width)));
}

QSize TaskTitleText::sizeHint() const
{
    // Before the first layout the width says little, so the hint assumes at least 200 points. A
    // title 120 points wide is measured at 200, one 350 points wide at 350.
    const int w = qMax(200, width());
    return {w, heightForWidth(w)};
}

QSize TaskTitleText::minimumSizeHint() const
{
    // One line high and narrow enough that a small window can still shrink the row; the real
    // height comes from `heightForWidth`.
    return {40, 24};
}

void TaskTitleText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QHAppearance look = tasks::lookOf(this);
    // This is a copy, so the strike does not leak into the shared style. Striking out leaves the
    // letter widths alone, and a done title wraps where `titleHeight`, which measures without the
    // strike, expects it to.
    QFont font = titleStyle().font();
    font.setStrikeOut(m_done);
    painter.setFont(font);
    painter.setPen((m_done ? QHColor::taskDoneText : QHColor::foreground).resolve(look));
    QTextLayout layout(m_text, font);
    QTextOption option;
    // Has to be the wrap mode of `titleHeight`. With another one the text could break into more
    // lines than the widget has room for.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const double lineHeight = *titleStyle().lineHeight;
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        // Each line sits in a 24-point box, centred as the text style centres it.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        // Advances by the style's height and not by the line's own. If the font's line were 19
        // points high, the second one would start at 24 + (24 − 19) / 2 = 26.5.
        y += lineHeight;
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
}

void TaskTitleText::mousePressEvent(QMouseEvent *event)
{
    // Taking the press makes the release come here, where the click is decided.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TaskTitleText::mouseReleaseEvent(QMouseEvent *event)
{
    // A release that slid off the title is passed to `QWidget`, which ignores it, so it travels up
    // the parents. If it is still over the row, the row takes it as a click on itself.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
        onClick(event->modifiers());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- TaskRow

TaskRow::TaskRow(TaskRowInputs inputs, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_checkbox(new QHCheckbox(QHCheckbox::Size::Small, QString(), this, clock))
    , m_title(new TaskTitleText)
    , m_column(new QWidget(this))
    , m_facts(new QHBoxLayout)
    , m_owner(new tasks::TaskFactButton)
    , m_day(new tasks::TaskFactButton)
    , m_source(new tasks::TaskFactButton)
    , m_meeting(new tasks::TaskFactButton)
    , m_more(new QHIconButton(QHIconName::ellipsis, rowText("Task actions"),
                              {QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm}, this))
    , m_moreOpacity(new QGraphicsOpacityEffect(m_more))
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock))
{
    registerControlAccessible("qh::TaskRow", [](QObject *o) -> QAccessibleInterface * { return new TaskRowAccessible(static_cast<QWidget *>(o)); });
    setAttribute(Qt::WA_Hover);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);
    // Aligned to the top, like the "More" button, so both stay beside the first line when the
    // title wraps to several.
    layout->addWidget(tasks::taskCheckboxSlot(m_checkbox, titleStyle(), this), 0, Qt::AlignTop);
    layout->addWidget(m_column, 1, Qt::AlignTop);
    layout->addWidget(m_more, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title->setParent(m_column);
    column->addWidget(m_title);
    m_facts->setContentsMargins(0, 0, 0, 0);
    m_facts->setSpacing(8);
    // The order of this list is the order on screen from left to right, and `TaskRowAccessible`
    // names the facts in the same order. The buttons were made without a parent, so the column
    // takes them over here.
    for (QWidget *fact : std::initializer_list<QWidget *>{m_owner, m_day, m_source, m_meeting}) {
        fact->setParent(m_column);
        m_facts->addWidget(fact, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, which keeps the facts packed at the left however many of them are
    // hidden.
    m_facts->addStretch(1);
    column->addLayout(m_facts);

    // Fading through an effect instead of hiding keeps the button's place in the layout, so the
    // title does not wrap anew when the pointer enters the row.
    m_more->setGraphicsEffect(m_moreOpacity);
    tasks::setTooltip(m_more, rowText("More"), true);
    m_more->setAccessibleName(rowText("Task actions"));

    m_checkbox->setSelectable(true);
    connect(m_checkbox, &QHCheckbox::toggleRequested, this, [this] {
        if (m_inputs.onToggle)
            m_inputs.onToggle();
    });
    // The box reports a selection click apart from a tick; the row passes both on and changes
    // neither state itself.
    connect(m_checkbox, &QHCheckbox::selectRequested, this, [this](ListClick click) {
        if (m_inputs.onSelect)
            m_inputs.onSelect(click);
    });
    m_title->onClick = [this](Qt::KeyboardModifiers mods) {
        // With Ctrl or Shift held the click extends or changes the selection as it would elsewhere
        // on the row. It returns even with no `onSelect` set, so a modified click does not fall
        // through to a rename.
        if (mods & (Qt::ControlModifier | Qt::ShiftModifier)) {
            if (m_inputs.onSelect)
                m_inputs.onSelect(classifyListClick(mods));
            return;
        }
        startRenaming();
    };

    // Each of these toggles asks the popovers whether one is open instead of keeping a flag, so
    // closing a menu by another way cannot leave the button out of step.
    connect(m_more, &QAbstractButton::clicked, this, [this] { setShowsMenu(!showsMenu()); });
    connect(m_owner, &QAbstractButton::clicked, this, [this] { setShowsOwnerMenu(!showsOwnerMenu()); });
    connect(m_day, &QAbstractButton::clicked, this, [this] { setShowsDayMenu(!showsDayMenu()); });
    connect(m_meeting, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onOpenMeeting)
            m_inputs.onOpenMeeting();
    });

    // The flag holds the hover fill at full strength while the context menu is open, when the
    // pointer has usually left the row.
    m_context = QHContextMenuRegion::attach(this, [this] { return taskMenuItems(); }, [this](bool shown) {
        m_showsContextMenu = shown;
        update();
    });
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] { syncChrome(); });
    connect(m_hover, &QHHoverTracker::progressChanged, this, [this] { syncChrome(); });

    // Comes last because it touches the child widgets, the hover tracker and the opacity effect,
    // which must exist by then. It runs while the row is not yet visible, so no change of the tick
    // is announced for the first task.
    setInputs(std::move(inputs));
}

TaskRow::~TaskRow() = default;

// Labels, menus, the picker and the midnight check all read the time here, so they agree on what
// today is.
QDateTime TaskRow::now() const
{
    return m_clock.wallNow();
}

// A light path for a change of selection alone: it leaves the facts and the editor as they are,
// where `setInputs` would go through them again.
void TaskRow::setSelected(bool selected)
{
    if (m_inputs.isSelected == selected)
        return;
    m_inputs.isSelected = selected;
    syncChrome();
    if (!QAccessible::isActive())
        return;
    // The bus hears a Selection event as the row's selected state changing; it drops a
    // state-change event of that flag.
    QAccessibleEvent event(this, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

void TaskRow::setReaderFocus(bool focused)
{
    if (m_readerFocus == focused)
        return;
    // Stored before the event is sent, because a reader may ask for the state in answer to it and
    // `TaskRowAccessible::state` reads this field. Losing the focus sends nothing; the place that
    // gains it speaks for itself.
    m_readerFocus = focused;
    if (focused && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void TaskRow::setInputs(TaskRowInputs inputs)
{
    // The parent ended the rename (another task's rename started): what was typed is kept, as
    // moving the focus away would keep it. Return and Escape end it here first, so they never
    // come this way.
    const bool endedByParent = m_editor && m_inputs.isEditing && !inputs.isEditing;
    // Read now, while the editor still exists: `syncEditing` below takes it away.
    const QString draft = endedByParent ? m_editor->toPlainText().trimmed() : QString();
    // Must be saved before the move, which overwrites the old task.
    const bool wasDone = m_inputs.task.isDone;
    m_inputs = std::move(inputs);
    if (wasDone != m_inputs.task.isDone && isVisible() && QAccessible::isActive()) {
        QAccessible::State changed;
        // In a state change event a set flag means "this one changed", not its new value. Ticking
        // and unticking both set it, and the reader then asks `state()` for the result.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    if (endedByParent && !draft.isEmpty() && draft != m_inputs.task.text && m_inputs.onRename) {
        // After the parent's update: the rename changes the list the parent is walking.
        QTimer::singleShot(0, this, [rename = m_inputs.onRename, draft] { rename(draft); });
    }
    m_checkbox->setChecked(m_inputs.task.isDone);
    if (m_checkbox->accessibleName() != m_inputs.task.text)
        m_checkbox->setAccessibleName(m_inputs.task.text);
    m_title->setTask(m_inputs.task.text, m_inputs.task.isDone);
    rebuildFacts();
    // Follows the assignment, since it compares the new `isEditing` with whether an editor exists
    // and opens or closes one to match.
    syncEditing();
    syncChrome();
}

// A name wins. Without one, "No owner" is shown if nobody is known to have the task; a task that
// has a token or is the user's own, but carries no name, shows no owner at all.
std::optional<QString> TaskRow::ownerText() const
{
    const auto &t = m_inputs.task;
    if (t.owner)
        return *t.owner;
    if (!t.ownerToken && !t.isMine)
        //: A task nobody took on
        return rowText("No owner");
    return std::nullopt;
}

// The hint that the owner came from what was said is kept for tasks taken from the notes whose
// owner the user has not set. Otherwise the tooltip just offers the change.
QString TaskRow::ownerHelp() const
{
    const auto &t = m_inputs.task;
    if (t.ownerSetByUser || t.origin.kind != library::TaskItem::Origin::Kind::Notes)
        return rowText("Assign to");
    return rowText("Who took it on, from what was said. Click to change.");
}

// The system zone is asked for at each call rather than stored, so a change of zone is picked up
// at the next rebuild.
std::optional<TaskDueLabel> TaskRow::dueLabel() const
{
    return TaskDueLabel::of(m_inputs.task, now(), QTimeZone::systemTimeZone(), QLocale());
}

std::optional<QString> TaskRow::sourceText() const
{
    using Kind = library::TaskItem::Origin::Kind;
    const auto &t = m_inputs.task;
    // A time can be shown as a pill if there is both a start to print and a callback to open it.
    // The origin can still overrule this below: a task from the user's notes reads as words even
    // when it has a time.
    const bool pill = t.sourceStart && m_inputs.onOpenSource;
    switch (t.origin.kind) {
    case Kind::Notes:
        break;
    case Kind::User:
        if (!t.source)
            //: A task the user added by hand
            return rowText("Added by you");
        break;
    case Kind::UserNote:
        //: A task the user wrote as a to-do in My Notes
        return rowText("From your notes");
    }
    // Reached by tasks from the notes and by the user's tasks that have a source. Without a usable
    // time they show no source.
    if (pill)
        return MeetingMarkdownExporter::timestamp(*t.sourceStart);
    return std::nullopt;
}

std::optional<QString> TaskRow::meetingLinkText() const
{
    // Both are needed: the title to write the link and the callback to follow it. A list that sets
    // either one alone gets no link.
    if (!m_inputs.meetingTitle || !m_inputs.onOpenMeeting)
        return std::nullopt;
    return rowText("From %1").arg(*m_inputs.meetingTitle);
}

// Brings the whole line of facts in step with `m_inputs` and the current day. It reuses its
// widgets and shows or hides them, so it can run at any time, and both new inputs and a turned
// date come through here.
void TaskRow::rebuildFacts()
{
    const auto owner = ownerText();
    m_owner->setVisible(owner.has_value());
    if (owner) {
        // A real name is drawn stronger and darker than the "No owner" placeholder, which
        // `ownerText` returns as plain text like a name; that is why the task is asked again.
        const bool named = m_inputs.task.owner.has_value();
        m_owner->setRuns({TextRun{*owner, named ? factStrongStyle() : factStyle(), named ? &QHColor::neutral600 : &QHColor::foregroundTertiary}});
        tasks::setTooltip(m_owner, ownerHelp());
    }

    // The date the label below is written for. `paintEvent` and `followTheDay` compare it with the
    // current date to tell whether the facts are out of date.
    m_factsDay = now().toTimeZone(QTimeZone::systemTimeZone()).date();
    const auto label = dueLabel();
    // Lets go of the earlier wait before another may be set, so repeated rebuilds do not pile up
    // timers. A row without a day label is left with none, as it has nothing that changes at
    // midnight.
    m_dayCheck.reset();
    if (label)
        followTheDay();
    m_day->setVisible(label.has_value());
    if (label) {
        std::vector<TextRun> runs;
        switch (label->state) {
        case TaskDueLabel::State::overdue:
            //: A task's day has passed: “Overdue · Thu, Oct 29”
            runs.push_back({rowText("Overdue · ") + label->text, factStyle(), &QHColor::overdueText});
            break;
        case TaskDueLabel::State::check:
            // Two runs, because the parts differ in weight and colour: the day with its dot in the
            // light style, then "Check date" in the strong one.
            runs.push_back({label->text + QStringLiteral(" ·"), factStyle(), &QHColor::foregroundTertiary});
            //: The day worked out from what was said falls before the meeting
            runs.push_back({rowText("Check date"), factStrongStyle(), &QHColor::neutral600});
            break;
        case TaskDueLabel::State::upcoming:
        case TaskDueLabel::State::said:
            runs.push_back({label->text, factStyle(), &QHColor::foregroundTertiary});
            break;
        }
        m_day->setRuns(std::move(runs), 4);
        tasks::setTooltip(m_day, label->helpText());
    }

    // A time the task was said at is a pill into the transcript; the other origins are words.
    const auto source = sourceText();
    // Has to agree with `sourceText`, which returns words for these two cases: a task from the
    // user's notes and a task added by hand without a source. Were they let through, "Added by
    // you" would be set into the pill and into its "Taken from what was said at" tooltip.
    const bool pill = source && m_inputs.task.sourceStart && m_inputs.onOpenSource
                      && m_inputs.task.origin.kind != library::TaskItem::Origin::Kind::UserNote
                      && !(m_inputs.task.origin.kind == library::TaskItem::Origin::Kind::User && !m_inputs.task.source);
    m_source->setVisible(source && !pill);
    if (pill && !m_pill) {
        // Made when first needed: most rows of a long list have none.
        m_pill = new CitationPillButton(QString(), m_column, m_clock);
        // Placed right after `m_source`, which is hidden whenever the pill shows, so the pill
        // takes its place and stays ahead of the meeting link.
        m_facts->insertWidget(m_facts->indexOf(m_source) + 1, m_pill, 0, Qt::AlignVCenter);
        connect(m_pill, &QAbstractButton::clicked, this, [this] {
            if (m_inputs.onOpenSource && m_inputs.task.source)
                m_inputs.onOpenSource();
        });
    }
    if (m_pill)
        m_pill->setVisible(pill);
    if (pill) {
        m_pill->setText(*source);
        m_pill->updateGeometry();
        tasks::setTooltip(m_pill, rowText("Taken from what was said at %1. Click to show it.").arg(*source));
        // Told to a reader only when the time changes: the parent gives the row its task again
        // at every refresh (a task marked done, the day turning at midnight).
        if (const QString name = rowText("Said at %1, show in the transcript").arg(*source); name != m_pill->accessibleName())
            m_pill->setAccessibleName(name);
    } else if (source) {
        m_source->setRuns({TextRun{*source, factStyle(), &QHColor::foregroundTertiary}});
        // Words, not a control: a click on them is a click on the row.
        m_source->setWordsOnly(true);
    }

    const auto link = meetingLinkText();
    // The button stays in the layout when hidden and its old text is left as it is; a later task
    // with a link writes over it.
    m_meeting->setVisible(link.has_value());
    if (link) {
        m_meeting->setRuns({TextRun{*link, factStyle(), &QHColor::foregroundTertiary}});
        tasks::setTooltip(m_meeting, rowText("Open Meeting"));
    }
}

// Makes the widgets match `isEditing`, with the existence of `m_editor` as the record of what is
// open. Calling it again without a change does nothing, so a refresh in the middle of a rename
// leaves the typed text and the cursor alone.
void TaskRow::syncEditing()
{
    if (m_inputs.isEditing && !m_editor) {
        m_editor = new QTextEdit(m_column);
        m_editor->setAcceptRichText(false);
        m_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_editor->setFrameShape(QFrame::NoFrame);
        m_editor->setPlaceholderText(rowText("Task"));
        m_editor->setFont(titleStyle().font());
        m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_editor->setTabChangesFocus(true);
        // The title draws its text from the edge of the widget, so the document's default margin
        // would make the words jump when the rename starts.
        m_editor->document()->setDocumentMargin(0);
        m_editor->viewport()->setAutoFillBackground(false);
        m_editor->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
        applyEditorLook();
        // The first undo step is the user's own, not the field's setting up.
        m_editor->setUndoRedoEnabled(false);
        m_editor->setPlainText(m_inputs.task.text);
        // Done while undo is still off, like setting the text. Otherwise the first Undo could take
        // back the line spacing or empty the field.
        keepFixedLineHeight(m_editor->document(), *titleStyle().lineHeight);
        m_editor->setUndoRedoEnabled(true);
        m_editor->installEventFilter(this);
        // Grows and shrinks the field with its text, since its scroll bars are off and hidden
        // lines could not be reached. Text that wraps to two lines gives 48 + 2 = 50 points. The
        // width is held at 40 or more for the first call, before the layout has sized the field.
        const auto fit = [this] {
            if (m_editor)
                m_editor->setFixedHeight(int(std::ceil(titleHeight(m_editor->toPlainText(), qMax(40, m_editor->width() - 4)))) + 2);
        };
        // Formats the editor it was made for, held by value, while `fit` looks at `m_editor` and
        // does nothing once the rename has ended.
        connect(m_editor, &QTextEdit::textChanged, this, [this, fit, editor = m_editor] {
            keepFixedLineHeight(editor->document(), *titleStyle().lineHeight);
            fit();
        });
        static_cast<QVBoxLayout *>(m_column->layout())->insertWidget(0, m_editor);
        m_title->hide();
        fit();
        // The focus comes last, when the field is in the column and the title is hidden, and the
        // cursor goes to the end so typing adds to the task.
        m_editor->setFocus(Qt::OtherFocusReason);
        m_editor->moveCursor(QTextCursor::End);
    } else if (!m_inputs.isEditing && m_editor) {
        // The order matters: hiding a focused field sends a focus-out, which would ask for another
        // commit if the filter were still on and `m_editor` still set. Deletion is put off because
        // this can run inside the editor's own key event, as it does for Return.
        QTextEdit *editor = m_editor;
        m_editor = nullptr;
        editor->removeEventFilter(this);
        editor->hide();
        editor->deleteLater();
        m_title->show();
    }
}

void TaskRow::startRenaming()
{
    // A parent that keeps the editing state may call `setInputs` from within this callback, which
    // opens the editor. The test below then finds `isEditing` set and leaves it alone.
    if (m_inputs.setEditing)
        m_inputs.setEditing(true);
    if (!m_inputs.isEditing) {
        // A parent that keeps no binding: the row edits on its own.
        m_inputs.isEditing = true;
        syncEditing();
    }
}

void TaskRow::commitRename()
{
    // Return, the delayed focus-out and a parent's update can all end one rename. Whichever comes
    // second finds no open editor and stops here, so a draft is not sent twice from this method.
    if (!m_editor || !m_inputs.isEditing)
        return;
    const QString draft = m_editor->toPlainText().trimmed();
    // Cleared before the parent is told. If the parent answers with `setInputs`, that call must
    // not see an open rename being ended from outside, or it would send the draft as well.
    m_inputs.isEditing = false;
    // A copy, because either callback may lead to `setInputs`, which replaces `m_inputs` and with
    // it the function being run and the old text compared below.
    const TaskRowInputs inputs = m_inputs;
    if (inputs.setEditing)
        inputs.setEditing(false);
    syncEditing();
    // Blank text is no rename, so clearing the field and pressing Return keeps the old words. The
    // draft was trimmed: "Call Bob " for a task named "Call Bob" sends nothing.
    if (!draft.isEmpty() && draft != inputs.task.text && inputs.onRename)
        inputs.onRename(draft);
}

void TaskRow::cancelRename()
{
    if (!m_inputs.isEditing)
        return;
    // Cleared first, as in `commitRename`, so the parent's answer does not save the draft that is
    // being dropped. The focus-out that may follow finds the rename ended too.
    m_inputs.isEditing = false;
    if (m_inputs.setEditing)
        m_inputs.setEditing(false);
    syncEditing();
}

void TaskRow::applyEditorLook()
{
    // Styled so, the editor takes the application's palette, not the window's: give it the
    // look's ink and selection, or it would write black on the dark look.
    const QHAppearance look = tasks::lookOf(this);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    palette.setColor(QPalette::PlaceholderText, QHColor::foregroundTertiary.resolve(look));
    setSelectionColors(palette, look);
    // Runs when the editor is made and again from `eventFilter` on a change of look, so it must
    // stay free to be repeated during a rename.
    m_editor->setPalette(palette);
}

bool TaskRow::eventFilter(QObject *watched, QEvent *event)
{
    // The window changed its look during the rename: the editor's palette holds the old one's.
    if (watched == m_editor && event->type() == EnvironmentChangeEvent::eventType())
        applyEditorLook();
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Both Enter keys end the rename, whatever modifiers are held, and the event is
            // swallowed so no line break reaches the text.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                commitRename();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                cancelRename();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Another window becoming active, or a menu over the row, takes the keyboard for a
            // while, not the field's place in its window: the rename stays open.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // The editor still gets the event; just the commit is skipped.
            if (qhFocusLeavesForAWhile(reason))
                return QWidget::eventFilter(watched, event);
            // Waits until the focus change is over, since the commit hides the field that is
            // losing it. If Return or Escape ended the rename meanwhile, `commitRename` returns at
            // once.
            QTimer::singleShot(0, this, [self = QPointer<TaskRow>(this)] {
                if (self)
                    self->commitRename();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Built afresh for each request, so the titles match the task's present state. The "More" button
// and the context menu share this list. The actions look up the callbacks when chosen, not when
// built, and check that the row still exists.
QList<QHMenuItem> TaskRow::taskMenuItems()
{
    const auto &t = m_inputs.task;
    QPointer<TaskRow> self(this);
    QList<QHMenuItem> items;
    items << action("done", t.isDone ? rowText("Mark as Not Done") : rowText("Mark as Done"), "squareCheck", [self] {
        if (self && self->m_inputs.onToggle)
            self->m_inputs.onToggle();
    });
    items << action("edit", rowText("Edit"), "pencil", [self] {
        if (self)
            self->startRenaming();
    });
    // The owner menu opens after this one is gone; shown at once, it would be competing with the
    // closing menu for the same place on screen. "Set Date…" and "Pick a Date…" go the same way.
    items << action("assign", rowText("Assign to…"), "userPlus", [self] {
        if (self)
            self->deferred([self] { if (self) self->setShowsOwnerMenu(true); });
    });
    items << action("day", rowText("Set Date…"), "calendar", [self] {
        if (self)
            self->deferred([self] { if (self) self->setShowsDayMenu(true); });
    });
    items << action("archive", t.isArchived ? rowText("Unarchive") : rowText("Archive"),
                    t.isArchived ? "archiveRestore" : "archive", [self] {
                        if (self && self->m_inputs.onArchive)
                            self->m_inputs.onArchive();
                    });
    // Offered under the task's source, not under the visible pill, so a task with a source but no
    // start time can still be opened in the transcript.
    if (m_inputs.onOpenSource && t.source)
        items << action("source", rowText("Show in the Transcript"), "quote", [self] {
            if (self && self->m_inputs.onOpenSource)
                self->m_inputs.onOpenSource();
        });
    if (m_inputs.onOpenMeeting)
        items << action("open", rowText("Open Meeting"), "arrowUpRight", [self] {
            if (self && self->m_inputs.onOpenMeeting)
                self->m_inputs.onOpenMeeting();
        });
    items << divider("delete");
    items << action("delete", rowText("Delete"), "trash", [self] {
        if (self && self->m_inputs.onDelete)
            self->m_inputs.onDelete();
    }, true);
    return items;
}

QList<QHMenuItem> TaskRow::ownerMenuItems()
{
    const auto &t = m_inputs.task;
    QPointer<TaskRow> self(this);
    QList<QHMenuItem> items{header(rowText("Assign to"))};
    for (const library::Voice &voice : m_inputs.voices) {
        // Copied into the action, because the list of voices may be replaced by new inputs while
        // the menu is open. The "voice-" prefix keeps a token from clashing with the "nobody" id.
        const QString token = voice.token;
        items << choice(QStringLiteral("voice-") + token, voice.label, t.ownerToken == token, [self, token] {
            if (self && self->m_inputs.onOwner)
                self->m_inputs.onOwner(token);
        });
    }
    // Choosing it sends an empty owner, which is how the parent is told to clear the assignment.
    items << choice(QStringLiteral("nobody"), rowText("No One"), !t.ownerToken && !t.isMine, [self] {
        if (self && self->m_inputs.onOwner)
            self->m_inputs.onOwner(std::nullopt);
    });
    return items;
}

// The quick days are computed when the menu is built. More than one can be ticked: on a Sunday
// both tomorrow and next week are the coming Monday, so a task due then matches both.
QList<QHMenuItem> TaskRow::dayMenuItems()
{
    const auto &t = m_inputs.task;
    const TaskDayChoices days = taskDayChoices(now(), QTimeZone::systemTimeZone());
    QPointer<TaskRow> self(this);
    const auto pick = [self](const QString &day) {
        return [self, day] {
            if (self && self->m_inputs.onDay)
                self->m_inputs.onDay(day);
        };
    };
    QList<QHMenuItem> items{header(rowText("Date"))};
    items << choice(QStringLiteral("today"), rowText("Today"), t.dueDay == days.today, pick(days.today));
    items << choice(QStringLiteral("tomorrow"), rowText("Tomorrow"), t.dueDay == days.tomorrow, pick(days.tomorrow));
    items << choice(QStringLiteral("next-week"), rowText("Next Week"), t.dueDay == days.nextWeek, pick(days.nextWeek));
    items << action("pick", rowText("Pick a Date…"), "calendar", [self] {
        if (self)
            self->deferred([self] { if (self) self->setShowsDatePicker(true); });
    });
    items << divider("none");
    // Ticked when the task has neither a day nor a spoken phrase. A phrase without a usable day
    // leaves every choice of this menu unticked.
    items << choice(QStringLiteral("none"), rowText("No Date"), !t.dueDay && !t.due, [self] {
        if (self && self->m_inputs.onDay)
            self->m_inputs.onDay(std::nullopt);
    });
    return items;
}

// Opens the picker on the task's day if it has one that reads as a date, else on today. A
// malformed day string is treated like none.
QDate TaskRow::datePickerStart() const
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (m_inputs.task.dueDay)
        if (const auto day = parseTaskDay(*m_inputs.task.dueDay, zone))
            return day->date();
    return now().toTimeZone(zone).date();
}

// `doAction` finds the first three by their position and "Open Meeting" by its name, so a new
// action has to go after the third and needs its own branch there. Owner and day are left out
// here.
QStringList TaskRow::actionNames() const
{
    QStringList names{m_inputs.task.isDone ? rowText("Mark as Not Done") : rowText("Mark as Done"), rowText("Edit"),
                      m_inputs.task.isArchived ? rowText("Unarchive") : rowText("Archive")};
    if (m_inputs.onOpenMeeting)
        names << rowText("Open Meeting");
    names << rowText("Delete");
    return names;
}

void TaskRow::doAction(const QString &name)
{
    const QStringList names = actionNames();
    // The names are translated and depend on the state, so they are looked up in a fresh list. A
    // reader that still holds "Mark as Done" for a task already done finds no match, and nothing
    // is toggled.
    const qsizetype index = names.indexOf(name);
    if (index < 0)
        return;
    if (index == 0) {
        if (m_inputs.onToggle)
            m_inputs.onToggle();
    } else if (index == 1) {
        startRenaming();
    } else if (index == 2) {
        if (m_inputs.onArchive)
            m_inputs.onArchive();
    } else if (name == rowText("Open Meeting")) {
        if (m_inputs.onOpenMeeting)
            m_inputs.onOpenMeeting();
    } else if (m_inputs.onDelete) {
        // What is left here is "Delete": positions 0 to 2 and "Open Meeting" were taken by the
        // branches above.
        m_inputs.onDelete();
    }
}

void TaskRow::deferred(std::function<void()> step)
{
    // After the menu that was chosen from has closed.
    QTimer::singleShot(0, this, std::move(step));
}

// Popovers are made when first opened: a long list makes many rows and opens few menus.
QHPopoverAnchor *TaskRow::anchor(Popover which, bool atMore)
{
    // One slot for each popover and place: index 0 hangs at the fact itself, index 1 at the "More"
    // button. It is a reference, so assigning it below fills the cache and later calls return the
    // same anchor.
    QHPopoverAnchor *&slot = m_anchors[int(which)][atMore ? 1 : 0];
    if (slot)
        return slot;
    // The day menu and the date picker both fall to the day button. The view is fixed when the
    // anchor is made, which is why each place has an anchor of its own.
    QWidget *view = atMore ? static_cast<QWidget *>(m_more) : which == Popover::owner ? static_cast<QWidget *>(m_owner) : m_day;
    const auto alignment = atMore ? QHPopoverAlignment::Trailing : QHPopoverAlignment::Leading;
    switch (which) {
    case Popover::menu:
    case Popover::owner:
    case Popover::day:
        slot = new QHPopoverAnchor(view, alignment, 220, {});
        // A function rather than a finished list: the anchor outlives many changes of the task,
        // and items made here once would show old ticks and titles.
        slot->setMenu([this, which] {
            return QHPopoverPresentation::Menu{which == Popover::menu    ? taskMenuItems()
                                               : which == Popover::owner ? ownerMenuItems()
                                                                         : dayMenuItems(),
                                               0, false, std::nullopt};
        });
        break;
    case Popover::picker:
        slot = new QHPopoverAnchor(view, alignment, TaskDatePicker::width, [this](QWidget *parent) -> QWidget * {
            QPointer<TaskRow> self(this);
            return new TaskDatePicker(datePickerStart(), now().toTimeZone(QTimeZone::systemTimeZone()).date(), [self](const QDate &date) {
                if (!self)
                    return;
                // Closed before the parent is told, since the new day can rebuild the facts and
                // hide or resize the button the picker hangs from.
                self->setShowsDatePicker(false);
                if (self->m_inputs.onDay)
                    self->m_inputs.onDay(taskDayString(date));
            }, parent);
        });
        break;
    }
    // Opening or closing by any route ends here, so the "More" button stays lit for as long as its
    // menu is open.
    connect(slot, &QHPopoverAnchor::presentedChanged, this, [this] { syncChrome(); });
    return slot;
}

bool TaskRow::isPresented(Popover which) const
{
    for (QHPopoverAnchor *a : m_anchors[int(which)])
        if (a && a->isPresented())
            return true;
    return false;
}

void TaskRow::present(Popover which, bool shown)
{
    // Closes both places, because the fact may have appeared or gone since the popover was opened,
    // and the current state no longer tells where it hangs.
    if (!shown) {
        for (QHPopoverAnchor *a : m_anchors[int(which)])
            if (a)
                a->setPresented(false);
        return;
    }
    // A popover needs a visible widget to hang from. The task menu uses the "More" button, and so
    // do the others when their fact is hidden: "Set Date…" on a task without a day opens at
    // "More", on one with a day at the day itself.
    const bool atMore = which == Popover::menu || (which == Popover::owner ? !ownerElement() : !dayElement());
    anchor(which, atMore)->setPresented(true);
}

bool TaskRow::isHovered() const { return m_hover->isHovered(); }
bool TaskRow::showsMenu() const { return isPresented(Popover::menu); }
bool TaskRow::showsOwnerMenu() const { return isPresented(Popover::owner); }
bool TaskRow::showsDayMenu() const { return isPresented(Popover::day); }
bool TaskRow::showsDatePicker() const { return isPresented(Popover::picker); }
void TaskRow::setShowsMenu(bool shown) { present(Popover::menu, shown); syncChrome(); }
void TaskRow::setShowsOwnerMenu(bool shown) { present(Popover::owner, shown); }
void TaskRow::setShowsDayMenu(bool shown) { present(Popover::day, shown); }
void TaskRow::setShowsDatePicker(bool shown) { present(Popover::picker, shown); }

double TaskRow::moreOpacity() const { return m_moreOpacity->opacity(); }

QWidget *TaskRow::checkbox() const { return m_checkbox; }
// Asks for visibility relative to the row, so a fact counts as shown even while the row or its
// window is hidden. Plain `isVisible` would then report every fact as missing.
QWidget *TaskRow::ownerElement() const { return m_owner->isVisibleTo(const_cast<TaskRow *>(this)) ? m_owner : nullptr; }
QWidget *TaskRow::dayElement() const { return m_day->isVisibleTo(const_cast<TaskRow *>(this)) ? m_day : nullptr; }
QWidget *TaskRow::sourceElement() const
{
    auto *self = const_cast<TaskRow *>(this);
    // At most one of the two is shown; without a visible pill the plain words are tried.
    if (m_pill && m_pill->isVisibleTo(self))
        return m_pill;
    return m_source->isVisibleTo(self) ? m_source : nullptr;
}
QWidget *TaskRow::meetingLink() const { return m_meeting->isVisibleTo(const_cast<TaskRow *>(this)) ? m_meeting : nullptr; }

void TaskRow::syncChrome()
{
    // The "More" button comes and goes with the hover fill, on the same ease; a menu or the
    // selection shows it at once.
    const bool held = showsMenu() || m_inputs.isSelected;
    // With the pointer half faded in, the button is at 0.5, while an open menu or the selection
    // gives 1.0 regardless of the pointer.
    m_moreOpacity->setOpacity(held ? 1.0 : m_hover->progress());
    // Lit while its menu is open, also once the pointer has gone into the menu.
    if (QHIconButtonStyle style = m_more->buttonStyle(); style.isActive != showsMenu()) {
        style.isActive = showsMenu();
        m_more->setButtonStyle(style);
    }
    m_meeting->setUnderlined(isHovered());
    update();
}

void TaskRow::followTheDay()
{
    // Nothing republishes a task when only the day turns, and a row nobody points at is not
    // drawn again: it looks at the day just after midnight. At least hourly as well, since the
    // clock behind the wait stops in a suspend and the wake could come hours after midnight.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime localNow = now().toTimeZone(zone);
    // The extra second puts the wake-up past midnight, not on its edge. At 23:59:30 the wait is 30
    // + 1 = 31 seconds; at 14:00 the ten hours are cut to one, and the check repeats hourly until
    // the date differs.
    const qint64 untilMidnight = localNow.msecsTo(QDateTime(localNow.date().addDays(1), QTime(0, 0), zone)) + 1000;
    // One wait at a time: the callback either sets the next one or rebuilds the facts, and the
    // rebuild sets it if the row still has a day label.
    m_dayCheck = m_clock.callAfter(std::chrono::milliseconds(std::clamp<qint64>(untilMidnight, 1000, 3'600'000)), this, [this] {
        if (m_factsDay != now().toTimeZone(QTimeZone::systemTimeZone()).date())
            rebuildFacts();
        else
            followTheDay();
    });
}

void TaskRow::paintEvent(QPaintEvent *)
{
    // "Tomorrow" turns into "Today" at midnight, or across a suspend: a row left on screen works
    // its day out again when it next draws, as the reader already hears it. Not in the middle of
    // this paint: the facts change their children's sizes.
    if (m_factsDay != now().toTimeZone(QTimeZone::systemTimeZone()).date())
        QTimer::singleShot(0, this, [self = QPointer<TaskRow>(this)] {
            // Compared again because several paints can queue this before the first one runs. That
            // first rebuild stores the new date and the rest do nothing.
            if (self && self->m_factsDay != self->now().toTimeZone(QTimeZone::systemTimeZone()).date())
                self->rebuildFacts();
        });
    const QHAppearance look = tasks::lookOf(this);
    QColor fill;
    // The selection covers the hover and menu fills; they are not blended.
    if (m_inputs.isSelected) {
        fill = QHColor::rowSelected.resolve(look);
    } else if (m_showsContextMenu || m_hover->progress() > 0) {
        // The hover fill eases in and out with the pointer.
        fill = QHColor::rowCursor.resolve(look);
        // Scales the colour's own opacity: a fill of 0.08 at half progress is drawn at 0.04. An
        // open context menu counts as full progress.
        fill.setAlphaF(fill.alphaF() * (m_showsContextMenu ? 1.0 : m_hover->progress()));
    }
    // A colour that was not set above is invalid, which is the usual case of a row at rest:
    // nothing is drawn and the background shows through.
    if (!fill.isValid() || fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), fill);
}

void TaskRow::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that the release is delivered here too; other buttons are left to the parents.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TaskRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Selection is decided on release, so pressing and dragging off the row cancels it. Clicks on
    // the title or a button are used up there and do not arrive, but a click on the source words
    // does.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_inputs.onSelect) {
        m_inputs.onSelect(classifyListClick(event->modifiers()));
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace qh

#include "moc_TaskRow.cpp"
