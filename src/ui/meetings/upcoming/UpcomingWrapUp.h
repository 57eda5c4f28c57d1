#pragma once

#include "core/Clock.h"

#include <QDate>
#include <QWidget>

namespace qh {

class QHAnimator;

// The end-of-day line of the upcoming card, shown once today's meetings are over: a check mark
// that draws itself in a small green circle and one of four lines picked by the day of the year.
// Main thread.
class UpcomingWrapUp final : public QWidget {
    Q_OBJECT

public:
    // By the day's ordinal in its year, modulo 4: the count of finished meetings, or one of three
    // fixed lines.
    static QString line(int count, const QDate &date);
    static QString countText(int count);

    UpcomingWrapUp(int count, const QDate &date, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    void setCount(int count, const QDate &date);
    QString text() const { return line(m_count, m_date); }
    // How much of the check mark is drawn, 0 to 1.
    double checkProgress() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int m_count;
    QDate m_date;
    QHAnimator *m_draw;
    bool m_started = false;
};

} // namespace qh
