#pragma once

#include "ui/design/tokens/QHColor.h"

#include <QAbstractButton>

namespace qh {

class QHAnimator;

// The on/off switch: the label, 8 px, then a capsule track whose round thumb slides to the
// trailing end when on. Only the track reacts to the pointer; it flips on release. Assistive
// technology sees a check box with the label and the state, also when the label is hidden.
class QHSwitch : public QAbstractButton {
    Q_OBJECT
public:
    enum class ControlSize { mini, small, regular, large, extraLarge };

    explicit QHSwitch(const QString &label, QWidget *parent = nullptr);

    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size);
    bool labelHidden() const { return m_labelHidden; }
    void setLabelHidden(bool hidden);

    bool isCompact() const { return m_controlSize == ControlSize::mini || m_controlSize == ControlSize::small; }
    QSizeF trackSize() const;
    double thumbDiameter() const { return trackSize().height() - 4; }
    double thumbTravel() const { return trackSize().width() - thumbDiameter() - 4; }
    // The track and the thumb as drawn now, in the switch's coordinates.
    QRectF trackRect() const;
    QRectF thumbRect() const;
    double thumbScale() const;
    bool pressEffect() const;
    QColor trackColor(QHAppearance appearance) const;
    QColor thumbColor(QHAppearance appearance) const;
    double opacity() const { return isEnabled() ? 1.0 : 0.5; }
    // Reached by the keyboard (Tab, Backtab, a shortcut): the kit's ring round the track shows
    // where the focus is. A click that focused the switch shows none.
    bool showsFocusRing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void checkStateSet() override;

private:
    void follow(bool animated);
    void updatePress();

    ControlSize m_controlSize = ControlSize::regular;
    bool m_labelHidden = false;
    QHAnimator *m_position; // 0 off, 1 on
    QHAnimator *m_colour;   // 0 off colour, 1 on colour
    QHAnimator *m_scale;
};

} // namespace qh
