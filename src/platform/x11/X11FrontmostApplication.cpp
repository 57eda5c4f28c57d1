#include "platform/x11/X11FrontmostApplication.h"

#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11Connection.h"

namespace qh {

X11FrontmostApplication::X11FrontmostApplication(std::shared_ptr<x11::X11Connection> connection, QObject *parent)
    : FrontmostApplicationSource(parent), m_active(ActiveWindow::on(std::move(connection)))
{
}

X11FrontmostApplication::~X11FrontmostApplication() = default;

std::optional<QString> X11FrontmostApplication::frontmostApplicationId() const
{
    if (!m_active)
        return std::nullopt;
    // While observing, the answer changes only with a change notice: until one is read or waits,
    // the last answer stands without the five round trips to the server of a query (the call
    // scans ask every 5 s, each hotkey press asks too).
    if (m_observing && m_known && !m_active->hasPendingEvents())
        return *m_known;
    auto id = m_active->frontmostApplicationId();
    // The reply may have brought a change notice along, which the socket will not announce.
    if (m_observing && m_active->hasQueuedEvents()) {
        m_known.reset();
        if (!m_readQueued) {
            m_readQueued = true;
            QMetaObject::invokeMethod(const_cast<X11FrontmostApplication *>(this), &X11FrontmostApplication::readChanges,
                                      Qt::QueuedConnection);
        }
    } else if (m_observing) {
        m_known = id;
    }
    return id;
}

void X11FrontmostApplication::startObserving()
{
    if (!m_active || m_observing)
        return;
    m_observing = true;
    m_active->watchActiveWindow([this] { readChanges(); });
    if (const auto info = m_active->query())
        m_lastWindow = info->windowId;
    readChanges();
}

void X11FrontmostApplication::readChanges()
{
    m_readQueued = false;
    // Reading the active window can queue further notices: read until none is left.
    while (m_active->takeActiveWindowChange()) {
        m_known.reset();
        const auto info = m_active->query();
        const quint64 window = info ? info->windowId : 0;
        if (window == m_lastWindow)
            continue;
        m_lastWindow = window;
        Q_EMIT applicationActivated();
    }
}

} // namespace qh

#include "moc_X11FrontmostApplication.cpp"
