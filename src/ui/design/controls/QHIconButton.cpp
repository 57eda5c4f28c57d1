/*
 * Paints a small icon button whose look comes from a style value. The style answers with sizes, a
 * shape and pairs of resting and highlighted colours; the button keeps one animator between 0 and
 * 1 and paints the mix. Hover, press, release and style changes go through updateHighlight(),
 * which gives the animator a target, while a change of the enabled state sets it at once.
 * hitButton() decides where clicks, hover and the hand cursor count. Roles other than the plain
 * icon branch off to paintClose(), which has a fixed look for each.
 */
#include "ui/design/controls/QHIconButton.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QFocusEvent>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

using Variant = QHIconButtonStyle::Variant;
using Size = QHIconButtonStyle::Size;

// These two variants differ from the others at size md alone: a 16 icon instead of 18, and a
// corner radius of 6 instead of 8.
bool slimVariant(Variant v)
{
    return v == Variant::toolbar || v == Variant::utility;
}

} // namespace

// The role comes before the size: a frostedClose is 28 and the other close roles 24 whatever size
// is set. The return after the switch covers a value outside the enum.
double QHIconButtonStyle::side() const
{
    if (role == Role::frostedClose)
        return 28;
    if (role != Role::icon)
        return 24;
    switch (size) {
    case Size::sm:
        return 24;
    case Size::compact:
        return 26;
    case Size::md:
        return 28;
    case Size::lg:
        return 32;
    case Size::xl:
        return 56;
    }
    return 28;
}

// Takes no account of the role; paintClose() passes icon sizes of its own.
double QHIconButtonStyle::iconSize() const
{
    switch (size) {
    case Size::sm:
    case Size::compact:
        return 14;
    case Size::md:
        return slimVariant(variant) ? 16 : 18;
    case Size::lg:
        return 20;
    case Size::xl:
        return 32;
    }
    return 18;
}

std::optional<double> QHIconButtonStyle::iconStroke() const
{
    if (variant == Variant::toolbar && size == Size::md)
        return 1.5;
    // No value means the style has no say, and drawnIconStroke() goes on to the environment's
    // stroke.
    return std::nullopt;
}

double QHIconButtonStyle::cornerRadius() const
{
    // A primary button is a circle, so it passes over an explicit radius: at size lg, side 32
    // gives 16.
    if (variant == Variant::primary)
        return side() / 2;
    if (radius)
        return *radius;
    switch (size) {
    case Size::sm:
    case Size::compact:
        return 6;
    case Size::md:
        return slimVariant(variant) ? 6 : 8;
    case Size::lg:
    case Size::xl:
        return 8;
    }
    return 8;
}

QPainterPath QHIconButtonStyle::shapePath(const QRectF &rect) const
{
    // The ellipse fills the given rectangle, so it is a circle only when that is square.
    if (variant == Variant::primary) {
        QPainterPath circle;
        circle.addEllipse(rect);
        return circle;
    }
    return QHShapeTokens::roundedRect(rect, cornerRadius());
}

// Gives the two ends of the highlight; the button mixes them by its current amount, so no
// in-between colour is worked out here.
QColor QHIconButtonStyle::iconColor(QHAppearance appearance, bool highlighted) const
{
    switch (variant) {
    case Variant::dark:
    case Variant::rowAction:
        return QHColor::foreground.resolve(appearance);
    case Variant::toolbar:
        return (highlighted ? QHColor::foreground : QHColor::neutral600).resolve(appearance);
    case Variant::muted:
    case Variant::utility:
        return (highlighted ? QHColor::foreground : QHColor::iconMuted).resolve(appearance);
    case Variant::primary:
        return QHColor::primaryForeground.resolve(appearance);
    }
    return QHColor::foreground.resolve(appearance);
}

// At rest every variant but primary is transparent, which lets paintEvent() leave the fill out.
QColor QHIconButtonStyle::fillColor(QHAppearance appearance, bool highlighted) const
{
    switch (variant) {
    case Variant::dark:
        return highlighted ? QHColor::neutral300.resolve(appearance) : QColor(Qt::transparent);
    case Variant::rowAction:
        return highlighted ? QHColor::rowActionHover.resolve(appearance) : QColor(Qt::transparent);
    case Variant::toolbar:
    case Variant::utility:
        return highlighted ? QHColor::backgroundTertiary.resolve(appearance) : QColor(Qt::transparent);
    case Variant::muted:
        return Qt::transparent;
    case Variant::primary:
        return (highlighted ? QHColor::primaryHover : QHColor::primary).resolve(appearance);
    }
    return Qt::transparent;
}

double QHIconButtonStyle::disabledOpacity() const
{
    switch (variant) {
    case Variant::rowAction:
    case Variant::toolbar:
    case Variant::utility:
        return 0.4;
    default:
        return 0.3;
    }
}

