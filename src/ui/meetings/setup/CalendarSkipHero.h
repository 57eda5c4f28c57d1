#pragma once

#include <QList>
#include <QWidget>

namespace qh {

// The art of the "Skip the calendar?" dialog: a small week with five day bars, hour lines and
// event blocks, and a bell badge at its top-trailing corner. 280 by 168 plus the badge's and
// the shadow's reach.
class CalendarSkipHero : public QWidget {
    Q_OBJECT
public:
    struct Event {
        int day = 0;        // column 0...4
        double top = 0;     // fractions of the grid's height
        double height = 0;
        bool emphasised = false;
    };
    // Today's block in the middle column, under the emphasised day bar, among four others.
    static QList<Event> placeholderEvents();

    explicit CalendarSkipHero(QList<Event> events = placeholderEvents(), QWidget *parent = nullptr);
    const QList<Event> &events() const { return m_events; }
    QSize sizeHint() const override;
    // The week card inside the widget.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Event> m_events;
};

} // namespace qh
