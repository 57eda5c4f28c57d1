#include "core/Clock.h"

#include "core/ClockMailbox.h"
#include "core/ClockTimer.h"

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <coroutine>
#include <mutex>
#include <vector>

#include <time.h>

namespace qh {

namespace {

// Suspends until a timer on the awaiting thread fires or the token is cancelled.
class TimerSleep {
public:
    TimerSleep(Clock::Kind kind, Duration duration, CancellationToken token)
        : m_kind(kind)
        , m_duration(duration)
        , m_token(std::move(token))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // The anchor lives on the awaiting thread and owns the timer; cancellation from any
        // thread reaches it through the mailbox.
        auto *anchor = new QObject;
        auto mailbox = std::make_shared<detail::ClockMailbox>(anchor);
        // The first of timeout and cancellation wins. Only after winning is the awaiter (this)
        // known to be alive.
        auto finish = [this, handle, mailbox, anchor](bool value) {
            if (!mailbox->close())
                return;
            m_token.removeCallback(m_callbackId);
            m_result = value;
            anchor->deleteLater();
            handle.resume();
        };
        detail::startClockTimer(m_kind, m_duration, [finish] { finish(true); })->setParent(anchor);
        m_callbackId = m_token.onCancel([mailbox, finish] { mailbox->post([finish] { finish(false); }); });
    }

    bool await_resume() const noexcept { return m_result; }

private:
    Clock::Kind m_kind;
    Duration m_duration;
    CancellationToken m_token;
    quint64 m_callbackId = 0;
    bool m_result = true;
};

// What the handle of a delayed call controls. The timer lives on the context's thread and is
// owned here, never by the context.
struct DelayedCall {
    std::mutex mutex;
    QObject *timer = nullptr;
    std::atomic<bool> cancelled{false};

    ~DelayedCall()
    {
        cancelled = true;
        std::lock_guard lock(mutex);
        // Deferred even on the timer's own thread: the handle may be dropped from inside the
        // callback, while the timer is still delivering its event. A timeout in between finds
        // the call gone and does nothing.
        if (timer)
            timer->deleteLater();
    }
};

Duration readClock(clockid_t id)
{
    timespec ts{};
    ::clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace

// --- SystemClock ---------------------------------------------------------------------------

SystemClock::SystemClock(Kind kind)
    : m_kind(kind)
{
}

SystemClock &SystemClock::monotonic()
{
    static SystemClock clock(Kind::Monotonic);
    return clock;
}

SystemClock &SystemClock::boot()
{
    static SystemClock clock(Kind::Boot);
    return clock;
}

Duration SystemClock::now() const
{
    return readClock(m_kind == Kind::Boot ? CLOCK_BOOTTIME : CLOCK_MONOTONIC);
}

QDateTime SystemClock::wallNow() const
{
    return QDateTime::currentDateTimeUtc();
}

QCoro::Task<bool> SystemClock::sleep(Duration duration, CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    co_return co_await TimerSleep(m_kind, duration, std::move(token));
}

std::shared_ptr<void> SystemClock::callAfter(Duration duration, QObject *context, std::function<void()> callback)
{
    if (!context)
        return {};
    auto call = std::make_shared<DelayedCall>();
    std::weak_ptr<DelayedCall> weak = call;
    auto arm = [weak, kind = m_kind, duration, guard = QPointer<QObject>(context),
                callback = std::move(callback)]() mutable {
        auto call = weak.lock();
        if (!call || call->cancelled)
            return;
        QObject *timer = detail::startClockTimer(kind, duration, [weak, guard, callback] {
            auto call = weak.lock();
            // Runs on the context's thread, where `guard` may be read.
            if (call && !call->cancelled && guard)
                callback();
        });
        std::lock_guard lock(call->mutex);
        call->timer = timer;
    };
    if (context->thread() == QThread::currentThread())
        arm();
    else
        QMetaObject::invokeMethod(context, std::move(arm), Qt::QueuedConnection);
    return call;
}

// --- ManualClock ---------------------------------------------------------------------------

namespace {

struct ManualEntry {
    Duration deadline{};
    quint64 sequence = 0;
    // A sleeper:
    std::coroutine_handle<> handle;
    bool *result = nullptr;
    CancellationToken token;
    quint64 callbackId = 0;
    // A delayed call:
    bool guarded = false;
    QPointer<QObject> context;
    std::function<void()> callback;
    std::atomic<bool> cancelled{false};
};

} // namespace

struct ManualClock::Private {
    mutable std::mutex mutex;
    Duration now{};
    QDateTime wallStart;
    quint64 nextSequence = 1;
    std::vector<std::shared_ptr<ManualEntry>> entries;
    QObject receiver; // lives on the clock's thread; cancelled sleepers resume through it
    std::shared_ptr<detail::ClockMailbox> mailbox = std::make_shared<detail::ClockMailbox>(&receiver);

    // Removes and returns the earliest live entry due by `target`, or null.
    std::shared_ptr<ManualEntry> takeDue(Duration target)
    {
        std::lock_guard lock(mutex);
        std::erase_if(entries, [](const auto &e) { return e->cancelled.load(); });
        auto best = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if ((*it)->deadline > target)
                continue;
            if (best == entries.end() || (*it)->deadline < (*best)->deadline
                || ((*it)->deadline == (*best)->deadline && (*it)->sequence < (*best)->sequence))
                best = it;
        }
        if (best == entries.end())
            return {};
        auto entry = *best;
        entries.erase(best);
        now = std::max(now, entry->deadline);
        return entry;
    }

    bool remove(const std::shared_ptr<ManualEntry> &entry)
    {
        std::lock_guard lock(mutex);
        const auto it = std::find(entries.begin(), entries.end(), entry);
        if (it == entries.end())
            return false;
        entries.erase(it);
        return true;
    }

    struct Sleep;

    void add(const std::shared_ptr<ManualEntry> &entry, Duration duration)
    {
        std::lock_guard lock(mutex);
        entry->deadline = now + std::max(duration, Duration::zero());
        entry->sequence = nextSequence++;
        entries.push_back(entry);
    }
};

struct ManualClock::Private::Sleep {
    Sleep(Private *clock, Duration duration, CancellationToken token)
        : m_clock(clock)
        , m_duration(duration)
        , m_token(std::move(token))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto entry = std::make_shared<ManualEntry>();
        entry->handle = handle;
        entry->result = &m_result;
        entry->token = m_token;
        m_clock->add(entry, m_duration);
        // Cancellation resumes on the clock's thread, never inside the cancelling call.
        auto *clock = m_clock;
        auto mailbox = m_clock->mailbox;
        std::weak_ptr<ManualEntry> weak = entry;
        const quint64 id = m_token.onCancel([mailbox, clock, weak] {
            mailbox->post([clock, weak] {
                auto entry = weak.lock();
                if (!entry || !clock->remove(entry))
                    return;
                *entry->result = false;
                entry->handle.resume();
            });
        });
        std::lock_guard lock(m_clock->mutex);
        entry->callbackId = id;
    }

