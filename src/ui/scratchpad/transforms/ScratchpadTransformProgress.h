#pragma once

#include <QAbstractButton>
#include <QWidget>

class QFocusEvent;
class QGraphicsOpacityEffect;

namespace qh {

class QHFrameTimeline;
class QHHoverTracker;

// Three dots breathing one after the other while a transform runs; still under reduced motion.
class ScratchpadWorkingDots final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadWorkingDots)
public:
    explicit ScratchpadWorkingDots(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {23, 5}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool reduceMotion() const;
    QHFrameTimeline *m_timeline;
};

// The row that stands in for the follow-up field while a transform runs: the working dots,
// which turn into a stop square under the pointer; a click or Escape stops the transform.
// Not a kit control: working dots that turn into a stop square under the pointer.
class ScratchpadTransformProgress final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadTransformProgress)
public:
    explicit ScratchpadTransformProgress(QWidget *parent = nullptr);
    // The pointer turns the dots into the stop square only where a click stops.
    QSize sizeHint() const override { return {28, 25}; }
    bool isHovered() const;
    // While the keyboard brought the focus here (a click leaves none).
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    ScratchpadWorkingDots *m_dots;
    QHHoverTracker *m_hover;
    QGraphicsOpacityEffect *m_dotsFade = nullptr;
    bool m_keyboardFocus = false;
};

} // namespace qh
