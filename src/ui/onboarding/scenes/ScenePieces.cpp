/*
 * Draws the shared pieces of the onboarding scenes, paces their repaints and keeps decorative
 * widgets from assistive technologies. The paint functions work on the caller's painter and put
 * its state back, so a scene can call them in sequence; their opacity builds on what the painter
 * already has. paintWindow() answers the rectangle in which the caller then draws the content.
 * SceneTicker runs a timer only while its owner is visible and its condition holds, and relies on
 * refresh() to learn of a change while it stands still.
 */
#include "ui/onboarding/scenes/ScenePieces.h"

#include <algorithm>

#include "ui/design/tokens/QHFont.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHSystemSymbols.h"
#include "ui/design/tokens/QHTimingCurve.h"
#include "ui/widget/views/FlowBars.h"
#include "ui/widget/views/WidgetPillViews.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace qh {

QColor ScenePalette::black(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

// The owner is also the QObject parent, so the ticker is destroyed with it. The clock is held by
// reference and must outlive the ticker.
SceneTicker::SceneTicker(QWidget *owner, const Clock &clock, std::function<bool()> running)
    : QObject(owner)
    , m_owner(owner)
    , m_clock(clock)
    , m_running(std::move(running))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(frameInterval);
    // Repaints first and asks afterwards, so the tick that finds the motion over has still
    // requested a paint of its final state.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_owner)
            m_owner->update();
        refresh();
    });
    refresh();
}

double SceneTicker::now() const
{
    return referenceSeconds(m_clock);
}

// The tests run from left to right: the condition is called only for a visible owner. Starting
// just an idle timer matters, because start() on a running QTimer begins its interval anew, and
// refreshes from frequent paints would keep putting off the tick.
void SceneTicker::refresh()
{
    const bool run = m_owner && m_owner->isVisible() && m_running && m_running();
    if (run && !m_timer->isActive())
        m_timer->start();
    else if (!run && m_timer->isActive())
        m_timer->stop();
}

bool SceneTicker::isTicking() const
{
    return m_timer->isActive();
}

