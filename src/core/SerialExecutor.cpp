#include "core/SerialExecutor.h"

#include "core/Logging.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace qh {

struct SerialExecutor::Private {
    QString label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::thread thread;
    std::thread::id threadId;
    std::mutex joinMutex;

    void loop()
    {
        // The kernel keeps 15 bytes of a thread's name.
        QByteArray name = label.toUtf8().left(15);
        ::pthread_setname_np(::pthread_self(), name.constData());
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty())
                    return; // stopping and drained
                job = std::move(queue.front());
                queue.pop_front();
            }
            try {
                job();
            } catch (const std::exception &e) {
                qCWarning(lcCore).noquote() << LogEvent(QStringLiteral("executor_job_threw"))
                                                   .add(QStringLiteral("queue"), label)
                                                   .add(QStringLiteral("error"), QString::fromLocal8Bit(e.what()));
            } catch (...) {
                qCWarning(lcCore).noquote()
                    << LogEvent(QStringLiteral("executor_job_threw")).add(QStringLiteral("queue"), label);
            }
        }
    }
};

SerialExecutor::SerialExecutor(const QString &label)
    : d(std::make_unique<Private>())
{
    d->label = label;
    d->thread = std::thread([p = d.get()] { p->loop(); });
    d->threadId = d->thread.get_id();
}

SerialExecutor::~SerialExecutor()
{
    shutdown();
    if (isCurrentThread()) {
        // Destroyed by one of its own jobs: the loop still needs its state until the queue
        // drains, so the thread is left to end on its own and the state is kept.
        d->thread.detach();
        (void)d.release();
    }
}

QString SerialExecutor::label() const
{
    return d->label;
}

void SerialExecutor::post(std::function<void()> job)
{
    (void)tryPost(std::move(job));
}

bool SerialExecutor::tryPost(std::function<void()> job)
{
    if (!job)
        return false;
    {
        std::lock_guard lock(d->mutex);
        if (d->stopping)
            return false;
        d->queue.push_back(std::move(job));
    }
    d->wake.notify_one();
    return true;
}

bool SerialExecutor::isCurrentThread() const
{
    return std::this_thread::get_id() == d->threadId;
}

void SerialExecutor::waitForIdle()
{
    // From the executor's own thread the earlier jobs have already run; waiting would deadlock.
    if (isCurrentThread())
        return;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard lock(d->mutex);
        if (!d->stopping) {
            d->queue.push_back([done] { done->set_value(); });
            d->wake.notify_one();
        } else {
            done.reset();
        }
    }
    if (done) {
        finished.wait();
        return;
    }
    // Shutting down: the queue drains before the thread ends.
    std::lock_guard join(d->joinMutex);
    if (d->thread.joinable())
        d->thread.join();
}

void SerialExecutor::shutdown()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_one();
    if (isCurrentThread()) {
        // A job shutting down its own executor: the loop ends after the queue drains, and the
        // owner's later shutdown() or destructor cannot join a thread from itself.
        qCWarning(lcCore).noquote()
            << LogEvent(QStringLiteral("executor_shutdown_from_own_thread")).add(QStringLiteral("queue"), d->label);
        return;
    }
    std::lock_guard join(d->joinMutex);
    if (d->thread.joinable())
        d->thread.join();
}

} // namespace qh
