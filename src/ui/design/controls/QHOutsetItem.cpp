/*
 * Translates between the slot a layout hands out and the wider rectangle the widget covers. Sizes
 * reported to the layout have both outsets taken off, and widths coming back have them added
 * again, so the two directions must stay inverse. With outsets 8 and 4, a hint 100 wide is
 * reported as 88, and a slot 88 wide at x 20 puts the widget at x 12, 100 wide.
 */
#include "ui/design/controls/QHOutsetItem.h"

#include <QWidget>

#include <algorithm>

namespace qh {

QHOutsetItem::QHOutsetItem(QWidget *widget, int leading, int trailing)
    : QWidgetItem(widget), m_leading(leading), m_trailing(trailing)
{
}

QSize QHOutsetItem::sizeHint() const { return narrowed(QWidgetItem::sizeHint()); }

QSize QHOutsetItem::minimumSize() const { return narrowed(QWidgetItem::minimumSize()); }

QSize QHOutsetItem::maximumSize() const { return narrowed(QWidgetItem::maximumSize()); }

int QHOutsetItem::heightForWidth(int width) const { return QWidgetItem::heightForWidth(width + m_leading + m_trailing); }

void QHOutsetItem::setGeometry(const QRect &rect)
{
    if (isEmpty())
        return;
    QWidget *w = widget();
    const Qt::Alignment align = alignment();
    // As wide as its slot plus the outsets, never wider than it may be: a fixed-size widget
    // keeps its size.
    int width = std::min(rect.width() + m_leading + m_trailing, w->maximumWidth());
    if (align & Qt::AlignHorizontal_Mask)
        width = std::min(width, std::max(w->sizeHint().width(), w->minimumWidth()));
    int height = std::min(rect.height(), w->maximumHeight());
    int y = rect.y();
    if (align & Qt::AlignVertical_Mask) {
        // `width` already includes the outsets here, so the base class is asked: this class's own
        // override would add them twice.
        const int wanted = hasHeightForWidth() ? QWidgetItem::heightForWidth(width) : w->sizeHint().height();
        height = std::min(height, std::max(wanted, w->minimumHeight()));
        if (align & Qt::AlignVCenter)
            y += (rect.height() - height) / 2;
        else if (align & Qt::AlignBottom)
            y += rect.height() - height;
    }
    w->setGeometry(rect.x() - m_leading, y, width, height);
}

QSize QHOutsetItem::narrowed(QSize size) const
{
    // QWIDGETSIZE_MAX stands for no limit; taking the outsets off would turn it into a real
    // maximum.
    if (size.width() >= QWIDGETSIZE_MAX)
        return size;
    return {std::max(0, size.width() - m_leading - m_trailing), size.height()};
}

} // namespace qh
