#include "ui/scratchpad/windows/ScratchpadWindowDrag.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace qh {

ScratchpadWindowDrag::ScratchpadWindowDrag(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

ScratchpadWindowDrag::~ScratchpadWindowDrag()
{
    end();
}

void ScratchpadWindowDrag::begin(std::function<void(bool)> handler, std::function<void()> timedOut)
{
    end();
    m_handler = std::move(handler);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    m_timeout = m_clock.callAfter(limit, this, [this, timedOut = std::move(timedOut)] {
        m_timeout.reset();
        if (timedOut)
            timedOut();
    });
}

void ScratchpadWindowDrag::end()
{
    if (m_handler && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_handler = nullptr;
    m_timeout.reset();
}

void ScratchpadWindowDrag::deliver(bool released)
{
    if (!m_handler)
        return;
    // The handler may end this drag and start another; keep it alive for the call.
    const std::function<void(bool)> handler = m_handler;
    handler(released);
}

bool ScratchpadWindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse event passes the filter once for its window and again for each widget it is sent
    // to; the window's copy counts.
    if (!watched->isWindowType())
        return false;
    if (event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & Qt::LeftButton)
            deliver(false);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            deliver(true);
    }
    return false;
}

} // namespace qh

#include "moc_ScratchpadWindowDrag.cpp"
