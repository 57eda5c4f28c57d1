/*
 * Draws three small animated widgets: a line of text that rolls to its next value, a turning icon
 * and a pulsing placeholder block. The text is driven by events: setText() starts one animator for
 * the arriving line and one for the line it replaces, and paintEvent() turns their values into
 * offsets and opacities. The icon and the block store no progress; each paint derives the angle or
 * opacity from their frame timeline's current time. The constructors also register the
 * accessibility interface that supplies the widgets' names and states.
 */
#include "ui/design/controls/QHActivityViews.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTimingCurve.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qh {

namespace QHActivityMath {

// Folds the time into a two-second cycle, eases the position within the current second, and maps
// the result to 0.1 to 0.2. At t = 2.5, p is 0.5 on the rising half, the symmetric curve gives
// 0.5, and the opacity is 0.15.
double skeletonOpacity(double t, bool still)
{
    if (still)
        return 0.15;
    double p = std::fmod(t, 2.0);
    // fmod keeps the sign of its first argument, so a time before zero is shifted into the cycle:
    // -0.5 becomes 1.5, half-way through the fall.
    if (p < 0)
        p += 2.0;
    const double u = std::clamp(p < 1 ? p : p - 1, 0.0, 1.0);
    const double e = bezierY(bezierParameter(u, 0.4, 0, 0.6, 1), 0, 1);
    // At p = 1 the eased value restarts at 0 and the level is 1 - 0, so the falling half begins at
    // the peak of 0.2 and there is no jump between the halves.
    const double level = p < 1 ? e : 1 - e;
    return 0.1 + 0.1 * level;
}

} // namespace QHActivityMath

namespace {

constexpr double rollDistance = 10;

class QHActivityAccessible : public QAccessibleWidget {
public:
    QHActivityAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // A name set on the widget wins over the built-in ones. Without it, rolling text reads as
        // its new value from the moment of the change, even while the old line is still fading.
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (auto *rolling = qobject_cast<QHRollingText *>(widget()))
            return rolling->text();
        if (qobject_cast<QHSpinningIcon *>(widget()))
            return QCoreApplication::translate("QHProgress", "Loading");
        return QString();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (qobject_cast<QHSkeleton *>(widget()))
            s.invisible = true; // decoration
        if (qobject_cast<QHSpinningIcon *>(widget()))
            s.busy = true;
        return s;
    }
};