namespace ScenePaint {

QFont systemFont(double pixelSize, int weight)
{
    QFont font = QApplication::font();
    // QFont takes whole pixels above zero here: 10.5 becomes 11, and 0.3 is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont roundedFont(double pixelSize, double weight)
{
    QHFontSpec spec;
    spec.family = QHFontFamily::rounded;
    spec.size = pixelSize;
    spec.weight = weight;
    return spec.font();
}

QFont figtree(double pixelSize, double weight)
{
    QHFontSpec spec;
    spec.family = QHFontFamily::figtree;
    spec.size = pixelSize;
    spec.weight = weight;
    return spec.font();
}

// Measures without drawing or wrapping. The height is that of the font, so an empty text answers a
// width of 0 but a full line's height.
QSizeF textSize(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

namespace {

// Shared by wrappedTextSize() and drawText(), so that measured and drawn text break at the same
// places.
QTextOption wrapping(Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

QSizeF wrappedTextSize(const QFont &font, const QString &text, double width)
{
    // Measured by the painter's own layout, so that the size is what drawText fills. The fonts
    // are sized in pixels: the image's resolution does not change them.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Declared after the image it paints on, so it is destroyed first, as QPainter requires. The
    // very tall rectangle below leaves the height free while the width, at least 1, forces the
    // wrapping.
    QPainter painter(&scratch);
    painter.setFont(font);
    return painter
        .boundingRect(QRectF(0, 0, std::max(1.0, width), 100000), text, wrapping(Qt::AlignLeft | Qt::AlignTop))
        .size();
}

void drawText(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment alignment)
{
    // Font and pen are put back, so a caller can go on drawing with its own.
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, text, wrapping(alignment));
    p.restore();
}

void drawSymbol(QPainter &p, const QRectF &rect, const QString &symbol, const QColor &color, double size)
{
    // A symbol without a matching icon draws nothing, and the caller is not told.
    const auto name = QHSystemSymbols::icon(symbol);
    if (!name)
        return;
    QHIcon::Options options;
    options.size = size;
    QHIcon::paint(p, rect, *name, color, options, size);
}

namespace {

// The blurred mask of a shape placed at the origin. The scenes repaint up to 30 times a second
// with the same few windows: the last masks are kept rather than blurred again.
QImage shadowMask(const QPainterPath &shape, double radius, qreal ratio, double margin)
{
    // The margin is not part of the key, since paintShadow() derives it from the radius. A caller
    // with another margin would have to add it here.
    struct Entry {
        QPainterPath shape;
        double radius;
        qreal ratio;
        QImage mask;
    };
    // Shared by all scenes and without a lock, so it belongs to the GUI thread.
    static QList<Entry> cache;
    for (const Entry &entry : std::as_const(cache)) {
        // The numbers are compared before the path, which is the costlier test. A moved window
        // still matches because the shape comes in at the origin, but a resized one needs a new
        // mask.
        if (entry.radius == radius && entry.ratio == ratio && entry.shape == shape)
            return entry.mask;
    }
    // Blurred as the design system blurs its shadows.
    const QImage mask = QHShadows::blurredMask(shape, radius, ratio, margin);
    // A failed mask is not kept, so the next paint tries again.
    if (mask.isNull())
        return mask;
    // The newest stands first and a seventh entry pushes out the oldest. A hit does not move its
    // entry, so age counts, not use.
    cache.prepend({shape, radius, ratio, mask});
    if (cache.size() > 6)
        cache.removeLast();
    return mask;
}

} // namespace

void paintShadow(QPainter &p, const QPainterPath &shape, double opacity, double radius, double dy)
{
    // The mask is made at the device's resolution, so it stays sharp on a scaled screen.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Three standard deviations hold nearly all of a Gaussian blur, and one more point covers the
    // rounding: a radius of 15 gives 46.
    const double margin = std::ceil(3 * radius) + 1;
    const QRectF bounds = shape.boundingRect();
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    const QImage mask = shadowMask(shape.translated(-bounds.topLeft()), radius, ratio, margin);
    if (mask.isNull())
        return;
    p.save();
    // Multiplied into the painter's opacity, so a shadow fades along with its scene in a
    // cross-fade.
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(area.topLeft() + QPointF(0, dy), mask);
    p.restore();
}

QRectF paintWindow(QPainter &p, const QRectF &frame, const QString &title)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = QHShapeTokens::roundedRect(frame, 12);
    // Drawn before the clip is set, as the shadow lies mostly outside the shape and would be cut
    // away.
    paintShadow(p, shape, ScenePalette::shadow.alphaF(), 15, 10);
    p.fillPath(shape, ScenePalette::surface);
    p.setClipPath(shape);

    // A neutral desktop title bar: the title centred, minimise, maximise and close drawn as
    // grey glyphs at the right.
    const double cy = frame.top() + 15;
    QPen glyph(ScenePalette::black(0.45), 1.2);
    glyph.setCapStyle(Qt::RoundCap);
    p.setPen(glyph);
    p.setBrush(Qt::NoBrush);
    // Each glyph is 8 wide with 14 between. With the frame's right edge at 400, close starts at
    // 378, maximise at 356 and minimise at 334.
    double gx = frame.right() - 14 - 8;
    // close
    p.drawLine(QPointF(gx, cy - 4), QPointF(gx + 8, cy + 4));
    p.drawLine(QPointF(gx, cy + 4), QPointF(gx + 8, cy - 4));
    gx -= 8 + 14;
    // maximise
    p.drawRect(QRectF(gx, cy - 4, 8, 8));
    gx -= 8 + 14;
    // minimise
    p.drawLine(QPointF(gx, cy + 3.5), QPointF(gx + 8, cy + 3.5));
    if (!title.isEmpty()) {
        // The room taken by the glyphs, plus 8, is left free on both sides, so the title stays
        // centred in the window. In the example above that is 74 on each side.
        const double side = frame.right() - gx + 8;
        const QRectF titleRect(frame.left() + side, frame.top(), frame.width() - 2 * side, 30);
        drawText(p, titleRect, title, systemFont(11, QFont::DemiBold), ScenePalette::black(0.5));
    }
    p.fillRect(QRectF(frame.left(), frame.top() + 30, frame.width(), 1), ScenePalette::black(0.1 * 0.5));
    // The clip ends before the outline, whose outer edge runs along the clip's own edge.
    p.setClipping(false);
    p.setPen(QPen(ScenePalette::hairline, 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, the line lies wholly inside the frame. The radius shrinks
    // by the same half, from 12 to 11.5, to stay parallel to the corner.
    p.drawPath(QHShapeTokens::roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
    p.restore();
    // The body begins below the 30 of the title bar and the 1 of the divider, which together make
    // windowTitleHeight.
    return QRectF(frame.left(), frame.top() + windowTitleHeight, frame.width(), frame.height() - windowTitleHeight);
}

// Phase 0 gives scale 1 at opacity 0.8, and phase 1 gives scale 1.35 at opacity 0. A phase outside
// that range is held at the nearer end.
std::pair<double, double> pulseRing(double phase)
{
    const double eased = QHTimingCurve{0, 0, 0.58, 1}.valueAt(std::clamp(phase, 0.0, 1.0));
    return {1 + 0.35 * eased, 0.8 * (1 - eased)};
}

void paintSwitch(QPainter &p, const QPointF &topLeft, double on, double pulse)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(topLeft, switchSize);
    // A spring may overshoot: the knob stays inside the track.
    const double knob = std::clamp(on, 0.0, 1.0);
    const QColor off = ScenePalette::black(0.108);
    const QColor lit = ScenePalette::accent;
    // One position drives both colour and knob, so they cannot drift apart. Being clamped, it also
    // keeps the channels within what fromRgbF accepts.
    const auto blend = [knob](double a, double b) { return a + (b - a) * knob; };
    p.fillPath(QHShapeTokens::capsule(track), QColor::fromRgbF(float(blend(off.redF(), lit.redF())), float(blend(off.greenF(), lit.greenF())),
                                                               float(blend(off.blueF(), lit.blueF())),
                                                               float(blend(off.alphaF(), lit.alphaF()))));
    // The knob's left edge runs from 2 to 14 inside the track of 30, and stands at 8 halfway.
    const double knobX = blend(track.left() + 2, track.right() - 2 - 14);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knobX, track.top() + 2, 14, 14));
    if (pulse >= 0) {
        const auto [scale, opacity] = pulseRing(pulse);
        const QPointF c = track.center();
        // At scale 1 the ring matches the track's 30 × 18 around the same centre; at 1.35 it has
        // grown to 40.5 × 24.3.
        const QRectF ring(c.x() - 15 * scale, c.y() - 9 * scale, 30 * scale, 18 * scale);
        QColor color = ScenePalette::accent;
        color.setAlphaF(float(opacity));
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by half of the pen's 2, so the stroke's outer edge is the ring's size.
        p.drawPath(QHShapeTokens::capsule(ring.adjusted(1, 1, -1, -1)));
    }
    p.restore();
}

// A frame that is not live, or a pill that is not listening, uses the fixed time 0.4 and gives the
// same bars at every paint. The level swings between 0.2 and 0.7, and at 0.4 it is about 0.65.
std::array<double, 10> pillScales(bool isListening, const SceneFrame &frame)
{
    const bool live = frame.live() && isListening;
    const double t = live ? frame.t : 0.4;
    const double level = std::sin(2.3 * t) * 0.25 + 0.45;
    const auto scales = FlowBars::scales(level, isListening, t, !live);
    std::array<double, 10> out;
    std::copy(scales.begin(), scales.end(), out.begin());
    return out;
}

void paintPill(QPainter &p, const QPointF &topLeft, bool isListening, const SceneFrame &frame)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(topLeft, pillSize);
    p.fillPath(QHShapeTokens::capsule(rect), WidgetPalette::black);
    p.setPen(QPen(WidgetPalette::charcoal, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(QHShapeTokens::capsule(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
    const auto scales = pillScales(isListening, frame);
    std::array<double, FlowBars::barCount> barScales;
    // The copy does not check lengths: FlowBars::barCount has to stay equal to the ten of
    // pillScales().
    std::copy(scales.begin(), scales.end(), barScales.begin());
    FlowBarBars::paintBars(p, rect, barScales, isListening ? QColor(255, 255, 255) : QColor::fromRgbF(1, 1, 1, 0.4f), false);
    p.restore();
}

} // namespace ScenePaint

} // namespace qh

#include <QAccessible>
#include <QAccessibleWidget>

namespace qh {

namespace {

// Stands in for the usual interface of a decorative widget: it reports itself invisible, without a
// role or text.
class HiddenSceneAccessible : public QAccessibleWidget {
public:
    explicit HiddenSceneAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text) const override { return QString(); }
    // With no children reported, a screen reader walking the tree does not descend into widgets
    // inside the scene.
    int childCount() const override { return 0; }
};

// Matches the class name that Qt passes in, namespace included. Renaming one of these classes
// means changing its string too, or the widget becomes visible to assistive technologies again.
QAccessibleInterface *hiddenSceneFactory(const QString &className, QObject *object)
{
    static const QStringList hidden{QStringLiteral("qh::OnboardingScenePanel"), QStringLiteral("qh::ConfettiBurst"),
                                    QStringLiteral("qh::WhatsNewHero"), QStringLiteral("qh::AnnouncementSheetOutline")};
    // The widget test is what makes the static_cast valid. Qt takes over the new interface.
    if (object && object->isWidgetType() && hidden.contains(className))
        return new HiddenSceneAccessible(static_cast<QWidget *>(object));
    // Null tells Qt to go on looking for an interface elsewhere, so other widgets keep theirs.
    return nullptr;
}

} // namespace

// The factory serves the whole application, while each scene panel calls this from its
// constructor. The flag lets the first call through and makes the later ones do nothing.
void installHiddenSceneAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(hiddenSceneFactory);
}

} // namespace qh

#include "moc_ScenePieces.cpp"
