/*
 * Draws a month of days and lets the mouse or keyboard choose one, then hands the date over when
 * the picker is confirmed. The chosen day and the month on show are kept apart: paging moves only
 * the month, while setSelectedDate() moves both and is where clicks, keys and assistive technology
 * all end up. Painting, hit testing and the accessible cells all count from firstShownDay(), so
 * they agree on which day sits where. The picker wraps the calendar, gives it the focus and calls
 * its callback only from pick().
 */
#include "ui/meetings/tasks/TaskDatePicker.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/tasks/TaskCalendarAccessible.h"
#include "ui/meetings/tasks/TaskViewKit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace qh {

namespace {

// The header widget takes this height and gridTop() adds it up again for the painted part, so the
// two stay in step.
constexpr int kCalendarHeaderHeight = 28;
constexpr int kCalendarWeekdayHeight = 20;
constexpr int kCalendarGap = 4;
// Six rows cover the longest case: a 31-day month whose 1st falls in the last column needs 6 + 31
// = 37 places, more than five rows hold.
constexpr int kCalendarWeeks = 6;

const QHTextStyle &calendarTitleStyle()
{
    static const QHTextStyle style = tasks::textStyle(13, 600, 18);
    return style;
}
const QHTextStyle &calendarWeekdayStyle()
{
    static const QHTextStyle style = tasks::textStyle(11, 550, 16);
    return style;
}
// Both weights are built on first use and kept, as paintEvent() asks for one for each of its 42
// days.
const QHTextStyle &calendarDayStyle(bool strong)
{
    static const QHTextStyle plain = tasks::textStyle(13, 400, 18, 0, false, true);
    static const QHTextStyle bold = tasks::textStyle(13, 600, 18, 0, false, true);
    return strong ? bold : plain;
}

} // namespace

// ---- TaskMonthCalendar ---------------------------------------------------------------------

