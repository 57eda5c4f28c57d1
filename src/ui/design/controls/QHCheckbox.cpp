/*
 * Draws a square check mark and runs a checkbox in two sizes that differ in who owns the value.
 * Regular lets Qt flip the checked state on a click and then animates its mark to match. Small
 * sends a click out as a toggle or selection request, and its drawing changes when the owner calls
 * setChecked(). In both sizes one animator holds how far the mark is from off to on, each of its
 * steps schedules a repaint, and painting reads the animator. Modifiers noted at mouse press and
 * release have to be in place before Qt emits clicked, which happens inside the base release
 * handler.
 */
#include "ui/design/controls/QHCheckbox.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qh {

namespace {
// Corner radius of both boxes. A path inset or outset from the box has its radius changed by the
// same amount, so the corners stay concentric.
constexpr double markRadius = 4;
constexpr double checkSize = 20;
constexpr double labelGap = 12;

// Assistive technology switching a small box asks for a toggle, whatever keys happen to be held:
// it is no click, so held Ctrl or Shift must not turn it into a selection.
class CheckboxAccessible final : public QHButtonAccessible {
public:
    explicit CheckboxAccessible(QWidget *widget) : QHButtonAccessible(widget, QAccessible::CheckBox) {}
    // Emits the request directly instead of going through clicked, whose handler would read the
    // held keys. Other actions, a Regular box and a disabled box take the inherited path.
    void doAction(const QString &actionName) override
    {
        auto *box = static_cast<QHCheckbox *>(widget());
        if (box->size() == QHCheckbox::Size::Small && box->isEnabled()
            && (actionName == pressAction() || actionName == toggleAction())) {
            Q_EMIT box->toggleRequested();
            return;
        }
        QHButtonAccessible::doAction(actionName);
    }
};
} // namespace

// ---- QHCheckboxMark ----------------------------------------------------------------------------

QColor QHCheckboxMark::fillColor(double on, QHAppearance appearance)
{
    return mixColors(QHColor::shadeWhite.resolve(appearance), QHColor::primary.resolve(appearance), on);
}

QColor QHCheckboxMark::borderColor(double on, QHAppearance appearance)
{
    return mixColors(QHColor::border.resolve(appearance), QHColor::primary.resolve(appearance), on);
}

// Shared by the standalone mark widget and the Regular checkbox, so both look the same. The
// painter's state is saved and restored, and the caller can go on drawing with its own pen, brush
// and opacity.
void QHCheckboxMark::paint(QPainter &painter, const QRectF &rect, double on, bool enabled, QHAppearance appearance,
                           double iconStroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the opacity already set, not replacing it: a painter at 0.8 draws a disabled
    // mark at 0.4.
    painter.setOpacity(painter.opacity() * (enabled ? 1.0 : 0.5));
    painter.fillPath(QHShapeTokens::roundedRect(rect, markRadius), fillColor(on, appearance));
    // Stroked inside the square's edge.
    painter.setPen(QPen(borderColor(on, appearance), 1));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the pen's width, so the 1-wide line covers 0 to 1 inside the edge, with a
    // radius of 3.5.
    painter.drawPath(QHShapeTokens::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), markRadius - 0.5));
    if (on > 0) {
        QColor check = QHColor::primaryForeground.resolve(appearance);
        // The check fades by scaling its token's own alpha. Clamping keeps the factor in range if
        // `on` strays outside 0 to 1.
        check.setAlphaF(float(check.alphaF() * std::clamp(on, 0.0, 1.0)));
        QHIcon::Options options;
        options.size = checkSize;
        QHIcon::paint(painter, rect, QHIconName::check, check, options, checkSize, iconStroke);
    }
    painter.restore();
}

