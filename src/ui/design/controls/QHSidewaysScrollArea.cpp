/*
 * Turns wheel movement into changes of the horizontal scroll bar and brings a newly focused
 * descendant into view.
 */
#include "ui/design/controls/QHSidewaysScrollArea.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace qh {

QHSidewaysScrollArea::QHSidewaysScrollArea(QWidget *parent) : QScrollArea(parent) {}

void QHSidewaysScrollArea::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int step = 0;
    // Pixel deltas win when present; otherwise a 120-unit notch moves three single steps, so 60
    // with a single step of 20. The larger axis counts, the vertical one on a tie.
    if (!pixels.isNull())
        step = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else
        step = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) * bar->singleStep() * 3 / 120;
    if (step == 0 || bar->maximum() == 0) {
        event->ignore();
        return;
    }
    const int before = bar->value();
    bar->setValue(before - step);
    // At an end the turn goes on to the page.
    event->setAccepted(bar->value() != before);
}

bool QHSidewaysScrollArea::focusNextPrevChild(bool next)
{
    // The base moves the focus first, so focusWidget below is already the new one.
    const bool moved = QScrollArea::focusNextPrevChild(next);
    if (QWidget *focused = QApplication::focusWidget(); focused && widget() && widget()->isAncestorOf(focused))
        ensureWidgetVisible(focused, 0, 0);
    return moved;
}

} // namespace qh

#include "moc_QHSidewaysScrollArea.cpp"