    bool await_resume() const noexcept { return m_result; }

    Private *m_clock;
    Duration m_duration;
    CancellationToken m_token;
    bool m_result = true;
};

ManualClock::ManualClock(QDateTime wallStart)
    : d(std::make_unique<Private>())
{
    d->wallStart = wallStart.toUTC();
}

ManualClock::~ManualClock()
{
    d->mailbox->close();
    for (const auto &entry : d->entries) {
        if (entry->handle)
            entry->token.removeCallback(entry->callbackId);
    }
}

Duration ManualClock::now() const
{
    std::lock_guard lock(d->mutex);
    return d->now;
}

QDateTime ManualClock::wallNow() const
{
    std::lock_guard lock(d->mutex);
    return d->wallStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(d->now).count());
}

QCoro::Task<bool> ManualClock::sleep(Duration duration, CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    if (duration <= Duration::zero())
        co_return true;
    co_return co_await Private::Sleep(d.get(), duration, std::move(token));
}

std::shared_ptr<void> ManualClock::callAfter(Duration duration, QObject *context, std::function<void()> callback)
{
    auto entry = std::make_shared<ManualEntry>();
    entry->guarded = context != nullptr;
    entry->context = context;
    entry->callback = std::move(callback);
    d->add(entry, duration);
    // The handle only flags the entry, so it may outlive the clock.
    return std::shared_ptr<void>(new int(0), [entry](int *p) {
        entry->cancelled.store(true);
        delete p;
    });
}

void ManualClock::advance(Duration by)
{
    Duration target;
    {
        std::lock_guard lock(d->mutex);
        target = d->now + std::max(by, Duration::zero());
    }
    while (auto entry = d->takeDue(target)) {
        if (entry->handle) {
            entry->token.removeCallback(entry->callbackId);
            *entry->result = true;
            entry->handle.resume();
        } else if (!entry->guarded || entry->context) {
            entry->callback();
        }
    }
    std::lock_guard lock(d->mutex);
    d->now = target;
}

int ManualClock::pendingCount() const
{
    std::lock_guard lock(d->mutex);
    return int(std::count_if(d->entries.begin(), d->entries.end(),
                             [](const auto &e) { return !e->cancelled.load(); }));
}

} // namespace qh