// The animator starts at the initial value, so a mark created on appears on without a fade.
QHCheckboxMark::QHCheckboxMark(bool isOn, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_on(isOn), m_amount(new QHAnimator(this, isOn ? 1 : 0, clock))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_amount, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void QHCheckboxMark::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // Not on screen yet: it starts where its value says.
    if (!isVisible())
        m_amount->setValue(on ? 1 : 0);
    else
        m_amount->animateTo(on ? 1 : 0, QHMotion::ease150(), QHReducedMotion::Keep);
    update();
}

double QHCheckboxMark::onAmount() const
{
    return m_amount->value();
}

void QHCheckboxMark::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    // Kept at the left edge and centred vertically: in a widget 30 high the square starts at y =
    // 3.
    paint(painter, QRectF(0, (height() - side) / 2, side, side), onAmount(), isEnabled(), context.appearance,
          context.iconStroke);
}

// ---- QHCheckbox --------------------------------------------------------------------------------

QHCheckbox::QHCheckbox(const QString &label, QWidget *parent, const Clock &clock)
    : QHCheckbox(Size::Regular, label, parent, clock)
{
}

QHCheckbox::QHCheckbox(Size size, const QString &label, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_size(size), m_on(new QHAnimator(this, 0, clock))
{
    // The accessible factory is keyed by the class name, which is what makes the static casts to
    // QHCheckbox in it valid.
    registerControlAccessible("qh::QHCheckbox", [](QObject *o) -> QAccessibleInterface * {
        return new CheckboxAccessible(static_cast<QWidget *>(o));
    });
    // Runs this class's setText(), which reads m_size, so the size must already be initialised.
    setText(label);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_on, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    switch (m_size) {
    case Size::Regular:
        setFocusPolicy(Qt::StrongFocus);
        QHPointerModifier::attach(this);
        // A click sets the value without checkStateSet(); toggled comes either way.
        connect(this, &QAbstractButton::toggled, this, [this] { follow(); });
        break;
    case Size::Small:
        setFocusPolicy(Qt::TabFocus);
        QHPointerModifier::attach(this);
        // Its label, a task's text, takes no Alt key: setText() above saw to it.
        m_hover = new QHHoverTracker(this, QHHoverMotion::Instant, clock);
        m_border = new QHAnimator(this, 0, clock);
        connect(m_border, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
        connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
            m_border->animate(hovered ? 1 : 0, QHAnimation::spring(0.07905, 1.0), QHReducedMotion::Fade);
        });
        break;
    }
    // Small turns each click into a request here. Regular needs no such handler, since its value
    // has already flipped by the time clicked is emitted.
    if (ownerDecides()) {
        connect(this, &QAbstractButton::clicked, this, [this] {
            // The modifiers of the click that pressed it; from the keyboard, those held now.
            const Qt::KeyboardModifiers modifiers = m_clickModifiers.value_or(QGuiApplication::keyboardModifiers());
            // Cleared before the request goes out, so a later click from the keyboard does not
            // inherit this one's modifiers.
            m_clickModifiers.reset();
            clickedWith(modifiers);
        });
    }
}

void QHCheckbox::setText(const QString &text)
{
    QAbstractButton::setText(text);
    // Must follow the base call, which installs the shortcut it finds in the text: "R&D" would
    // otherwise leave Alt+D active.
    if (m_size == Size::Small)
        setShortcut(QKeySequence());
}

void QHCheckbox::setLabelHidden(bool hidden)
{
    m_labelHidden = hidden;
    // The size hint depends on whether the label shows, so the layout has to ask for it again.
    updateGeometry();
    update();
}

