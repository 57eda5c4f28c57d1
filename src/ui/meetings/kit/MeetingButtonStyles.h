#pragma once

#include "core/Clock.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>

#include <optional>

namespace qh {

class QHHoverTracker;

// A small text action inside a row's line ("Write notes", "Retry"): always underlined, in the
// row's own text colour until hovered, then in the foreground colour; half opacity when
// disabled. A pressed action looks hovered. Main thread.
// Not a kit control: an always-underlined action in the row's own text colour; the kit's link
// buttons take their own colours.
class InlineRowActionButton final : public QAbstractButton {
    Q_OBJECT
public:
    InlineRowActionButton(const QString &text, const QHTextStyle &style, QWidget *parent = nullptr,
                          const Clock &clock = SystemClock::monotonic());

    // The row's colour for the label at rest; none: the inherited text colour.
    void setRestColor(std::optional<QHDynamicColor> color);
    bool isHovered() const;
    QHHoverTracker *hoverTracker() const { return m_hover; }
    QColor currentTextColor() const;
    double currentOpacity() const { return isEnabled() ? 1.0 : 0.5; }
    // The kit's focus ring round the label, while the keyboard brought the focus here.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QHTextStyle m_style;
    std::optional<QHDynamicColor> m_rest;
    QHHoverTracker *m_hover;
    bool m_keyboardFocus = false;
};

} // namespace qh
