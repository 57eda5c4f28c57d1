/*
 * Paints the picture back to front with one painter: two tilted side cards, the upright middle
 * card overlapping them, then the pill and the bubble. A piece is drawn around the origin, and a
 * small helper moves that origin to an offset from the widget's centre, so position and tilt stay
 * apart from the piece's own geometry. Colours are resolved from the current appearance at paint
 * time, so no colour is kept between paints. The constructor fixes the size and hooks up an
 * accessibility interface that reports the widget as invisible.
 */
#include "ui/meetings/questions/AskChatsIllustration.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>
#include <initializer_list>

namespace qh {

namespace {

// A card of `size` centred on the painter's origin: an accent square and a title bar, then lines
// whose widths are fractions of the card's inner width.
void paintCard(QPainter &painter, QSizeF size, const QHColorValue &accent, std::initializer_list<double> lines,
               QHAppearance look)
{
    const QRectF card(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    const QPainterPath shape = QHShapeTokens::roundedRect(card, 12);
    QHShadows::paint(painter, shape, QHShadow::md, look);
    painter.fillPath(shape, QHColor::shadeWhite.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    // A 1 wide pen straddles its path, so the outline is inset by half a pixel to stay inside the
    // card; the radius shrinks from 12 to 11.5 to keep the corners concentric.
    painter.drawPath(QHShapeTokens::roundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
    painter.setPen(Qt::NoPen);

    const double left = card.left() + 12;
    double y = card.top() + 12;
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(left, y, 20, 20), 6), accent.resolve(look));
    QColor bar = QHColor::foreground.resolve(look);
    // Scales the colour's own alpha instead of replacing it, so a translucent foreground stays in
    // proportion.
    bar.setAlphaF(bar.alphaF() * 0.75f);
    // The 6 high bar sits 7 below the top of the 20 high square, which centres it: 7 + 6 + 7 = 20.
    painter.fillPath(QHShapeTokens::capsule(QRectF(left + 20 + 6, y + 7, 0.38 * size.width(), 6)), bar);
    // The first line starts 42 below the card's top (12 + 30) and lines repeat every 13, so four
    // lines end at 86 of 128 and five end at 99 of 142.
    y += 20 + 2 + 8;
    const double inner = size.width() - 24;
    for (double fraction : lines) {
        painter.fillPath(QHShapeTokens::capsule(QRectF(left, y, inner * fraction, 5)), QHColor::backgroundSecondary.resolve(look));
        y += 5 + 8;
    }
}

// Decoration only: assistive technologies pass over it.
class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

} // namespace

AskChatsIllustration::AskChatsIllustration(QWidget *parent) : QWidget(parent)
{
    // A static local runs its initialiser once, so the factory is registered by the first
    // illustration and not again by later ones.
    static const bool registered = [] {
        registerControlAccessible("qh::AskChatsIllustration",
                                  [](QObject *o) -> QAccessibleInterface * { return new HiddenAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    Q_UNUSED(registered);
    setFixedSize(kSize);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AskChatsIllustration::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kSize.width() / 2.0, kSize.height() / 2.0);
    // Translating before rotating turns a piece about its own centre and leaves the offset
    // unrotated: {-70, 6} puts the left card's centre at (100, 94). The save and restore keep one
    // layer's transform, pen and brush out of the next.
    auto layer = [&](QPointF offset, double degrees, auto draw) {
        painter.save();
        painter.translate(centre + offset);
        painter.rotate(degrees);
        draw();
        painter.restore();
    };
    layer({-70, 6}, -9, [&] { paintCard(painter, {112, 128}, QHColor::coachMarkLavender, {0.72, 0.9, 0.58, 0.8}, look); });
    layer({70, 6}, 9, [&] { paintCard(painter, {112, 128}, QHColor::coachMarkTeal, {0.8, 0.62, 0.86, 0.5}, look); });
    layer({0, -4}, 0, [&] { paintCard(painter, {124, 142}, QHColor::coachMarkPeach, {0.66, 0.92, 0.74, 0.88, 0.5}, look); });

    // The pill: an arrow and a short bar.
    layer({-88, 62}, 0, [&] {
        // Padding, arrow, gap, bar and padding add up to 68. The bar below therefore starts at 24,
        // which is 10 + 10 + 4; the two sums have to change together.
        const double width = 10 + 10 + 4 + 34 + 10;
        const QRectF pill(-width / 2, -11, width, 22);
        QHShadows::paint(painter, QHShapeTokens::capsule(pill), QHShadow::md, look);
        painter.fillPath(QHShapeTokens::capsule(pill), QHColor::backgroundTertiary.resolve(look));
        painter.setPen(QPen(QHColor::border.resolve(look), 1));
        painter.drawPath(QHShapeTokens::capsule(pill.adjusted(0.5, 0.5, -0.5, -0.5)));
        const QColor tertiary = QHColor::foregroundTertiary.resolve(look);
        QHIcon::paint(painter, QRectF(pill.left() + 10, pill.top(), 10, 22), QHIconName::arrowUpRight, tertiary, {10, {}, false});
        QColor bar = tertiary;
        bar.setAlphaF(bar.alphaF() * 0.6f);
        painter.fillPath(QHShapeTokens::capsule(QRectF(pill.left() + 24, -2, 34, 4)), bar);
    });

    // The typing bubble: dark, light dots, the sharp lower-left corner as its tail.
    layer({84, 50}, 0, [&] {
        // Three 7 wide dots with gaps of 6 between paddings of 16 make 65. The dots step by 13 (7
        // + 6) and start at 16, 29 and 42, so the last ends at 49 and leaves 16 on the right.
        const double width = 16 + 3 * 7 + 2 * 6 + 16;
        const QRectF bubble(-width / 2, -20, width, 40);
        QHShadows::paint(painter, QHShapeTokens::capsule(bubble), QHShadow::md, look);
        painter.fillPath(QHShapeTokens::roundedRect(bubble, QHCornerRadii{18, 18, 18, 4}), QHColor::foreground.resolve(look));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QHColor::background.resolve(look));
        for (int i = 0; i < 3; ++i)
            painter.drawEllipse(QRectF(bubble.left() + 16 + i * 13, -3.5, 7, 7));
    });
}

} // namespace qh

#include "moc_AskChatsIllustration.cpp"
