#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHIcon.h"

#include <QAbstractButton>
#include <QPainterPath>

#include <optional>

namespace qh {

class QHAnimator;
class QHHoverTracker;


// How a button whose label is one icon looks: six variants, five sizes, a permanent active look
// (a toggled tool) and an optional corner radius.
struct QHIconButtonStyle {
    enum class Variant { dark, rowAction, toolbar, muted, primary, utility };
    enum class Size { sm, compact, md, lg, xl };
    // A close button drawn with its own measures instead of the variant's: `close`, a 24-point
    // circle of the background at 85 % behind a 12-point x; `closeOnDark`, a 24-point x over the
    // dark widget that shows a faint white circle while hovered or pressed and answers within 12
    // points of its centre. Neither takes focus. `frostedClose`, a 28-point white circle over a
    // picture behind a 16-point dark x: the white at 0.6, springing to 0.8 while hovered; it
    // answers within its circle and takes the focus like an icon button.
    enum class Role { icon, close, closeOnDark, frostedClose };

    Variant variant = Variant::dark;
    Size size = Size::md;
    bool isActive = false;
    std::optional<double> radius = std::nullopt;
    Role role = Role::icon;

    friend bool operator==(const QHIconButtonStyle &, const QHIconButtonStyle &) = default;

    double side() const;
    double iconSize() const;
    // The stroke the style sets; none keeps the surrounding one.
    std::optional<double> iconStroke() const;
    // The corner radius in effect (a primary button is a circle and has none).
    double cornerRadius() const;
    QPainterPath shapePath(const QRectF &rect) const;
    QColor iconColor(QHAppearance appearance, bool highlighted) const;
    QColor fillColor(QHAppearance appearance, bool highlighted) const;
    double disabledOpacity() const;
    // The ease the colours change with, or none for an immediate change.
    std::optional<QHAnimation> stateAnimation() const;
};

// A square (primary: round) button around one icon. Highlighted while enabled and hovered,
// pressed or active; a hovered enabled button is drawn at 0.8 opacity.
class QHIconButton : public QAbstractButton {
    Q_OBJECT
public:
    // `label` is what assistive technology reads (an icon has no text of its own).
    QHIconButton(QHIconName icon, const QString &label, const QHIconButtonStyle &style = {}, QWidget *parent = nullptr);

    const QHIconButtonStyle &buttonStyle() const { return m_style; }
    void setButtonStyle(const QHIconButtonStyle &style);
    QHIconName iconName() const { return m_icon; }
    void setIconName(QHIconName icon);
    // An icon drawn at its own size keeps it; none takes the style's.
    void setIconSizeOverride(std::optional<double> size);
    // Likewise its stroke; none takes the style's, or the surrounding one.
    void setIconStrokeOverride(std::optional<double> width);
    // A label that carries its own colour keeps it in every state; none takes the variant's.
    void setIconColorOverride(const QHColorValue *color);
    // The icon's size, stroke and colour as drawn now.
    double drawnIconSize() const;
    double drawnIconStroke() const;
    QColor drawnIconColor() const;

    bool isHovered() const;
    bool isHighlighted() const;
    double highlightAmount() const;
    // The opacity the whole button is drawn with now.
    double opacity() const;
    // frostedClose: the white circle's opacity as drawn now.
    double circleOpacity() const;
    // The kit's focus ring, round the shape, while the keyboard brought the focus here.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintClose(QPainter &painter);
    bool hitButton(const QPoint &pos) const override;
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateHighlight();

    QHIconName m_icon;
    QHIconButtonStyle m_style;
    std::optional<double> m_iconSizeOverride;
    std::optional<double> m_iconStrokeOverride;
    const QHColorValue *m_iconColorOverride = nullptr;
    QHHoverTracker *m_hover;
    QHAnimator *m_highlight;
    bool m_keyboardFocus = false;
};

} // namespace qh
