#pragma once

#include "core/Clock.h"
#include "ui/design/Hover.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHIcon.h"
#include "ui/design/QHTextStyle.h"

#include <QAbstractButton>

#include <optional>

namespace qh {

class QHHoverTracker;

// The colours of a capsule chip: text and fill at rest and while hovered, and its 1-point inner
// border.
struct CapsuleChipColors {
    const QHColorValue *text;
    const QHColorValue *hoveredText;
    const QHColorValue *fill;
    const QHColorValue *hoveredFill;
    const QHColorValue *border;

    static CapsuleChipColors askPill();
    static CapsuleChipColors promptChip(bool prominent);
};

// A one-line capsule button: the label cut with an ellipsis rather than growing the capsule,
// 12 points of padding at the sides, a fixed height. No pressed or disabled look of its own;
// the pointing hand shows while enabled (when the user's setting allows). Main thread.
class CapsuleChipButton : public QAbstractButton {
    Q_OBJECT
public:
    CapsuleChipButton(const QString &text, CapsuleChipColors colors, QHTextStyle style, double height,
                      QHHoverMotion motion, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    void setLeadingIcon(std::optional<QHIconName> icon);
    // An icon after the label instead ("Past chats ↗"); it takes the label's colour.
    void setTrailingIcon(std::optional<QHIconName> icon);
    double chipHeight() const { return m_height; }
    const CapsuleChipColors &colors() const { return m_colors; }
    const QHTextStyle &textStyle() const { return m_style; }
    bool isHovered() const;
    QHHoverTracker *hoverTracker() const { return m_hover; }
    // The label as drawn in the current width.
    QString shownText() const;
    QColor currentTextColor() const;
    QColor currentFillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    double labelWidth() const;

    CapsuleChipColors m_colors;
    QHTextStyle m_style;
    double m_height;
    std::optional<QHIconName> m_icon;
    bool m_iconTrails = false;
    QHHoverTracker *m_hover;
};

// The ask bar's pills and skill chips, at the height the caller chooses; the label brings its
// own text style.
class AskPillButton final : public CapsuleChipButton {
    Q_OBJECT
public:
    AskPillButton(const QString &text, double height, const QHTextStyle &style = QHTextStyle::captionMedium,
                  QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
};

// A ready-made prompt beside a question field, 28 points high, plain or prominent.
class PromptChipButton final : public CapsuleChipButton {
    Q_OBJECT
public:
    explicit PromptChipButton(const QString &text, bool prominent = false, QWidget *parent = nullptr,
                              const Clock &clock = SystemClock::monotonic());
    bool isProminent() const { return m_prominent; }
    // Figtree 12, weight 550, line height 16.
    static const QHTextStyle &pillTextStyle();

private:
    bool m_prominent;
};

// A small text action inside a row's line ("Write notes", "Retry"): always underlined, in the
// row's own text colour until hovered, then in the foreground colour; half opacity when
// disabled. A pressed action looks hovered. Main thread.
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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHTextStyle m_style;
    std::optional<QHDynamicColor> m_rest;
    QHHoverTracker *m_hover;
};

} // namespace qh
