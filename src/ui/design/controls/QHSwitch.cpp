/*
 * Keeps what is on screen in three animators, for thumb position, track colour and thumb scale,
 * while QAbstractButton holds the checked and pressed states. Every change of value ends in
 * follow() and every press or release in updatePress(); both retarget the animators, and each
 * animator tick schedules a repaint. Painting and hit testing both start from trackRect(), so the
 * clickable shape and the drawn one cannot drift apart. Geometry is worked out from the current
 * widget size on each call and is not cached.
 */
#include "ui/design/controls/QHSwitch.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QPainter>

#include <cmath>

namespace qh {

namespace {

constexpr double labelGap = 8;
constexpr double pressedScale = 1.1;

// Clamping t keeps each channel between those of a and b. With alpha 0.2 and 0.6, t = 0.5 gives
// 0.4, and t = 1.2 gives 0.6 instead of running past it.
QColor blend(const QColor &a, const QColor &b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

QHSwitch::QHSwitch(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_position(new QHAnimator(this))
    , m_colour(new QHAnimator(this))
    , m_scale(new QHAnimator(this, 1))
{
    registerControlAccessible("qh::QHSwitch", [](QObject *o) -> QAccessibleInterface * {
        return new QHButtonAccessible(static_cast<QWidget *>(o), QAccessible::CheckBox);
    });
    setText(label);
    // Without this a click would not flip isChecked(), which follow() and the thumb's anchor read.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // The ring round the track tells the keyboard where it is; a click that focused it shows none.
    QHFocusRing::attach(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The label beside the track takes no clicks, so the hand shows over the track alone.
    QHPointerModifier::attach(this, [this](const QPoint &position) { return hitButton(position); });
    for (QHAnimator *a : {m_position, m_colour, m_scale})
        connect(a, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // Qt changes isDown() before it emits either signal, so updatePress() reads the new state.
    // Dragging off the track with the button held also emits released, which shrinks the thumb
    // again.
    connect(this, &QAbstractButton::pressed, this, &QHSwitch::updatePress);
    connect(this, &QAbstractButton::released, this, &QHSwitch::updatePress);
    // A click sets the value without checkStateSet(); toggled comes either way.
    connect(this, &QAbstractButton::toggled, this, [this] { follow(true); });
}

void QHSwitch::setControlSize(ControlSize size)
{
    m_controlSize = size;
    updateGeometry();
    update();
}

void QHSwitch::setLabelHidden(bool hidden)
{
    m_labelHidden = hidden;
    updateGeometry();
    update();
}

QSizeF QHSwitch::trackSize() const
{
    // The thumb's measures follow from these: 16 high gives a 12 px thumb with 8 px of travel, 25
    // high gives 21 px with 17 px of travel.
    return isCompact() ? QSizeF(24, 16) : QSizeF(42, 25);
}

QRectF QHSwitch::trackRect() const
{
    const QSizeF track = trackSize();
    return {width() - track.width(), (height() - track.height()) / 2, track.width(), track.height()};
}

bool QHSwitch::pressEffect() const
{
    return isDown() && isEnabled() && !env::value(this, qhReduceMotion);
}

double QHSwitch::thumbScale() const
{
    return m_scale->value();
}

QRectF QHSwitch::thumbRect() const
{
    const QRectF track = trackRect();
    const double d = thumbDiameter();
    // The thumb keeps 2 px from the track at both ends: on a 42 px track it spans 2 to 23 at
    // position 0 and 19 to 40 at position 1.
    QRectF thumb(track.left() + 2 + m_position->value() * thumbTravel(), track.top() + 2, d, d);
    // Grows from the trailing edge when on, the leading edge when off.
    const double scale = thumbScale();
    const double grown = d * scale;
    // At scale 1.1 a 21 px thumb becomes 23.1 px. When on, its right edge stays at 40 and its left
    // moves from 19 to 16.9; vertically it grows equally about its centre.
    const double anchorX = isChecked() ? thumb.right() - grown : thumb.left();
    return {anchorX, thumb.center().y() - grown / 2, grown, grown};
}

QColor QHSwitch::trackColor(QHAppearance appearance) const
{
    const QColor on = (isCompact() ? QHColor::switchOnSmall : QHColor::primary).resolve(appearance);
    // Mixed by the animated value, not by isChecked(), so the colour passes through the shades
    // between while the switch turns.
    return blend(QHColor::switchOff.resolve(appearance), on, m_colour->value());
}

QColor QHSwitch::thumbColor(QHAppearance appearance) const
{
    if (isChecked() && isDark(appearance))
        return QHColor::background.resolve(appearance);
    return Qt::white;
}

QSize QHSwitch::sizeHint() const
{
    const QSizeF track = trackSize();
    double width = track.width();
    double height = track.height();
    if (!m_labelHidden && !text().isEmpty()) {
        // Rounded up at the end so that a fraction of text width is not lost: a 50.3 px label with
        // the 42 px track needs 100.3 and asks for 101.
        width += QHTextLayout(text(), QHTextStyle::body).idealWidth() + labelGap;
        height = std::max(height, QHTextStyle::body.lineBoxHeight());
    }
    return {int(std::ceil(width)), int(std::ceil(height))};
}

bool QHSwitch::hitButton(const QPoint &pos) const
{
    // Tests the centre of the pixel against the capsule, so the cut corners of the track's box do
    // not react.
    return QHShapeTokens::capsule(trackRect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void QHSwitch::checkStateSet()
{
    // setChecked() comes here before toggled is emitted, and also while signals are blocked, so
    // the thumb still follows then.
    QAbstractButton::checkStateSet();
    follow(true);
}

void QHSwitch::follow(bool animated)
{
    const double target = isChecked() ? 1 : 0;
    // One setChecked() can arrive here twice, from checkStateSet() and from toggled. The second
    // call finds the animator already heading for the target, or resting on it, and leaves the
    // motion undisturbed.
    if (m_position->target() == target && (m_position->isRunning() || m_position->value() == target))
        return;
    // A switch not yet on screen starts where its value says.
    if (!animated || !isVisible()) {
        m_position->setValue(target);
        m_colour->setValue(target);
    } else {
        m_position->animateTo(target, QHMotion::spring150(), QHReducedMotion::Instant);
        m_colour->animateTo(target, QHMotion::ease100(), QHReducedMotion::Keep);
    }
    update();
}

void QHSwitch::updatePress()
{
    m_scale->animateTo(pressEffect() ? pressedScale : 1.0, QHMotion::spring150(), QHReducedMotion::Instant);
    update();
}

bool QHSwitch::showsFocusRing() const
{
    return QHFocusRing::shows(this);
}

void QHSwitch::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The label is drawn as it is; only the track and its thumb fade while disabled.
    if (!m_labelHidden && !text().isEmpty()) {
        const double lineHeight = QHTextStyle::body.lineBoxHeight();
        QHTextLayout(text(), QHTextStyle::body)
            .draw(painter, QPointF(0, (height() - lineHeight) / 2), trackRect().left() - labelGap + 1,
                  QHColor::foreground.resolve(context.appearance));
    }
    painter.setOpacity(opacity());
    painter.fillPath(QHShapeTokens::capsule(trackRect()), trackColor(context.appearance));
    painter.setBrush(thumbColor(context.appearance));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(thumbRect());
    // The track touches the widget's right edge and painting is clipped there, so the ring's path
    // is taken 1 px inside the track.
    QHFocusRing::paint(painter, this, QHShapeTokens::capsule(trackRect().adjusted(1, 1, -1, -1)));
}

} // namespace qh

#include "moc_QHSwitch.cpp"
