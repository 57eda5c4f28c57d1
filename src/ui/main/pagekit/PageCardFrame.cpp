/*
 * Draws a page as a rounded card in layers: the frame paints the fill, the page lies over it as a
 * child cut to the same outline, and a border widget on top strokes the edge. Fill, mask and
 * border share one outline function, so they stay aligned.
 */
#include "ui/main/pagekit/PageCardFrame.h"

#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/overlays/ToastCenter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace qh {

namespace {
QPainterPath cardShape(const QRectF &rect)
{
    return QHShapeTokens::roundedRect(rect, QHCornerRadii{24, 24, 16, 16});
}
} // namespace

// The card's border, drawn over the page.
class PageCardFrame::Border : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QHColor::border.resolve(QHDrawContext::of(this).appearance), 1));
        // Half a pixel in, since the 1 wide pen straddles its path: at a width of 100 the sides
        // run at 0.5 and 99.5, so no stroke is clipped.
        p.drawPath(cardShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

PageCardFrame::PageCardFrame(Clock &clock, ToastCenter *toasts, QWidget *parent)
    : QWidget(parent)
    , m_overlays(new QHOverlayHost(this, clock))
    , m_border(new Border(this))
{
    m_border->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (toasts)
        m_toastHost = new ToastHost(toasts, this, clock);
}

PageCardFrame::~PageCardFrame()
{
    // Goes before m_kept is released: left to QWidget's destructor, the page would outlive the
    // resources kept for it.
    delete m_page;
}

void PageCardFrame::setPage(QWidget *page)
{
    m_page = page;
    page->setParent(this);
    page->lower();
    page->setGeometry(rect());
    m_border->raise();
}

void PageCardFrame::resizeEvent(QResizeEvent *)
{
    if (m_page) {
        m_page->setGeometry(rect());
        // A child paints over its parent, so without the mask the page's square corners would
        // cover the rounded ones.
        m_page->setMask(QRegion(cardShape(QRectF(rect())).toFillPolygon().toPolygon()));
    }
    m_border->setGeometry(rect());
    m_border->raise();
}

void PageCardFrame::paintEvent(QPaintEvent *)
{
    // As the window's page card: the page stands on `background` inside the outline, the
    // window's colour shows outside its corners.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    p.fillRect(rect(), QHColor::backgroundTertiary.resolve(look));
    p.fillPath(cardShape(QRectF(rect())), QHColor::background.resolve(look));
}

} // namespace qh

#include "moc_PageCardFrame.cpp"
