#include "ai/AiServiceSupervisor.h"

#include "ai/AiLogging.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace qh {

namespace {

constexpr char kProgramName[] = "quillhaven-ai";
// How long a request whose connection closed waits to see whether the process ended with it.
constexpr std::chrono::seconds kLostGrace{2};
// Requests remembered for having stopped the service, at most.
constexpr int kStoppedUnderKept = 64;

QString translate(const char *text)
{
    return QCoreApplication::translate("AiServiceSupervisor", text);
}

// 32 random bytes from the system's generator, as URL-safe text.
QByteArray newToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString stateName(AiServiceSupervisor::State state)
{
    switch (state) {
    case AiServiceSupervisor::State::stopped: return QStringLiteral("stopped");
    case AiServiceSupervisor::State::starting: return QStringLiteral("starting");
    case AiServiceSupervisor::State::loading: return QStringLiteral("loading");
    case AiServiceSupervisor::State::ready: return QStringLiteral("ready");
    case AiServiceSupervisor::State::failed: return QStringLiteral("failed");
    }
    return QString();
}

} // namespace

struct AiServiceSupervisor::Lease {
    quint64 process = 0;
    QByteArray request;
    bool stoppedUnder = false; // the process ended while this request was in flight
};

AiServiceSupervisor::AiServiceSupervisor(Options options, Clock &clock, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_clock(&clock)
{
}

AiServiceSupervisor::~AiServiceSupervisor()
{
    wakeWaiters();
    for (const auto &waiter : std::exchange(m_endWaiters, {}))
        waiter->finish();
    if (!m_process)
        return;
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(int(std::chrono::duration_cast<std::chrono::milliseconds>(m_options.stopGrace).count())))
            m_process->kill();
        m_process->waitForFinished(1000);
    }
}

QString AiServiceSupervisor::locateProgram(const QString &applicationDir)
{
    if (!applicationDir.isEmpty()) {
        const QFileInfo beside(QDir(applicationDir).filePath(QLatin1String(kProgramName)));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QLatin1String(kProgramName));
}

qint64 AiServiceSupervisor::processId() const
{
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

QCoro::Task<Result<AiServiceSupervisor::Endpoint>> AiServiceSupervisor::ensureRunning()
{
    QPointer<AiServiceSupervisor> self(this);
    if (m_state == State::stopped || m_state == State::failed)
        start();
    while (self && (m_state == State::starting || m_state == State::loading)) {
        // Woken once the start has settled (ready, failed or stopped), or when this goes.
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        m_waiters.append(waiter);
        co_await waiter->future();
    }
    if (!self)
        co_return Error{QStringLiteral("ai_service_start"), translate("The AI service was stopped."), {}};
    // The code says what failed of the start (the server refused the key, its certificate…).
    if (m_state != State::ready)
        co_return Error{m_failureCode.isEmpty() ? QStringLiteral("ai_service_start") : m_failureCode,
                        m_failureReason.isEmpty() ? translate("The AI service stopped.") : m_failureReason, {}};
    noteActivity();
    co_return Endpoint{m_baseUrl, QStringLiteral("Bearer ") + QString::fromLatin1(m_token)};
}

QCoro::Task<Result<AiServiceTarget::Resolved>> AiServiceSupervisor::resolve()
{
    auto resolving = resolveRequest({});
    co_return co_await std::move(resolving);
}

QCoro::Task<Result<AiServiceTarget::Resolved>> AiServiceSupervisor::resolveRequest(QByteArray request)
{
    // Sent again, it would most likely bring the service down a third time, and on and on.
    if (!request.isEmpty() && m_stoppedUnder.value(request) >= 2) {
        qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("ai_service_request_refused")).add(QStringLiteral("why"), QStringLiteral("stopped_under_it_twice"));
        co_return Error{QLatin1String(kRequestStoppedTheService),
                        translate("The AI service stopped twice while answering this, so it isn’t sent again."), {}};
    }
    auto starting = ensureRunning();
    const auto endpoint = co_await std::move(starting);
    if (!endpoint)
        co_return endpoint.error();
    ++m_requestsInFlight;
    auto *lease = new Lease{m_processGeneration, request, false};
    m_leases.append(lease);
    std::shared_ptr<Lease> inFlight(lease, [self = QPointer<AiServiceSupervisor>(this)](Lease *ended) {
        if (self)
            self->requestEnded(ended);
        delete ended;
    });
    co_return Resolved{endpoint->baseUrl, endpoint->authorization, std::move(inFlight)};
}