std::optional<ListClick> QHCheckbox::selection(Qt::KeyboardModifiers modifiers) const
{
    // Without Ctrl or Shift, or when not selectable, there is no selection and the click means
    // toggle. Alt alone therefore still toggles.
    if (!m_selectable || !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
        return std::nullopt;
    return classifyListClick(modifiers);
}

// Emits exactly one of the two requests per click, never both.
void QHCheckbox::clickedWith(Qt::KeyboardModifiers modifiers)
{
    if (const auto click = selection(modifiers)) {
        Q_EMIT selectRequested(*click);
        return;
    }
    Q_EMIT toggleRequested();
}

QRectF QHCheckbox::markRect() const
{
    switch (m_size) {
    case Size::Small:
        // Gives (6, 6, 16, 16): the box sits in the middle of its 28-point click target.
        return {double(hitOutset), double(hitOutset), double(smallBoxSize), double(smallBoxSize)};
    case Size::Regular:
        break;
    }
    return {0, (height() - QHCheckboxMark::side) / 2, QHCheckboxMark::side, QHCheckboxMark::side};
}

double QHCheckbox::onAmount() const
{
    return m_on->value();
}

// For Small this is the tick's opacity and follows the animation, clamped to what a painter
// accepts.
double QHCheckbox::markOpacity() const
{
    if (m_size == Size::Small)
        return std::clamp(m_on->value(), 0.0, 1.0);
    return isEnabled() ? 1.0 : 0.5;
}

double QHCheckbox::markProgress() const
{
    // Under reduce motion the small mark only fades: it is never drawn partly.
    if (m_size != Size::Small || m_on->reduceMotion())
        return 1.0;
    return std::clamp(m_on->value(), 0.0, 1.0);
}

QColor QHCheckbox::borderColor() const
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    if (m_size != Size::Small)
        return QHCheckboxMark::borderColor(onAmount(), look);
    // A checked box keeps its colour whether hovered or not; the hover blend applies to the
    // unchecked one.
    if (isChecked())
        return QHColor::dawn700.resolve(look);
    return mixColors(QHColor::checkboxBorder.resolve(look), QHColor::neutral500.resolve(look), std::clamp(m_border->value(), 0.0, 1.0));
}

bool QHCheckbox::isHovered() const
{
    // Regular has no hover tracker, so Qt's own pointer state answers for it.
    return m_hover ? m_hover->isHovered() : underMouse();
}

QSize QHCheckbox::sizeHint() const
{
    switch (m_size) {
    case Size::Small:
        return {smallBoxSize + 2 * hitOutset, smallBoxSize + 2 * hitOutset};
    case Size::Regular:
        break;
    }
    double width = QHCheckboxMark::side;
    double height = QHCheckboxMark::side;
    if (!m_labelHidden && !text().isEmpty()) {
        // Rounded up at the end so the label is not cut: a label 50.3 wide gives 24 + 12 + 50.3 =
        // 86.3, hence 87.
        width += labelGap + QHTextLayout(text(), QHTextStyle::body).idealWidth();
        height = std::max(height, QHTextStyle::body.lineBoxHeight());
    }
    return {int(std::ceil(width)), int(std::ceil(height))};
}

// Qt calls this during a click, before emitting clicked. Skipping the base for Small leaves
// isChecked() unchanged until the owner answers.
void QHCheckbox::nextCheckState()
{
    // Small only asks; the owner passes the new value back.
    if (!ownerDecides())
        QAbstractButton::nextCheckState();
}

// Qt calls this from setChecked(), even when the value stays the same. An initial
// setChecked(false) therefore counts as Small's first value, and a following setChecked(true)
// animates.
void QHCheckbox::checkStateSet()
{
    QAbstractButton::checkStateSet();
    if (!ownerDecides()) {
        follow();
        return;
    }
    const bool on = isChecked();
    // The first value is where the box starts.
    if (!m_placed) {
        m_placed = true;
        m_on->setValue(on ? 1 : 0);
        update();
        return;
    }
    // The owner may pass the same value repeatedly; the running animation is then left alone
    // rather than restarted.
    if (m_on->target() == (on ? 1 : 0))
        return;
    m_on->animate(on ? 1 : 0,
                  on ? QHAnimation::timingCurve(QHMotion::settle, 0.18) : QHAnimation::timingCurve(QHMotion::easeOut, 0.12),
                  QHReducedMotion::Fade);
    update();
}

