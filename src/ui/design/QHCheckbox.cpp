#include "ui/design/QHCheckbox.h"

#include "ui/design/Animator.h"
#include "ui/design/Hover.h"
#include "ui/design/QHButton.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHIcon.h"
#include "ui/design/QHShapeTokens.h"
#include "ui/design/QHTextLayout.h"
#include "ui/design/QHTextStyle.h"

#include <QFocusEvent>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {
constexpr double markRadius = 4;
constexpr double checkSize = 20;
constexpr double labelGap = 12;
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

void QHCheckboxMark::paint(QPainter &painter, const QRectF &rect, double on, bool enabled, QHAppearance appearance,
                           double iconStroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * (enabled ? 1.0 : 0.5));
    painter.fillPath(QHShapeTokens::roundedRect(rect, markRadius), fillColor(on, appearance));
    // Stroked inside the square's edge.
    painter.setPen(QPen(borderColor(on, appearance), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(QHShapeTokens::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), markRadius - 0.5));
    if (on > 0) {
        QColor check = QHColor::primaryForeground.resolve(appearance);
        check.setAlphaF(float(check.alphaF() * std::clamp(on, 0.0, 1.0)));
        QHIcon::Options options;
        options.size = checkSize;
        QHIcon::paint(painter, rect, QHIconName::check, check, options, checkSize, iconStroke);
    }
    painter.restore();
}

QHCheckboxMark::QHCheckboxMark(bool isOn, QWidget *parent) : QWidget(parent), m_on(isOn)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QHCheckboxMark::setOn(bool on)
{
    m_on = on;
    update();
}

void QHCheckboxMark::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    paint(painter, QRectF(0, (height() - side) / 2, side, side), m_on ? 1 : 0, isEnabled(), context.appearance,
          context.iconStroke);
}

// ---- QHCheckbox --------------------------------------------------------------------------------

QHCheckbox::QHCheckbox(const QString &label, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_on(new QHAnimator(this, 0, clock))
{
    registerControlAccessible("qh::QHCheckbox", [](QObject *o) -> QAccessibleInterface * {
        return new QHButtonAccessible(static_cast<QWidget *>(o), QAccessible::CheckBox);
    });
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QHPointerModifier::attach(this);
    connect(m_on, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // A click sets the value without checkStateSet(); toggled comes either way.
    connect(this, &QAbstractButton::toggled, this, [this] { follow(); });
}

void QHCheckbox::setLabelHidden(bool hidden)
{
    m_labelHidden = hidden;
    updateGeometry();
    update();
}

QRectF QHCheckbox::markRect() const
{
    return {0, (height() - QHCheckboxMark::side) / 2, QHCheckboxMark::side, QHCheckboxMark::side};
}

double QHCheckbox::onAmount() const
{
    return m_on->value();
}

QSize QHCheckbox::sizeHint() const
{
    double width = QHCheckboxMark::side;
    double height = QHCheckboxMark::side;
    if (!m_labelHidden && !text().isEmpty()) {
        width += labelGap + QHTextLayout(text(), QHTextStyle::body).idealWidth();
        height = std::max(height, QHTextStyle::body.lineBoxHeight());
    }
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void QHCheckbox::checkStateSet()
{
    QAbstractButton::checkStateSet();
    follow();
}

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

void QHCheckbox::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF mark = markRect();
    QHCheckboxMark::paint(painter, mark, onAmount(), isEnabled(), context.appearance, context.iconStroke);
    if (!m_labelHidden && !text().isEmpty()) {
        const double lineHeight = QHTextStyle::body.lineBoxHeight();
        const double left = mark.right() + labelGap;
        QHTextLayout(text(), QHTextStyle::body)
            .draw(painter, QPointF(left, (height() - lineHeight) / 2), width() - left + 1,
                  QHColor::foreground.resolve(context.appearance));
    }
    if (hasFocus() && m_keyboardFocus) {
        // The keyboard focus: the mark's outline in the ring colour, inside the row's bounds.
        painter.setPen(QPen(QHColor::ring.resolve(context.appearance), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(QHShapeTokens::roundedRect(mark.adjusted(1, 1, -1, -1), markRadius - 1));
    }
}

} // namespace qh

namespace qh {

void QHCheckbox::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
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