TaskMonthCalendar::TaskMonthCalendar(const QDate &selected, const QDate &today, QWidget *parent)
    : QWidget(parent), m_selected(selected), m_today(today), m_month(selected.year(), selected.month(), 1),
      m_title(new QLabel(this)),
      m_previous(new QHIconButton(QHIconName::chevronLeft, tr("Previous Month"),
                                  {QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm}, this)),
      m_next(new QHIconButton(QHIconName::chevronRight, tr("Next Month"),
                              {QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm}, this))
{
    // Comes before setAccessibleName(), which can make Qt ask for the calendar's accessible
    // interface. Qt keeps the one it gets, so one made before the registration would not be the
    // day table.
    task_calendar_access::install();
    setAccessibleName(tr("Date"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(calendarTitleStyle().font());
    for (QHIconButton *button : {m_previous, m_next}) {
        // The chevrons take no focus, so after a click on one the arrow keys still reach the
        // calendar.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSizeOverride(14);
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(6, 0, 0, 0);
    header->setSpacing(2);
    header->addWidget(m_title, 1);
    header->addWidget(m_previous);
    header->addWidget(m_next);
    auto *headerBox = new QWidget(this);
    headerBox->setFixedHeight(kCalendarHeaderHeight);
    headerBox->setLayout(header);
    column->addWidget(headerBox);
    // The weekdays and days are painted, not laid out; the stretch leaves them the space below the
    // header.
    column->addStretch(1);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { showMonth(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { showMonth(1); });
    refreshTitle();
}

QSize TaskMonthCalendar::sizeHint() const
{
    // 7 * 32 = 224 wide and 52 + 6 * 28 = 220 high.
    return {7 * kDayWidth, gridTop() + kCalendarWeeks * kDayHeight};
}

int TaskMonthCalendar::gridTop() const
{
    return kCalendarHeaderHeight + kCalendarGap + kCalendarWeekdayHeight;
}

QString TaskMonthCalendar::monthTitle() const
{
    return locale().toString(m_month, QStringLiteral("MMMM yyyy"));
}

// Runs again on palette, style and locale changes, because both the text and the resolved colour
// depend on them. Setting the label's palette notifies the label, not the calendar, so this does
// not call itself through changeEvent().
void TaskMonthCalendar::refreshTitle()
{
    m_title->setText(monthTitle());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, QHColor::foreground.resolve(tasks::lookOf(this)));
    m_title->setPalette(palette);
}

void TaskMonthCalendar::setSelectedDate(const QDate &date)
{
    // Date arithmetic past the supported range gives an invalid date; ignoring it keeps the
    // current choice.
    if (!date.isValid())
        return;
    const QDate shown = m_month;
    // Done even when the date is the one already chosen, so choosing it again after paging away
    // brings its month back.
    m_month = QDate(date.year(), date.month(), 1);
    refreshTitle();
    const bool changed = date != m_selected;
    m_selected = date;
    update();
    // Both members are stored by now, as the cells read them back. The renamed days are announced
    // first, then the chosen one, and the signal goes out last and only for a real change.
    if (m_month != shown)
        task_calendar_access::shownMonthChanged(this);
    if (changed) {
        task_calendar_access::chosenDayChanged(this);
        Q_EMIT selectedDateChanged(date);
    }
}

// Leaves the chosen day alone, so it may drop out of the grid. The next arrow key still moves from
// it: with April 2 chosen and June on show, one day on is April 3, and April is shown again.
void TaskMonthCalendar::showMonth(int step)
{
    m_month = m_month.addMonths(step);
    refreshTitle();
    update();
    task_calendar_access::shownMonthChanged(this);
}

QDate TaskMonthCalendar::firstShownDay() const
{
    const int first = int(locale().firstDayOfWeek());
    // Steps back from the 1st to the start of its week; adding 7 keeps the remainder from going
    // negative. April 1, 2026 is a Wednesday (3): with Sunday (7) first this is (3 - 7 + 7) % 7 =
    // 3, giving March 29, and with Monday (1) first it is 2, giving March 30.
    const int back = (m_month.dayOfWeek() - first + 7) % 7;
    return m_month.addDays(-back);
}

QRect TaskMonthCalendar::dayRect(const QDate &day) const
{
    // Days outside the 42 on show get an empty rectangle, which paintEvent() tests before it draws
    // the focus ring.
    const qint64 index = firstShownDay().daysTo(day);
    if (index < 0 || index >= 7 * kCalendarWeeks)
        return {};
    // Centres the grid. In the picker the calendar is 260 - 24 = 236 wide, so the grid starts at
    // 6, in line with the header's left margin.
    const int left = (width() - 7 * kDayWidth) / 2;
    return {left + int(index % 7) * kDayWidth, gridTop() + int(index / 7) * kDayHeight, kDayWidth, kDayHeight};
}

QDate TaskMonthCalendar::dayAt(const QPoint &point) const
{
    const int left = (width() - 7 * kDayWidth) / 2;
    // The top and left edges are checked before dividing, because integer division rounds towards
    // zero and would put a point just outside into the first row or column.
    if (point.y() < gridTop() || point.x() < left || point.x() >= left + 7 * kDayWidth)
        return {};
    const int row = (point.y() - gridTop()) / kDayHeight;
    if (row >= kCalendarWeeks)
        return {};
    return firstShownDay().addDays(row * 7 + (point.x() - left) / kDayWidth);
}

void TaskMonthCalendar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = tasks::lookOf(this);
    const int left = (width() - 7 * kDayWidth) / 2;
    const QDate first = firstShownDay();

    painter.setFont(calendarWeekdayStyle().font());
    painter.setPen(QHColor::foregroundTertiary.resolve(look));
    for (int column = 0; column < 7; ++column) {
        // Must give the same weekday as columnDescription() in the accessible table, or the column
        // read out would differ from the one drawn.
        const int weekday = (int(locale().firstDayOfWeek()) - 1 + column) % 7 + 1;
        const QRect cell(left + column * kDayWidth, kCalendarHeaderHeight + kCalendarGap, kDayWidth, kCalendarWeekdayHeight);
        painter.drawText(cell, Qt::AlignCenter, locale().standaloneDayName(weekday, QLocale::NarrowFormat));
    }

    for (int index = 0; index < 7 * kCalendarWeeks; ++index) {
        const QDate day = first.addDays(index);
        const QRectF cell = QRectF(dayRect(day));
        const bool selected = day == m_selected;
        // Comparing the month alone is enough, since 42 days cannot reach the same month of
        // another year.
        const bool inMonth = day.month() == m_month.month();
        if (selected) {
            // The shorter side of the cell sets the circle: 28 - 2 = 26 across. The focus ring
            // below is 29, so it stays clear of the fill.
            const double side = std::min(cell.width(), cell.height()) - 2;
            const QRectF dot(cell.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QHColor::primary.resolve(look));
            painter.drawEllipse(dot);
        }
        const QHColorValue &ink = selected ? QHColor::primaryForeground : inMonth ? QHColor::foreground : QHColor::foregroundTertiary;
        painter.setFont(calendarDayStyle(selected || day == m_today).font());
        painter.setPen(ink.resolve(look));
        painter.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
    }
    if (hasFocus()) {
        // The keyboard's place: a hairline ring round the chosen day.
        const QRectF cell = QRectF(dayRect(m_selected));
        if (!cell.isEmpty()) {
            const double side = std::min(cell.width(), cell.height()) + 1;
            painter.setPen(QPen(QHColor::border.resolve(look), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(cell.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        }
    }
}

void TaskMonthCalendar::mousePressEvent(QMouseEvent *event)
{
    const QDate day = dayAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && day.isValid()) {
        // Focus is taken first, so that chosenDayChanged() finds the calendar focused and reports
        // the focus on the new day's cell.
        setFocus(Qt::MouseFocusReason);
        setSelectedDate(day);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TaskMonthCalendar::keyPressEvent(QKeyEvent *event)
{
    int days = 0;
    int months = 0;
    switch (event->key()) {
    case Qt::Key_Left: days = layoutDirection() == Qt::RightToLeft ? 1 : -1; break;
    case Qt::Key_Right: days = layoutDirection() == Qt::RightToLeft ? -1 : 1; break;
    case Qt::Key_Up: days = -7; break;
    case Qt::Key_Down: days = 7; break;
    case Qt::Key_PageUp: months = -1; break;
    case Qt::Key_PageDown: months = 1; break;
    default:
        // Return goes on to the picker, which sets the date.
        QWidget::keyPressEvent(event);
        return;
    }
    // addMonths() keeps the day of the month where it can and otherwise uses the month's last:
    // Page Up from March 31, 2026 gives February 28, and Page Down from there gives March 28, not
    // the 31st.
    setSelectedDate(months ? m_selected.addMonths(months) : m_selected.addDays(days));
    event->accept();
}

void TaskMonthCalendar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The chosen day takes the focus after the calendar's own focus has been told.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            task_calendar_access::chosenDayChanged(this);
    });
}

void TaskMonthCalendar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange || event->type() == QEvent::LocaleChange)
        refreshTitle();
    QWidget::changeEvent(event);
}

// ---- TaskDatePicker ------------------------------------------------------------------------

TaskDatePicker::TaskDatePicker(const QDate &initial, const QDate &today, std::function<void(const QDate &)> onPick, QWidget *parent)
    : QWidget(parent)
    , m_onPick(std::move(onPick))
    , m_calendar(new TaskMonthCalendar(initial.isValid() ? initial : today, today, this))
    , m_set(new QHButton(tr("Set Date"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm}, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(m_calendar);
    layout->addWidget(m_set, 0, Qt::AlignRight);
    // Focus given to the picker goes to the calendar, whose unhandled keys, Return among them,
    // come back up to keyPressEvent() here.
    setFocusProxy(m_calendar);
    connect(m_set, &QAbstractButton::clicked, this, &TaskDatePicker::pick);
    // This is the class's own constant of 260, which hides QWidget::width().
    setFixedWidth(width);
    // A card in its popover, shadowed by the popover's frame as the menus beside it are.
    setProperty(QHPopoverPanelFrame::cardRadiusProperty, 10.0);
}

void TaskDatePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = tasks::lookOf(this);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 10), QHColor::background.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    // The half-pixel inset puts the one-pixel line fully inside the widget, and the radius shrinks
    // by the same half to follow the fill's edge.
    painter.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
}

void TaskDatePicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) // not its window coming back from minimised
        m_calendar->setFocus(Qt::OtherFocusReason);
}

QDate TaskDatePicker::date() const
{
    return m_calendar->selectedDate();
}

// Reports the chosen day even if it was never moved, and leaves closing to the callback. An empty
// callback is allowed.
void TaskDatePicker::pick()
{
    if (m_onPick)
        m_onPick(date());
}

void TaskDatePicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pick();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qh

#include "moc_TaskDatePicker.cpp"
