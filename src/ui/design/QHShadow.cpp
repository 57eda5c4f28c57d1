#include "ui/design/QHShadow.h"

#include "ui/design/Environment.h"
#include "ui/design/QHDrawContext.h"

#include <QEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qh {

namespace {

constexpr QHShadowLayer lightXs[] = {{1, 2, 0, 0.05}};
constexpr QHShadowLayer darkXs[] = {{1, 2, 0, 0.15}};
constexpr QHShadowLayer lightSm[] = {{1, 3, 0, 0.1}, {1, 2, -1, 0.1}};
constexpr QHShadowLayer darkSm[] = {{1, 3, 0, 0.3}, {1, 2, -1, 0.3}};
constexpr QHShadowLayer lightMd[] = {{4, 6, -1, 0.1}, {2, 4, -2, 0.1}};
constexpr QHShadowLayer darkMd[] = {{4, 6, -1, 0.3}, {2, 4, -2, 0.3}};
constexpr QHShadowLayer lightLg[] = {{10, 15, -3, 0.1}, {4, 6, -4, 0.1}};
constexpr QHShadowLayer darkLg[] = {{4, 8, -2, 0.45}, {1, 3, 0, 0.3}};
constexpr QHShadowLayer lightXl[] = {{20, 25, -5, 0.1}, {8, 10, -6, 0.1}};
constexpr QHShadowLayer darkXl[] = {{6, 12, -3, 0.5}, {2, 4, 0, 0.32}};
constexpr QHShadowLayer lightXxl[] = {{25, 50, -12, 0.25}, {8, 10, -6, 0.1}};
constexpr QHShadowLayer darkXxl[] = {{8, 16, -4, 0.55}, {2, 4, 0, 0.35}};
constexpr QHShadowLayer lightCoach[] = {{4, 6, -1, 0.06}, {10, 30, -8, 0.1}};
constexpr QHShadowLayer darkCoach[] = {{4, 6, -1, 0.3}, {10, 30, -8, 0.45}};

// Three box blurs approximate a Gaussian of standard deviation `sigma` (the drop's radius) on
// the alpha channel of a premultiplied image.
void blurAlpha(QImage &image, double sigma)
{
    if (sigma <= 0)
        return;
    const int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) /
                                (-4 * lower - 4));
    const int w = image.width(), h = image.height();
    std::vector<int> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = qAlpha(line[x]);
    }
    std::vector<int> scratch(alpha.size());
    const auto boxPass = [&](std::vector<int> &from, std::vector<int> &to, int radius, bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        const auto index = [&](int o, int i) {
            return horizontal ? std::size_t(o) * std::size_t(w) + std::size_t(i) : std::size_t(i) * std::size_t(w) + std::size_t(o);
        };
        const int span = 2 * radius + 1;
        for (int o = 0; o < outer; ++o) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < inner) ? from[index(o, i)] : 0;
            for (int i = 0; i < inner; ++i) {
                to[index(o, i)] = sum / span;
                const int leaving = i - radius, entering = i + radius + 1;
                if (leaving >= 0)
                    sum -= from[index(o, leaving)];
                if (entering < inner)
                    sum += from[index(o, entering)];
            }
        }
    };
    for (int pass = 0; pass < passes; ++pass) {
        const int radius = ((pass < m ? lower : upper) - 1) / 2;
        boxPass(alpha, scratch, radius, true);
        boxPass(scratch, alpha, radius, false);
    }
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            line[x] = qRgba(0, 0, 0, a);
        }
    }
}

} // namespace

