/*
 * Lets assistive technology read the drawn month as a table of day cells. install() registers a
 * maker for the calendar's class, the table it makes creates each cell when first asked for it,
 * and the table's destructor frees them. A cell stores only its place in the grid and works out
 * its date from the calendar on each query, so paging to another month keeps the same cells and
 * changes what they say. The calendar calls chosenDayChanged() and shownMonthChanged() after its
 * own state is up to date, since the cells read that state back.
 */
#include "ui/meetings/tasks/TaskCalendarAccessible.h"

#include "ui/design/controls/QHButton.h"
#include "ui/meetings/tasks/TaskDatePicker.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QWindow>

#include <array>

namespace qh::task_calendar_access {

namespace {

// This must equal the number of weeks the calendar draws: dayRect() gives an empty rectangle for a
// day past its last row.
constexpr int kWeeks = 6;
constexpr int kDays = 7 * kWeeks;

QString longDate(const QDate &day, const QLocale &locale)
{
    // The weekday and month names follow the locale, but the order of the parts is fixed by this
    // pattern.
    return locale.toString(day, QStringLiteral("dddd, MMMM d, yyyy"));
}

// One place in the grid, numbered 0 to 41 row by row, not one fixed date. The calendar may be
// destroyed before a cell is, so whatever reads from it checks the pointer first.
class DayCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    DayCellAccessible(TaskMonthCalendar *calendar, int index) : m_calendar(calendar), m_index(index) {}

    // With weeks starting on Sunday, April 2026 is shown from March 29, so place 4 is April 2.
    // Once May is shown, from April 26, the same cell is April 30.
    QDate day() const { return m_calendar ? m_calendar->firstShownDay().addDays(m_index) : QDate(); }
    bool isChosen() const { return m_calendar && day() == m_calendar->selectedDate(); }

