/*
 * Draws and animates the kit's push button, and lets its controls supply their own accessible
 * objects. The style supplies the measures, colours and outline; the button adds the label, and
 * animates between rest and active, plain and underlined, label and spinner. Input signals only
 * set new targets for the animators, whose changing values trigger repaints, and paintEvent blends
 * from those values. The spinner is a child widget, so its place, opacity and visibility are kept
 * in step by hand. Controls enter a factory under their class name in one shared table, which a
 * single function installed in Qt looks up.
 */
#include "ui/design/controls/QHButton.h"

#include "ui/design/controls/QHStateChange.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

using Variant = QHButtonStyle::Variant;
using Size = QHButtonStyle::Size;

// Between icon and text inside a label, unless the button's own label asks for another.
constexpr double defaultLabelGap = 6;
// Used by paintEvent for the button and by updateSpinner for the child it cannot reach, so both
// dim alike.
constexpr double disabledOpacity = 0.5;
// The lumen button's label is dark in every look.
constexpr QHColorValue lumenLabel{"lumenLabel", 0x1A1A1A, 0x1A1A1A, 0x1A1A1A, 0x1A1A1A, 1, 1};

// Built once and shared by the fill and the underline, which keeps the two in step.
const QHAnimation &pressSpring()
{
    static const QHAnimation spring = QHAnimation::spring(0.2108, 1);
    return spring;
}

// A static inside the function exists from its first use, so registering does not depend on the
// order in which other statics are built.
QHash<QByteArray, QHAccessibleFactory> &accessibleFactories()
{
    static QHash<QByteArray, QHAccessibleFactory> factories;
    return factories;
}

// Qt calls this with the name of an object's class and, if that yields nothing, with those of its
// base classes. Null means no entry here and lets Qt go on looking.
QAccessibleInterface *controlFactory(const QString &className, QObject *object)
{
    const auto &factories = accessibleFactories();
    const auto it = factories.constFind(className.toLatin1());
    return it == factories.constEnd() ? nullptr : (*it)(object);
}

} // namespace

// No value for the link family: sizeFor then takes the height from the label and its padding.
std::optional<double> QHButtonStyle::height() const
{
    if (isLinkFamily())
        return std::nullopt;
    switch (size) {
    case Size::xs:
    case Size::sm:
        return 32.0;
    case Size::md:
        return 36.0;
    case Size::lg:
        return 40.0;
    }
    return 36.0;
}

double QHButtonStyle::horizontalPadding() const
{
    if (isLinkFamily())
        return 4;
    switch (size) {
    case Size::xs:
    case Size::sm:
        return 12;
    case Size::md:
        return 16;
    case Size::lg:
        return 24;
    }
    return 16;
}

// Only the link family needs it, since the other variants have a fixed height and centre the label
// in it.
double QHButtonStyle::verticalPadding() const
{
    return isLinkFamily() ? 4 : 0;
}

// The size is tested first, so an xs button has the caption style in every variant, secondary and
// link included.
const QHTextStyle &QHButtonStyle::textStyle() const
{
    // captionMedium is Figtree 12/550/20, bodyMedium 15/550/20, bodySemibold 15/600/20.
    if (size == Size::xs)
        return QHTextStyle::captionMedium;
    if (variant == Variant::secondary || variant == Variant::link)
        return QHTextStyle::bodySemibold;
    return QHTextStyle::bodyMedium;
}

double QHButtonStyle::iconSize() const
{
    switch (size) {
    case Size::xs:
    case Size::sm:
        return 14;
    case Size::md:
        return 16;
    case Size::lg:
        return 18;
    }
    return 16;
}

double QHButtonStyle::spinnerSize() const
{
    return size == Size::xs ? 12 : 14;
}

// Returned unresolved, unlike fillColor, because setButtonStyle hands it to the spinner without
// knowing the look.
QHDynamicColor QHButtonStyle::labelInk() const
{
    switch (variant) {
    case Variant::primary:
        return QHColor::primaryForeground;
    case Variant::secondary:
    case Variant::ghost:
    case Variant::link:
        return QHColor::foreground;
    case Variant::outline:
        return QHColor::primary;
    case Variant::destructive:
        return QHColor::destructiveFillText;
    case Variant::linkSecondary:
        return QHColor::foregroundTertiary;
    case Variant::lumen:
        return lumenLabel;
    }
    return QHColor::foreground;
}

