#pragma once

#include "ai/service/AiModelBackend.h"
#include "ai/service/AiServiceConfig.h"

#include <QObject>

#include <functional>
#include <memory>

namespace qh {

class SerialExecutor;

// Makes the back end a configuration names. Called on the model thread.
class AiBackendFactory {
public:
    virtual ~AiBackendFactory() = default;
    // `cancel` stops a load that is under way (the service is stopping).
    virtual AiResult<std::unique_ptr<AiModelBackend>> create(const AiBackendConfig &config, const CancellationToken &cancel) = 0;
};

// The model and the thread it runs on. The back end is made, used and destroyed on that one
// thread, so a llama.cpp model's handles never change threads. Requests run there one at a time:
// one answer in flight per model, the others queued (at most `maxQueued` waiting). Interactive
// jobs (someone waits for them: an enhancement within its deadline, a question, a transform) run
// before waiting background ones (meeting notes), in the order they came; a background job of
// many steps calls yieldToInteractive() between them, so that interactive work waits for one
// step, not for a whole meeting. A job whose request was cancelled before its turn is skipped.
// Main thread (the job itself runs on the model thread).
class AiModelHost : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiModelHost)
public:
    enum class State { Idle, Loading, Ready, Failed };
    enum class Priority { Interactive, Background };
    using Job = std::function<void(AiModelBackend &backend, const CancellationToken &cancel)>;

    explicit AiModelHost(AiBackendFactory &factory, int maxQueued = 32, QObject *parent = nullptr);
    ~AiModelHost() override;

    void load(const AiBackendConfig &config);
    State state() const;
    int contextTokens() const;
    QString modelName() const;

    // Queues `job`; false when the model is not ready or the queue is full (the endpoint then
    // answers 503). `done` runs on the main thread after the job, unless the host went first.
    bool submit(Job job, const CancellationToken &cancel, std::function<void()> done = {},
                Priority priority = Priority::Interactive);
    int pending() const;

    // Model thread, from inside a job: runs the interactive jobs waiting now, then returns.
    void yieldToInteractive();

    // Waits for the job under way, skips those queued and destroys the back end on its thread.
    void shutdown();

Q_SIGNALS:
    void ready(int contextTokens, const QString &modelName);
    void failed(const qh::AiBackendError &error);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
