/*
 * Lays out and paints a row of equal circles, each lying over the one to its right, in a widget
 * whose size follows from its icon count. circleRects() gives the positions that painting uses,
 * while sizeHint() works out the same extent in closed form, so a change to the spacing has to be
 * made in both. paintEvent() goes through the circles from right to left, because later painting
 * covers earlier.
 */
#include "ui/design/controls/QHAppIconStack.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHAppIconLookup.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"

#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

constexpr double iconScale = 0.72;
constexpr double ringWidth = 2;

const QColor discFill = QColor::fromRgbF(1, 1, 1, 0.25f);
const QColor ringColour = QColor::fromRgbF(197 / 255.0f, 192 / 255.0f, 179 / 255.0f, 0.25f);
const QColor plusColour = QColor(179, 178, 173);

class QHAppIconStackAccessible : public QAccessibleWidget {
public:
    explicit QHAppIconStackAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Graphic) {}
    QAccessible::State state() const override
    {
        // The base state is kept and only the invisible flag is added: the widget still shows on
        // screen.
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

} // namespace

QHAppIconStack::QHAppIconStack(const QList<QIcon> &icons, double diameter, double overlap, QWidget *parent)
    : QWidget(parent)
    , m_icons(icons)
    , m_diameter(diameter)
    , m_overlap(overlap)
{
    registerControlAccessible("qh::QHAppIconStack", [](QObject *o) -> QAccessibleInterface * {
        return new QHAppIconStackAccessible(static_cast<QWidget *>(o));
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QList<QIcon> QHAppIconStack::icons(const QStringList &desktopIds, int limit)
{
    return QHAppIconLookup::shared().icons(desktopIds, limit);
}

void QHAppIconStack::setIcons(const QList<QIcon> &icons)
{
    m_icons = icons;
    updateGeometry();
    update();
}

// The loop runs up to and including iconCount, the extra step being the plus circle, so with no
// icons the list still has the entry that paintEvent() takes as its last. With 3 icons, a diameter
// of 28 and an overlap of 8, the circles start at 0, 20, 40 and 60.
QList<QRectF> QHAppIconStack::circleRects(qsizetype iconCount, double diameter, double overlap)
{
    QList<QRectF> rects;
    for (qsizetype i = 0; i <= iconCount; ++i)
        rects.append(QRectF(double(i) * (diameter - overlap), 0, diameter, diameter));
    return rects;
}

QSize QHAppIconStack::sizeHint() const
{
    const double n = double(m_icons.size());
    // The last circle starts at n * (diameter - overlap) and is one diameter wide: 3 icons at 28
    // and 8 give 4 * 28 - 3 * 8 = 88, which is 60 + 28. Rounding up keeps a fractional edge inside
    // the widget.
    return {int(std::ceil((n + 1) * m_diameter - n * m_overlap)), int(std::ceil(m_diameter))};
}

void QHAppIconStack::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QList<QRectF> rects = circleRects(m_icons.size(), m_diameter, m_overlap);
    const auto ring = [&painter](const QRectF &circle) {
        // A pen straddles its path, so the ellipse is inset by half the ring's width to keep the
        // whole ring inside the circle.
        const double half = ringWidth / 2;
        painter.setPen(QPen(ringColour, ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(half, half, -half, -half));
    };
    const auto disc = [&painter](const QRectF &circle) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(discFill);
        painter.drawEllipse(circle);
    };
    // Bottom to top: the plus circle, then the icons from the last to the first.
    const QRectF plus = rects.last();
    disc(plus);
    const double plusSide = 0.5 * m_diameter;
    QHIcon::paint(painter, plus, QHIconName::plus, plusColour, {plusSide, std::nullopt, false}, context.iconSize,
                  context.iconStroke);
    ring(plus);
    for (qsizetype i = m_icons.size() - 1; i >= 0; --i) {
        const QRectF circle = rects.at(i);
        disc(circle);
        const double side = iconScale * m_diameter;
        const QRectF frame(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        if (m_icons.at(i).isNull()) {
            // Installed, but without an icon we can find: a generic application glyph.
            QHIcon::paint(painter, circle, QHIconName::appWindow, plusColour, {plusSide, std::nullopt, false},
                          context.iconSize, context.iconStroke);
        } else {
            const qreal ratio = devicePixelRatioF();
            // Asked for in device pixels, so the icon stays sharp on a scaled screen: a diameter
            // of 28 gives a side of 20.16, which at a ratio of 2 is 40.32, rounded up to 41.
            // Drawing then scales the whole pixmap into the frame.
            const int pixels = int(std::ceil(side * ratio));
            QPixmap pixmap = m_icons.at(i).pixmap(QSize(pixels, pixels));
            painter.drawPixmap(frame, pixmap, QRectF(pixmap.rect()));
        }
        ring(circle);
    }
}

} // namespace qh

#include "moc_QHAppIconStack.cpp"