QCoro::Task<std::optional<AiServiceFailure>> AiServiceSupervisor::lost(Resolved resolved)
{
    // Only this supervisor's own leases come back here.
    const std::shared_ptr<Lease> lease = std::static_pointer_cast<Lease>(resolved.inFlight);
    if (!lease)
        co_return std::nullopt;
    QPointer<AiServiceSupervisor> self(this);
    if (!lease->stoppedUnder && m_process && lease->process == m_processGeneration) {
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        m_endWaiters.append(waiter);
        const auto grace = m_clock->callAfter(kLostGrace, this, [this, waiter] {
            if (m_endWaiters.removeOne(waiter))
                waiter->finish();
        });
        co_await waiter->future();
        if (!self)
            co_return std::nullopt;
    }
    if (!lease->stoppedUnder)
        co_return std::nullopt;
    co_return m_stoppedUnder.value(lease->request) >= 2 ? serviceStoppedAgain() : serviceStopped();
}

QCoro::Task<std::optional<QString>> AiServiceSupervisor::refreshedAuthorization()
{
    const QString refused = QStringLiteral("Bearer ") + QString::fromLatin1(m_token);
    auto starting = ensureRunning();
    const auto endpoint = co_await std::move(starting);
    if (!endpoint || endpoint->authorization == refused)
        co_return std::nullopt;
    co_return endpoint->authorization;
}

std::function<QCoro::Task<Result<QJsonObject>>()> AiServiceSupervisor::immediate(std::function<std::optional<QJsonObject>()> backend)
{
    return [backend = std::move(backend)]() -> QCoro::Task<Result<QJsonObject>> {
        if (auto object = backend ? backend() : std::nullopt)
            co_return *object;
        co_return Error{QLatin1String(kNoModel),
                        translate("No AI model is chosen yet: download or import one in Settings › AI Enhancement."), {}};
    };
}

void AiServiceSupervisor::start()
{
    m_failureReason.clear();
    m_failureCode.clear();
    if (m_options.program.isEmpty()) {
        fail(translate("The AI service (quillhaven-ai) is not installed next to Quillhaven."));
        return;
    }
    if (!m_options.backend) {
        fail(translate("No AI model is chosen yet: download or import one in Settings › AI Enhancement."), QLatin1String(kNoModel));
        return;
    }
    const quint64 generation = ++m_generation;
    m_processGeneration = generation;
    setState(State::starting);
    (void)launch(generation);
}

QCoro::Task<void> AiServiceSupervisor::launch(quint64 generation)
{
    QPointer<AiServiceSupervisor> self(this);
    auto reading = m_options.backend();
    const Result<QJsonObject> backend = co_await std::move(reading);
    // Stopped, or started again, while the backend was read: that start goes on instead.
    if (!self || generation != m_generation || m_state != State::starting)
        co_return;
    if (!backend) {
        fail(backend.error().message, backend.error().code);
        co_return;
    }
    m_token = newToken();
    m_pendingOutput.clear();
    m_modelName.clear();
    m_contextTokens = 0;

    auto *process = new QProcess(this);
    m_process = process;
    process->setProgram(m_options.program);
    process->setArguments({QStringLiteral("--stdin-config")});
    // Its own log lines go to our standard error, as the application's do; stdout carries events.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process == m_process)
            readOutput();
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process == m_process)
            processEnded(exitCode, status == QProcess::CrashExit);
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process == m_process && error == QProcess::FailedToStart) {
            m_process = nullptr;
            process->deleteLater();
            fail(translate("The AI service could not be started: %1").arg(process->errorString()));
        }
    });
    process->start(QIODevice::ReadWrite);
    if (m_process != process)
        co_return; // failed to start
    QJsonObject config{{QStringLiteral("listen"), QStringLiteral("127.0.0.1:0")},
                       {QStringLiteral("token"), QString::fromLatin1(m_token)},
                       {QStringLiteral("idleExitSeconds"), 0},
                       {QStringLiteral("backend"), *backend}};
    // The line may hold a server's key: it goes to the process's input only, never elsewhere.
    process->write(QJsonDocument(config).toJson(QJsonDocument::Compact) + '\n');
    process->closeWriteChannel();
    m_startTimer = m_clock->callAfter(m_options.startTimeout, this, [this, generation] {
        if (generation == m_generation && (m_state == State::starting || m_state == State::loading)) {
            stop();
            fail(translate("The AI service did not become ready in time."));
        }
    });
}

void AiServiceSupervisor::readOutput()
{
    m_pendingOutput += m_process->readAllStandardOutput();
    for (qsizetype end = m_pendingOutput.indexOf('\n'); end >= 0; end = m_pendingOutput.indexOf('\n')) {
        const QByteArray line = m_pendingOutput.left(end).trimmed();
        m_pendingOutput.remove(0, end + 1);
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QString name = event.value(QLatin1String("event")).toString();
        if (name == QLatin1String("listening")) {
            const int port = event.value(QLatin1String("port")).toInt();
            if (port <= 0 || port > 65535)
                continue;
            // Always loopback, whatever the line says: the token must not go elsewhere.
            m_baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
            if (m_state == State::starting)
                setState(State::loading);
        } else if (name == QLatin1String("ready")) {
            m_modelName = event.value(QLatin1String("model")).toString();
            m_contextTokens = event.value(QLatin1String("contextTokens")).toInt();
            if (m_baseUrl.isValid() && (m_state == State::starting || m_state == State::loading)) {
                m_startTimer.reset();
                setState(State::ready);
                armIdleStop();
            }
        } else if (name == QLatin1String("failed")) {
            m_failureReason = translate("The AI service could not start: %1")
                                  .arg(event.value(QLatin1String("message")).toString(event.value(QLatin1String("code")).toString()));
            // What went wrong with the model or the server ("unreachable", "unauthorized"…), so
            // the pages can say it for the server rather than for the service.
            m_failureCode =
                event.value(QLatin1String("reason")).toString(event.value(QLatin1String("code")).toString());
        }
    }
}

