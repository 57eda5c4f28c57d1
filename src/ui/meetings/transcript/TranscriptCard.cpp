/*
 * Draws a rounded, bordered card and sizes it from the content placed in its layout. The
 * constructor installs a zero-spacing vertical layout and the shadow backdrop; the height methods
 * then defer to that layout, so it must stay in place for the card's life.
 */
#include "ui/meetings/transcript/TranscriptCard.h"

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qh {

TranscriptCard::TranscriptCard(double radius, int padding, QHShadow shadow, QWidget *parent)
    : TranscriptCard(radius, padding, padding, shadow, parent)
{
}

TranscriptCard::TranscriptCard(double radius, int horizontal, int vertical, QHShadow shadow, QWidget *parent)
    : QWidget(parent), m_radius(radius)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->setSpacing(0);
    // Captured by value, so the shape function needs neither the constructor's locals nor the
    // card.
    const double r = radius;
    new QHShadowBackdrop(this, shadow, [r](const QRectF &rect) { return QHShapeTokens::roundedRect(rect, r); });
}

bool TranscriptCard::hasHeightForWidth() const
{
    return layout()->hasHeightForWidth();
}

int TranscriptCard::heightForWidth(int width) const
{
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

void TranscriptCard::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    painter.fillPath(QHShapeTokens::roundedRect(r, m_radius), QHColor::background.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    // A 1-wide pen straddles its path, so the half-unit inset keeps the whole stroke inside the
    // card. Radius 12 becomes 11.5, which keeps both curves concentric.
    painter.drawPath(QHShapeTokens::roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5));
}

} // namespace qh

#include "moc_TranscriptCard.cpp"
