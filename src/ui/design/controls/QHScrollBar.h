#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHColor.h"

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QPainter;
class QScrollBar;

namespace qh {

class QHAnimator;

// A thin vertical scroll bar drawn over the right edge of a scroll area's content instead of
// beside it: a 4-point capsule that widens to 8 points under the pointer or while dragged. It
// drives the area's own (hidden) vertical scroll bar, so the wheel, the keyboard and the area's
// code keep working unchanged. Shown only while the content overflows.
class QHScrollBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHScrollBar)
public:
    static constexpr double restWidth = 4;
    static constexpr double hoverWidth = 8;
    static constexpr double edgeInset = 2;  // between the capsule and the area's right edge
    static constexpr double stripWidth = 12; // the strip that takes the pointer
    static constexpr double minimumLength = 24;

    // Replaces the area's vertical scroll bar with one drawn over its viewport.
    static QHScrollBar *attach(QAbstractScrollArea *area, const Clock &clock = SystemClock::monotonic());

    // The same capsule for a view that scrolls its own drawing (a menu's rows): at the right edge
    // of `strip`, for `visible` of `content` scrolled down by `offset`; empty when nothing
    // overflows. `emphasised`: under the pointer or dragged.
    static QRectF capsuleIn(const QRectF &strip, double visible, double content, double offset,
                            double width = restWidth);
    static void paintCapsule(QPainter &painter, const QRectF &capsule, QHAppearance appearance, bool emphasised = false);

    QScrollBar *target() const;
    // The capsule's width now and its rectangle in this widget.
    double capsuleWidth() const;
    QRectF capsuleRect() const;
    bool isDragging() const { return m_dragOffset >= 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QHScrollBar(QAbstractScrollArea *area, const Clock &clock);
    void follow();
    void widen();
    // The capsule's top and length along the strip for the target's value.
    std::pair<double, double> span() const;
    int valueForTop(double top) const;

    // The area is held by what it is made of, never as a QAbstractScrollArea: its ~QWidget still
    // sends events to the filter here after the scroll area part of it is gone.
    QPointer<QObject> m_area;
    QPointer<QWidget> m_viewport;
    QPointer<QScrollBar> m_bar;
    QHAnimator *m_width;
    bool m_hovered = false;
    double m_dragOffset = -1; // where in the capsule the drag took hold; -1 when not dragging
};

} // namespace qh