std::optional<QHAnimation> QHIconButtonStyle::stateAnimation() const
{
    // Only these two variants ease between states; the others hand the animator no animation.
    if (variant == Variant::rowAction || variant == Variant::toolbar)
        return QHMotion::ease150();
    return std::nullopt;
}

QHIconButton::QHIconButton(QHIconName icon, const QString &label, const QHIconButtonStyle &style, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_style(style)
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
    , m_highlight(new QHAnimator(this))
{
    registerControlAccessible("qh::QHIconButton",
                              [](QObject *o) -> QAccessibleInterface * { return new QHButtonAccessible(static_cast<QWidget *>(o)); });
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The shape is the button: over the corners a circle or a rounded square leaves out, where a
    // click presses nothing, the pointer neither hovers it nor shows the hand.
    const auto inShape = [this](const QPoint &position) { return hitButton(position); };
    // hitButton() is asked on each pointer event and reads the style then, so a style set later
    // also moves the area for hover and hand.
    m_hover->setArea(inShape);
    QHPointerModifier::attach(this, inShape);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] { updateHighlight(); });
    // isDown() is part of isHighlighted(), so a press from the keyboard has to light the button
    // without any hover change.
    connect(this, &QAbstractButton::pressed, this, [this] { updateHighlight(); });
    connect(this, &QAbstractButton::released, this, [this] { updateHighlight(); });
    connect(m_highlight, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // Set rather than animated, so a button created active starts out fully highlighted.
    m_highlight->setValue(isHighlighted() ? 1 : 0);
    if (m_style.role == QHIconButtonStyle::Role::frostedClose) {
        // It sits over a picture, out of any layout: its size is its own.
        setFixedSize(sizeHint());
    } else if (m_style.role != QHIconButtonStyle::Role::icon) {
        // The close and closeOnDark roles are pressed with the pointer and stay out of the Tab
        // order, so paintClose() draws a focus ring for frostedClose alone.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }
}

void QHIconButton::setButtonStyle(const QHIconButtonStyle &style)
{
    m_style = style;
    // The new style may have another side, and with it another size hint, which the layout has to
    // ask for again.
    updateGeometry();
    updateHighlight();
}

void QHIconButton::setIconName(QHIconName icon)
{
    m_icon = icon;
    update();
}

void QHIconButton::setIconSizeOverride(std::optional<double> size)
{
    m_iconSizeOverride = size;
    update();
}

void QHIconButton::setIconStrokeOverride(std::optional<double> width)
{
    m_iconStrokeOverride = width;
    update();
}

void QHIconButton::setIconColorOverride(const QHColorValue *color)
{
    // Keeps the pointer, not a copy: the colour value must outlive its use here. Null goes back to
    // the style's colours.
    m_iconColorOverride = color;
    update();
}

QColor QHIconButton::drawnIconColor() const
{
    const QHAppearance appearance = QHDrawContext::of(this).appearance;
    // An override stands for every state, so the icon no longer changes colour with the highlight.
    if (m_iconColorOverride)
        return m_iconColorOverride->resolve(appearance);
    // Disabled counts as 0, which draws the resting colour whatever the animator holds.
    const double h = isEnabled() ? highlightAmount() : 0;
    return mixColors(m_style.iconColor(appearance, false), m_style.iconColor(appearance, true), h);
}

double QHIconButton::drawnIconSize() const
{
    return m_iconSizeOverride.value_or(m_style.iconSize());
}

double QHIconButton::drawnIconStroke() const
{
    // The button's override wins, then the style, then the environment. A toolbar button of size
    // md draws at 1.5 unless overridden.
    return m_iconStrokeOverride.value_or(m_style.iconStroke().value_or(env::value(this, qhIconStroke)));
}

bool QHIconButton::isHovered() const
{
    return m_hover->isHovered();
}

bool QHIconButton::isHighlighted() const
{
    // A disabled button is not highlighted even when its style says active.
    return isEnabled() && (isHovered() || isDown() || m_style.isActive);
}

double QHIconButton::highlightAmount() const
{
    return m_highlight->value();
}

double QHIconButton::circleOpacity() const
{
    // Runs from 0.6 at rest to 0.8 under the pointer; halfway through it is 0.7.
    return 0.6 + 0.2 * m_highlight->value();
}

// The disabled value replaces the hover dimming instead of multiplying with it. A press without
// hover stays at 1.
double QHIconButton::opacity() const
{
    if (!isEnabled())
        return m_style.disabledOpacity();
    return isHovered() ? 0.8 : 1.0;
}

QSize QHIconButton::sizeHint() const
{
    const int side = int(std::ceil(m_style.side()));
    return {side, side};
}

void QHIconButton::updateHighlight()
{
    // The frosted circle brightens with the pointer alone, on a quick spring.
    if (m_style.role == QHIconButtonStyle::Role::frostedClose) {
        m_highlight->animateTo(isHovered() ? 1 : 0, QHMotion::quickSpring(), QHReducedMotion::Fade);
        update();
        return;
    }
    m_highlight->animateTo(isHighlighted() ? 1 : 0, m_style.stateAnimation(), QHReducedMotion::Keep);
    // Needed beside the animator's own repaints: an active button is already at 1, so hovering it
    // moves no value, yet opacity() drops to 0.8. The closeOnDark circle also reads the hover
    // directly.
    update();
}

bool QHIconButton::event(QEvent *event)
{
    // Jumps to the new state, so a button that is enabled again does not fade in from an old
    // highlight.
    if (event->type() == QEvent::EnabledChange)
        m_highlight->setValue(isHighlighted() ? 1 : 0);
    return QAbstractButton::event(event);
}

void QHIconButton::focusInEvent(QFocusEvent *event)
{
    // Tabbed to, or reached by its shortcut: the user needs to see where the keyboard is.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void QHIconButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

bool QHIconButton::hitButton(const QPoint &pos) const
{
    // This role answers over its whole square, corners included, although a circle is painted.
    if (m_style.role == QHIconButtonStyle::Role::close)
        return rect().contains(pos);
    if (m_style.role == QHIconButtonStyle::Role::frostedClose) {
        // Measures from the centre: in a 28 square the radius is 14, so (4, 4), about 14.1 away,
        // misses and (5, 5), about 12.7 away, hits.
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        return std::hypot(d.x(), d.y()) <= width() / 2.0;
    }
    if (m_style.role == QHIconButtonStyle::Role::closeOnDark) {
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        // Compares squares, which saves the root: 144 is 12 squared, half of this role's side of
        // 24. The point (3, 3) gives 81 + 81 = 162 and misses.
        return d.x() * d.x() + d.y() * d.y() <= 144;
    }
    // The half steps test the middle of the pixel instead of its top left corner, which would lean
    // the shape to one side.
    return m_style.shapePath(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void QHIconButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style.role != QHIconButtonStyle::Role::icon) {
        paintClose(painter);
        return;
    }
    painter.setOpacity(opacity());
    const double side = m_style.side();
    // Centred at the style's own side, so the shape keeps its size if the widget is given more
    // room.
    const QRectF box(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const double h = isEnabled() ? highlightAmount() : 0;
    const QColor fill = mixColors(m_style.fillColor(context.appearance, false), m_style.fillColor(context.appearance, true), h);
    if (fill.alpha() > 0)
        painter.fillPath(m_style.shapePath(box), fill);
    const QColor ink = drawnIconColor();
    const double iconSize = drawnIconSize();
    const double stroke = drawnIconStroke();
    QHIcon::paint(painter, box, m_icon, ink, {iconSize, stroke, false}, iconSize, stroke, context.textShift);
    if (showsFocusRing()) {
        // The ring is drawn at full strength, not dimmed with the icon under the pointer.
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide covers 1 on each side of its path, so moving the path in by 1 keeps the
        // ring inside the widget: in a 28 box the path is 26 wide and the ring ends at 28.
        painter.strokePath(m_style.shapePath(box.adjusted(1, 1, -1, -1)), QPen(QHColor::ring.resolve(context.appearance), 2));
    }
}

void QHIconButton::paintClose(QPainter &painter)
{
    const QRectF box(rect());
    if (m_style.role == QHIconButtonStyle::Role::frostedClose) {
        // Over a picture in either appearance: fixed white and ink.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, float(circleOpacity())));
        painter.drawEllipse(box);
        QHIcon::paint(painter, box, m_icon, QColor(0x1A, 0x1A, 0x1A), {16.0, 2.25, false}, 16);
        if (showsFocusRing()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QHColor::ring.resolve(QHDrawContext::of(this).appearance), 2));
            painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
        return;
    }
    if (m_style.role == QHIconButtonStyle::Role::close) {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QColor fill = QHColor::background.resolve(look);
        // Scales the alpha the colour already has, so a translucent background stays more
        // translucent than an opaque one.
        fill.setAlphaF(0.85f * fill.alphaF());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(box);
        QHIcon::paint(painter, box, m_icon, QHColor::foreground.resolve(look), {.size = 12, .stroke = 2.25});
        return;
    }
    // The widget is always dark: fixed whites rather than the appearance's colours. The circle
    // shows where the button answers, not over the corners of its square.
    if (isHovered() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
        painter.drawEllipse(box);
    }
    QHIcon::paint(painter, box, m_icon, WidgetPalette::stone, QHIcon::Options{10.0, 3.0, false});
}

} // namespace qh

#include "moc_QHIconButton.cpp"
