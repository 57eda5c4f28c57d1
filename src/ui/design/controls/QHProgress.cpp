/*
 * Draws four progress indicators and describes them to assistive technology. The functions in
 * `QHProgressMath` turn times, values and step numbers into angles, fractions and positions
 * without touching a widget. Looping indicators read a frame timeline's clock at each paint, while
 * fades and value changes run on an animator whose signal asks for a repaint. Setters store the
 * new state, start a transition if there is one and call `update`; painting then works out the
 * picture from that state. Each constructor registers the shared accessible class before its
 * widget can be asked for one.
 */
#include "ui/design/controls/QHProgress.h"

#include "core/IcuFormat.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTimingCurve.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qh {

namespace QHProgressMath {

double rotation(double t, double period)
{
    // Written as a negated comparison so that a NaN period is caught as well as zero and negative
    // ones.
    if (!(period > 0))
        return 0;
    // `fmod` keeps the sign of `t`, so a time before zero is lifted by one period: -0.25 with
    // period 1 becomes 0.75, or 270 degrees. A time of 2 with period 0.8 leaves 0.4, or 180
    // degrees.
    double r = std::fmod(t, period);
    if (r < 0)
        r += period;
    return r / period * 360.0;
}

double indeterminatePhase(double t)
{
    constexpr double cycle = 1.5;
    double r = std::fmod(t, cycle);
    if (r < 0)
        r += cycle;
    const double x = std::clamp(r / cycle, 0.0, 1.0);
    const QHTimingCurve &c = QHMotion::easeInOut;
    // The curve gives x and y by a shared parameter, so the parameter is first solved for the
    // elapsed share x of the cycle and the eased phase is then read as y.
    return bezierY(bezierParameter(x, c.x1, c.y1, c.x2, c.y2), c.y1, c.y2);
}

Segment indeterminateSegment(double width, bool still, double phase)
{
    // Without motion the segment rests in the middle third: for a width of 300 it starts at 100
    // and is 100 wide.
    if (still)
        return {width / 3, width / 3};
    // The segment is as wide as the bar and slides across it: for a width of 300, phases 0, 0.5
    // and 1 put it at -300, 0 and 300. It is outside the bar at both ends, so the jump back to
    // phase 0 doesn't show; the painter has to clip it.
    return {(2 * phase - 1) * width, width};
}

double fraction(double value)
{
    // NaN fails this comparison too and counts as empty, so the result lies between 0 and 1.
    if (!(value > 0))
        return 0;
    return std::min(value, 1.0);
}

QString percentText(double value, const QLocale &locale)
{
    return intl::percentText(value, locale);
}

qint64 stepSegments(qint64 count)
{
    // A zero or negative count still gives one segment, which keeps the row's width positive. The
    // label uses the count as given.
    return std::max<qint64>(count, 1);
}

bool stepFilled(qint64 i, qint64 current)
{
    // Steps are numbered from 1: with `current` 2 the first two are filled, and with 0 none is.
    return i <= current;
}

QString stepLabel(qint64 current, qint64 count, const QLocale &locale)
{
    // Both numbers go into one `arg` call, which replaces the two markers together, so a
    // translation may put them in either order.
    return QCoreApplication::translate("QHStepProgress", "Step %1 of %2")
        .arg(locale.toString(current), locale.toString(count));
}

} // namespace QHProgressMath

namespace {

constexpr double barHeight = 6;
constexpr double indeterminateHeight = 4;
constexpr double stepWidth = 42;
constexpr double stepHeight = 4;
constexpr double stepGap = 10;

QString loadingText()
{
    return QCoreApplication::translate("QHProgress", "Loading");
}

// What assistive technologies see of an indicator: a progress bar named by the caller or by the
// indicator's own text, with the value of a determinate bar.
class QHProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit QHProgressAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the value interface is a second base at its own address, and the
        // caller gets a bare `void *` that it reads as that interface. The other indicators have
        // no value to offer and fall through to the base class.
        if (type == QAccessible::ValueInterface && qobject_cast<QHProgressBar *>(widget()))
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        QWidget *w = widget();
        if (t == QAccessible::Name) {
            // A name set by the caller wins over the built-in text. A determinate bar without one
            // reports an empty name, since its percentage is given as the value.
            if (!w->accessibleName().isEmpty())
                return w->accessibleName();
            if (auto *steps = qobject_cast<QHStepProgress *>(w))
                return steps->label();
            if (qobject_cast<QHSpinner *>(w) || qobject_cast<QHIndeterminateBar *>(w))
                return loadingText();
            return QString();
        }
        if (t == QAccessible::Value) {
            if (auto *bar = qobject_cast<QHProgressBar *>(w))
                return QHProgressMath::percentText(bar->value());
            return QString();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = qobject_cast<QHSpinner *>(widget()) || qobject_cast<QHIndeterminateBar *>(widget());
        return s;
    }

