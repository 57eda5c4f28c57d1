#pragma once

#include "core/Clock.h"
#include "ui/design/ListSelection.h"

#include <QAbstractButton>

namespace qh {

class QHAnimator;
class QHHoverTracker;

// The square check box in front of a task: a 16-point box with a check mark that draws itself
// in, inside a 28-point click target (owners lay it out with 6 points of overlap on each side).
// A plain click asks to toggle; a click with Ctrl or Shift held asks to select instead when the
// owner listens for selection. It never changes the task: the owner passes the new state back.
class TaskCheckbox final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int boxSize = 16;
    static constexpr int hitOutset = 6;

    TaskCheckbox(bool isOn, const QString &label, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    bool isOn() const { return m_on; }
    void setOn(bool on);
    const QString &label() const { return m_label; }
    void setLabel(const QString &label);
    // Whether Ctrl- and Shift-clicks select rather than toggle.
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isSelectable() const { return m_selectable; }

    bool isHovered() const;
    // How much of the check mark shows (0 to 1) and how opaque it is.
    double markProgress() const;
    double markOpacity() const;
    QRectF boxRect() const;
    QColor borderColor() const;

    // What a press with these modifiers does: select with the returned kind, or toggle (none).
    std::optional<ListClick> selection(Qt::KeyboardModifiers modifiers) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void toggleRequested();
    void selectRequested(qh::ListClick click);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pressed(Qt::KeyboardModifiers modifiers);

    bool m_on;
    QString m_label;
    bool m_selectable = false;
    std::optional<Qt::KeyboardModifiers> m_clickModifiers;
    QHHoverTracker *m_hover;
    QHAnimator *m_mark;   // opacity and progress of the check mark
    QHAnimator *m_border; // 0 resting, 1 hovered
};

} // namespace qh
