#include "ui/design/tokens/QHShadow.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The radius of each of the three box passes whose succession approximates a Gaussian of
// standard deviation `sigma`.
std::array<int, 3> boxRadii(double sigma)
{
    const int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) /
                                (-4 * lower - 4));
    std::array<int, 3> radii{};
    for (int pass = 0; pass < passes; ++pass)
        radii[std::size_t(pass)] = ((pass < m ? lower : upper) - 1) / 2;
    return radii;
}

// The passes work on blocks of 16 neighbouring pixels of a row: loops of a fixed length over
// pointers that do not alias, which the compiler turns into vector instructions with no
// scalar remainder and no overlap checks. Everything the blur calls is inlined into one build
// of it per instruction set.
constexpr int block = 16;

// A window's floor average. For windows of up to 255 pixels (every shadow's) it is a multiply
// and a shift, exact for every sum such a window can hold (255 a pixel at most).
struct WindowAverage {
    explicit WindowAverage(int span)
        : span(std::uint32_t(span)), multiplier((std::uint32_t(1) << 24) / std::uint32_t(span) + 1)
    {
    }
    [[gnu::always_inline]] void operator()(std::uint8_t *__restrict out, const std::uint32_t *__restrict sums) const
    {
        if (span <= 255) {
            for (int i = 0; i < block; ++i)
                out[i] = std::uint8_t((sums[i] * multiplier) >> 24);
        } else {
            for (int i = 0; i < block; ++i)
                out[i] = std::uint8_t(sums[i] / span);
        }
    }
    std::uint32_t span;
    std::uint32_t multiplier;
};

// Along a row a window is the difference of two running totals of the row.
[[gnu::always_inline]] inline void averageDifferences(const WindowAverage &average, std::uint8_t *__restrict out,
                                                      const std::uint32_t *__restrict after,
                                                      const std::uint32_t *__restrict before)
{
    std::uint32_t sums[block];
    for (int i = 0; i < block; ++i)
        sums[i] = after[i] - before[i];
    average(out, sums);
}

[[gnu::always_inline]] inline void addRow(std::uint32_t *__restrict sums, const std::uint8_t *__restrict row)
{
    for (int i = 0; i < block; ++i)
        sums[i] += row[i];
}

// One step down a block of columns: the windows' averages, then each window moves a row on.
[[gnu::always_inline]] inline void stepDown(const WindowAverage &average, std::uint8_t *__restrict out,
                                            std::uint32_t *__restrict sums, const std::uint8_t *__restrict entering,
                                            const std::uint8_t *__restrict leaving)
{
    average(out, sums);
    for (int i = 0; i < block; ++i)
        sums[i] = sums[i] + entering[i] - leaving[i];
}

[[gnu::always_inline]] inline std::uint8_t takeAlpha(std::uint8_t *__restrict alpha, const QRgb *__restrict pixels)
{
    std::uint8_t any = 0;
    for (int i = 0; i < block; ++i) {
        alpha[i] = std::uint8_t(qAlpha(pixels[i]));
        any |= alpha[i];
    }
    return any;
}

// Two alpha planes whose rows are `stride` apart (a whole number of blocks), a row of zeros,
// and the rectangle outside which both planes are zero within the image's width. Past the
// width a block may leave values that nothing reads: a row is only ever read inside the
// rectangle.
struct BlurPlanes {
    std::uint8_t *from;
    std::uint8_t *to;
    const std::uint8_t *zeros;
    std::ptrdiff_t stride;
    int width, height;
    int left, top, right, bottom; // the part that can be non-zero: [left, right) × [top, bottom)
};