namespace QHShadows {

std::span<const QHShadowLayer> layers(QHShadow level, bool dark)
{
    switch (level) {
    case QHShadow::xs: return dark ? std::span<const QHShadowLayer>(darkXs) : std::span<const QHShadowLayer>(lightXs);
    case QHShadow::sm: return dark ? std::span<const QHShadowLayer>(darkSm) : std::span<const QHShadowLayer>(lightSm);
    case QHShadow::md: return dark ? std::span<const QHShadowLayer>(darkMd) : std::span<const QHShadowLayer>(lightMd);
    case QHShadow::lg: return dark ? std::span<const QHShadowLayer>(darkLg) : std::span<const QHShadowLayer>(lightLg);
    case QHShadow::xl: return dark ? std::span<const QHShadowLayer>(darkXl) : std::span<const QHShadowLayer>(lightXl);
    case QHShadow::xxl: return dark ? std::span<const QHShadowLayer>(darkXxl) : std::span<const QHShadowLayer>(lightXxl);
    case QHShadow::coachMark:
        return dark ? std::span<const QHShadowLayer>(darkCoach) : std::span<const QHShadowLayer>(lightCoach);
    }
    return {};
}

QHShadowDrop drop(const QHShadowLayer &layer, bool dark)
{
    QColor color = dark ? QColor(0, 0, 0) : QColor(26, 26, 26);
    color.setAlphaF(float(layer.opacity * (layer.spread < 0 ? 0.8 : 1.0)));
    return QHShadowDrop{color, std::max(0.5, (layer.blur + layer.spread) / 2), layer.y};
}

QMarginsF extent(QHShadow level, bool dark)
{
    QMarginsF margins;
    for (const QHShadowLayer &layer : layers(level, dark)) {
        const QHShadowDrop d = drop(layer, dark);
        const double reach = std::ceil(3 * d.radius) + 1;
        margins.setLeft(std::max(margins.left(), reach));
        margins.setRight(std::max(margins.right(), reach));
        margins.setTop(std::max(margins.top(), reach - d.offsetY));
        margins.setBottom(std::max(margins.bottom(), reach + d.offsetY));
    }
    return margins;
}

void paint(QPainter &painter, const QPainterPath &shape, QHShadow level, QHAppearance appearance)
{
    const bool dark = isDark(appearance);
    const QColor background = QHColor::background.resolve(appearance);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const QHShadowLayer &layer : layers(level, dark)) {
        const QHShadowDrop d = drop(layer, dark);
        const double margin = std::ceil(3 * d.radius) + 1;
        const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
        QImage mask((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing, true);
            maskPainter.scale(ratio, ratio);
            maskPainter.translate(-area.topLeft());
            maskPainter.fillPath(shape, Qt::black);
        }
        blurAlpha(mask, d.radius * ratio);
        mask.setDevicePixelRatio(ratio);
        // Tint the blurred mask with the drop's colour.
        {
            QPainter tint(&mask);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRectF(QPointF(0, 0), area.size()), d.color);
        }
        painter.drawImage(area.topLeft() + QPointF(0, d.offsetY), mask);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(shape, background);
        painter.restore();
    }
}

} // namespace QHShadows

QHShadowBackdrop::QHShadowBackdrop(QWidget *target, QHShadow level, ShapeFunction shape)
    : QWidget(target->parentWidget()), m_target(target), m_level(level), m_shape(std::move(shape))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    target->installEventFilter(this);
    follow();
    show();
}

void QHShadowBackdrop::setAppearance(QHAppearance appearance)
{
    if (m_appearance == appearance)
        return;
    m_appearance = appearance;
    follow();
    update();
}

QHAppearance QHShadowBackdrop::appearance() const
{
    return m_appearance.value_or(QHDrawContext::of(this).appearance);
}

bool QHShadowBackdrop::event(QEvent *event)
{
    // The window changed its look (or the backdrop moved to another window): the dark layers
    // reach further than the light ones.
    if (!m_appearance && (event->type() == EnvironmentChangeEvent::eventType() || event->type() == QEvent::ParentChange)) {
        follow();
        update();
    }
    return QWidget::event(event);
}

bool QHShadowBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QHShadowBackdrop::follow()
{
    if (!m_target)
        return;
    const QMarginsF margins = QHShadows::extent(m_level, isDark(appearance()));
    setGeometry(m_target->geometry().marginsAdded(margins.toMargins()));
    setVisible(m_target->isVisibleTo(parentWidget()));
    stackUnder(m_target);
}

void QHShadowBackdrop::paintEvent(QPaintEvent *)
{
    if (!m_target)
        return;
    const qreal ratio = devicePixelRatioF();
    const QHAppearance look = appearance();
    if (m_cache.isNull() || m_cacheSize != size() || m_cacheAppearance != look ||
        m_cache.devicePixelRatio() != ratio) {
        QPixmap pixmap(size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QPointF origin = m_target->geometry().topLeft() - geometry().topLeft();
        const QPainterPath shape = m_shape(QRectF(QPointF(0, 0), m_target->size())).translated(origin);
        QHShadows::paint(painter, shape, m_level, look);
        painter.end();
        m_cache = pixmap;
        m_cacheSize = size();
        m_cacheAppearance = look;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}

} // namespace qh
