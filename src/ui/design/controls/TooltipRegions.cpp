#include "ui/design/controls/TooltipRegions.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace qh {

TooltipRegions *TooltipRegions::attach(QWidget *widget, Finder regionAt, TooltipPort *presenter)
{
    if (!widget || !regionAt)
        return nullptr;
    return new TooltipRegions(widget, std::move(regionAt), presenter ? presenter : &TooltipPort::shared());
}

TooltipRegions::TooltipRegions(QWidget *widget, Finder regionAt, TooltipPort *presenter)
    : QObject(widget)
    , m_widget(widget)
    , m_regionAt(std::move(regionAt))
    , m_presenter(presenter)
{
    // Parts are found as the pointer moves over them, not only when it enters the widget.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

void TooltipRegions::refresh()
{
    pointerAt(m_pointer);
}

void TooltipRegions::pointerAt(std::optional<QPoint> point)
{
    std::optional<Region> region = point && m_regionAt ? m_regionAt(*point) : std::nullopt;
    if (region && region->content.text.isEmpty())
        region.reset();
    if (region == m_current)
        return;
    if (m_current && m_anchor && m_presenter)
        m_presenter->hide(m_anchor, m_current->delay);
    m_current = region;
    if (!region || !m_presenter || !m_widget)
        return;
    // Each part is an anchor of its own, so the presenter switches between them as between
    // controls. The last one stays until then: going at once would cut its hiding short.
    QPointer<QWidget> previous = m_anchor;
    auto *anchor = new QWidget(m_widget);
    anchor->setObjectName(QStringLiteral("qhTooltipAnchor"));
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    anchor->setFocusPolicy(Qt::NoFocus);
    anchor->setGeometry(region->rect);
    anchor->hide();
    connect(anchor, &QObject::destroyed, m_presenter, [presenter = m_presenter, anchor] {
        if (presenter)
            presenter->anchorViewDetached(anchor);
    });
    m_anchor = anchor;
    m_presenter->show(anchor, region->content, region->delay, region->style);
    if (previous)
        previous->deleteLater();
}

bool TooltipRegions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::MouseMove:
            m_pointer = static_cast<QMouseEvent *>(event)->position().toPoint();
            pointerAt(m_pointer);
            break;
        case QEvent::Enter:
            m_pointer = static_cast<QEnterEvent *>(event)->position().toPoint();
            pointerAt(m_pointer);
            break;
        case QEvent::Leave:
            m_pointer.reset();
            pointerAt(m_pointer);
            break;
        case QEvent::Hide:
            if (m_anchor && m_presenter)
                m_presenter->hideImmediately(m_anchor);
            m_pointer.reset();
            m_current.reset();
            break;
        case QEvent::ToolTip:
            // The toolkit's own tooltip never shows over these parts.
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_TooltipRegions.cpp"
