/*
 * Paints two rail buttons by hand on top of QAbstractButton, which supplies clicking, focus and
 * the enabled state. Each constructor sets the accessible name, the keyboard focus policy and a
 * hover tracker whose changes trigger a repaint; paintEvent then reads the hover state afresh. The
 * shared base remembers how focus arrived, and each paintEvent ends by letting it draw the focus
 * ring over the finished button.
 */
#include "ui/meetings/questions/ChatRailButtons.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

const QHTextStyle &labelStyle()
{
    // Built on first use, then shared by sizeHint() and paintEvent(), so the label is measured in
    // the same font it is drawn in.
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 14, 550, false, {}}, 20, 0, false};
    return style;
}

void registerAccessible()
{
    // The static's initialiser runs once per process, so whichever button is built first registers
    // both classes. The strings must match the namespace-qualified class names Qt reports;
    // renaming a class means changing its string too.
    static const bool registered = [] {
        for (const char *name : {"qh::RailBackButton", "qh::RailNewChatButton"})
            registerControlAccessible(name, [](QObject *o) -> QAccessibleInterface * {
                return new QHButtonAccessible(static_cast<QWidget *>(o));
            });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

void RailButtonBase::focusInEvent(QFocusEvent *event)
{
    // Any other reason, such as a mouse click or the window becoming active again, leaves the flag
    // false, so the button can hold focus without a ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void RailButtonBase::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void RailButtonBase::paintFocusRing(QPainter &painter, const QRectF &box) const
{
    if (!showsFocusRing())
        return;
    // RailNewChatButton may have lowered the opacity to half before calling this.
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    // The 2-wide pen is centred on a path 1 inside the box, so the stroke stays within the widget
    // and isn't clipped. Radius 7 is the buttons' corner radius of 8 less that inset.
    painter.strokePath(QHShapeTokens::roundedRect(box.adjusted(1, 1, -1, -1), 7),
                       QPen(QHColor::ring.resolve(QHDrawContext::of(this).appearance), 2));
}

RailBackButton::RailBackButton(const QString &label, const Clock &clock, QWidget *parent)
    : RailButtonBase(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant, clock))
{
    registerAccessible();
    // The button draws only a chevron, so the label reaches the user through accessibility alone.
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QHPointerModifier::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

void RailBackButton::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Same size as sizeHint(), which the Fixed size policy makes layouts keep.
    const QRectF box(0, 0, 32, 32);
    painter.fillPath(QHShapeTokens::roundedRect(box, 8),
                     (m_hover->isHovered() ? QHColor::secondaryHover : QHColor::backgroundSecondary).resolve(look));
    QHIcon::paint(painter, box, QHIconName::chevronLeft, QHColor::foreground.resolve(look), {16, {}, false});
    paintFocusRing(painter, box);
}

RailNewChatButton::RailNewChatButton(const QString &title, const Clock &clock, QWidget *parent)
    : RailButtonBase(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant, clock))
{
    registerAccessible();
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QHPointerModifier::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

QSize RailNewChatButton::sizeHint() const
{
    const double label = QFontMetricsF(labelStyle().font()).horizontalAdvance(text());
    // Left padding, icon, gap, label, right padding. A label 63.4 wide gives 111.4, rounded up to
    // 112; paintEvent() then has 112 - 36 - 12 = 64 for the text. Rounding down would cut its end.
    return {int(std::ceil(12 + 16 + 8 + label + 12)), 32};
}

void RailNewChatButton::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    const QRectF box(rect());
    // A disabled button shows no hover fill, even with the pointer over it.
    if (isEnabled() && m_hover->isHovered())
        painter.fillPath(QHShapeTokens::roundedRect(box, 8), QHColor::ghostHover.resolve(look));
    const QColor ink = QHColor::foreground.resolve(look);
    QHIcon::paint(painter, QRectF(12, 0, 16, box.height()), QHIconName::plus, ink, {16, {}, false});
    painter.setFont(labelStyle().font());
    painter.setPen(ink);
    painter.drawText(QRectF(12 + 16 + 8, 0, box.width() - 36 - 12, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    paintFocusRing(painter, box);
}

} // namespace qh

#include "moc_ChatRailButtons.cpp"
