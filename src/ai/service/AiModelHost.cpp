#include "ai/service/AiModelHost.h"

#include "ai/service/AiServiceLogging.h"
#include "core/Logging.h"
#include "core/SerialExecutor.h"

#include <QPointer>

#include <atomic>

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

    explicit Private(AiBackendFactory &f, int max) : factory(f), maxQueued(max) {}
};

AiModelHost::AiModelHost(AiBackendFactory &factory, int maxQueued, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(factory, maxQueued))
{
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

bool AiModelHost::submit(Job job, const CancellationToken &cancel, std::function<void()> done)
{
    if (d->state != State::Ready || d->stopping || d->pending.load() >= d->maxQueued)
        return false;
    ++d->pending;
    QPointer<AiModelHost> self(this);
    Private *p = d.get();
    const bool queued = d->executor.tryPost([self, p, job = std::move(job), cancel, done = std::move(done)] {
        if (!cancel.isCancelled() && !p->stopping && p->backend) {
            try {
                job(*p->backend, cancel);
            } catch (const std::exception &e) {
                qCWarning(lcAiService).noquote() << LogEvent(QStringLiteral("job_failed")).add(QStringLiteral("what"), QString::fromUtf8(e.what()));
            }
        }
        --p->pending;
        if (done) {
            QMetaObject::invokeMethod(self, [self, done] {
                if (self)
                    done();
            }, Qt::QueuedConnection);
        }
    });
    if (!queued)
        --d->pending;
    return queued;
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
