#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

class QCalendarWidget;

namespace qh {

class QHButton;

// A month calendar to pick any day for a task, and "Set Date", which Return presses. Nothing
// is picked until then; closing it without picking changes nothing.
class TaskDatePicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 260;

    TaskDatePicker(const QDate &initial, std::function<void(const QDate &)> onPick, QWidget *parent = nullptr);

    QDate date() const;
    QCalendarWidget *calendar() const { return m_calendar; }
    QHButton *setButton() const { return m_set; }
    void pick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLook();

    std::function<void(const QDate &)> m_onPick;
    QCalendarWidget *m_calendar;
    QHButton *m_set;
};

} // namespace qh
