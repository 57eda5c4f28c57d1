#include "core/ClockTimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>

#include <sys/timerfd.h>
#include <unistd.h>

namespace qh::detail {

namespace {

int timerMilliseconds(Duration duration)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    return int(std::clamp<std::chrono::milliseconds::rep>(ms, 0, INT_MAX));
}

// A timerfd on CLOCK_BOOTTIME watched by the thread's event loop: unlike QTimer (which counts
// CLOCK_MONOTONIC) its deadline includes time spent suspended.
class BootTimer final : public QObject {
public:
    static BootTimer *create(Duration duration, std::function<void()> fire)
    {
        const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0)
            return nullptr;
        // A zero it_value would disarm the timer; the shortest wait is one nanosecond.
        const Duration wait = std::max(duration, Duration(1));
        itimerspec spec{};
        spec.it_value.tv_sec = time_t(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
        spec.it_value.tv_nsec = long((wait % std::chrono::seconds(1)).count());
        if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) {
            ::close(fd);
            return nullptr;
        }
        return new BootTimer(fd, std::move(fire));
    }

    ~BootTimer() override
    {
        delete m_notifier;
        ::close(m_fd);
    }

private:
    BootTimer(int fd, std::function<void()> fire)
        : m_fd(fd)
        , m_fire(std::move(fire))
        , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read))
    {
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            quint64 expirations = 0;
            if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
                return; // spurious wake-up
            m_notifier->setEnabled(false);
            m_fire();
        });
    }

    int m_fd;
    std::function<void()> m_fire;
    QSocketNotifier *m_notifier;
};

} // namespace

QObject *startClockTimer(Clock::Kind kind, Duration duration, std::function<void()> fire)
{
    if (kind == Clock::Kind::Boot) {
        if (auto *timer = BootTimer::create(duration, fire))
            return timer;
    }
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [fire = std::move(fire)] { fire(); });
    timer->start(timerMilliseconds(duration));
    return timer;
}

} // namespace qh::detail
