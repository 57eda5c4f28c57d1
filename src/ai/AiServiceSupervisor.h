#pragma once

#include "ai/AiServiceTarget.h"
#include "core/Clock.h"
#include "core/Result.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QProcess;
template<typename T>
class QPromise;

namespace qh {

// Runs this application's own AI service, `quillhaven-ai`, for local use: started on demand on a
// loopback port the system picks, with a random token of this launch written to its standard
// input (never its arguments, environment or the log), stopped after an idle time and started
// again when it died. Each application instance runs its own. The model's memory lives and dies
// with the process, never in this one. Main thread.
class AiServiceSupervisor final : public QObject, public AiServiceTarget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiServiceSupervisor)

public:
    enum class State {
        stopped,  // not running; the next request starts it
        starting, // the process runs, its port is not known yet
        loading,  // it listens and loads its model
        ready,
        failed, // the last start failed; failureReason() says why; the next request tries again
    };
    Q_ENUM(State)

    struct Options {
        // The service's executable; empty when none was found (every start fails with a reason).
        QString program;
        // The "backend" object of the service's configuration, read at each start, which may
        // wait (a server's key comes from the Secret Service); an error when there is nothing
        // to run yet, whose message is the failure's reason and code its failureCode().
        std::function<QCoro::Task<Result<QJsonObject>>()> backend;
        // A running service with no request for this long is stopped.
        Duration idleStop = std::chrono::minutes(10);
        // The clock the idle time runs on when not the supervisor's own: one that counts the time
        // asleep, so that a service left idle before a sleep gives its memory back at the wake.
        // The start's timeout stays on the supervisor's clock: a load cut by a sleep is no failure.
        Clock *idleClock = nullptr;
        // Listening and loading the model must end within this.
        Duration startTimeout = std::chrono::seconds(120);
        // After asking it to stop, the process is killed when it is still there after this.
        Duration stopGrace = std::chrono::seconds(3);
    };

    // Where the running service answers and the "Authorization" value it wants.
    struct Endpoint {
        QUrl baseUrl; // http://127.0.0.1:<port>/
        QString authorization;
        bool operator==(const Endpoint &) const = default;
    };

    AiServiceSupervisor(Options options, Clock &clock, QObject *parent = nullptr);
    ~AiServiceSupervisor() override; // stops the process

    // A backend source that answers at once; none means no model is chosen yet.
    static std::function<QCoro::Task<Result<QJsonObject>>()> immediate(std::function<std::optional<QJsonObject>()> backend);
    // The code of a failure in reading the backend ("ai_no_model" for none, else the source's).
    static constexpr char kNoModel[] = "ai_no_model";

    State state() const { return m_state; }
    QString failureReason() const { return m_failureReason; }
    // Why the last start failed, as a code: the backend source's, or "ai_service_start".
    QString failureCode() const { return m_failureCode; }
    // The model the running service reported, and its context window in tokens.
    QString modelName() const { return m_modelName; }
    int contextTokens() const { return m_contextTokens; }
    // The running process's id; 0 when none runs.
    qint64 processId() const;

    // Starts the service when it does not run and waits until it is ready. Fails with the reason
    // of a failed start: its failureCode() ("ai_service_start" when none is known) and a
    // sentence for the user.
    QCoro::Task<Result<Endpoint>> ensureRunning();
    // AiServiceTarget: the running service's address and token, started first when needed.
    QCoro::Task<Result<Resolved>> resolve() override;
    // The same for one request; a request the service stopped under twice in a row (it crashed
    // or was killed while answering it, and again when it was sent again) is refused without a
    // start, until the configuration changes (restart()).
    QCoro::Task<Result<Resolved>> resolveRequest(QByteArray request) override;
    // Whether the process ended under the request: waits a moment for a process whose end has
    // not been seen yet, since a connection may close before its process is reaped.
    QCoro::Task<std::optional<AiServiceFailure>> lost(Resolved resolved) override;
    // The token of a service started again meanwhile; none when it is the one just refused.
    QCoro::Task<std::optional<QString>> refreshedAuthorization() override;

    // Something used the service: the idle time starts again (a request in flight, resolved
    // through resolve(), holds it off until it ends).
    void noteActivity();
    // Stops the service (a setting changed, or the application quits). A later request starts it.
    void stop();
    // Stops it for a new configuration: a failure of the old one no longer says anything.
    void restart();

    // `quillhaven-ai` next to `applicationDir` (the build tree and an install put it beside the
    // application), else on PATH; empty when there is none.
    static QString locateProgram(const QString &applicationDir);

Q_SIGNALS:
    void stateChanged();

private:
    void start();
    QCoro::Task<void> launch(quint64 generation);
    void readOutput();
    void processEnded(int exitCode, bool crashed);
    void fail(const QString &reason, const QString &code = QStringLiteral("ai_service_start"));
    void setState(State state);
    void armIdleStop();
    struct Lease;
    void requestEnded(Lease *lease);
    void wakeWaiters();

    Options m_options;
    Clock *m_clock;
    QProcess *m_process = nullptr;
    State m_state = State::stopped;
    QString m_failureReason;
    QString m_failureCode;
    QByteArray m_token;
    QUrl m_baseUrl;
    QString m_modelName;
    int m_contextTokens = 0;
    QByteArray m_pendingOutput;
    std::shared_ptr<void> m_startTimer;
    std::shared_ptr<void> m_idleTimer;
    std::shared_ptr<void> m_killTimer;
    quint64 m_generation = 0;
    int m_requestsInFlight = 0;
    QList<std::shared_ptr<QPromise<void>>> m_waiters;
    // The requests in flight, the process they went to (its start's generation) and, by
    // request, how many times in a row the service stopped while answering it.
    quint64 m_processGeneration = 0;
    QList<Lease *> m_leases;
    QHash<QByteArray, int> m_stoppedUnder;
    QList<std::shared_ptr<QPromise<void>>> m_endWaiters; // lost() waiting for a process's end
};

} // namespace qh
