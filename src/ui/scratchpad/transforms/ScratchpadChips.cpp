/*
 * Draws a softly pulsing placeholder chip and lays out real chips in a flow whose height depends
 * on its width. The layout holds only the items and their spacing; the size and position
 * arithmetic is left to ScratchpadTransformsGeometry. Measuring and placing both start from the
 * same filtered list of item sizes, so a hidden chip takes no room in either. The placeholder
 * repaints itself whenever its breathing animation reports a new opacity.
 */
#include "ui/scratchpad/transforms/ScratchpadChips.h"

#include "ui/scratchpad/transforms/ScratchpadTransformsGeometry.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QPainter>
#include <QWidget>

namespace qh {

ScratchpadChipSkeleton::ScratchpadChipSkeleton(qreal width, QWidget *parent)
    : QWidget(parent), m_width(width), m_breathing(new QHBreathing(this, 0.5))
{
    // A placeholder that only draws: a reader finds the refresh button, not three unnamed items.
    qhLeaveOutOfAccessibleTree(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_breathing, &QHBreathing::opacityChanged, this, qOverload<>(&QWidget::update));
    m_breathing->setActive(true);
}

QSize ScratchpadChipSkeleton::sizeHint() const
{
    // The hint drops any fraction of the width while painting keeps it: a width of 80.5 asks for
    // 80 pixels but fills a shape 80.5 wide.
    return QSize(int(m_width), 24);
}

void ScratchpadChipSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_breathing->opacity());
    p.fillPath(QHShapeTokens::roundedRect(QRectF(0, 0, m_width, 24), 16),
               QHColor::backgroundTertiary.resolve(AppAppearanceAnchor::appearanceOf(this)));
}

ScratchpadChipFlowLayout::ScratchpadChipFlowLayout(qreal spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ScratchpadChipFlowLayout::~ScratchpadChipFlowLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop. The layout owns its
    // items, but deleting a widget's item leaves the widget to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ScratchpadChipFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ScratchpadChipFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// When `visible` is given, it gains one item for each size returned, in the same order, so an
// index into one list fits the other.
QList<QSizeF> ScratchpadChipFlowLayout::visibleSizes(QList<QLayoutItem *> *visible) const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        sizes.append(QSizeF(item->sizeHint()));
        if (visible)
            visible->append(item);
    }
    return sizes;
}

QSize ScratchpadChipFlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    return ScratchpadTransformsGeometry::chipFlowSize(visibleSizes(nullptr), m_spacing, std::nullopt).toSize().grownBy(m);
}

QSize ScratchpadChipFlowLayout::minimumSize() const
{
    // The height follows the width (heightForWidth); at least the widest item on one row.
    qreal widest = 0, tallest = 0;
    for (const QSizeF &s : visibleSizes(nullptr)) {
        widest = std::max(widest, s.width());
        tallest = std::max(tallest, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(int(widest) + m.left() + m.right(), int(tallest) + m.top() + m.bottom());
}

int ScratchpadChipFlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const qreal inner = width - m.left() - m.right();
    // Rounded up so that a fractional height is not cut short: 55.2 becomes 56 before the margins
    // are added.
    return int(std::ceil(ScratchpadTransformsGeometry::chipFlowSize(visibleSizes(nullptr), m_spacing, inner).height())) + m.top() + m.bottom();
}

void ScratchpadChipFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QList<QLayoutItem *> visible;
    const QList<QSizeF> sizes = visibleSizes(&visible);
    const QList<QRectF> frames = ScratchpadTransformsGeometry::chipFrames(sizes, m_spacing, QRectF(rect.marginsRemoved(contentsMargins())));
    // Relies on chipFrames giving at least one frame per size, in the order of the sizes.
    for (int i = 0; i < visible.size(); ++i)
        visible[i]->setGeometry(frames[i].toRect());
}

} // namespace qh

#include "moc_ScratchpadChips.cpp"
