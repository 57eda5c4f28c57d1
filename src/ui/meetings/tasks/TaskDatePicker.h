#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;

namespace qh {

class QHButton;
class QHIconButton;

// A month of days drawn with the design system: the month and year with the kit's chevrons to
// the months before and after, the weekdays' initials from the locale's first day of the week,
// and six weeks of days. Weekends look like any other day; today's number is in bold, the
// chosen day sits on the primary fill, days of the months around are faint. Arrows move the
// chosen day by a day or a week, Page Up and Page Down by a month; a click picks a day.
class TaskMonthCalendar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDayWidth = 32;
    static constexpr int kDayHeight = 28;

    TaskMonthCalendar(const QDate &selected, const QDate &today, QWidget *parent = nullptr);

    QDate selectedDate() const { return m_selected; }
    QDate today() const { return m_today; }
    // Picks the day and shows its month.
    void setSelectedDate(const QDate &date);
    // The first day of the month on show.
    QDate shownMonth() const { return m_month; }
    void showMonth(int step);
    QHIconButton *previousButton() const { return m_previous; }
    QHIconButton *nextButton() const { return m_next; }
    QString monthTitle() const;
    // The first of the 42 days on show (a day of the previous month, or the 1st).
    QDate firstShownDay() const;
    // The day under a point of the grid, if any.
    QDate dayAt(const QPoint &point) const;
    QRect dayRect(const QDate &day) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectedDateChanged(const QDate &date);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int gridTop() const;
    void refreshTitle();

    QDate m_selected;
    QDate m_today;
    QDate m_month;
    QLabel *m_title;
    QHIconButton *m_previous;
    QHIconButton *m_next;
};

// A month calendar to pick any day for a task, and "Set Date", which Return presses. Nothing
// is picked until then; closing it without picking changes nothing.
class TaskDatePicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 260;

    // `today` is marked on the calendar.
    TaskDatePicker(const QDate &initial, const QDate &today, std::function<void(const QDate &)> onPick, QWidget *parent = nullptr);

    QDate date() const;
    TaskMonthCalendar *calendar() const { return m_calendar; }
    QHButton *setButton() const { return m_set; }
    void pick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<void(const QDate &)> m_onPick;
    TaskMonthCalendar *m_calendar;
    QHButton *m_set;
};

} // namespace qh
