#pragma once

#include "core/Clock.h"
#include "ui/design/controls/ListClick.h"
#include "ui/design/tokens/QHColor.h"

#include <QAbstractButton>

#include <optional>

class QPainter;

namespace qh {

class QHAnimator;
class QHHoverTracker;

// The 24-point square of a checkbox: a rounded square of radius 4 filled with `primary` and
// outlined with `primary` when on, filled with `shadeWhite` and outlined with `border` when off,
// with a 20-point check in `primaryForeground` shown when on; half opaque when disabled. A change
// of the value cross-fades over 0.15 s, under reduce motion too, at once under static rendering.
class QHCheckboxMark : public QWidget {
    Q_OBJECT
public:
    static constexpr double side = 24;
    // Draws the mark in `rect` (24 square) `on` of the way from off (0) to on (1).
    static void paint(QPainter &painter, const QRectF &rect, double on, bool enabled, QHAppearance appearance,
                      double iconStroke);
    // The fill, outline and check colours `on` of the way from off to on.
    static QColor fillColor(double on, QHAppearance appearance);
    static QColor borderColor(double on, QHAppearance appearance);

    explicit QHCheckboxMark(bool isOn = false, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    bool isOn() const { return m_on; }
    void setOn(bool on);
    // How far the drawn mark is from off (0) to on (1).
    double onAmount() const;

    QSize sizeHint() const override { return {int(side), int(side)}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on;
    QHAnimator *m_amount;
};

// A checkbox in one of two sizes.
//
// Regular: the mark, 12 apart, then the label (text style body), or the mark alone with the
// label hidden. A click anywhere in the row, the gap included, or Space flips it; a change
// cross-fades the mark over 0.15 s (also under reduce motion, at once under static rendering).
// A focus ring shows on the mark only when the keyboard brought the focus.
//
// Small: a 16-point box in `primary`'s dawn shade whose check mark draws itself in, inside a
// 28-point click target (owners lay it out with `hitOutset` of overlap on each side); its border
// darkens while hovered. Under reduce motion the mark only fades, never drawn partly. Tabbed to,
// it wears the focus ring round the box. Its label is read out only: an "&" in it makes no Alt key.
//
// Small never changes the value itself: a click asks with toggleRequested() and the
// owner passes the new value back with setChecked(). When selectable, a click with Ctrl or Shift
// held asks selectRequested() instead.
//
// Disabled, the mark is half opaque and clicks do nothing. Assistive technologies see a check
// box with the label (or accessible name) and its state, and can toggle it.
class QHCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { Regular, Small };
    static constexpr int smallBoxSize = 16;
    static constexpr int hitOutset = 6;

    explicit QHCheckbox(const QString &label, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    QHCheckbox(Size size, const QString &label, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    Size size() const { return m_size; }

    // Hides QAbstractButton::setText, which makes an Alt key of an "&" in the text: a Small box's
    // label, a task's text renamed in place, stays something read out only.
    void setText(const QString &text);

    bool labelHidden() const { return m_labelHidden; }
    void setLabelHidden(bool hidden);

    // Whether Ctrl- and Shift-clicks ask to select rather than toggle (Small only).
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isSelectable() const { return m_selectable; }
    // What a click with these modifiers asks: select with the returned kind, or toggle (none).
    std::optional<ListClick> selection(Qt::KeyboardModifiers modifiers) const;

    // The mark's square and how far it shows "on" now (0 to 1).
    QRectF markRect() const;
    double onAmount() const;
    double markOpacity() const;
    // How much of the Small mark's tick is drawn (0 to 1).
    double markProgress() const;
    // The Small box's outline now.
    QColor borderColor() const;
    bool isHovered() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void toggleRequested();
    void selectRequested(qh::ListClick click);

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool ownerDecides() const { return m_size != Size::Regular; }
    void follow();
    void clickedWith(Qt::KeyboardModifiers modifiers);
    void paintSmall(QPainter &painter, QHAppearance look);

    Size m_size;
    bool m_labelHidden = false;
    bool m_keyboardFocus = false;
    bool m_selectable = false;
    bool m_placed = false;
    std::optional<Qt::KeyboardModifiers> m_clickModifiers;
    QHAnimator *m_on;
    QHHoverTracker *m_hover = nullptr; // Small only
    QHAnimator *m_border = nullptr;    // Small only: 0 resting, 1 hovered
};

} // namespace qh