void AiServiceSupervisor::processEnded(int exitCode, bool crashed)
{
    m_process = nullptr;
    m_startTimer.reset();
    m_idleTimer.reset();
    m_baseUrl = QUrl();
    qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("ai_service_exit")).add(QStringLiteral("code"), QString::number(exitCode)).add(QStringLiteral("crashed"), crashed);
    // The requests it was answering: each counts against itself, for a retry that would only
    // bring the service down again.
    for (Lease *lease : std::as_const(m_leases)) {
        if (lease->process != m_processGeneration || lease->stoppedUnder)
            continue;
        lease->stoppedUnder = true;
        if (lease->request.isEmpty())
            continue;
        if (m_stoppedUnder.size() >= kStoppedUnderKept && !m_stoppedUnder.contains(lease->request))
            m_stoppedUnder.clear();
        const int times = ++m_stoppedUnder[lease->request];
        qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("ai_service_stopped_under_request")).add(QStringLiteral("times"), times);
    }
    for (const auto &waiter : std::exchange(m_endWaiters, {}))
        waiter->finish();
    if (m_state == State::starting || m_state == State::loading) {
        fail(m_failureReason.isEmpty()
                 ? translate("The AI service stopped while starting (exit code %1).").arg(exitCode)
                 : m_failureReason,
             m_failureCode);
        return;
    }
    // A service that died while answering is started again by the next request; the answer it
    // was writing fails on its own connection.
    setState(State::stopped);
}

void AiServiceSupervisor::fail(const QString &reason, const QString &code)
{
    m_failureReason = reason;
    m_failureCode = code;
    m_startTimer.reset();
    setState(State::failed);
}

void AiServiceSupervisor::noteActivity()
{
    if (m_state == State::ready)
        armIdleStop();
}

void AiServiceSupervisor::requestEnded(Lease *lease)
{
    m_requestsInFlight = std::max(0, m_requestsInFlight - 1);
    m_leases.removeOne(lease);
    // Answered, or failed on its own: the service stopping under it is no longer in a row.
    if (!lease->stoppedUnder && !lease->request.isEmpty())
        m_stoppedUnder.remove(lease->request);
    noteActivity();
}

void AiServiceSupervisor::armIdleStop()
{
    const quint64 generation = m_generation;
    Clock &clock = m_options.idleClock ? *m_options.idleClock : *m_clock;
    m_idleTimer = clock.callAfter(m_options.idleStop, this, [this, generation] {
        // An answer longer than the idle time (a long meeting's notes on a slow computer) is
        // never cut: the time starts again when the last request ends.
        if (generation == m_generation && m_state == State::ready && m_requestsInFlight == 0) {
            qCInfo(lcAi).noquote() << LogEvent(QStringLiteral("ai_service_idle_stop"));
            stop();
        }
    });
}

void AiServiceSupervisor::stop()
{
    m_idleTimer.reset();
    m_startTimer.reset();
    ++m_generation;
    if (QPointer<QProcess> process = std::exchange(m_process, nullptr)) {
        // Asked to go; killed when it does not. The next request starts a new one meanwhile.
        process->terminate();
        m_killTimer = m_clock->callAfter(m_options.stopGrace, process, [process] {
            if (process && process->state() != QProcess::NotRunning)
                process->kill();
        });
    }
    m_baseUrl = QUrl();
    if (m_state != State::failed)
        setState(State::stopped);
}

void AiServiceSupervisor::restart()
{
    stop();
    m_failureReason.clear();
    m_failureCode.clear();
    // Another model or server may answer what stopped this one.
    m_stoppedUnder.clear();
    setState(State::stopped);
}

void AiServiceSupervisor::wakeWaiters()
{
    for (const auto &waiter : std::exchange(m_waiters, {}))
        waiter->finish();
}

void AiServiceSupervisor::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    qCInfo(lcAi).noquote() << LogEvent(QStringLiteral("ai_service_state")).add(QStringLiteral("state"), stateName(state));
    if (state != State::starting && state != State::loading)
        wakeWaiters();
    Q_EMIT stateChanged();
}

} // namespace qh

#include "moc_AiServiceSupervisor.cpp"
