#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

class QWidget;

namespace qh {

// What the scratchpad's window layer needs of the desktop: screens, the pointer, the window that
// was active before a panel came up, and how a panel is shown and activated. Geometry is in the
// placement rules' coordinates (bottom left of the main screen, y up; see ScratchpadPlacement).
// The Qt implementation below takes the X11 parts as hooks from the application's wiring; tests
// stand in for all of it. Main thread.
class ScratchpadWindowSystem {
public:
    struct Screen {
        QRectF frame;
        QRectF visible;
        bool operator==(const Screen &) const = default;
    };
    // The active window of another application, to give the keyboard back to.
    struct FrontWindow {
        quint64 window = 0;
        std::optional<qint32> process;
        bool operator==(const FrontWindow &) const = default;
    };

    virtual ~ScratchpadWindowSystem() = default;

    // The main screen first.
    virtual QList<Screen> screens() const = 0;
    // The bottom edge of the main screen in Qt's global coordinates (for ScratchpadPlacement::flip).
    virtual qreal mainBottom() const = 0;
    virtual QPointF pointer() const = 0;
    virtual std::optional<FrontWindow> frontWindow() const = 0;
    virtual qint32 ownProcess() const = 0;
    // Whether one of our windows is the active window.
    virtual bool applicationActive() const = 0;
    // A visible window of ours that is neither a panel nor a popup (the main window, settings).
    virtual bool ordinaryWindowShowing() const = 0;
    virtual bool isAlive(const FrontWindow &front) const = 0;
    virtual void activate(const FrontWindow &front) = 0;
    // Shows the panel above the others and asks for it to become the active window.
    virtual void orderFront(QWidget *panel) = 0;
    virtual void orderOut(QWidget *panel) = 0;
    virtual bool isKey(const QWidget *panel) const = 0;
    virtual bool reduceMotion() const = 0;
    // Our own visible windows, front to back (window ids); empty when unknown.
    virtual QList<quint64> stackingFrontToBack() const = 0;
};

// The window system over Qt: screens from QScreen, the pointer from QCursor, key status from
// QWidget::isActiveWindow. The active window's record, its activation and the panel's activation
// are the hooks (X11 in the application); without them nothing is recorded or handed back and a
// panel is activated through Qt alone.
class ScratchpadQtWindowSystem final : public ScratchpadWindowSystem {
public:
    std::function<std::optional<FrontWindow>()> queryFront;
    std::function<bool(const FrontWindow &)> frontAlive;
    std::function<void(const FrontWindow &)> activateFront;
    std::function<void(QWidget *)> present;
    // Made ready for the desktop once, before a panel's first presentation (its window hints).
    std::function<void(QWidget *)> configure;
    std::function<bool()> reducedMotion;
    std::function<QList<quint64>()> stacking;

    QList<Screen> screens() const override;
    qreal mainBottom() const override;
    QPointF pointer() const override;
    std::optional<FrontWindow> frontWindow() const override { return queryFront ? queryFront() : std::nullopt; }
    qint32 ownProcess() const override;
    bool applicationActive() const override;
    bool ordinaryWindowShowing() const override;
    bool isAlive(const FrontWindow &front) const override { return frontAlive && frontAlive(front); }
    void activate(const FrontWindow &front) override
    {
        if (activateFront)
            activateFront(front);
    }
    void orderFront(QWidget *panel) override;
    void orderOut(QWidget *panel) override;
    bool isKey(const QWidget *panel) const override;
    bool reduceMotion() const override { return reducedMotion && reducedMotion(); }
    QList<quint64> stackingFrontToBack() const override { return stacking ? stacking() : QList<quint64>(); }
};

} // namespace qh
