#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHColor.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <optional>

class QPainter;
class QRectF;
class QWidget;

namespace qh {

class QHAnimator;

// Which rows of a list have just arrived. The first update marks nothing (a list shown for the
// first time is not news); each later one marks the identifiers that the previous one did not
// hold, until the next update. A removed identifier is forgotten, so it counts as arrived again
// when it comes back.
template <typename Id>
struct ListArrivals {
    std::optional<QSet<Id>> known;
    QSet<Id> arrived;

    // Called with all the store's identifiers (not only those a search leaves visible) whenever
    // they change, and once when the page shows.
    void update(const QList<Id> &ids)
    {
        QSet<Id> current(ids.cbegin(), ids.cend());
        if (known)
            arrived = current - *known;
        else
            arrived.clear();
        known = std::move(current);
    }
    bool contains(const Id &id) const { return arrived.contains(id); }
    friend bool operator==(const ListArrivals &, const ListArrivals &) = default;
};

// Lights up a newly arrived row: behind its content a rounded `mutedHover` fill shows at full
// strength at once and fades out over 1.5 s. It pulses when it becomes active and again each
// time the row is shown while active; staying active through further changes does not pulse
// again. The fill is painted under the row's own painting and takes no clicks. Under static
// rendering the fill does not show (setGlow() can hold a frame for a screenshot).
//
// A row that is a widget of its own is watched: its showing pulses it and the fill is painted
// before the row paints. A row that a list paints itself (no widget) is a painted row: the list
// is repainted as the glow changes, says when the row comes into view or leaves it with
// setShown(), and draws the fill with paint() before the row's content.
class QHArrivalPulse : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHArrivalPulse)
public:
    QHArrivalPulse(QWidget *row, double cornerRadius, const Clock &clock = SystemClock::monotonic());
    struct PaintedRow {};
    QHArrivalPulse(QWidget *list, double cornerRadius, PaintedRow, const Clock &clock = SystemClock::monotonic());

    bool isActive() const { return m_active; }
    void setActive(bool active);
    double cornerRadius() const { return m_cornerRadius; }
    // The fill's opacity now, 0 to 1.
    double glow() const;
    void setGlow(double glow);

    // A painted row came into view (pulsing again while active) or left it.
    void setShown(bool shown);
    bool isShown() const;
    // The fill under a row occupying `rect` of the widget being painted.
    void paint(QPainter &painter, const QRectF &rect, QHAppearance appearance) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pulse();

    QPointer<QWidget> m_row;
    double m_cornerRadius;
    bool m_painted = false;
    bool m_shown = false;
    bool m_active = false;
    QHAnimator *m_glow;
};

} // namespace qh
