#include "platform/x11/X11FrontmostApplication.h"

#include "platform/x11/ActiveWindow.h"
#include "platform/x11/ProcProcessInspector.h"
#include "platform/x11/X11Connection.h"

#include <QTimer>

namespace qh {

X11FrontmostApplication::X11FrontmostApplication(std::shared_ptr<x11::X11Connection> connection, QObject *parent)
    : FrontmostApplicationSource(parent), m_active(ActiveWindow::on(std::move(connection)))
{
}

X11FrontmostApplication::~X11FrontmostApplication() = default;

std::optional<QString> X11FrontmostApplication::frontmostApplicationId() const
{
    const QStringList names = frontmostApplicationNames();
    return names.isEmpty() ? std::nullopt : std::optional(names.first());
}

QStringList X11FrontmostApplication::frontmostApplicationNames() const
{
    return frontmostNames(false);
}

QStringList X11FrontmostApplication::frontmostApplicationNamesNow() const
{
    return frontmostNames(true);
}

QStringList X11FrontmostApplication::frontmostNames(bool fresh) const
{
    const auto fallbackNow = [&] { return fresh && m_freshFallback ? m_freshFallback() : fallbackNames(); };
    const bool fallback = m_fallback && (!m_fallbackWanted || m_fallbackWanted());
    if (!m_active)
        return fallback ? fallbackNow() : QStringList{};
    const QStringList names = x11Names();
    if (!names.isEmpty() || !fallback)
        return names;
    // No notice comes from where the fallback looks: it is looked at again while it is wanted.
    if (m_observing && !m_fallbackTimer->isActive())
        m_fallbackTimer->start();
    return fallbackNow();
}

QStringList X11FrontmostApplication::x11Names() const
{
    // While observing, the answer changes only with a change notice: until one is read or waits,
    // the last answer stands without the five round trips to the server of a query (the call
    // scans ask every 5 s, each hotkey press asks too).
    if (m_observing && m_known && !m_active->hasPendingEvents())
        return *m_known;
    QStringList names;
    if (const std::optional<ActiveWindow::Info> info = m_active->query(); info && !info->applicationId.isEmpty()) {
        const std::optional<QString> program = info->pid ? ProcProcessInspector::program(*info->pid) : std::nullopt;
        for (const QString &name : {info->applicationId, info->desktopFileId, info->wmClassClass, info->wmClassName,
                                    program.value_or(QString())}) {
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    }
    // The reply may have brought a change notice along, which the socket will not announce.
    if (m_observing && m_active->hasQueuedEvents()) {
        m_known.reset();
        if (!m_readQueued) {
            m_readQueued = true;
            QMetaObject::invokeMethod(const_cast<X11FrontmostApplication *>(this), &X11FrontmostApplication::readChanges,
                                      Qt::QueuedConnection);
        }
    } else if (m_observing) {
        m_known = names;
    }
    return names;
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

QStringList X11FrontmostApplication::fallbackNames() const
{
    return m_fallback();
}

void X11FrontmostApplication::setFallback(std::function<QStringList()> now, std::function<bool()> wanted,
                                         std::function<QStringList()> fresh)
{
    m_fallback = std::move(now);
    m_fallbackWanted = std::move(wanted);
    m_freshFallback = std::move(fresh);
    if (!m_fallbackTimer) {
        m_fallbackTimer = new QTimer(this);
        m_fallbackTimer->setInterval(1000);
        connect(m_fallbackTimer, &QTimer::timeout, this, &X11FrontmostApplication::lookAgain);
    }
    if (m_observing && m_lastWindow == 0)
        m_fallbackTimer->start();
}

void X11FrontmostApplication::fallbackChanged()
{
    if (m_fallbackTimer && m_fallbackTimer->isActive())
        lookAgain();
}

void X11FrontmostApplication::compositorActivated()
{
    if (!m_observing)
        return;
    // X11's notice of the same switch may come just before or just after the compositor's word
    // (a switch to or from an X11 window): the word waits a moment for it, and is told only
    // where X11 told nothing of that switch.
    if (!m_compositorWait) {
        m_compositorWait = new QTimer(this);
        m_compositorWait->setSingleShot(true);
        m_compositorWait->setInterval(kSameSwitch / 2);
        connect(m_compositorWait, &QTimer::timeout, this, &X11FrontmostApplication::tellCompositorActivation);
    }
    m_compositorWait->start();
}

void X11FrontmostApplication::tellCompositorActivation()
{
    if (!m_observing)
        return;
    if (m_active->hasPendingEvents())
        readChanges();
    if (m_lastWindow != 0)
        return;
    if (m_x11Told.isValid() && m_x11Told.elapsed() < kSameSwitch.count())
        return;
    if (m_fallbackTimer && m_fallbackTimer->isActive())
        m_lookedAt = fallbackNames();
    Q_EMIT applicationActivated();
}

void X11FrontmostApplication::lookAgain()
{
    // Only while nothing else tells a change: an X11 window has none of this.
    if (!m_observing || m_lastWindow != 0 || (m_fallbackWanted && !m_fallbackWanted())) {
        m_fallbackTimer->stop();
        return;
    }
    // Against the last look, not the last query: a query in between tells nobody.
    QStringList now = fallbackNames();
    if (now == m_lookedAt)
        return;
    m_lookedAt = std::move(now);
    Q_EMIT applicationActivated();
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
        m_x11Told.start();
        if (m_fallbackTimer) {
            if (window == 0)
                m_fallbackTimer->start();
            else
                m_fallbackTimer->stop();
        }
        Q_EMIT applicationActivated();
    }
}

} // namespace qh

#include "moc_X11FrontmostApplication.cpp"
