#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QVariantAnimation;

namespace qh {

// The round button beside the idle pill that opens or closes the scratchpad: a 30-px black
// circle with its note icon, lighter while the pointer rests on it. A press that is released
// outside does nothing. It never takes the focus, so the first click on it acts even while
// another application is active. An accessible button named "Scratchpad".
// Not a kit control: a floating round button that acts without taking the focus from another
// application.
class WidgetScratchpadButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 30;
    explicit WidgetScratchpadButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }
    bool isHovered() const { return m_hovered; }
    // Draws the hovered look without a pointer (the screens).
    void setHovered(bool hovered);

    std::function<void(bool)> onHover;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
    double m_hoverAmount = 0; // 0 at rest, 1 hovered; the colours cross-fade between
    QPointer<QVariantAnimation> m_animation;
};

} // namespace qh
