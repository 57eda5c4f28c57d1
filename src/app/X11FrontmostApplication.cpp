/*
 * Polls the X11 active window every 500 ms and emits applicationActivated() when its id differs
 * from the last one seen.
 */
#include "app/X11FrontmostApplication.h"

#include "platform/x11/ActiveWindow.h"

namespace qh {

X11FrontmostApplication::X11FrontmostApplication(const QString &displayName, QObject *parent)
    : FrontmostApplicationSource(parent), m_active(ActiveWindow::open(displayName))
{
    m_poll.setInterval(500);
    connect(&m_poll, &QTimer::timeout, this, &X11FrontmostApplication::poll);
}

X11FrontmostApplication::~X11FrontmostApplication() = default;

std::optional<QString> X11FrontmostApplication::frontmostApplicationId() const
{
    return m_active ? m_active->frontmostApplicationId() : std::nullopt;
}

void X11FrontmostApplication::startObserving()
{
    if (!m_active || m_poll.isActive())
        return;
    // The window already in front becomes the baseline, so the first tick doesn't report it as
    // new.
    if (const auto info = m_active->query())
        m_lastWindow = info->windowId;
    m_poll.start();
}

void X11FrontmostApplication::poll()
{
    const auto info = m_active->query();
    // A failed query counts as window 0: losing window 7 emits once, and further failures stay
    // silent.
    const quint64 window = info ? info->windowId : 0;
    if (window == m_lastWindow)
        return;
    m_lastWindow = window;
    Q_EMIT applicationActivated();
}

} // namespace qh
