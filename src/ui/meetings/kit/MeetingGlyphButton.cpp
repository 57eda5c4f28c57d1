#include "ui/meetings/kit/MeetingGlyphButton.h"

#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/controls/QHProgress.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>

namespace qh {

namespace {

// A push button whose value is the glyph button's own state word.
class GlyphButtonAccessible : public QHButtonAccessible {
public:
    using QHButtonAccessible::QHButtonAccessible;
    QString text(QAccessible::Text t) const override
    {
        const QString &value = static_cast<const MeetingGlyphButton *>(object())->accessibleValue();
        if (t == QAccessible::Value)
            return value;
        // The bus carries no text value for a button, and its description is the bubble's
        // words: the state word is said after the name.
        if (t == QAccessible::Name && !value.isEmpty()) {
            const QString name = QHButtonAccessible::text(t);
            return name.isEmpty() ? value : name + QStringLiteral(", ") + value;
        }
        return QHButtonAccessible::text(t);
    }
};

} // namespace

MeetingGlyphButton::MeetingGlyphButton(QHIconName icon, const QString &label, const QHIconButtonStyle &style, QWidget *parent,
                                       const Clock &clock)
    : QHIconButton(icon, label, style, parent)
    , m_timeline(new QHFrameTimeline(this, [this] { return !m_spinPeriod || isStatic(); }, clock))
{
    if (!hasControlAccessible("qh::MeetingGlyphButton"))
        registerControlAccessible("qh::MeetingGlyphButton",
                                  [](QObject *o) -> QAccessibleInterface * { return new GlyphButtonAccessible(static_cast<QWidget *>(o)); });
}

void MeetingGlyphButton::setAccessibleValue(const QString &value)
{
    if (value == m_accessibleValue)
        return;
    m_accessibleValue = value;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, value);
        QAccessible::updateAccessibility(&change);
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
}

bool MeetingGlyphButton::isStatic() const
{
    return env::value(this, qhStaticRendering);
}

double MeetingGlyphButton::turn() const
{
    const double spin = m_spinPeriod && !isStatic() ? QHProgressMath::rotation(m_timeline->now(), *m_spinPeriod) : 0.0;
    return m_turn + spin;
}

void MeetingGlyphButton::setTurn(double degrees)
{
    if (degrees == m_turn)
        return;
    m_turn = degrees;
    update();
}

void MeetingGlyphButton::setSpinPeriod(std::optional<double> seconds)
{
    if (seconds && !(*seconds > 0))
        seconds.reset();
    if (seconds == m_spinPeriod)
        return;
    m_spinPeriod = seconds;
    m_timeline->refresh();
    update();
}

bool MeetingGlyphButton::isSpinning() const
{
    return m_spinPeriod && !isStatic();
}

void MeetingGlyphButton::setSecondGlyph(std::optional<QHIconName> icon)
{
    m_second = icon;
    update();
}

void MeetingGlyphButton::setSecondAmount(double amount)
{
    amount = std::clamp(amount, 0.0, 1.0);
    if (amount == m_secondAmount)
        return;
    m_secondAmount = amount;
    update();
}

void MeetingGlyphButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    const QHIconButtonStyle &style = buttonStyle();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const double side = style.side();
    const QRectF box(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const double h = isEnabled() ? highlightAmount() : 0;
    const QColor fill = mixColors(style.fillColor(context.appearance, false), style.fillColor(context.appearance, true), h);
    if (fill.alpha() > 0)
        painter.fillPath(style.shapePath(box), fill);
    const QColor ink = mixColors(style.iconColor(context.appearance, false), style.iconColor(context.appearance, true), h);
    const double iconSize = style.iconSize();
    const double stroke = style.iconStroke().value_or(env::value(this, qhIconStroke));
    const double base = painter.opacity();
    const double second = m_second ? m_secondAmount : 0.0;
    if (second < 1) {
        // Turned and spun as the kit's spinning icon draws itself.
        painter.setOpacity(base * (1 - second));
        QHSpinningIcon::paint(painter, box, iconName(), ink, {iconSize, stroke, false}, turn(), iconSize, stroke,
                              context.textShift);
    }
    if (m_second && second > 0) {
        painter.setOpacity(base * second);
        QHIcon::paint(painter, box, *m_second, ink, {iconSize, stroke, false}, iconSize, stroke, context.textShift);
    }
    // The kit's ring, as every icon button the keyboard reaches wears it.
    if (showsFocusRing()) {
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        painter.strokePath(style.shapePath(box.adjusted(1, 1, -1, -1)), QPen(QHColor::ring.resolve(context.appearance), 2));
    }
}

} // namespace qh

#include "moc_MeetingGlyphButton.cpp"
