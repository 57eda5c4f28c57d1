#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Result.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qh {

// Why a race ended without the operation's value.
enum class EnhancementDeadlineError {
    TimedOut,  // the deadline passed first
    Cancelled, // the caller cancelled, or the race object was destroyed while it was awaited
};

// The deadline every live and recovery enhancement run gets.
inline constexpr Duration enhancementDeadline = std::chrono::seconds(6);

// Races an operation against a deadline and the caller's cancellation; the first to finish
// decides, once. Deciding cancels the operation (through its token) and the timer, and resumes
// the awaiting caller exactly once, from the event loop. Destroying the race while it is awaited
// decides it as Cancelled, so the caller is always resumed. Main thread; one run per object.
template<typename T>
class EnhancementTimeoutRace {
public:
    using Outcome = Result<T, EnhancementDeadlineError>;
    using Operation = std::function<QCoro::Task<T>(CancellationToken)>;

    explicit EnhancementTimeoutRace(Clock &clock)
        : m_clock(&clock)
        , m_state(std::make_shared<State>())
    {
    }
    ~EnhancementTimeoutRace() { m_state->decide(EnhancementDeadlineError::Cancelled); }
    EnhancementTimeoutRace(const EnhancementTimeoutRace &) = delete;
    EnhancementTimeoutRace &operator=(const EnhancementTimeoutRace &) = delete;

    QCoro::Task<Outcome> run(Duration deadline, Operation operation, CancellationToken callerCancellation = {})
    {
        std::shared_ptr<State> state = m_state;
        // The timer starts first, so an operation step due at the same instant loses the tie.
        runTimeout(state, m_clock, deadline, state->timeoutCancel.token());
        runOperation(state, std::move(operation), state->operationCancel.token());
        std::weak_ptr<State> weak = state;
        const quint64 callbackId = callerCancellation.onCancel([weak] {
            if (auto s = weak.lock())
                s->decide(EnhancementDeadlineError::Cancelled);
        });
        // A named awaiter: g++ 12 may destroy a temporary inside co_await twice.
        Awaiter awaiter{state};
        Outcome outcome = co_await awaiter;
        callerCancellation.removeCallback(callbackId);
        co_return outcome;
    }

    // Decides the race as Cancelled (when it is not decided yet).
    void cancel() { m_state->decide(EnhancementDeadlineError::Cancelled); }

private:
    struct State {
        std::mutex lock;
        std::optional<Outcome> outcome;
        std::coroutine_handle<> awaiter;
        bool didComplete = false;
        CancellationSource operationCancel;
        CancellationSource timeoutCancel;

        void decide(Outcome result)
        {
            std::coroutine_handle<> resume;
            {
                std::lock_guard guard(lock);
                if (didComplete)
                    return;
                didComplete = true;
                outcome.emplace(std::move(result));
                resume = std::exchange(awaiter, {});
            }
            operationCancel.cancel();
            timeoutCancel.cancel();
            if (resume) {
                // Resume from the event loop, never inside whoever decided (a destructor, a timer).
                QMetaObject::invokeMethod(QCoreApplication::instance(), [resume] { resume.resume(); },
                                          Qt::QueuedConnection);
            }
        }
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready()
        {
            std::lock_guard guard(state->lock);
            return state->didComplete;
        }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard guard(state->lock);
            if (state->didComplete)
                return false;
            state->awaiter = handle;
            return true;
        }
        Outcome await_resume() { return std::move(*state->outcome); }
    };

    static QCoro::Task<void> runOperation(std::shared_ptr<State> state, Operation operation, CancellationToken token)
    {
        T value = co_await operation(token);
        state->decide(Outcome(std::move(value)));
    }

    static QCoro::Task<void> runTimeout(std::shared_ptr<State> state, Clock *clock, Duration deadline,
                                        CancellationToken token)
    {
        const bool slept = co_await clock->sleep(deadline, token);
        if (!slept || token.isCancelled())
            co_return;
        state->decide(EnhancementDeadlineError::TimedOut);
    }

    Clock *m_clock;
    std::shared_ptr<State> m_state;
};

} // namespace qh
