/*
 * Draws a toggle pin on top of the toolbar icon button and keeps its tooltip, spoken value and
 * painting in step with one flag. setPinned changes that flag and then refreshes all three;
 * paintEvent and stateText only read it. Clicks are not handled here, so the flag moves only when
 * a caller uses setPinned.
 */
#include "ui/meetings/notepad/NotepadPinButton.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/overlays/InWindowTooltipModifier.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QAccessible>
#include <QAccessibleValueChangeEvent>
#include <QPainter>
#include <QPen>

namespace qh {

namespace {

constexpr double kPinSize = 14;
constexpr double kPinStroke = 2.25;

class PinAccessible final : public QHButtonAccessible {
public:
    explicit PinAccessible(NotepadPinButton *button)
        : QHButtonAccessible(button)
    {}
    QString text(QAccessible::Text t) const override
    {
        // Only the value is answered here; the name and other texts come from the base class.
        if (t == QAccessible::Value)
            return static_cast<NotepadPinButton *>(widget())->stateText();
        return QHButtonAccessible::text(t);
    }
};

} // namespace

NotepadPinButton::NotepadPinButton(QWidget *parent)
    : QHIconButton(QHIconName::pin, tr("Keep in Front"),
                   QHIconButtonStyle{QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::md}, parent)
{
    registerControlAccessible("qh::NotepadPinButton", [](QObject *o) -> QAccessibleInterface * {
        return new PinAccessible(static_cast<NotepadPinButton *>(o));
    });
    setIconSizeOverride(kPinSize);
    // The notepad's window opens no other: its tooltips are drawn inside it.
    m_tooltip = InWindowTooltipModifier::attach(this, tr("Keep in Front"));
}

void NotepadPinButton::setPinned(bool pinned)
{
    // Setting the same state again stops here, so a screen reader isn't told of a change that
    // didn't happen.
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    m_tooltip->setText(pinned ? tr("Stop Keeping in Front") : tr("Keep in Front"));
    // stateText reads m_pinned, so the event must be built after the flag is stored or it would
    // carry the old value.
    QAccessibleValueChangeEvent change(this, stateText());
    QAccessible::updateAccessibility(&change);
    update();
}

QString NotepadPinButton::stateText() const
{
    return m_pinned ? tr("On") : tr("Off");
}

void NotepadPinButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const QHIconButtonStyle &style = buttonStyle();
    const double side = style.side();
    // Centred in the widget whatever its size: with a side of 32 in a 40 by 40 widget, the box
    // starts at (4, 4).
    const QRectF box(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The toolbar's hover fill, as every toolbar button has it.
    const double h = isEnabled() ? highlightAmount() : 0;
    const QColor fill =
        mixColors(style.fillColor(context.appearance, false), style.fillColor(context.appearance, true), h);
    if (fill.alpha() > 0)
        painter.fillPath(style.shapePath(box), fill);
    const QColor ink = (m_pinned ? QHColor::foreground : QHColor::foregroundTertiary).resolve(context.appearance);
    // Painter rotation turns about the origin, so the box's centre is moved there and back;
    // otherwise the pin would swing around the widget's top-left corner.
    painter.translate(box.center());
    painter.rotate(45);
    painter.translate(-box.center());
    QHIcon::paint(painter, box, QHIconName::pin, ink, {kPinSize, kPinStroke, m_pinned}, kPinSize, kPinStroke);
    // The kit's ring, as the toolbar's other buttons wear it when the keyboard is on them.
    if (showsFocusRing()) {
        // The ring must not inherit the pin's tilt or the button's opacity.
        painter.resetTransform();
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        // A 2-wide pen straddles its path, so the 1-unit inset puts the ring's outer edge on the
        // box's edge.
        painter.strokePath(style.shapePath(box.adjusted(1, 1, -1, -1)), QPen(QHColor::ring.resolve(context.appearance), 2));
    }
}

} // namespace qh

#include "moc_NotepadPinButton.cpp"
