/*
 * Draws a widget's content faded, scaled and greyed, and runs the eased 0 to 1 progress that can
 * drive such changes. The effect keeps scale and grey as state; a setter that changes one requests
 * a repaint, and `draw` takes the plain opacity path unless either is in use. The fade run lets
 * its animator move linearly and applies the motion's curve when the value is read or reported.
 */
#include "ui/widget/views/WidgetContentEffect.h"

#include "ui/design/tokens/QHAnimator.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qh {

void widgetGreyscale(QImage &image, double amount)
{
    amount = std::clamp(amount, 0.0, 1.0);
    if (amount <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Luminance weights of sRGB primaries; premultiplied channels stay within alpha.
    const int keep = int(std::lround((1 - amount) * 256));
    // The weights sum to 256, so `>> 8` divides them out and white stays 255. At amount 0.5 both
    // are 128: for r 200, g 100, b 0 the grey is 113 and red becomes 156.
    const int take = 256 - keep;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const int grey = (r * 54 + g * 183 + b * 19) >> 8;
            line[x] = qRgba((r * keep + grey * take) >> 8, (g * keep + grey * take) >> 8, (b * keep + grey * take) >> 8,
                            qAlpha(p));
        }
    }
}

WidgetContentEffect::WidgetContentEffect(QObject *parent)
    : QGraphicsOpacityEffect(parent)
{
    setOpacity(1); // Qt's opacity effect starts at 0.7
}

void WidgetContentEffect::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    update();
}

void WidgetContentEffect::setGreyscale(double amount)
{
    amount = std::clamp(amount, 0.0, 1.0);
    if (amount == m_greyscale)
        return;
    m_greyscale = amount;
    update();
}

void WidgetContentEffect::draw(QPainter *painter)
{
    if (m_scale == 1 && m_greyscale <= 0) {
        QGraphicsOpacityEffect::draw(painter);
        return;
    }
    if (opacity() <= 0)
        return;
    QPoint offset;
    QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    if (m_greyscale > 0) {
        const qreal ratio = pixmap.devicePixelRatio();
        QImage image = pixmap.toImage();
        widgetGreyscale(image, m_greyscale);
        pixmap = QPixmap::fromImage(image);
        // Set again on the rebuilt pixmap, since drawing relies on it: 200 pixels at ratio 2 cover
        // 100 logical units.
        pixmap.setDevicePixelRatio(ratio);
    }
    painter->save();
    painter->setOpacity(painter->opacity() * opacity());
    if (m_scale != 1) {
        const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the centre and back keeps the centre fixed: at scale 0.9 about x
        // 100, x 0 lands on 10.
        painter->translate(centre);
        painter->scale(m_scale, m_scale);
        painter->translate(-centre);
    }
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

WidgetFadeRun::WidgetFadeRun(QWidget *owner, const Clock &clock)
    : QObject(owner)
    , m_animator(new QHAnimator(owner, 0, clock))
{
    // Reparented so the animator is deleted with this run, not only with the owner widget.
    m_animator->setParent(this);
    connect(m_animator, &QHAnimator::valueChanged, this,
            [this](double linear) { Q_EMIT progressed(m_curve.valueForProgress(std::clamp(linear, 0.0, 1.0))); });
    connect(m_animator, &QHAnimator::finished, this, &WidgetFadeRun::finished);
}

void WidgetFadeRun::start(const WidgetMotionValue &motion)
{
    m_curve = motion.curve;
    // Back to 0 first, or a run after a completed one would go from 1 to 1.
    m_animator->setValue(0);
    m_animator->run(1, QHAnimation::linear(std::chrono::duration<double>(motion.duration).count()));
}

void WidgetFadeRun::finish()
{
    // An idle run is left alone, so it doesn't report `finished` a second time.
    if (m_animator->isRunning())
        m_animator->run(1, std::nullopt);
}

bool WidgetFadeRun::isRunning() const { return m_animator->isRunning(); }

double WidgetFadeRun::progress() const { return m_curve.valueForProgress(std::clamp(m_animator->value(), 0.0, 1.0)); }

} // namespace qh

#include "moc_WidgetContentEffect.cpp"
