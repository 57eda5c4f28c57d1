#pragma once

#include "ui/design/controls/TooltipModifier.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

namespace qh {

// Presenter tooltips for parts a widget paints itself (a row's badge, a chip inside a text
// view). The widget says which part lies under the pointer; an invisible anchor that takes no
// input is laid over that part, so the presenter places, times and switches the tooltip as it
// does for a control of its own. Moving onto another part switches to its tooltip; leaving the
// parts hides it; the widget hiding or going takes it away at once. Main thread.
class TooltipRegions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipRegions)
public:
    struct Region {
        QRect rect; // in the widget's coordinates
        TooltipContent content;
        TooltipDelay delay = TooltipDelay::standard;
        TooltipStyle style = TooltipStyle::standard;
        friend bool operator==(const Region &, const Region &) = default;
    };
    // The part under a point of the widget, if it has a tooltip.
    using Finder = std::function<std::optional<Region>(const QPoint &)>;

    static TooltipRegions *attach(QWidget *widget, Finder regionAt, TooltipPort *presenter = nullptr);

    // The part whose tooltip is shown or waited for.
    const std::optional<Region> &current() const { return m_current; }
    // The anchor laid over it (hidden: it only gives the presenter a place and a window).
    QWidget *anchor() const { return m_anchor; }
    // The part under the pointer asked again, after what the widget shows there changed.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TooltipRegions(QWidget *widget, Finder regionAt, TooltipPort *presenter);
    void pointerAt(std::optional<QPoint> point);

    QPointer<QWidget> m_widget;
    Finder m_regionAt;
    QPointer<TooltipPort> m_presenter;
    QPointer<QWidget> m_anchor;
    std::optional<QPoint> m_pointer; // where the pointer is over the widget, as its events said
    std::optional<Region> m_current;
};

} // namespace qh