    bool isValid() const override { return m_calendar; }
    // A day has no QObject behind it, so parent() and window() take their answers from the
    // calendar, and the table has to free the cell itself.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_calendar ? m_calendar->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return m_calendar ? QAccessible::queryAccessibleInterface(m_calendar) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_calendar ? dayName(day(), m_calendar->today(), m_calendar->locale()) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        // The place is always inside the grid, so with a living calendar dayRect() finds the day;
        // its result is in the calendar's coordinates and is moved to the screen's here.
        if (!m_calendar)
            return {};
        const QRect local = m_calendar->dayRect(day());
        return QRect(m_calendar->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        s.selected = isChosen();
        // isChosen() is false once the calendar is gone, so testing it first also guards the
        // hasFocus() call.
        s.focused = isChosen() && m_calendar->hasFocus();
        s.invisible = !m_calendar || !m_calendar->isVisible();
        return s;
    }
    // Each base sits at its own address inside the object, and Qt turns the void pointer straight
    // back into the interface it asked for, so the cast to that base has to happen here.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override { return isChosen(); }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    // Place 9 is row 1, column 2; the table's indexOfChild() puts the two back together.
    int columnIndex() const override { return m_index % 7; }
    int rowIndex() const override { return m_index / 7; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // Pressing a day chooses it, as a click does.
    QStringList actionNames() const override { return {pressAction()}; }
    // Choosing a faint day of a neighbouring month also turns the page, after which this same cell
    // stands for another date.
    void doAction(const QString &name) override
    {
        if (m_calendar && name == pressAction())
            m_calendar->setSelectedDate(day());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<TaskMonthCalendar> m_calendar;
    int m_index;
};

class CalendarAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Zero marks a cell that has not been made yet; the array does not clear itself.
    explicit CalendarAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Table) { m_cells.fill(0); }
    ~CalendarAccessible() override
    {
        // Registered interfaces with no object stay in QAccessible's cache until they are deleted
        // by id, so the ones made are released with the table.
        for (const QAccessible::Id id : m_cells) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    // The cast holds because install() registers this class for TaskMonthCalendar alone.
    TaskMonthCalendar *calendar() const { return static_cast<TaskMonthCalendar *>(widget()); }

    // Makes the cell on first use and returns the same one from then on. A place outside 0 to 41
    // gives null, which focusChild(), selectedCells() and chosenDayChanged() rely on when the
    // chosen day is not on show.
    QAccessibleInterface *cell(int index) const
    {
        if (index < 0 || index >= kDays)
            return nullptr;
        QAccessible::Id &id = m_cells[std::size_t(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new DayCellAccessible(calendar(), index));
        return QAccessible::accessibleInterface(id);
    }
    // May fall outside the grid after paging: with April 2, 2026 chosen and June shown from May
    // 31, it is -59.
    int chosenIndex() const { return int(calendar()->firstShownDay().daysTo(calendar()->selectedDate())); }

    // The month's header (its title and chevrons) first, then the days.
    int childCount() const override { return QAccessibleWidget::childCount() + kDays; }
    QAccessibleInterface *child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        return index < widgets ? QAccessibleWidget::child(index) : cell(index - widgets);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The reverse of child(): days are counted after the base class's children, so both must
        // use the same offset.
        if (const auto *day = dynamic_cast<const DayCellAccessible *>(child))
            return QAccessibleWidget::childCount() + day->rowIndex() * 7 + day->columnIndex();
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface *focusChild() const override { return calendar()->hasFocus() ? cell(chosenIndex()) : nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return longDate(calendar()->selectedDate(), calendar()->locale());
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        return row >= 0 && row < kWeeks && column >= 0 && column < 7 ? cell(row * 7 + column) : nullptr;
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    // Holds one cell at most, and none while the chosen day is off the page.
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QAccessibleInterface *chosen = cell(chosenIndex());
        return chosen ? QList<QAccessibleInterface *>{chosen} : QList<QAccessibleInterface *>{};
    }
    QString columnDescription(int column) const override
    {
        // Qt numbers Monday 1 to Sunday 7. With Sunday first, column 0 gives (7 - 1 + 0) % 7 + 1 =
        // 7 and column 1 gives 1, the same order paintEvent() draws.
        const int weekday = (int(calendar()->locale().firstDayOfWeek()) - 1 + column) % 7 + 1;
        return calendar()->locale().standaloneDayName(weekday, QLocale::LongFormat);
    }
    QString rowDescription(int) const override { return {}; }
    // Days are chosen one at a time, so rows and columns are never selected and requests to select
    // them are refused.
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return 7; }
    int rowCount() const override { return kWeeks; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

private:
    mutable std::array<QAccessible::Id, kDays> m_cells;
};

// Null when QAccessible has no interface for the calendar or has one of another class, so callers
// check it.
CalendarAccessible *accessibleOf(TaskMonthCalendar *calendar)
{
    return dynamic_cast<CalendarAccessible *>(QAccessible::queryAccessibleInterface(calendar));
}

} // namespace

void install()
{
    // A static's initialiser runs once, so every calendar can call install() and the maker is
    // still registered a single time.
    static const bool installed = [] {
        registerControlAccessible("qh::TaskMonthCalendar",
                                  [](QObject *o) -> QAccessibleInterface * { return new CalendarAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    Q_UNUSED(installed);
}

QString dayName(const QDate &day, const QDate &today, const QLocale &locale)
{
    const QString name = longDate(day, locale);
    return day == today ? QCoreApplication::translate("TaskMonthCalendar", "%1, today").arg(name) : name;
}

void chosenDayChanged(TaskMonthCalendar *calendar)
{
    // With no assistive technology listening, going on would only make cells nobody reads.
    if (!QAccessible::isActive())
        return;
    CalendarAccessible *table = accessibleOf(calendar);
    // The cell is looked up after the calendar has stored its new day and month, so the place is
    // counted in the grid now on show.
    QAccessibleInterface *cell = table ? table->cell(table->chosenIndex()) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent selection(cell, QAccessible::SelectionAdd);
    QAccessible::updateAccessibility(&selection);
    if (calendar->hasFocus()) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void shownMonthChanged(TaskMonthCalendar *calendar)
{
    if (!QAccessible::isActive())
        return;
    CalendarAccessible *table = accessibleOf(calendar);
    if (!table)
        return;
    // Every cell now holds another day.
    for (int i = 0; i < kDays; ++i) {
        QAccessibleEvent named(table->cell(i), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

} // namespace qh::task_calendar_access