// Called by every constructor here, but the static initialiser runs the registrations once, on the
// first call.
void registerActivityAccessibility()
{
    static const bool registered = [] {
        registerControlAccessible("qh::QHRollingText", [](QObject *o) -> QAccessibleInterface * {
            return new QHActivityAccessible(static_cast<QWidget *>(o), QAccessible::StaticText);
        });
        registerControlAccessible("qh::QHSpinningIcon", [](QObject *o) -> QAccessibleInterface * {
            return new QHActivityAccessible(static_cast<QWidget *>(o), QAccessible::Animation);
        });
        registerControlAccessible("qh::QHSkeleton", [](QObject *o) -> QAccessibleInterface * {
            return new QHActivityAccessible(static_cast<QWidget *>(o), QAccessible::NoRole);
        });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// ---- QHRollingText -----------------------------------------------------------------------------

QHRollingText::QHRollingText(const QString &text, const QHTextStyle &style, std::optional<QHAnimation> roll,
                             QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_text(text)
    , m_clock(clock)
    , m_style(style)
    , m_roll(std::move(roll))
    , m_progress(new QHAnimator(this, 1, clock))
{
    registerActivityAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_progress, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

// A leaving line is erased from inside its own animator's finished signal, so deleting the
// animator at once would destroy the sender while it is still emitting.
void QHRollingText::LaterDeleter::operator()(QObject *object) const
{
    if (object)
        object->deleteLater();
}

// Setting the text already shown does nothing, so it neither restarts nor cuts short a roll under
// way. Otherwise the old line is captured first, and only then are the text, the slide mode and
// the progress overwritten.
void QHRollingText::setText(const QString &text)
{
    if (text == m_text)
        return;
    const auto animation = QHMotion::resolve(m_roll, m_reducedMotion, m_progress->reduceMotion(),
                                             m_progress->staticRendering());
    // A first text (nothing shown before) is put in place, not rolled in.
    const bool rolls = animation && !m_text.isEmpty();
    // Without an animation, lines still on their way out are dropped too, so the new text stands
    // alone at once. When there is an animation but the old text was empty, no line is added and
    // earlier ones carry on.
    if (!animation) {
        m_leaving.clear();
    } else if (rolls) {
        // The line shown leaves from where it stands now: in place, or part-way in when the
        // last change is still rolling. Lines already leaving go on their own way.
        auto *progress = new QHAnimator(this, 0, m_clock);
        connect(progress, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
        connect(progress, &QHAnimator::finished, this, [this, progress] {
            // The entry is looked up by its animator because positions in the vector shift as
            // lines are added and erased. It may also be gone already, cleared by a change without
            // animation.
            const auto it = std::find_if(m_leaving.begin(), m_leaving.end(),
                                         [progress](const Leaving &l) { return l.progress.get() == progress; });
            if (it == m_leaving.end())
                return;
            m_leaving.erase(it);
            update();
        });
        // incomingLine() depends on m_progress and m_slides, so it has to be read before both are
        // changed below; otherwise a line caught part-way in would jump before leaving.
        m_leaving.push_back(Leaving{m_text, incomingLine(), m_slides, std::unique_ptr<QHAnimator, LaterDeleter>(progress)});
    }
    m_text = text;
    // False only when reduce motion is on and the policy is not Keep; the lines then fade without
    // moving.
    m_slides = !m_progress->reduceMotion() || m_reducedMotion == QHReducedMotion::Keep;
    m_progress->setValue(rolls ? 0 : 1);
    if (rolls) {
        // The line leaves in the manner of the change that replaces it, not of the one that
        // brought it in, so both halves of a change slide or fade together.
        m_leaving.back().slides = m_slides;
        m_leaving.back().progress->run(1, animation);
        m_progress->run(1, animation);
    }
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void QHRollingText::setStyle(const QHTextStyle &style)
{
    m_style = style;
    updateGeometry();
    update();
}

// Takes effect at the next setText(); a roll under way keeps the animation it was started with.
void QHRollingText::setRoll(std::optional<QHAnimation> roll)
{
    m_roll = std::move(roll);
}

void QHRollingText::setReducedMotion(QHReducedMotion policy)
{
    m_reducedMotion = policy;
}

void QHRollingText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void QHRollingText::setColor(std::optional<QHDynamicColor> color)
{
    m_color = color;
    update();
}

bool QHRollingText::isRolling() const
{
    return !m_leaving.empty();
}

QString QHRollingText::outgoingText() const
{
    return m_leaving.empty() ? QString() : m_leaving.back().text;
}

QStringList QHRollingText::leavingTexts() const
{
    QStringList texts;
    for (const Leaving &leaving : m_leaving)
        texts << leaving.text;
    return texts;
}

const std::optional<QHAnimation> &QHRollingText::runningAnimation() const
{
    return m_progress->runningAnimation();
}

// Opacity is clamped but the offset is not, so a progress beyond 1 carries the line past its
// resting place: 1.1 gives an offset of -1 at full opacity.
QHRollingText::Line QHRollingText::incomingLine() const
{
    const double p = m_progress->value();
    return {m_slides ? rollDistance * (1 - p) : 0, std::clamp(p, 0.0, 1.0)};
}

// Interpolates from the captured position and opacity. A line replaced at progress 0.4 starts at
// offset 6 and opacity 0.4; half-way out it is at 6 + (-10 - 6) * 0.5 = -2 with opacity 0.2.
QHRollingText::Line QHRollingText::leavingLine(const Leaving &leaving) const
{
    const double q = leaving.progress->value();
    const double to = leaving.slides ? -rollDistance : leaving.from.offset;
    return {leaving.from.offset + (to - leaving.from.offset) * q, std::clamp(leaving.from.opacity * (1 - q), 0.0, 1.0)};
}

QHRollingText::Line QHRollingText::outgoingLine() const
{
    return m_leaving.empty() ? Line{0, 0} : leavingLine(m_leaving.back());
}

// Measures the new text alone, so a longer line still leaving may be cut by the clip while it
// fades.
QSize QHRollingText::sizeHint() const
{
    const double width = QHTextLayout(m_text, m_style).idealWidth();
    return {int(std::ceil(width)), int(std::ceil(m_style.lineBoxHeight()))};
}

void QHRollingText::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setClipRect(rect());
    const QColor color = m_color.value_or(QHDynamicColor(QHColor::foreground)).resolve(context.appearance);
    const double top = (height() - m_style.lineBoxHeight()) / 2;
    const auto drawLine = [&](const QString &text, Line line) {
        if (text.isEmpty() || line.opacity <= 0)
            return;
        painter.setOpacity(line.opacity);
        // One line: laid out without wrapping, cut by the clip.
        const QHTextLayout layout(text, m_style);
        // With trailing alignment a line wider than the view gets a negative left edge and loses
        // its start: 100 wide in a view of 80 begins at -20.
        const double left = m_alignment & (Qt::AlignRight | Qt::AlignTrailing) ? width() - layout.idealWidth() : 0;
        layout.draw(painter, QPointF(left, top + line.offset), 0, color);
    };
    // Leaving lines are drawn oldest first and the arriving one last, so it lies on top where they
    // overlap.
    for (const Leaving &leaving : m_leaving)
        drawLine(leaving.text, leavingLine(leaving));
    drawLine(m_text, incomingLine());
}

// ---- QHSpinningIcon ----------------------------------------------------------------------------

QHSpinningIcon::QHSpinningIcon(QHIconName name, std::optional<double> size, double period, QWidget *parent,
                               const Clock &clock)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_period(period)
    , m_timeline(new QHFrameTimeline(this, [this] { return isStatic(); }, clock))
{
    registerActivityAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QHSpinningIcon::setName(QHIconName name)
{
    m_name = name;
    update();
}

void QHSpinningIcon::setIconSize(std::optional<double> size)
{
    m_size = size;
    updateGeometry();
    update();
}

void QHSpinningIcon::setPeriod(double period)
{
    m_period = period;
    update();
}

void QHSpinningIcon::setColor(std::optional<QHDynamicColor> color)
{
    m_color = color;
    update();
}

bool QHSpinningIcon::isStatic() const
{
    return env::value(this, qhStaticRendering);
}

bool QHSpinningIcon::isTicking() const
{
    return m_timeline->isTicking();
}

// The angle comes from the clock's time rather than from a start of its own, so icons with the
// same clock and period turn together, and a changed period can make the angle jump.
double QHSpinningIcon::rotation() const
{
    return isStatic() ? 0.0 : QHProgressMath::rotation(m_timeline->now(), m_period);
}

// Without a size of its own the icon takes the one in its environment, read anew on each call.
double QHSpinningIcon::effectiveSize() const
{
    return m_size.value_or(env::value(this, qhIconSize));
}

QSize QHSpinningIcon::sizeHint() const
{
    const int side = int(std::ceil(effectiveSize()));
    return {side, side};
}

// Moves the origin to the box's centre, turns, and moves it back, so the glyph spins in place. The
// save and restore keep the rotation out of whatever the caller paints next.
void QHSpinningIcon::paint(QPainter &painter, const QRectF &box, QHIconName name, const QColor &color,
                           const QHIcon::Options &options, double degrees, double iconSize, double iconStroke,
                           double textShift)
{
    painter.save();
    painter.translate(box.center());
    painter.rotate(degrees);
    painter.translate(-box.center());
    QHIcon::paint(painter, box, name, color, options, iconSize, iconStroke, textShift);
    painter.restore();
}

void QHSpinningIcon::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = effectiveSize();
    QHIcon::Options options;
    options.size = size;
    // The centre is taken in floating point so that a fractional size stays centred: 15.5 in a
    // view of 16 leaves 0.25 on each side.
    const QPointF centre = QRectF(rect()).center();
    paint(painter, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), m_name,
          m_color.value_or(QHDynamicColor(QHColor::foreground)).resolve(context.appearance), options, rotation(),
          context.iconSize, context.iconStroke, context.textShift);
}

// ---- QHSkeleton --------------------------------------------------------------------------------

QHSkeleton::QHSkeleton(std::optional<double> width, double height, std::optional<double> radius, QWidget *parent,
                       const Clock &clock)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
    , m_radius(radius)
    , m_timeline(new QHFrameTimeline(this, [this] { return isStill(); }, clock))
{
    registerActivityAccessibility();
    changed();
}

// Shared by the constructor and the width and height setters, as both values affect layout. The
// radius alters just the drawn shape, so setRadius() repaints without coming here.
void QHSkeleton::changed()
{
    setSizePolicy(m_width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(m_height)));
    updateGeometry();
    update();
}

void QHSkeleton::setBlockWidth(std::optional<double> width)
{
    m_width = width;
    changed();
}

void QHSkeleton::setBlockHeight(double height)
{
    m_height = height;
    changed();
}

void QHSkeleton::setRadius(std::optional<double> radius)
{
    m_radius = radius;
    update();
}

bool QHSkeleton::isStill() const
{
    return env::value(this, qhReduceMotion) || env::value(this, qhStaticRendering);
}

bool QHSkeleton::isTicking() const
{
    return m_timeline->isTicking();
}

double QHSkeleton::fillOpacity() const
{
    return QHActivityMath::skeletonOpacity(m_timeline->now(), isStill());
}

// The view's height is rounded up while the block keeps its exact height, so a block of 12.5 sits
// 0.25 below the top of a view of 13.
QRectF QHSkeleton::blockRect() const
{
    const double w = m_width.value_or(width());
    return {(width() - w) / 2, (height() - m_height) / 2, w, m_height};
}

QPainterPath QHSkeleton::blockShape() const
{
    const QRectF block = blockRect();
    return m_radius ? QHShapeTokens::roundedRect(block, *m_radius) : QHShapeTokens::capsule(block);
}

// Without a set width the hint is 0 wide, and the expanding policy from changed() is what lets the
// block fill its row.
QSize QHSkeleton::sizeHint() const
{
    return {int(std::ceil(m_width.value_or(0))), int(std::ceil(m_height))};
}

void QHSkeleton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QHColor::neutral800.resolve(context.appearance);
    // The pulse multiplies the token's own alpha instead of replacing it, so a colour that is
    // already translucent ends up fainter still.
    fill.setAlphaF(float(fill.alphaF() * fillOpacity()));
    painter.fillPath(blockShape(), fill);
}

} // namespace qh

#include "moc_QHActivityViews.cpp"