// Gives the two ends of the active change; paintEvent mixes them by the animated amount. The link
// family is transparent at both ends, so it gets no fill.
QColor QHButtonStyle::fillColor(QHAppearance appearance, bool active) const
{
    switch (variant) {
    case Variant::primary:
        return (active ? QHColor::primaryHover : QHColor::primary).resolve(appearance);
    case Variant::secondary:
        return (active ? QHColor::secondaryHover : QHColor::backgroundSecondary).resolve(appearance);
    case Variant::ghost:
        return active ? QHColor::ghostHover.resolve(appearance) : QColor(Qt::transparent);
    case Variant::outline:
        return (active ? QHColor::backgroundTertiary : QHColor::background).resolve(appearance);
    case Variant::destructive:
        return (active ? QHColor::destructiveHover : QHColor::destructiveFill).resolve(appearance);
    case Variant::link:
    case Variant::linkSecondary:
        return Qt::transparent;
    case Variant::lumen: {
        QColor lumen = QHColor::lumen.resolve(appearance);
        // Sets the alpha outright, whatever alpha the resolved colour had.
        if (active)
            lumen.setAlphaF(0.85f);
        return lumen;
    }
    }
    return Qt::transparent;
}

// Must agree with shapePath. A pill of 80 × 36 has a radius of 18, half its shorter side.
double QHButtonStyle::cornerRadius(const QRectF &rect) const
{
    if (shape == Shape::pill)
        return std::min(rect.width(), rect.height()) / 2;
    return isLinkFamily() ? 0 : 8;
}

// Fill, border, focus ring and hit test are all built from this path, so what is drawn is also
// what can be clicked.
QPainterPath QHButtonStyle::shapePath(const QRectF &rect) const
{
    if (shape == Shape::pill)
        return QHShapeTokens::capsule(rect);
    if (isLinkFamily()) {
        QPainterPath path;
        path.addRect(rect);
        return path;
    }
    return QHShapeTokens::roundedRect(rect, 8);
}

// A medium button with a label 50 × 20 is 50 + 2 × 16 = 82 wide and 36 high; a link with the same
// label is 58 × 28, its height being 20 + 2 × 4.
QSizeF QHButtonStyle::sizeFor(const QSizeF &labelSize) const
{
    const double width = labelSize.width() + 2 * horizontalPadding();
    const double h = height().value_or(labelSize.height() + 2 * verticalPadding());
    return {width, h};
}

// The loading animator starts at its end value, so a button created loading shows its spinner at
// once instead of fading it in.
QHButton::QHButton(const QString &text, const QHButtonStyle &style, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent)
    , m_style(style)
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
    , m_active(new QHAnimator(this, 0, clock))
    , m_loading(new QHAnimator(this, style.isLoading ? 1 : 0, clock))
    , m_underline(new QHAnimator(this, 0, clock))
    , m_spinner(new QHSpinner(style.spinnerSize(), QHSpinner::Period::standard, this))
{
    registerControlAccessible("qh::QHButton",
                              [](QObject *o) -> QAccessibleInterface * { return new QHButtonAccessible(static_cast<QWidget *>(o)); });
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    // Turns off Qt's own repaint on enter and leave; hovering reaches the button through the
    // tracker, which knows the shape.
    setAttribute(Qt::WA_Hover, false);
    // The shape is the button: over the corners a pill or a rounded rectangle leaves out, where a
    // click presses nothing, the pointer neither hovers it nor shows the hand.
    const auto inShape = [this](const QPoint &position) { return hitButton(position); };
    m_hover->setArea(inShape);
    QHPointerModifier::attach(this, inShape);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] { updateActive(); });
    connect(this, &QAbstractButton::pressed, this, [this] { updateActive(); });
    connect(this, &QAbstractButton::released, this, [this] { updateActive(); });
    for (QHAnimator *animator : {m_active, m_loading, m_underline})
        connect(animator, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // The repaint above covers only the label's share of the fade; the spinner is a separate
    // widget and needs its own update.
    connect(m_loading, &QHAnimator::valueChanged, this, &QHButton::updateSpinner);
    m_spinner->hide();
    // Must come last, as it uses the animators and the spinner. The style is already stored, so
    // loading does not count as changed: nothing animates and no state change is reported.
    setButtonStyle(style);
}

