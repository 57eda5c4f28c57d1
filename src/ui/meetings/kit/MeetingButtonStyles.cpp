#include "ui/meetings/kit/MeetingButtonStyles.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

void registerAccessible()
{
    static const bool registered = [] {
        registerControlAccessible("qh::InlineRowActionButton", [](QObject *o) -> QAccessibleInterface * {
            return new QHButtonAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// ---- InlineRowActionButton ---------------------------------------------------------------------

InlineRowActionButton::InlineRowActionButton(const QString &text, const QHTextStyle &style, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_style(style), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock))
{
    registerAccessible();
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    QHPointerModifier::attach(this);
}

void InlineRowActionButton::setRestColor(std::optional<QHDynamicColor> color)
{
    m_rest = color;
    update();
}

bool InlineRowActionButton::isHovered() const
{
    return m_hover->isHovered();
}

QColor InlineRowActionButton::currentTextColor() const
{
    const QHAppearance appearance = QHDrawContext::of(this).appearance;
    const QColor rest = m_rest ? m_rest->resolve(appearance) : palette().color(QPalette::WindowText);
    // Hover follows the pointer even when disabled; only the opacity tells disabled apart.
    return mixColors(rest, QHColor::foreground.resolve(appearance), m_hover->progress());
}

QSize InlineRowActionButton::sizeHint() const
{
    const double w = QFontMetricsF(m_style.font()).horizontalAdvance(text());
    return {int(std::ceil(w)), int(std::ceil(m_style.lineBoxHeight()))};
}

void InlineRowActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(currentOpacity());
    QFont font = m_style.font();
    font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(currentTextColor());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (showsFocusRing()) {
        // At full strength on a disabled action too: the keyboard's place must show.
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        painter.strokePath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4),
                           QPen(QHColor::ring.resolve(QHDrawContext::of(this).appearance), 2));
    }
}

void InlineRowActionButton::focusInEvent(QFocusEvent *event)
{
    // Tabbed to: the user needs to see that the keyboard is on the row's action. A click leaves
    // no ring, as on the kit's buttons.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void InlineRowActionButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

} // namespace qh

#include "moc_MeetingButtonStyles.cpp"