// For Regular, setChecked() arrives here twice, through checkStateSet() and through toggled. The
// second call finds the animator already at or heading for the target and returns, so the fade is
// not restarted.
void QHCheckbox::follow()
{
    const double target = isChecked() ? 1 : 0;
    if (m_on->target() == target && (m_on->isRunning() || m_on->value() == target))
        return;
    if (!isVisible())
        m_on->setValue(target); // not on screen yet: starts where its value says
    else
        m_on->animateTo(target, QHMotion::ease150(), QHReducedMotion::Keep);
    update();
}

void QHCheckbox::mousePressEvent(QMouseEvent *event)
{
    m_clickModifiers = event->modifiers();
    QAbstractButton::mousePressEvent(event);
}

void QHCheckbox::mouseReleaseEvent(QMouseEvent *event)
{
    // Stored before the base call, because clicked is emitted inside it. The reset afterwards
    // covers a release outside the box, where no click consumes the value.
    m_clickModifiers = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
    m_clickModifiers.reset();
}

// Fill and checked border switch at once with the value; the tick is the part that animates. The
// focus ring's 2-wide line runs from 1.5 to 3.5 outside the box, within the 6-point outset, so the
// widget's edge does not clip it.
void QHCheckbox::paintSmall(QPainter &painter, QHAppearance look)
{
    const QRectF box = markRect();
    // The kit's rounded square, with its continuous corners, as the regular box's.
    painter.fillPath(QHShapeTokens::roundedRect(box, markRadius),
                     isChecked() ? QHColor::dawn700.resolve(look) : QHColor::shadeWhite.resolve(look));
    // Stroked inside its edge: the border does not grow the box.
    painter.strokePath(QHShapeTokens::roundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), markRadius - 0.75),
                       QPen(borderColor(), 1.5));
    // Tabbed to: the ring round the box, inside the click target, shows where Space will act.
    if (hasFocus() && m_keyboardFocus)
        painter.strokePath(QHShapeTokens::roundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), markRadius + 2.5),
                           QPen(QHColor::ring.resolve(look), 2));

    // After unchecking, the tick is still drawn while it fades, so this tests the animated opacity
    // and not isChecked().
    if (markOpacity() <= 0)
        return;
    // A 12-point square round the box's centre: with the centre at (14, 14) it spans 8 to 20 both
    // ways.
    const QRectF markFrame(box.center().x() - 6, box.center().y() - 6, 12, 12);
    // Set last, so it dims the tick and leaves the box, border and ring at full strength.
    painter.setOpacity(markOpacity());
    QPen pen(Qt::white, 1.375, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(QHIcon::strokeReveal(QHIconName::check, markFrame, markProgress()), pen);
}

void QHCheckbox::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_size == Size::Small) {
        paintSmall(painter, context.appearance);
        return;
    }
    const QRectF mark = markRect();
    QHCheckboxMark::paint(painter, mark, onAmount(), isEnabled(), context.appearance, context.iconStroke);
    if (!m_labelHidden && !text().isEmpty()) {
        const double lineHeight = QHTextStyle::body.lineBoxHeight();
        // The text starts where sizeHint() reserved room for it: 24 + 12 = 36 from the left.
        const double left = mark.right() + labelGap;
        QHTextLayout(text(), QHTextStyle::body)
            .draw(painter, QPointF(left, (height() - lineHeight) / 2), width() - left + 1,
                  QHColor::foreground.resolve(context.appearance));
    }
    // The mark touches the widget's left edge, so a ring outside it would be clipped. Inset by
    // half its width, it covers the outer 2 points of the mark.
    if (hasFocus() && m_keyboardFocus) {
        // The keyboard focus: the mark's outline in the ring colour, inside the row's bounds.
        painter.setPen(QPen(QHColor::ring.resolve(context.appearance), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(QHShapeTokens::roundedRect(mark.adjusted(1, 1, -1, -1), markRadius - 1));
    }
}

void QHCheckbox::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Focus from a mouse click or a plain setFocus() carries another reason and shows no ring.
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void QHCheckbox::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace qh

#include "moc_QHCheckbox.cpp"
