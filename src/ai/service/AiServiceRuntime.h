#pragma once

#include "ai/service/AiServiceConfig.h"
#include "core/Result.h"

#include <QObject>

#include <chrono>
#include <memory>

class QIODevice;

namespace qh {

class AiBackendFactory;
class AiHttpServer;
class AiModelHost;
class AiServiceEndpoint;

// The running service: the HTTP server on its address, the endpoints' routes, the model host,
// and the event lines on `events` (standard output), one JSON object each:
//   {"event":"listening","address":"127.0.0.1","port":43121}
//   {"event":"model-loading"}  {"event":"ready","contextTokens":N,"model":"…"}
//   {"event":"failed","code":"port-in-use|model-missing|model-invalid|config-invalid|backend-failed","message":"…"}
//   {"event":"stopping","reason":"signal|idle"}
// "HEAD /health" answers 200 once the model is ready and 503 before, to anyone, with no body.
// stop() is graceful: no new requests, answers under way get `grace` to finish, then they are
// cut (their work cancelled) and the model is unloaded. `finished` carries the exit code: 0 after
// a stop, 4 when the model could not be loaded. Main thread.
class AiServiceRuntime : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiServiceRuntime)
public:
    AiServiceRuntime(AiServiceConfig config, AiBackendFactory &factory, QIODevice &events, QObject *parent = nullptr);
    ~AiServiceRuntime() override;

    // Listens and starts loading the model. A failure has been written as a "failed" event and
    // is returned with that code.
    Status start();
    // Serves an endpoint besides the service's own (benchmarks and tests); before start().
    void addEndpoint(std::unique_ptr<AiServiceEndpoint> endpoint);
    void stop(const QString &reason);
    void setGrace(std::chrono::milliseconds grace);

    AiHttpServer &server();
    AiModelHost &model();

Q_SIGNALS:
    void finished(int exitCode);

private:
    void emitEvent(const QJsonObject &event);
    // `reason`: the back end's own code of what failed ("unreachable", "unauthorized"…), when it is one.
    void fail(const QString &code, const QString &message, int exitCode, const QString &reason = {});
    void armIdleTimer();
    void finishWhenIdle();
    void finishNow();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
