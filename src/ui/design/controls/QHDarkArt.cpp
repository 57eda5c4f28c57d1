/*
 * Paints a dark backdrop from fixed numbers: ground, glows, shade and grain go on in that order,
 * each over the last. Glows and shade scale with the size given, while grain dots stay 1 × 1 and
 * grow in number with the area. The drawing is static and keeps nothing between calls, so the
 * widget only passes its size on.
 */
#include "ui/design/controls/QHDarkArt.h"

#include "ui/design/controls/QHConfettiPhysics.h"
#include "ui/design/controls/QHButton.h"

#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace qh {

namespace {

constexpr std::uint64_t grainSeed = 0x5EED;
constexpr double areaPerDot = 60;

struct Glow {
    QColor color;
    double alpha;
    double cx, cy; // centre as fractions of width and height
    double radius; // as a fraction of the width
};

// Radii follow the width alone, so a glow stays round whatever the proportions. At 320 × 200 the
// first is centred at (38.4, 10) with radius 176; the third has its centre below the bottom edge.
const Glow glows[] = {
    {QColor(36, 72, 92), 0.95, 0.12, 0.05, 0.55},
    {QColor(83, 97, 77), 0.7, 0.95, 0.45, 0.35},
    {QColor(58, 31, 13), 0.9, 0.45, 1.15, 0.45},
    {QColor(30, 13, 8), 0.8, 0.75, 1.0, 0.3},
};

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Reports the widget as invisible and gives no text of any kind, so that screen readers pass over
// it.
class HiddenArtAccessible : public QAccessibleWidget {
public:
    explicit HiddenArtAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text) const override { return QString(); }
};

} // namespace

QList<QHDarkArt::GrainDot> QHDarkArt::grain(const QSizeF &size)
{
    QList<GrainDot> dots;
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0) || !(h > 0))
        return dots;
    // 320 × 200 gives 64000 / 60, rounded down to 1066 dots.
    const auto n = qsizetype(std::floor(w * h / areaPerDot));
    dots.reserve(n);
    SplitMix64 random(grainSeed);
    for (qsizetype i = 0; i < n; ++i) {
        // Three draws per dot, in this order, tie the pattern to the seed. The remainders stay
        // below 10000, so a dot's corner falls short of the right and bottom edges.
        const std::uint64_t a = random.next();
        const std::uint64_t b = random.next();
        const std::uint64_t c = random.next();
        dots.append({QPointF(double(a % 10000) / 10000.0 * w, double(b % 10000) / 10000.0 * h), (c & 1) == 1});
    }
    return dots;
}

void QHDarkArt::paint(QPainter &painter, const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0) || !(h > 0))
        return;
    const QRectF all(0, 0, w, h);
    painter.save();
    painter.fillRect(all, QColor(14, 10, 7));
    for (const Glow &glow : glows) {
        QRadialGradient gradient(QPointF(glow.cx * w, glow.cy * h), glow.radius * w);
        // Both stops share one colour and differ only in alpha. Past the radius the last stop
        // carries on, so filling the whole rectangle changes nothing there.
        gradient.setColorAt(0, withAlpha(glow.color, glow.alpha));
        gradient.setColorAt(1, withAlpha(glow.color, 0));
        painter.fillRect(all, gradient);
    }
    QLinearGradient shade(QPointF(0, 0.5 * h), QPointF(0.7 * w, 0.5 * h));
    shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.35f));
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
    painter.fillRect(all, shade);
    const QColor dark = QColor::fromRgbF(0, 0, 0, 0.08f);
    const QColor light = QColor::fromRgbF(1, 1, 1, 0.05f);
    for (const GrainDot &dot : grain(size))
        painter.fillRect(QRectF(dot.position, QSizeF(1, 1)), dot.dark ? dark : light);
    painter.restore();
}

QHDarkArt::QHDarkArt(QWidget *parent) : QWidget(parent)
{
    registerControlAccessible("qh::QHDarkArt", [](QObject *o) -> QAccessibleInterface * {
        return new HiddenArtAccessible(static_cast<QWidget *>(o));
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void QHDarkArt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QSizeF(size()));
}

} // namespace qh

#include "moc_QHDarkArt.cpp"