// One box pass of `radius` along the rows of `from` into `to`, then down the columns of `to`
// back into `from`; past the image's edges the windows count zeros. Outside the non-zero part
// every window sums zeros, so only the part and what its windows reach is computed, in whole
// blocks; the part grows by the radius each way.
[[gnu::always_inline]] inline void boxPass(BlurPlanes &planes, std::vector<std::uint32_t> &scratch, int radius)
{
    const WindowAverage average(2 * radius + 1);
    const std::ptrdiff_t stride = planes.stride;
    const int w = planes.width, h = planes.height;
    const int oldLeft = planes.left, oldRight = planes.right;
    const int left = std::max(0, oldLeft - radius), right = std::min(w, oldRight + radius);
    const int first = left / block * block, last = (right + block - 1) / block * block;

    // totals[x - base] sums the row from `base` up to x.
    const int base = first - radius;
    scratch.resize(std::size_t(last + radius + 1 - base));
    std::uint32_t *totals = scratch.data();
    for (int y = planes.top; y < planes.bottom; ++y) {
        const std::uint8_t *in = planes.from + y * stride;
        std::uint8_t *out = planes.to + y * stride;
        std::fill(totals, totals + (oldLeft + 1 - base), 0u);
        std::uint32_t total = 0;
        for (int x = oldLeft; x < oldRight; ++x) {
            total += in[x];
            totals[x + 1 - base] = total;
        }
        std::fill(totals + (oldRight + 1 - base), totals + scratch.size(), total);
        for (int x = first; x < last; x += block)
            averageDifferences(average, out + x, totals + (x + radius + 1 - base), totals + (x - radius - base));
    }
    planes.left = left;
    planes.right = right;

    // Down the columns, side by side: a running sum a column, a row entering and a row leaving
    // at each step, so the walk goes along contiguous rows.
    const int top = std::max(0, planes.top - radius), bottom = std::min(h, planes.bottom + radius);
    scratch.assign(std::size_t(last - first), 0);
    std::uint32_t *sums = scratch.data();
    for (int y = std::max(0, top - radius); y <= std::min(h - 1, top + radius); ++y) {
        const std::uint8_t *in = planes.to + y * stride;
        for (int x = first; x < last; x += block)
            addRow(sums + (x - first), in + x);
    }
    for (int y = top; y < bottom; ++y) {
        std::uint8_t *out = planes.from + y * stride;
        const std::uint8_t *entering = y + radius + 1 < h ? planes.to + (y + radius + 1) * stride : planes.zeros;
        const std::uint8_t *leaving = y >= radius ? planes.to + (y - radius) * stride : planes.zeros;
        for (int x = first; x < last; x += block)
            stepDown(average, out + x, sums + (x - first), entering + x, leaving + x);
    }
    planes.top = top;
    planes.bottom = bottom;
}

// Blurs the alpha of `image` (when `sigma` is positive) and sets each pixel to the shade of its
// alpha.
[[gnu::always_inline]] inline void blurShades(QImage &image, double sigma, const QRgb *shades)
{
    const std::array<int, 3> radii = sigma > 0 ? boxRadii(sigma) : std::array<int, 3>{};
    const int w = image.width(), h = image.height();
    const std::ptrdiff_t stride = (w + block - 1) / block * block;
    const std::size_t size = std::size_t(stride) * std::size_t(h);
    // Kept from call to call: a paint event draws several shadows, a window many.
    thread_local std::vector<std::uint8_t> planeMemory;
    thread_local std::vector<std::uint32_t> scratch;
    planeMemory.resize(2 * size + std::size_t(stride));
    // The rows of `to` a pass has not written read as zeros; `from` is filled just below.
    std::fill(planeMemory.begin() + std::ptrdiff_t(size), planeMemory.end(), 0);
    BlurPlanes planes{planeMemory.data(), planeMemory.data() + size, planeMemory.data() + 2 * size, stride, w, h,
                      w, h, 0, 0};
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        std::uint8_t *row = planes.from + y * stride;
        std::uint8_t any = 0;
        int x = 0;
        for (; x + block <= w; x += block)
            any |= takeAlpha(row + x, line + x);
        for (; x < w; ++x) {
            row[x] = std::uint8_t(qAlpha(line[x]));
            any |= row[x];
        }
        if (!any)
            continue;
        int first = 0, last = w;
        while (!row[first])
            ++first;
        while (!row[last - 1])
            --last;
        planes.left = std::min(planes.left, first);
        planes.right = std::max(planes.right, last);
        planes.top = std::min(planes.top, y);
        planes.bottom = y + 1;
    }
    if (planes.top < planes.bottom) {
        for (int radius : radii) {
            // A one-pixel window copies.
            if (radius > 0)
                boxPass(planes, scratch, radius);
        }
    }
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const std::uint8_t *row = planes.from + y * stride;
        for (int x = 0; x < w; ++x)
            line[x] = shades[row[x]];
    }
}

