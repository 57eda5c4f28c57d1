#include "ai/service/AiServiceRuntime.h"

#include "ai/service/AiHttpServer.h"
#include "ai/service/AiModelHost.h"
#include "ai/service/AiServiceEndpoint.h"
#include "ai/service/AiServiceLogging.h"
#include "core/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

namespace qh {

namespace {

// The "failed" event's code for a back end that could not be made.
QString failureCode(const AiBackendError &error)
{
    using K = AiBackendError::Kind;
    switch (error.kind) {
    case K::ModelMissing: return QStringLiteral("model-missing");
    case K::ModelInvalid:
    case K::ModelTruncated: return QStringLiteral("model-invalid");
    default: return QStringLiteral("backend-failed");
    }
}

Result<QSslConfiguration> loadTls(const AiServiceConfig &config)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(config.tlsCertificatePath, QSsl::Pem);
    if (chain.isEmpty())
        return Error{QStringLiteral("config-invalid"), QStringLiteral("No certificate can be read from %1.").arg(config.tlsCertificatePath), {}};
    QFile file(config.tlsKeyPath);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("config-invalid"), QStringLiteral("The key %1 cannot be read.").arg(config.tlsKeyPath), {}};
    const QByteArray pem = file.readAll();
    QSslKey key;
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(pem, algorithm, QSsl::Pem);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        return Error{QStringLiteral("config-invalid"), QStringLiteral("%1 holds no private key (an unencrypted PEM RSA or EC key).").arg(config.tlsKeyPath), {}};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace

struct AiServiceRuntime::Private {
    AiServiceConfig config;
    QIODevice &events;
    std::unique_ptr<AiHttpServer> server;
    std::unique_ptr<AiModelHost> model;
    std::vector<std::unique_ptr<AiServiceEndpoint>> endpoints;
    QTimer idle;
    QTimer grace;
    bool stopping = false;
    bool finished = false;

    Private(AiServiceConfig c, QIODevice &e) : config(std::move(c)), events(e) {}
};

AiServiceRuntime::AiServiceRuntime(AiServiceConfig config, AiBackendFactory &factory, QIODevice &events, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(std::move(config), events))
{
    d->model = std::make_unique<AiModelHost>(factory);
    d->idle.setSingleShot(true);
    d->grace.setSingleShot(true);
    d->grace.setInterval(std::chrono::seconds(10));
    connect(&d->idle, &QTimer::timeout, this, [this] {
        if (d->server && d->server->activeRequests() == 0)
            stop(QStringLiteral("idle"));
    });
    connect(&d->grace, &QTimer::timeout, this, [this] {
        // Answers still under way are cut; the work behind them is cancelled.
        qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("grace_over")).add(QStringLiteral("active"), d->server->activeRequests());
        d->server->closeAll();
        finishNow();
    });
    connect(d->model.get(), &AiModelHost::ready, this, [this](int context, const QString &name) {
        emitEvent({{QStringLiteral("event"), QStringLiteral("ready")},
                   {QStringLiteral("contextTokens"), context},
                   {QStringLiteral("model"), name}});
    });
    connect(d->model.get(), &AiModelHost::failed, this, [this](const AiBackendError &error) {
        if (d->stopping)
            return; // a load cut short by the stop
        fail(failureCode(error), error.message, 4, error.code());
    });
}

AiServiceRuntime::~AiServiceRuntime()
{
    // The model thread finishes first: answers in flight write through the server.
    d->model->shutdown();
    d->endpoints.clear();
    d->server.reset();
}

AiHttpServer &AiServiceRuntime::server()
{
    return *d->server;
}

AiModelHost &AiServiceRuntime::model()
{
    return *d->model;
}

void AiServiceRuntime::addEndpoint(std::unique_ptr<AiServiceEndpoint> endpoint)
{
    d->endpoints.push_back(std::move(endpoint));
}

void AiServiceRuntime::setGrace(std::chrono::milliseconds grace)
{
    d->grace.setInterval(grace);
}

void AiServiceRuntime::emitEvent(const QJsonObject &event)
{
    // "event" first, as a reader of the line expects it; the rest in the object's order.
    QJsonObject rest = event;
    const QString name = rest.take(QStringLiteral("event")).toString();
    QByteArray line = "{\"event\":" + QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    const QByteArray fields = QJsonDocument(rest).toJson(QJsonDocument::Compact);
    if (fields.size() > 2)
        line += ',' + fields.mid(1);
    else
        line += '}';
    d->events.write(line + '\n');
    if (auto *file = qobject_cast<QFile *>(&d->events))
        file->flush();
}

