#pragma once

#include "ui/design/tokens/QHColor.h"

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <functional>
#include <span>

class QImage;
class QPainter;

namespace qh {

// The elevation scale: each level is a few drop-shadow layers, with values for the light and
// the dark colour scheme.
enum class QHShadow { xs, sm, md, lg, xl, xxl, coachMark };

struct QHShadowLayer {
    double y;       // vertical offset, positive downward
    double blur;
    double spread;  // negative pulls the shadow in
    double opacity;
};

// How one layer is drawn: black (dark) or #1A1A1A (light) at the layer's opacity, times 0.8
// when its spread is negative; blur radius (blur + spread) / 2, at least 0.5; offset y.
struct QHShadowDrop {
    QColor color;
    double radius;
    double offsetY;
};

namespace QHShadows {

std::span<const QHShadowLayer> layers(QHShadow level, bool dark);
QHShadowDrop drop(const QHShadowLayer &layer, bool dark);
// How far a level's layers reach beyond the shape they stand behind.
QMarginsF extent(QHShadow level, bool dark);

// Blurs the alpha of a 32-bit premultiplied image with three box passes that approximate a
// Gaussian of standard deviation `sigma` pixels (none for a `sigma` of 0 or less), and leaves
// every pixel black: the mask a drop's shadow is made of.
void blurAlpha(QImage &image, double sigma);

// The blurred mask of `shape` at device ratio `ratio`: `shape` filled in black, `margin` of room
// around its bounds for the blur, blurred by `sigma` (in the shape's units); drawn at the bounds'
// top left less the margin. A null image when it cannot be made.
QImage blurredMask(const QPainterPath &shape, double sigma, qreal ratio, double margin);

// Draws the level behind `shape`: per layer, in order, the layer's blurred shadow and then the
// shape filled with the `background` token, so a transparent surface over it shows the
// background colour.
void paint(QPainter &painter, const QPainterPath &shape, QHShadow level, QHAppearance appearance);

} // namespace QHShadows

// Paints a shadow level behind a sibling widget: it keeps itself just under the target, sized
// to the target plus the shadow's reach, shows only while the target does (and follows it to
// another parent), and lets every mouse event through.
class QHShadowBackdrop : public QWidget {
    Q_OBJECT
public:
    // `shape` gives the target's outline in the target's own coordinates.
    using ShapeFunction = std::function<QPainterPath(const QRectF &)>;
    QHShadowBackdrop(QWidget *target, QHShadow level, ShapeFunction shape);

    // The look the shadow is drawn for (the dark layers for the dark looks). Until one is set
    // the shadow follows the look of the window it stands in.
    void setAppearance(QHAppearance appearance);
    QHAppearance appearance() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_target;
    QHShadow m_level;
    ShapeFunction m_shape;
    std::optional<QHAppearance> m_appearance;
    // The blurred stack for the last size and look: blurring on every repaint would cost a
    // frame's time for large panels.
    QPixmap m_cache;
    QSize m_cacheSize;
    QHAppearance m_cacheAppearance = QHAppearance::light;
};

} // namespace qh
