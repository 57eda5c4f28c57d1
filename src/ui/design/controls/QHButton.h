#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QPainterPath>

#include <optional>

class QGraphicsOpacityEffect;

namespace qh {

class QHAnimator;
class QHHoverTracker;
class QHSpinner;

// How a text button looks: eight variants in two families (filled and link), four sizes, two
// corner shapes, a loading state and whether it stretches across its container.
struct QHButtonStyle {
    enum class Variant { primary, secondary, ghost, outline, destructive, link, linkSecondary, lumen };
    enum class Size { xs, sm, md, lg };
    enum class Shape { rounded, pill };

    Variant variant = Variant::primary;
    Size size = Size::md;
    Shape shape = Shape::rounded;
    bool isLoading = false;
    bool fillsWidth = false;
    // The label stands at the leading padding rather than in the middle (a full-width button
    // whose text lines up with the text around it).
    bool leadingLabel = false;

    friend bool operator==(const QHButtonStyle &, const QHButtonStyle &) = default;

    bool isLinkFamily() const { return variant == Variant::link || variant == Variant::linkSecondary; }
    // The fixed height of the filled family; link buttons follow their label.
    std::optional<double> height() const;
    double horizontalPadding() const;
    double verticalPadding() const;
    const QHTextStyle &textStyle() const;
    double iconSize() const;
    double spinnerSize() const;
    // The label's colour token (the spinner's while loading) and its colour in a look.
    QHDynamicColor labelInk() const;
    QColor labelColor(QHAppearance appearance) const { return labelInk().resolve(appearance); }
    // The fill at rest and when active (hovered or pressed while enabled); transparent for none.
    QColor fillColor(QHAppearance appearance, bool active) const;
    bool hasBorder() const { return variant == Variant::outline; }
    double cornerRadius(const QRectF &rect) const;
    // The outline of fill, border and hit area.
    QPainterPath shapePath(const QRectF &rect) const;
    // The whole button's size for a label of `labelSize`.
    QSizeF sizeFor(const QSizeF &labelSize) const;
};

// A text button drawn with QHButtonStyle. Hover comes from the pointer entering and leaving the
// button, press from the button's own down state, focus from the keyboard; a disabled button
// keeps its rest colours at half opacity. Loading hides the label (keeping its place) behind the
// kit's spinner, centred in the label's colour; it does not disable the button.
class QHButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QHButton(const QString &text, const QHButtonStyle &style = {}, QWidget *parent = nullptr,
                      const Clock &clock = SystemClock::monotonic());

    const QHButtonStyle &buttonStyle() const { return m_style; }
    void setButtonStyle(const QHButtonStyle &style);
    void setLoading(bool loading);
    bool isLoading() const { return m_style.isLoading; }
    void setLeadingIcon(std::optional<QHIconName> icon);
    std::optional<QHIconName> leadingIcon() const { return m_icon; }
    // Between the leading icon and the text: 6 unless this button's label is given another.
    void setLabelGap(double gap);
    // An icon after the text (a menu button's chevron), at its own size and stroke, `gap` after it.
    struct TrailingIcon {
        QHIconName name;
        double size = 12;
        double stroke = 2.5;
        double gap = 6;
        bool operator==(const TrailingIcon &) const = default;
    };
    void setTrailingIcon(std::optional<TrailingIcon> icon);
    const std::optional<TrailingIcon> &trailingIcon() const { return m_trailing; }

    bool isHovered() const;
    // Enabled and hovered or pressed: the active fill shows.
    bool isActive() const;
    // 0 at rest, 1 with the active look (springs between).
    double activeAmount() const;
    // 1 while loading (the spinner), 0 otherwise (the label).
    double loadingAmount() const;
    // The spinner shown while loading (hidden otherwise).
    QHSpinner *spinner() const { return m_spinner; }
    bool showsUnderline() const;
    // The link underline as drawn now: 0 gone, 1 fully there (springs between with the hover).
    double underlineAmount() const;
    bool showsFocusRing() const;
    QSizeF labelSize() const;
    // Where the label (icon and text) is drawn in the button.
    QRectF labelRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateActive();
    void updateSpinner();

    QHButtonStyle m_style;
    std::optional<QHIconName> m_icon;
    std::optional<double> m_labelGap;
    std::optional<TrailingIcon> m_trailing;
    QHHoverTracker *m_hover;
    QHAnimator *m_active;
    QHAnimator *m_loading;
    QHAnimator *m_underline;
    QHSpinner *m_spinner;
    QGraphicsOpacityEffect *m_spinnerOpacity = nullptr;
    bool m_keyboardFocus = false;
};

// The accessible side of the design system's buttons: a push button (or the role given) named
// by its accessible name or text, that says when it is pressed, busy or checked and that
// assistive technology can press.
class QHButtonAccessible : public QAccessibleWidget {
public:
    explicit QHButtonAccessible(QWidget *widget, QAccessible::Role role = QAccessible::Button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

protected:
    QAbstractButton *button() const;
};

// A button that is one of a list's choices (a sidebar's page, a picker's row): heard as selected
// while `isSelected` says so, never as a toggle that is on or off. `selectable` also says it can
// be chosen (a picker's rows, which the keys move through).
class QHChoiceButtonAccessible final : public QHButtonAccessible {
public:
    using IsSelected = bool (*)(const QWidget *);
    QHChoiceButtonAccessible(QWidget *widget, IsSelected isSelected, bool selectable = false);

    QAccessible::State state() const override;

private:
    IsSelected m_isSelected;
    bool m_selectable;
};

// Makes `factory` give the accessible interface of every object whose class is `className`
// (as its meta-object names it, "qh::QHButton"). Controls register themselves on first use.
using QHAccessibleFactory = QAccessibleInterface *(*)(QObject *object);
void registerControlAccessible(const char *className, QHAccessibleFactory factory);
bool hasControlAccessible(const char *className);

} // namespace qh
