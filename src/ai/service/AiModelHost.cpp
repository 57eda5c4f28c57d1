#include "ai/service/AiModelHost.h"

#include "ai/service/AiServiceLogging.h"
#include "core/Logging.h"
#include "core/SerialExecutor.h"

#include <QPointer>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

namespace qh {

struct AiModelHost::Private {
    AiBackendFactory &factory;
    int maxQueued;
    SerialExecutor executor{QStringLiteral(".aiModel")};
    // Only touched on the model thread.
    std::unique_ptr<AiModelBackend> backend;
    State state = State::Idle;
    int contextTokens = 0;
    QString modelName;
    std::atomic<int> pending{0};
    std::atomic<bool> stopping{false};
    CancellationSource loading;

    // Jobs waiting for the model. Every submit posts one runner to the executor; a runner takes
    // the first interactive job, else the first background one, so a job posted later may run
    // first, and a runner whose job a yield already ran finds nothing to do.
    struct Entry {
        Job job;
        CancellationToken cancel;
        std::function<void()> done;
    };
    std::mutex queueMutex;
    std::deque<Entry> interactive;
    std::deque<Entry> background;
    QPointer<AiModelHost> owner;

    explicit Private(AiBackendFactory &f, int max) : factory(f), maxQueued(max) {}

    std::optional<Entry> take(bool interactiveOnly)
    {
        std::lock_guard guard(queueMutex);
        for (std::deque<Entry> *queue : {&interactive, &background}) {
            if (queue->empty() || (interactiveOnly && queue == &background))
                continue;
            Entry entry = std::move(queue->front());
            queue->pop_front();
            return entry;
        }
        return std::nullopt;
    }

    // Model thread.
    void run(Entry entry)
    {
        if (!entry.cancel.isCancelled() && !stopping && backend) {
            try {
                entry.job(*backend, entry.cancel);
            } catch (const std::exception &e) {
                qCWarning(lcAiService).noquote() << LogEvent(QStringLiteral("job_failed")).add(QStringLiteral("what"), QString::fromUtf8(e.what()));
            }
        }
        --pending;
        if (entry.done) {
            QMetaObject::invokeMethod(owner, [self = owner, done = std::move(entry.done)] {
                if (self)
                    done();
            }, Qt::QueuedConnection);
        }
    }
};

AiModelHost::AiModelHost(AiBackendFactory &factory, int maxQueued, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(factory, maxQueued))
{
    d->owner = this;
}

AiModelHost::~AiModelHost()
{
    shutdown();
}

void AiModelHost::load(const AiBackendConfig &config)
{
    d->state = State::Loading;
    QPointer<AiModelHost> self(this);
    Private *p = d.get();
    d->executor.post([self, p, config] {
        AiResult<std::unique_ptr<AiModelBackend>> made = AiBackendError::make(AiBackendError::Kind::Failed, QStringLiteral("not made"));
        try {
            made = p->factory.create(config, p->loading.token());
        } catch (const std::exception &e) {
            made = AiBackendError::make(AiBackendError::Kind::Failed, QString::fromUtf8(e.what()));
        }
        if (made) {
            p->backend = std::move(*made);
            const int context = p->backend->contextTokens();
            const QString name = p->backend->modelName();
            QMetaObject::invokeMethod(self, [self, context, name] {
                if (!self)
                    return;
                self->d->state = State::Ready;
                self->d->contextTokens = context;
                self->d->modelName = name;
                Q_EMIT self->ready(context, name);
            }, Qt::QueuedConnection);
        } else {
            const AiBackendError error = made.error();
            QMetaObject::invokeMethod(self, [self, error] {
                if (!self)
                    return;
                self->d->state = State::Failed;
                Q_EMIT self->failed(error);
            }, Qt::QueuedConnection);
        }
    });
}

AiModelHost::State AiModelHost::state() const
{
    return d->state;
}

int AiModelHost::contextTokens() const
{
    return d->contextTokens;
}

QString AiModelHost::modelName() const
{
    return d->modelName;
}

int AiModelHost::pending() const
{
    return d->pending.load();
}

bool AiModelHost::submit(Job job, const CancellationToken &cancel, std::function<void()> done, Priority priority)
{
    if (d->state != State::Ready || d->stopping || d->pending.load() >= d->maxQueued)
        return false;
    ++d->pending;
    Private *p = d.get();
    {
        std::lock_guard guard(p->queueMutex);
        (priority == Priority::Interactive ? p->interactive : p->background)
            .push_back({std::move(job), cancel, std::move(done)});
    }
    const bool queued = d->executor.tryPost([p] {
        if (auto entry = p->take(false))
            p->run(std::move(*entry));
    });
    if (!queued) {
        // The executor has shut down: no runner will come for the entry.
        std::lock_guard guard(p->queueMutex);
        auto &queue = priority == Priority::Interactive ? p->interactive : p->background;
        if (!queue.empty())
            queue.pop_back();
        --d->pending;
    }
    return queued;
}

void AiModelHost::yieldToInteractive()
{
    while (auto entry = d->take(true))
        d->run(std::move(*entry));
}

void AiModelHost::shutdown()
{
    if (d->stopping.exchange(true))
        return;
    Private *p = d.get();
    d->loading.cancel();
    d->executor.post([p] { p->backend.reset(); });
    d->executor.shutdown();
}

} // namespace qh
