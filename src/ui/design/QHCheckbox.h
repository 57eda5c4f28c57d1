#pragma once

#include "core/Clock.h"
#include "ui/design/QHColor.h"

#include <QAbstractButton>

class QPainter;

namespace qh {

class QHAnimator;

// The 24-point square of a checkbox: a rounded square of radius 4 filled with `primary` and
// outlined with `primary` when on, filled with `shadeWhite` and outlined with `border` when off,
// with a 20-point check in `primaryForeground` shown when on; half opaque when disabled.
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

    explicit QHCheckboxMark(bool isOn = false, QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);

    QSize sizeHint() const override { return {int(side), int(side)}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on;
};

// A checkbox: the mark, 12 apart, then the label (text style body), or the mark alone with the
// label hidden. A click anywhere in the row, the gap included, or Space flips it; a change
// cross-fades the mark over 0.15 s (also under reduce motion, at once under static rendering).
// A focus ring shows on the mark only when the keyboard brought the focus.
// Disabled, the mark is half opaque and clicks do nothing. Assistive technologies see a check
// box with the label and its state, and can toggle it.
class QHCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit QHCheckbox(const QString &label, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    bool labelHidden() const { return m_labelHidden; }
    void setLabelHidden(bool hidden);

    // The mark's square and how far it shows "on" now (0 to 1).
    QRectF markRect() const;
    double onAmount() const;
    double markOpacity() const { return isEnabled() ? 1.0 : 0.5; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void follow();

    bool m_labelHidden = false;
    bool m_keyboardFocus = false;
    QHAnimator *m_on;
};

} // namespace qh