void QHButton::setButtonStyle(const QHButtonStyle &style)
{
    // Compared before the new style overwrites the old one, or the change would go unnoticed.
    const bool loadingChanged = style.isLoading != m_style.isLoading;
    m_style = style;
    setSizePolicy(style.fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (loadingChanged) {
        m_loading->animateTo(style.isLoading ? 1 : 0, QHMotion::spring150(), QHReducedMotion::Fade);
        QAccessible::State busy;
        // Names which state has changed, not its new value; a reader gets that from state().
        busy.busy = true;
        qhTellStatesChanged(this, busy);
    }
    m_spinner->setSpinnerSize(style.spinnerSize());
    m_spinner->setColor(style.labelInk());
    // Follows the new spinner size, because it centres the spinner by its size hint.
    updateSpinner();
    updateGeometry();
    update();
}

// Goes through setButtonStyle so that the fade, the spinner and the accessible state change
// together.
void QHButton::setLoading(bool loading)
{
    QHButtonStyle style = m_style;
    style.isLoading = loading;
    setButtonStyle(style);
}

void QHButton::setLeadingIcon(std::optional<QHIconName> icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

void QHButton::setLabelGap(double gap)
{
    m_labelGap = gap;
    updateGeometry();
    update();
}

void QHButton::setTrailingIcon(std::optional<TrailingIcon> icon)
{
    if (icon == m_trailing)
        return;
    m_trailing = icon;
    updateGeometry();
    update();
}

bool QHButton::isHovered() const
{
    return m_hover->isHovered();
}

// A disabled button is not active even with the pointer over it.
bool QHButton::isActive() const
{
    return isEnabled() && (isHovered() || isDown());
}

double QHButton::activeAmount() const
{
    return m_active->value();
}

double QHButton::underlineAmount() const
{
    return m_underline->value();
}

double QHButton::loadingAmount() const
{
    return m_loading->value();
}

// Follows the hover alone, so a link pressed from the keyboard without the pointer over it gets no
// underline.
bool QHButton::showsUnderline() const
{
    return m_style.isLinkFamily() && isEnabled() && isHovered();
}

bool QHButton::showsFocusRing() const
{
    return hasFocus() && m_keyboardFocus;
}

// Gaps count only between parts that exist. With a 16 icon, the default gap of 6 and 40 of text
// the width is 62; a trailing icon of 12 with a gap of 4 makes it 78. An icon alone adds no gap.
// labelRect and paintEvent rely on the same sums, so the three must change together.
QSizeF QHButton::labelSize() const
{
    const QHTextStyle &style = m_style.textStyle();
    const double textWidth = text().isEmpty() ? 0 : QHTextLayout(text(), style).idealWidth();
    double width = textWidth;
    if (m_icon)
        width += m_style.iconSize() + (text().isEmpty() ? 0 : m_labelGap.value_or(defaultLabelGap));
    if (m_trailing)
        width += m_trailing->size + (text().isEmpty() && !m_icon ? 0 : m_trailing->gap);
    // The line box counts even without text, so an icon-only label is at least as high as a text
    // label of the same style.
    const double icons = std::max(m_icon ? m_style.iconSize() : 0.0, m_trailing ? m_trailing->size : 0.0);
    return {width, std::max(style.lineBoxHeight(), icons)};
}

QSize QHButton::sizeHint() const
{
    const QSizeF size = m_style.sizeFor(labelSize());
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize QHButton::minimumSizeHint() const
{
    return sizeHint();
}

// Sets targets only: an event in the middle of a change redirects the springs, and their values
// lead the later repaints.
void QHButton::updateActive()
{
    m_active->animateTo(isActive() ? 1 : 0, pressSpring(), QHReducedMotion::Keep);
    // The underline comes and goes with the hover on the same spring as a fill does.
    m_underline->animateTo(showsUnderline() ? 1 : 0, pressSpring(), QHReducedMotion::Keep);
    update();
}

void QHButton::updateSpinner()
{
    // In while loading and while it fades out, centred; at half opacity with the rest of a
    // disabled button.
    const double opacity = loadingAmount() * (isEnabled() ? 1.0 : disabledOpacity);
    const QSize size = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    if (opacity >= 1) {
        // Fully there, it paints without the effect's offscreen pass.
        if (m_spinnerOpacity) {
            // Removing the effect makes Qt delete it, so the pointer must be cleared, or the next
            // fade would use a dead object.
            m_spinner->setGraphicsEffect(nullptr);
            m_spinnerOpacity = nullptr;
        }
    } else {
        if (!m_spinnerOpacity) {
            m_spinnerOpacity = new QGraphicsOpacityEffect(m_spinner);
            m_spinner->setGraphicsEffect(m_spinnerOpacity);
        }
        m_spinnerOpacity->setOpacity(opacity);
    }
    // The style's flag covers the start of the fade in, when the amount is still 0; the amount
    // covers the fade out, when the flag is already off.
    m_spinner->setVisible(m_style.isLoading || loadingAmount() > 0);
}

bool QHButton::hitButton(const QPoint &pos) const
{
    // The half pixel tests the pixel's centre instead of its top-left corner, which treats
    // opposite edges of the shape alike.
    return m_style.shapePath(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

bool QHButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
        // Set without animation: the new state shows at once, and the enabled flag has already
        // changed when this event arrives.
        m_active->setValue(isActive() ? 1 : 0);
        m_underline->setValue(showsUnderline() ? 1 : 0);
        updateSpinner();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void QHButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // No layout holds the spinner, so each new size has to centre it again.
    updateSpinner();
}

void QHButton::focusInEvent(QFocusEvent *event)
{
    // Only focus that came by key counts; after a click the button has focus but shows no ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void QHButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

// Paints from back to front: fill, border, label, underline, ring. The label fades out as the
// loading amount rises, while the fill and border stay, so the spinner appears on an unchanged
// face.
void QHButton::paintEvent(QPaintEvent *)
{
    const QHAppearance appearance = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);

    const QRectF bounds = QRectF(rect());
    const QPainterPath shape = m_style.shapePath(bounds);
    // Taken as 0 when disabled, so the resting fill is used whatever value the animator holds.
    const double active = isEnabled() ? activeAmount() : 0;
    const QColor fill = mixColors(m_style.fillColor(appearance, false), m_style.fillColor(appearance, true), active);
    if (fill.alpha() > 0)
        painter.fillPath(shape, fill);
    if (m_style.hasBorder()) {
        // Stroked inside the edge, so an outline button is as large as a filled one.
        const QPainterPath inner = m_style.shapePath(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
        QPen pen(QHColor::border.resolve(appearance), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(inner, pen);
    }

    const QColor label = m_style.labelColor(appearance);
    const QRectF labelRect = this->labelRect();
    const double loading = loadingAmount();
    if (loading < 1) {
        painter.save();
        // Multiplied into the opacity already set, so a disabled button 0.4 into loading draws its
        // label at 0.5 × 0.6 = 0.3. The save and restore keep this away from the underline and the
        // ring.
        painter.setOpacity(painter.opacity() * (1 - loading));
        double x = labelRect.left();
        const QHTextStyle &textStyle = m_style.textStyle();
        if (m_icon) {
            const double side = m_style.iconSize();
            const QRectF iconFrame(x, labelRect.center().y() - side / 2, side, side);
            const QHDrawContext context = QHDrawContext::of(this);
            QHIcon::paint(painter, iconFrame, *m_icon, label, {side, std::nullopt, false}, side,
                          env::value(this, qhIconStroke), context.textShift);
            x += side + m_labelGap.value_or(defaultLabelGap);
        }
        if (!text().isEmpty()) {
            const QHTextLayout layout(text(), textStyle);
            const double top = labelRect.center().y() - textStyle.lineBoxHeight() / 2;
            // The text ends where the trailing icon's gap begins: in a label 78 wide with a 12
            // icon and a gap of 4, that is 62 from the label's left. Having started at 22, it gets
            // 62 - 22 + 1 = 41 to draw in.
            const double textRight = m_trailing ? labelRect.right() - m_trailing->size - m_trailing->gap : labelRect.right();
            layout.draw(painter, QPointF(x, top), textRight - x + 1, label);
        }
        if (m_trailing) {
            const double side = m_trailing->size;
            // Placed from the right edge of the label, so it does not depend on where the text
            // ended.
            const QRectF iconFrame(labelRect.right() - side, labelRect.center().y() - side / 2, side, side);
            QHIcon::paint(painter, iconFrame, m_trailing->name, label, {side, m_trailing->stroke, false});
        }
        painter.restore();
    }
    if (const double underline = m_style.isLinkFamily() && isEnabled() ? underlineAmount() : 0; underline > 0) {
        const double inset = m_style.horizontalPadding();
        QColor line = label;
        line.setAlphaF(float(line.alphaF() * underline));
        painter.fillRect(QRectF(bounds.left() + inset, bounds.bottom() - 1, bounds.width() - 2 * inset, 1), line);
    }
    if (showsFocusRing()) {
        QPen ring(QHColor::ring.resolve(appearance), 2);
        painter.setBrush(Qt::NoBrush);
        painter.strokePath(m_style.shapePath(bounds.adjusted(1, 1, -1, -1)), ring);
    }
}

// Centres the label unless the style wants it at the leading edge. In a medium button 120 wide, a
// label of 62 starts at 29 when centred and at 16 when leading, or at 120 - 16 - 62 = 42 in a
// right-to-left layout.
QRectF QHButton::labelRect() const
{
    const QRectF bounds(rect());
    const QSizeF content = labelSize();
    double left = bounds.center().x() - content.width() / 2;
    if (m_style.leadingLabel)
        left = isRightToLeft() ? bounds.right() - m_style.horizontalPadding() - content.width()
                               : bounds.left() + m_style.horizontalPadding();
    return {left, bounds.center().y() - content.height() / 2, content.width(), content.height()};
}

QHButtonAccessible::QHButtonAccessible(QWidget *widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
    addControllingSignal(QStringLiteral("clicked(bool)"));
}

QAbstractButton *QHButtonAccessible::button() const
{
    // Unchecked, so this class may be registered only for widgets derived from QAbstractButton.
    return static_cast<QAbstractButton *>(object());
}

QString QHButtonAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        // A name set on the widget wins over its text, which gives an icon-only button a way to be
        // named.
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? button()->text() : name;
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State QHButtonAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    QAbstractButton *b = button();
    s.pressed = b->isDown();
    if (b->isCheckable()) {
        s.checkable = true;
        s.checked = b->isChecked();
    }
    // Other buttons share this class, QHBannerButton among them; for those the cast gives null and
    // busy is left as the base reported it.
    if (auto *qhButton = qobject_cast<QHButton *>(b))
        s.busy = qhButton->isLoading();
    return s;
}

// The selection is kept as a function to ask, not as a value, so it can follow the choice without
// being told of changes.
QHChoiceButtonAccessible::QHChoiceButtonAccessible(QWidget *widget, IsSelected isSelected, bool selectable)
    : QHButtonAccessible(widget)
    , m_isSelected(isSelected)
    , m_selectable(selectable)
{
}

QAccessible::State QHChoiceButtonAccessible::state() const
{
    QAccessible::State s = QHButtonAccessible::state();
    s.selectable = m_selectable;
    // Without a function the answer is not selected, and nothing is called.
    s.selected = m_isSelected && m_isSelected(widget());
    return s;
}

// Offers toggle or press by whether the button is checkable, and neither while it is disabled; the
// base's own actions follow.
QStringList QHButtonAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled())
        names << (button()->isCheckable() ? toggleAction() : pressAction());
    return names + QAccessibleWidget::actionNames();
}

void QHButtonAccessible::doAction(const QString &actionName)
{
    if (!widget()->isEnabled())
        return;
    // Either name leads to click(), so an action takes the same path and sends the same signals as
    // a click, whichever of the two was asked for.
    if (actionName == pressAction() || actionName == toggleAction())
        button()->click();
    else
        QAccessibleWidget::doAction(actionName);
}

// The table is empty only before the first registration, so testing it before the insert installs
// the Qt factory once. The name must be the full class name with its namespace, as Qt reports it,
// or the lookup misses. Registering a name again replaces its factory.
void registerControlAccessible(const char *className, QHAccessibleFactory factory)
{
    auto &factories = accessibleFactories();
    if (factories.isEmpty())
        QAccessible::installFactory(controlFactory);
    factories.insert(QByteArray(className), factory);
}

bool hasControlAccessible(const char *className)
{
    return accessibleFactories().contains(QByteArray(className));
}

} // namespace qh

#include "moc_QHButton.cpp"