[[gnu::noinline]] void blurShadesPlain(QImage &image, double sigma, const QRgb *shades)
{
    blurShades(image, sigma, shades);
}

#if defined(__x86_64__) && defined(__GNUC__)
// AVX2 multiplies 32-bit lanes in one instruction, and its VEX-encoded code does not stall as
// SSE code does on some processors when other code has left the wide registers dirty (three
// times slower here).
[[gnu::noinline, gnu::target("avx2")]] void blurShadesAvx2(QImage &image, double sigma, const QRgb *shades)
{
    blurShades(image, sigma, shades);
}
#endif

void blur(QImage &image, double sigma, const QRgb *shades)
{
    if (image.isNull())
        return;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2) {
        blurShadesAvx2(image, sigma, shades);
        return;
    }
#endif
    blurShadesPlain(image, sigma, shades);
}

// The drop's colour at each alpha: what tinting a black pixel of that alpha with it gives,
// painted by Qt on a ramp of the 256 alphas, so a blurred mask comes out tinted pixel for
// pixel as tinting the whole mask would make it.
std::array<QRgb, 256> tintedShades(const QColor &color)
{
    QImage ramp(256, 1, QImage::Format_ARGB32_Premultiplied);
    auto *pixels = reinterpret_cast<QRgb *>(ramp.bits());
    for (int a = 0; a < 256; ++a)
        pixels[a] = qRgba(0, 0, 0, a);
    {
        QPainter tint(&ramp);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(ramp.rect()), color);
    }
    std::array<QRgb, 256> shades;
    std::memcpy(shades.data(), ramp.constBits(), sizeof shades);
    return shades;
}

} // namespace

namespace QHShadows {

QImage blurredMask(const QPainterPath &shape, double sigma, qreal ratio, double margin)
{
    const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage mask((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull())
        return mask;
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.scale(ratio, ratio);
        maskPainter.translate(-area.topLeft());
        maskPainter.fillPath(shape, Qt::black);
    }
    blurAlpha(mask, sigma * ratio);
    mask.setDevicePixelRatio(ratio);
    return mask;
}

void blurAlpha(QImage &image, double sigma)
{
    static const std::array<QRgb, 256> black = [] {
        std::array<QRgb, 256> shades;
        for (int a = 0; a < 256; ++a)
            shades[std::size_t(a)] = qRgba(0, 0, 0, a);
        return shades;
    }();
    if (sigma > 0)
        blur(image, sigma, black.data());
}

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
        // Blurred and tinted with the drop's colour in one go.
        blur(mask, d.radius * ratio, tintedShades(d.color).data());
        mask.setDevicePixelRatio(ratio);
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
        // Sent even while the window is not shown, when Show and Hide are not: a target hidden
        // before its window first shows would leave its shadow on screen without it.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ZOrderChange:
            follow();
            break;
        case QEvent::ParentChange:
            // The shadow goes where its target went (a target made before its parent, put in
            // a layout later).
            if (m_target->parentWidget() != parentWidget())
                setParent(m_target->parentWidget());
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
    // A shadow shows only beside a target that shows: never for a hidden one, and never as a
    // window of its own while the target has no parent.
    QWidget *parent = parentWidget();
    if (!parent || m_target->isWindow() || m_target->parentWidget() != parent || !m_target->isVisibleTo(parent)) {
        hide();
        return;
    }
    const QMarginsF margins = QHShadows::extent(m_level, isDark(appearance()));
    setGeometry(m_target->geometry().marginsAdded(margins.toMargins()));
    stackUnder(m_target);
    show();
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

#include "moc_QHShadow.cpp"
