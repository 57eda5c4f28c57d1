#pragma once

#include "core/Clock.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/tokens/QHColor.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace qh {

class QHAnimator;

// When a requested tooltip shows: at once when switching from a shown one or within 0.3 s of the
// last one hiding; otherwise after 0.5 s (`standard`) or at once with a fade (`immediate`).
struct TooltipScheduler {
    static constexpr Duration standardWait = std::chrono::milliseconds(500);
    static constexpr Duration warmWindow = std::chrono::milliseconds(300);

    struct Plan {
        Duration wait{};
        bool instant = false;
        friend bool operator==(const Plan &, const Plan &) = default;
    };

    std::optional<Duration> lastHidden;

    Plan plan(TooltipDelay delay, Duration now, bool switching) const;
};

// The tooltip bubble: the text (wrapping at 350 points of bubble width) and the keycap, on a
// rounded near-black card (light in a dark window). A bubble that scales in grows from 90 % to
// full size on its first showing, about the edge that faces its control.
class TooltipBubble final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipBubble)
public:
    static constexpr double maximumWidth = 350;
    static constexpr double initialScale = 0.9;

    TooltipBubble(TooltipContent content, TooltipStyle style, QWidget *parent = nullptr, bool scalesIn = false,
                  const Clock &clock = SystemClock::monotonic());

    const TooltipContent &content() const { return m_content; }
    TooltipStyle style() const { return m_style; }
    bool scalesIn() const { return m_scalesIn; }
    // The drawn scale now and the point it is drawn about (the top centre for a header, which
    // hangs below its control; the bottom centre otherwise).
    double scale() const;
    QPointF scaleAnchor() const;
    // The look to draw in; by default the bubble's own window's.
    void setAppearance(QHAppearance appearance) { m_appearance = appearance; }
    // The size the bubble needs: its one-line size, or wrapped at 350 points when wider.
    static QSizeF fittingSize(const TooltipContent &content, TooltipStyle style);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    TooltipContent m_content;
    TooltipStyle m_style;
    std::optional<QHAppearance> m_appearance;
    bool m_scalesIn = false;
    bool m_appeared = false;
    QHAnimator *m_scale = nullptr;
};

// The application's one tooltip window (a Qt::ToolTip window that never takes the mouse or the
// focus) and the rules for when it shows. Anchors are the controls themselves, held weakly.
// Any click, key press or scroll in the application, or the application going inactive, hides
// the tooltip and keeps its control's tooltip away until the pointer has left it. Main thread.
class TooltipPresenter final : public TooltipPort {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipPresenter)
public:
    static constexpr Duration hideGrace = std::chrono::milliseconds(200);
    static constexpr double gap = 5;
    static constexpr double windowMargin = 8;

    explicit TooltipPresenter(Clock &clock = SystemClock::monotonic(), QObject *parent = nullptr);
    ~TooltipPresenter() override;

    // The design environment's (defined with it).
    static TooltipPresenter &shared();

    void show(QWidget *anchor, const TooltipContent &content, TooltipDelay delay, TooltipStyle style) override;
    void hide(QWidget *anchor, TooltipDelay delay) override;
    void hideImmediately(QWidget *anchor) override;
    void anchorViewDetached(QWidget *view) override;

    bool isShowing() const { return m_isShowing; }
    bool shownInstantly() const { return m_shownInstantly; }
    QWidget *currentAnchor() const { return m_currentAnchor; }
    QWidget *panel() const { return m_panel; }
    TooltipBubble *bubble() const { return m_bubble; }
    int showCount() const { return m_showCount; }
    // The panel's opacity now (its fade).
    double panelOpacity() const;

    // The panel's top-left corner (global, y down) for an anchor, its window and screen.
    static QPoint panelOrigin(const QRect &anchor, const QRect &window, const std::optional<QRect> &screen,
                              const QSize &panel, TooltipStyle style);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void present(const TooltipContent &content, QWidget *view, TooltipStyle style, bool instant);
    void hidePanel();
    void installMonitors();
    void removeMonitors();
    void dismissByEvent();
    void fadeTo(double opacity);

    Clock &m_clock;
    QPointer<QWidget> m_panel;
    TooltipBubble *m_bubble = nullptr;
    QHAnimator *m_fade = nullptr;
    QPointer<QWidget> m_currentAnchor;
    QPointer<QWidget> m_dismissedAnchor;
    std::shared_ptr<void> m_pendingShow;
    std::shared_ptr<void> m_pendingHide;
    bool m_isShowing = false;
    bool m_shownInstantly = false;
    TooltipScheduler m_scheduler;
    int m_showCount = 0;
    bool m_monitoring = false;
};

} // namespace qh
