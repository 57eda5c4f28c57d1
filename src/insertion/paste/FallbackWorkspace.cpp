#include "insertion/paste/FallbackWorkspace.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qh {

// The walks for the known answer, shared with the lookup thread: walks are numbered as they are
// asked for, and one job walks until the last asked for has begun, so that an ask made while a
// walk runs is answered by one begun after it.
struct FallbackWorkspace::Walks {
    std::mutex mutex;
    std::condition_variable ended;
    quint64 asked = 0;
    quint64 begun = 0;
    quint64 done = 0;
    bool running = false;
    std::optional<TargetApplication> found;
};

FallbackWorkspace::FallbackWorkspace(InsertionWorkspace &primary, Reader compositor, Reader accessibility)
    : m_primary(primary)
    , m_compositor(std::move(compositor))
    , m_accessibility(std::move(accessibility))
    , m_lookups(std::make_unique<QThreadPool>())
    , m_checks(std::make_unique<QThreadPool>())
    , m_home(std::make_unique<QObject>())
    , m_walks(std::make_shared<Walks>())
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

quint64 FallbackWorkspace::askForWalk()
{
    std::lock_guard lock(m_walks->mutex);
    const quint64 number = m_walks->begun + 1;
    m_walks->asked = number;
    if (m_walks->running)
        return number;
    m_walks->running = true;
    m_lookups->start([walks = m_walks, reader = m_accessibility, home = m_home.get(), this] {
        std::unique_lock lock(walks->mutex);
        while (walks->begun < walks->asked) {
            const quint64 number = walks->asked;
            walks->begun = number;
            lock.unlock();
            std::optional<TargetApplication> found = reader();
            lock.lock();
            walks->found = std::move(found);
            walks->done = number;
            walks->ended.notify_all();
        }
        walks->running = false;
        lock.unlock();
        // The workspace waits for this job before it goes; a call still queued goes with `home`.
        QMetaObject::invokeMethod(home, [this] { takeWalk(); }, Qt::QueuedConnection);
    });
    return number;
}

void FallbackWorkspace::takeWalk()
{
    std::optional<TargetApplication> found;
    {
        std::lock_guard lock(m_walks->mutex);
        found = m_walks->found;
    }
    if (found == m_walked)
        return;
    m_walked = std::move(found);
    if (m_onLookedUp)
        m_onLookedUp();
}

std::optional<TargetApplication> FallbackWorkspace::frontmostApplicationKnown()
{
    const std::optional<TargetApplication> front = atOnce();
    if (!m_accessibility || (front && front->applicationId))
        return front;
    // One application that does not answer holds a walk for its time-out: never here.
    bool running = false;
    {
        std::lock_guard lock(m_walks->mutex);
        running = m_walks->running;
    }
    if (!running)
        askForWalk();
    return combine(front, m_walked);
}

std::optional<TargetApplication> FallbackWorkspace::frontmostApplicationFresh(Duration limit)
{
    const std::optional<TargetApplication> front = atOnce();
    if (!m_accessibility || (front && front->applicationId))
        return front;
    const quint64 number = askForWalk();
    std::unique_lock lock(m_walks->mutex);
    if (!m_walks->ended.wait_for(lock, limit, [&] { return m_walks->done >= number; }))
        return combine(front, m_walked);
    // Told as any walk's answer is, once its job has ended.
    return combine(front, m_walks->found);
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
