#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace qh {

// Carried by the future of a job submitted after the executor stopped accepting jobs.
class ExecutorStopped : public std::runtime_error {
public:
    ExecutorStopped() : std::runtime_error("the serial executor has shut down") {}
};

// A worker thread that runs jobs one at a time, in the order they were posted: the home of
// every component whose state background work shares (the Whisper context, the voice-activity
// gate, stores). Jobs never run concurrently with each other. The destructor runs the jobs
// already posted, then joins the thread.
class SerialExecutor {
public:
    // `label` is the queue's suffix (".recordingJournal"); the thread is named after it.
    explicit SerialExecutor(const QString &label);
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    QString label() const;

    // Queues `job`. A job posted after shutdown() is dropped.
    void post(std::function<void()> job);
    // The same, telling whether the job was queued (false after shutdown()).
    bool tryPost(std::function<void()> job);

    // True on the executor's own thread.
    bool isCurrentThread() const;

    // Blocks the caller until every job posted before this call has run.
    void waitForIdle();

    // Stops accepting jobs, runs those already queued and joins the thread. Idempotent.
    void shutdown();

    // Runs `fn` on the executor and hands back its result as a future that completes when the
    // job has run. An exception thrown by `fn` is captured in the future, never lost on the worker.
    // After shutdown() the future completes at once with ExecutorStopped.
    template<typename Fn>
    auto submit(Fn fn) -> QFuture<std::invoke_result_t<Fn>>
    {
        using R = std::invoke_result_t<Fn>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        // Held by pointer so that a move-only callable still fits in a std::function.
        auto callable = std::make_shared<Fn>(std::move(fn));
        const bool queued = tryPost([promise, callable] {
            try {
                if constexpr (std::is_void_v<R>) {
                    (*callable)();
                } else {
                    promise->addResult((*callable)());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        if (!queued) {
            // Without this the future would only be cancelled, and awaiting a value from it
            // would read a result that was never set.
            promise->setException(std::make_exception_ptr(ExecutorStopped()));
            promise->finish();
        }
        return future;
    }

    // Coroutine form: `co_await executor.run([]{ ... })` runs the lambda on the executor and
    // resumes the caller on its own thread with the result.
    template<typename Fn>
    auto run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>>
    {
        using R = std::invoke_result_t<Fn>;
        auto future = submit(std::move(fn));
        if constexpr (std::is_void_v<R>) {
            co_await future;
            future.waitForFinished(); // rethrows a captured exception
        } else {
            co_return co_await future;
        }
    }

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