void AiServiceRuntime::fail(const QString &code, const QString &message, int exitCode, const QString &reason)
{
    qCWarning(lcAiService).noquote() << LogEvent(QStringLiteral("service_failed")).add(QStringLiteral("code"), code).add(QStringLiteral("message"), message);
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("failed")},
                      {QStringLiteral("code"), code},
                      {QStringLiteral("message"), message}};
    if (!reason.isEmpty())
        event.insert(QStringLiteral("reason"), reason);
    emitEvent(event);
    if (d->server)
        d->server->stopAccepting();
    if (!d->finished) {
        d->finished = true;
        QMetaObject::invokeMethod(this, [this, exitCode] { Q_EMIT finished(exitCode); }, Qt::QueuedConnection);
    }
}

Status AiServiceRuntime::start()
{
    const AiBackendConfig &backend = d->config.backend;
    if (backend.kind == AiBackendConfig::Kind::Local && !QFileInfo(backend.modelPath).isFile()) {
        const QString message = QStringLiteral("There is no model file at %1.").arg(backend.modelPath);
        fail(QStringLiteral("model-missing"), message, 4);
        return Error{QStringLiteral("model-missing"), message, {}};
    }
    AiHttpServerOptions options;
    options.address = d->config.address;
    options.port = d->config.port;
    options.token = d->config.token;
    if (d->config.tls()) {
        auto tls = loadTls(d->config);
        if (!tls) {
            fail(tls.error().code, tls.error().message, 2);
            return tls.error();
        }
        options.tls = *tls;
    }
    d->server = std::make_unique<AiHttpServer>(std::move(options));
    d->server->setRoute("HEAD", QStringLiteral("/health"), [this](const AiHttpRequest &, const std::shared_ptr<AiHttpResponder> &r) {
        r->send(d->model->state() == AiModelHost::State::Ready ? 200 : 503, {});
    }, /*open=*/true);
    for (auto &endpoint : makeServiceEndpoints(*d->model))
        d->endpoints.push_back(std::move(endpoint));
    for (const auto &endpoint : d->endpoints)
        endpoint->registerRoutes(*d->server);
    if (Status listening = d->server->listen(); !listening) {
        fail(listening.error().code == QLatin1String("port-in-use") ? QStringLiteral("port-in-use") : QStringLiteral("backend-failed"),
             listening.error().message, 3);
        return listening;
    }
    connect(d->server.get(), &AiHttpServer::requestStarted, this, [this] { d->idle.stop(); });
    connect(d->server.get(), &AiHttpServer::requestFinished, this, [this] {
        if (d->stopping)
            finishWhenIdle();
        else
            armIdleTimer();
    });
    emitEvent({{QStringLiteral("event"), QStringLiteral("listening")},
               {QStringLiteral("address"), d->server->address().toString()},
               {QStringLiteral("port"), int(d->server->port())}});
    qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("listening"))
                                         .add(QStringLiteral("port"), d->server->port())
                                         .add(QStringLiteral("tls"), d->config.tls());
    emitEvent({{QStringLiteral("event"), QStringLiteral("model-loading")}});
    d->model->load(backend);
    armIdleTimer();
    return {};
}

void AiServiceRuntime::armIdleTimer()
{
    if (d->config.idleExitSeconds > 0 && !d->stopping && d->server && d->server->activeRequests() == 0)
        d->idle.start(std::chrono::seconds(d->config.idleExitSeconds));
}

void AiServiceRuntime::stop(const QString &reason)
{
    if (d->stopping || d->finished)
        return;
    d->stopping = true;
    d->idle.stop();
    emitEvent({{QStringLiteral("event"), QStringLiteral("stopping")}, {QStringLiteral("reason"), reason}});
    if (d->server) {
        d->server->stopAccepting();
        if (d->server->activeRequests() > 0)
            d->grace.start();
    }
    finishWhenIdle();
}

void AiServiceRuntime::finishWhenIdle()
{
    if (d->server && d->server->activeRequests() > 0)
        return;
    finishNow();
}

void AiServiceRuntime::finishNow()
{
    if (d->finished)
        return;
    d->finished = true;
    d->grace.stop();
    d->model->shutdown();
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(0); }, Qt::QueuedConnection);
}

} // namespace qh
