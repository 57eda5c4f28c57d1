#include "insertion/paste/FallbackWorkspace.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <chrono>

namespace qh {

FallbackWorkspace::FallbackWorkspace(InsertionWorkspace &primary, Reader compositor, Reader accessibility)
    : m_primary(primary)
    , m_compositor(std::move(compositor))
    , m_accessibility(std::move(accessibility))
    , m_lookups(std::make_unique<QThreadPool>())
    , m_checks(std::make_unique<QThreadPool>())
    , m_home(std::make_unique<QObject>())
{
    m_lookups->setMaxThreadCount(1);
    m_checks->setMaxThreadCount(1);
}

FallbackWorkspace::~FallbackWorkspace()
{
    m_checks->waitForDone();
    m_lookups->waitForDone();
}

void FallbackWorkspace::setActiveCheck(ActiveCheck check)
{
    m_activeCheck = std::move(check);
}

std::optional<TargetApplication> FallbackWorkspace::combine(const std::optional<TargetApplication> &compositor,
                                                            const std::optional<TargetApplication> &accessibility)
{
    if (!accessibility || (compositor && compositor->processIdentifier > 0))
        return compositor;
    if (!compositor || !compositor->applicationId)
        return accessibility;
    TargetApplication combined = *accessibility;
    combined.applicationId = compositor->applicationId;
    return combined;
}

std::optional<TargetApplication> FallbackWorkspace::atOnce()
{
    if (auto front = m_primary.frontmostApplication())
        return front;
    return m_compositor ? m_compositor() : std::nullopt;
}

std::optional<TargetApplication> FallbackWorkspace::frontmostApplicationAtOnce()
{
    return atOnce();
}

std::optional<TargetApplication> FallbackWorkspace::frontmostApplication()
{
    const std::optional<TargetApplication> front = atOnce();
    if (!m_accessibility || (front && front->processIdentifier > 0))
        return front;
    return combine(front, m_accessibility());
}

QCoro::Task<std::optional<TargetApplication>> FallbackWorkspace::lookUpFrontmostApplication()
{
    const std::optional<TargetApplication> front = atOnce();
    if (!m_accessibility || (front && front->processIdentifier > 0))
        co_return front;
    const std::optional<TargetApplication> found = co_await QtConcurrent::run(m_lookups.get(), m_accessibility);
    co_return combine(front, found);
}

QCoro::Task<std::optional<TargetApplication>> FallbackWorkspace::frontmostApplicationFor(TargetApplication expected)
{
    const std::optional<TargetApplication> front = atOnce();
    if (!m_accessibility || (front && front->processIdentifier > 0))
        co_return front;
    if (m_activeCheck && expected.processIdentifier > 0) {
        const ActiveCheck check = m_activeCheck;
        std::optional<TargetApplication> found =
            co_await QtConcurrent::run(m_checks.get(), [check, expected] { return check(expected); });
        if (found) {
            // What the walks of the known answer would find now.
            if (found != m_walked) {
                m_walked = found;
                if (m_onLookedUp)
                    m_onLookedUp();
            }
            co_return combine(front, found);
        }
    }
    co_return co_await lookUpFrontmostApplication();
}

std::optional<TargetApplication> FallbackWorkspace::frontmostApplicationKnown()
{
    const std::optional<TargetApplication> front = atOnce();
    if (!m_accessibility || (front && front->applicationId))
        return front;
    // One application that does not answer holds a walk for its whole time-out: never here.
    if (!m_walking) {
        m_walking = true;
        QtConcurrent::run(m_lookups.get(), m_accessibility).then(m_home.get(), [this](std::optional<TargetApplication> found) {
            m_walking = false;
            if (found == m_walked)
                return;
            m_walked = std::move(found);
            if (m_onLookedUp)
                m_onLookedUp();
        });
    }
    return combine(front, m_walked);
}

QStringList FallbackWorkspace::namesOf(const std::optional<TargetApplication> &application)
{
    QStringList names;
    if (!application)
        return names;
    for (const std::optional<QString> &name : {application->applicationId, application->program}) {
        if (name && !name->isEmpty() && !names.contains(*name))
            names << *name;
    }
    return names;
}

void FallbackWorkspace::setLookedUpHandler(std::function<void()> onLookedUp)
{
    m_onLookedUp = std::move(onLookedUp);
}

void FallbackWorkspace::setCompositorActivation(Raise raise, Clock &clock)
{
    m_raise = std::move(raise);
    m_clock = &clock;
}

QCoro::Task<bool> FallbackWorkspace::activate(qint32 processIdentifier, Duration timeout)
{
    // The compositor that raises windows on request does it for its Wayland clients and its X11
    // ones alike, where an X11 activation only marks the window urgent; where it refuses (no
    // window of that process), the X server is asked as before.
    if (!m_raise || processIdentifier <= 0 || !m_raise(processIdentifier))
        co_return co_await m_primary.activate(processIdentifier, timeout);
    Clock *clock = m_clock;
    const auto inFront = [this, processIdentifier] {
        const std::optional<TargetApplication> front = atOnce();
        return front && front->processIdentifier == processIdentifier;
    };
    const Duration deadline = clock->now() + timeout;
    while (clock->now() < deadline) {
        if (inFront())
            co_return true;
        co_await clock->sleep(std::chrono::milliseconds(10));
    }
    co_return inFront();
}

} // namespace qh