    int childCount() const override { return 0; }

    QVariant currentValue() const override
    {
        auto *bar = qobject_cast<QHProgressBar *>(widget());
        return bar ? QVariant(bar->value()) : QVariant();
    }
    // The value is for reading: a request from assistive technology to change it is ignored.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

void registerProgressAccessibility()
{
    // The static's initialiser runs once, so the constructors can call this freely. The factory
    // casts without a check, so each class listed here must be a QWidget.
    static const bool registered = [] {
        const auto factory = [](QObject *o) -> QAccessibleInterface * {
            return new QHProgressAccessible(static_cast<QWidget *>(o));
        };
        for (const char *name : {"qh::QHSpinner", "qh::QHProgressBar", "qh::QHIndeterminateBar", "qh::QHStepProgress"})
            registerControlAccessible(name, factory);
        return true;
    }();
    Q_UNUSED(registered);
}

void notifyAccessibleValue(QWidget *widget)
{
    if (!QAccessible::isActive())
        return;
    // The steps' position is told through the label, which serves as the name, so a name change is
    // what gets announced.
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace

// ---- QHSpinner ---------------------------------------------------------------------------------

double QHSpinner::periodSeconds(Period period)
{
    static constexpr double durations[] = {1.0, 0.8};
    return durations[period == Period::standard ? 0 : 1];
}

QHSpinner::QHSpinner(double size, Period period, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_size(size)
    , m_period(period)
    , m_timeline(new QHFrameTimeline(this, [this] { return isStatic(); }, clock))
    , m_appear(new QHAnimator(this, 0, clock))
{
    // The fade starts at 0, so the spinner stays unseen until its first show event starts the
    // animation.
    registerProgressAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks go through to whatever lies under the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_appear, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void QHSpinner::setSpinnerSize(double size)
{
    m_size = size;
    // With a fixed size policy the layout goes by `sizeHint`, so it has to be told that the hint
    // changed.
    updateGeometry();
    update();
}

void QHSpinner::setPeriod(Period period)
{
    m_period = period;
    update();
}

void QHSpinner::setColor(std::optional<QHDynamicColor> color)
{
    m_color = color;
    update();
}

bool QHSpinner::isStatic() const
{
    // Reduce motion is not asked about here, so the spinner keeps turning under it; the
    // indeterminate bar stops for both settings.
    return env::value(this, qhStaticRendering);
}

double QHSpinner::rotation() const
{
    return isStatic() ? 0.0 : QHProgressMath::rotation(m_timeline->now(), periodSeconds(m_period));
}

double QHSpinner::opacity() const
{
    // Static rendering shows the spinner at full strength without waiting for a fade.
    return isStatic() ? 1.0 : m_appear->value();
}

bool QHSpinner::isTicking() const
{
    return m_timeline->isTicking();
}

QSize QHSpinner::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

bool QHSpinner::event(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // The fade-in is the same with or without reduce motion.
        m_appear->animate(1, QHMotion::spinnerFadeIn(), QHReducedMotion::Keep);
    } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
        // Hidden and shown again, it fades in again; a window minimised and restored keeps it.
        m_appear->setValue(0);
    }
    return QWidget::event(event);
}

void QHSpinner::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    const double alpha = opacity();
    if (alpha <= 0 || m_size <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    const QPointF centre = QRectF(rect()).center();
    // The origin moves to the centre before the rotation, so the ring and its gradient turn about
    // their own middle.
    painter.translate(centre);
    painter.rotate(rotation()); // positive turns clockwise on screen
    // Clear over the first quarter turn clockwise from three o'clock, then growing to full at the
    // end of the turn. Qt's conical gradient runs counter-clockwise, so the stops are mirrored.
    QColor ink = m_color.value_or(QHDynamicColor(QHColor::foreground)).resolve(context.appearance);
    // Same colour with no alpha, so just the opacity changes along the ring.
    QColor clear = ink;
    clear.setAlphaF(0);
    QConicalGradient gradient(QPointF(0, 0), 0);
    gradient.setColorAt(0, ink);
    // A quarter turn clockwise is stop 0.75. Half a turn is stop 0.5, a third of the way from
    // clear to full ink. Full and clear meet at three o'clock, which makes the ring's sharp edge.
    gradient.setColorAt(0.75, clear);
    gradient.setColorAt(1, clear);
    constexpr double stroke = 2;
    // The pen straddles the outline, so the radius gives up half a stroke: size 16 gives radius 7
    // and an outer edge at 8.
    const double r = (m_size - stroke) / 2;
    QPen pen(QBrush(gradient), stroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), r, r);
}

// ---- QHProgressBar -----------------------------------------------------------------------------

QHProgressBar::QHProgressBar(double value, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_value(value), m_fill(new QHAnimator(this, QHProgressMath::fraction(value), clock))
{
    // The fill begins at the first value's fraction, so a new bar shows it at once instead of
    // growing from empty.
    registerProgressAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(barHeight));
    connect(m_fill, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void QHProgressBar::setValue(double value)
{
    if (value == m_value)
        return;
    // The value is kept as given and just its drawn fraction is limited: 1.5 fills the bar, while
    // `value` and the accessibility event still report 1.5.
    m_value = value;
    const double target = QHProgressMath::fraction(value);
    // An animation set by the caller takes the place of the token, and the motion settings then
    // decide what is left of it. With no animation left, the fill jumps to the target.
    const auto animation = QHMotion::resolve(m_animation.value_or(QHMotion::progressBar()), m_reducedMotion,
                                             m_fill->reduceMotion(), m_fill->staticRendering());
    // The bar's own token is a zero-length move: a jump, not a frame later.
    if (animation && animation->totalDuration() > 0)
        m_fill->run(target, animation);
    else
        m_fill->setValue(target);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void QHProgressBar::setTint(const QHDynamicColor &tint)
{
    m_tint = tint;
    update();
}

void QHProgressBar::setTrack(const QHDynamicColor &track)
{
    m_track = track;
    update();
}

void QHProgressBar::setAnimation(std::optional<QHAnimation> animation)
{
    // Read at the next `setValue`; a move already running goes on as it was.
    m_animation = std::move(animation);
}

double QHProgressBar::displayedFraction() const
{
    return m_fill->value();
}

const std::optional<QHAnimation> &QHProgressBar::runningAnimation() const
{
    return m_fill->runningAnimation();
}

QRectF QHProgressBar::fillRect() const
{
    // The limits keep the fill inside its track even if an animation's curve runs past its ends.
    return {0, 0, width() * std::clamp(displayedFraction(), 0.0, 1.0), double(height())};
}

void QHProgressBar::paintEvent(QPaintEvent *)
{
    const QHAppearance appearance = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::capsule(QRectF(rect())), m_track.resolve(appearance));
    const QRectF fill = fillRect();
    if (fill.width() > 0)
        painter.fillPath(QHShapeTokens::capsule(fill), m_tint.resolve(appearance));
}

// ---- QHIndeterminateBar ------------------------------------------------------------------------

QHIndeterminateBar::QHIndeterminateBar(double width, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_width(width), m_timeline(new QHFrameTimeline(this, [this] { return isStill(); }, clock))
{
    registerProgressAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QHIndeterminateBar::setBarWidth(double width)
{
    m_width = width;
    updateGeometry();
    update();
}

bool QHIndeterminateBar::isStill() const
{
    return env::value(this, qhReduceMotion) || env::value(this, qhStaticRendering);
}

bool QHIndeterminateBar::isTicking() const
{
    return m_timeline->isTicking();
}

QHProgressMath::Segment QHIndeterminateBar::segment() const
{
    const bool still = isStill();
    // The 0.5 merely fills the argument: `indeterminateSegment` ignores the phase when still.
    const double phase = still ? 0.5 : QHProgressMath::indeterminatePhase(m_timeline->now());
    return QHProgressMath::indeterminateSegment(m_width, still, phase);
}

QSize QHIndeterminateBar::sizeHint() const
{
    return {int(std::ceil(m_width)), int(indeterminateHeight)};
}

void QHIndeterminateBar::paintEvent(QPaintEvent *)
{
    const QHAppearance appearance = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred at its own width and height, so a widget laid out larger does not stretch the bar.
    const QRectF bar((width() - m_width) / 2, (height() - indeterminateHeight) / 2, m_width, indeterminateHeight);
    const QPainterPath clip = QHShapeTokens::capsule(bar);
    // The moving segment reaches a full bar width past either end, and this clip cuts it to the
    // bar's rounded shape.
    painter.setClipPath(clip);
    painter.fillPath(clip, QHColor::neutral200.resolve(appearance));
    const QHProgressMath::Segment s = segment();
    painter.fillPath(QHShapeTokens::capsule(QRectF(bar.left() + s.x, bar.top(), s.width, bar.height())),
                     QHColor::accentStrong.resolve(appearance));
}

// ---- QHStepProgress ----------------------------------------------------------------------------

QHStepProgress::QHStepProgress(qint64 current, qint64 count, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_current(current), m_previous(current), m_count(count), m_change(new QHAnimator(this, 1, clock))
{
    // Both step numbers start equal and the fade starts finished, so the first paint shows settled
    // colours.
    registerProgressAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_change, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void QHStepProgress::setCurrent(qint64 current)
{
    if (current == m_current)
        return;
    // A change in mid-fade starts from the colours that the fade was heading for.
    m_previous = m_current;
    // The old step has to be saved before this line, and the fade set back to 0 after it;
    // otherwise the blend would lose the colours it starts from.
    m_current = current;
    m_change->setValue(0);
    m_change->animateTo(1, QHMotion::stepProgress(), QHReducedMotion::Keep);
    notifyAccessibleValue(this);
    update();
}

void QHStepProgress::setCount(qint64 count)
{
    m_count = count;
    // The row's width follows from the count, so the layout must ask for the size again.
    updateGeometry();
    notifyAccessibleValue(this);
    update();
}

QString QHStepProgress::label() const
{
    return QHProgressMath::stepLabel(m_current, m_count);
}

QRectF QHStepProgress::segmentRect(qint64 i) const
{
    // Segments count from 1 and lie 52 apart, a width of 42 and a gap of 10: the third runs from
    // 104 to 146.
    return {double(i - 1) * (stepWidth + stepGap), (height() - stepHeight) / 2, stepWidth, stepHeight};
}

QColor QHStepProgress::segmentColor(qint64 i, QHAppearance appearance) const
{
    const auto colourFor = [&](qint64 current) {
        return (QHProgressMath::stepFilled(i, current) ? QHColor::neutral800 : QHColor::neutral200).resolve(appearance);
    };
    // Each segment blends from its colour at the old step to that at the new one. From step 2 to
    // 4, segments 3 and 4 darken while the first two have the same colour at both ends and hold
    // still.
    return mixColors(colourFor(m_previous), colourFor(m_current), m_change->value());
}

QSize QHStepProgress::sizeHint() const
{
    const qint64 n = QHProgressMath::stepSegments(m_count);
    // There is one gap fewer than segments: three take 126 plus 20, so 146.
    return {int(std::ceil(double(n) * stepWidth + double(n - 1) * stepGap)), int(stepHeight)};
}

void QHStepProgress::paintEvent(QPaintEvent *)
{
    const QHAppearance appearance = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the same lower limit as `sizeHint`, so the segments drawn match the room asked for.
    for (qint64 i = 1, n = QHProgressMath::stepSegments(m_count); i <= n; ++i)
        painter.fillPath(QHShapeTokens::capsule(segmentRect(i)), segmentColor(i, appearance));
}

} // namespace qh

#include "moc_QHProgress.cpp"
