#pragma once

#include "ui/widget/control/WidgetGeometry.h"

#include <QPointF>
#include <QWidget>

#include <functional>

namespace qh::widget {

// The widget surface's requests. Points are the pointer's global position (Qt coordinates);
// a handler nobody set does nothing.
struct WidgetInteractionHandlers {
    std::function<void(bool)> onHover = [](bool) {};
    std::function<void()> onClick = [] {};
    std::function<void(QPointF)> onDragBegan = [](QPointF) {};
    std::function<void(QPointF)> onDragMoved = [](QPointF) {};
    std::function<void(QPointF)> onDrop = [](QPointF) {};
    std::function<void(QPointF)> showMenu = [](QPointF) {};
    std::function<void(WidgetEdge)> onMove = [](WidgetEdge) {};
    // X11: a drag whose button release never arrives (the grab was broken, the window went
    // away) ends here instead of staying a drag until Escape.
    std::function<void()> onDragCancelled = [] {};
};

// Press, drag and release of the primary button: a press that moves 5 points or more becomes a
// drag; a release is a click or a drop. The phase is reset before a handler runs.
class WidgetPointerGesture {
public:
    enum class Phase { Idle, Pressed, Dragging };
    static constexpr double dragThreshold = 5;

    Phase phase() const { return m_phase; }
    QPointF pressLocation() const { return m_press; }

    void press(QPointF location);
    void drag(QPointF location, const WidgetInteractionHandlers &handlers);
    void release(QPointF location, const WidgetInteractionHandlers &handlers);
    // The press or drag ended without a release; a drag reports its cancellation.
    void abandon(const WidgetInteractionHandlers &handlers);

private:
    Phase m_phase = Phase::Idle;
    QPointF m_press;
};

// The transparent surface over the pill: turns mouse input into the handlers' requests and is
// an accessible button with the press action, one move action per other edge and "Show Menu".
// Where the scratchpad button covers the pill's end, clicks fall through to it.
class WidgetInteractionView : public QWidget {
    Q_OBJECT
public:
    explicit WidgetInteractionView(QWidget *parent = nullptr);

    void setHandlers(WidgetInteractionHandlers handlers) { m_handlers = std::move(handlers); }
    const WidgetInteractionHandlers &handlers() const { return m_handlers; }
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setEdge(WidgetEdge edge);
    WidgetEdge edge() const { return m_edge; }
    void setScratchpadOverlap(double overlap);
    double scratchpadOverlap() const { return m_overlap; }
    const WidgetPointerGesture &gesture() const { return m_gesture; }

    // Whether a point in the view's own coordinates takes the mouse.
    bool isHit(QPointF local) const;

    // Accessibility: the custom actions' names in order, and carrying one out. "Show Menu"
    // reports false when the view is in no window.
    QStringList customActionNames() const;
    bool performCustomAction(const QString &name);
    void performPress();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateMask();

    WidgetInteractionHandlers m_handlers;
    QString m_label;
    WidgetEdge m_edge = WidgetEdge::Bottom;
    double m_overlap = 0;
    WidgetPointerGesture m_gesture;
};

QString moveActionName(WidgetEdge edge);
QString showMenuActionName();

} // namespace qh::widget
