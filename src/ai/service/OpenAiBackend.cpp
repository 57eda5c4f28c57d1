#include "ai/service/OpenAiBackend.h"

#include "ai/contracts/EventStreamParser.h"
#include "ai/service/AiJsonSchema.h"
#include "ai/service/AiServiceLogging.h"
#include "core/Logging.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace qh {

namespace {

using K = AiBackendError::Kind;
constexpr int kDefaultContext = 8192;
// Ollama serves a model with its own num_ctx, not the model's window, unless told otherwise: 2048
// tokens in many releases, more in later ones; the smallest is the one that never overflows.
constexpr int kOllamaDefaultContext = 2048;
// A prompt the server counts at less than this share of our estimate of its text (a token per
// three bytes, above what any common tokenizer makes of text, which comes to 0.65 or more of it)
// was cut, whatever the text. The messages' framing is left out of both sides: ours is generous
// on purpose.
constexpr double kLeastPromptShare = 0.6;
// A prompt of more estimated tokens than this might meet a window smaller than the server said
// (the smallest windows servers are run with hold it): its instructions go after its text, so
// that a server that keeps a prompt's end keeps them, and its count is checked against what the
// server makes of text like it.
constexpr int kLongPrompt = 1024;
// How far a server's count of a long prompt may fall below what its count of a sample of the
// same text predicts before the prompt counts as cut: the spread between a sample and the rest of
// a meeting's lines. With the server's own tokenizer, only the messages' joins differ.
constexpr double kSampledCountNoise = 0.04;
constexpr double kTokenizedCountNoise = 0.01;
// The sample of a long prompt's text that is counted: at most this many estimated tokens, at
// most half of the text, and at least the least.
constexpr int kSampleTokens = 1024;
constexpr int kLeastSampleTokens = 128;
// A server that does not say what it read of a long prompt is planned for with this share of
// the window it says, since a cut would go unseen.
constexpr double kUnconfirmedShare = 0.8;
// The chat template's tokens of each message beyond the first (role, start, end), in the
// server's tokens: the calibration sees one message.
constexpr int kMessageFraming = 4;

// Text of the kind the service's instructions are, for a server's count of them.
const QString kCalibrationText = QStringLiteral(
    "You take notes on one part of a long meeting from its transcript. Answer with JSON only. Use only what "
    "was said and invent nothing. Put the labels of the lines behind each point in its sources, and write a "
    "speaker as {{S1}} in texts. Leave a list empty when nothing belongs in it. The summary says what this "
    "part covers in a few sentences; the topics are the subjects in the order they came up, with their "
    "points. Tasks are next steps: the owner is the speaker who takes one, or an empty string; the due date "
    "is written as yyyy-mm-dd when a day is said. Quotes are exact words worth keeping. Write in English.");

// The estimate of a text alone, without its message's framing.
int textTokens(const QString &text)
{
    return int(std::min<qsizetype>((text.toUtf8().size() + 2) / 3, std::numeric_limits<int>::max()));
}

QString instructionsOf(const QList<AiChatMessage> &messages)
{
    QStringList parts;
    for (const AiChatMessage &m : messages) {
        if (m.role == AiChatMessage::Role::System)
            parts << m.content;
    }
    return parts.join(u'\n');
}

int textTokensBeside(const QList<AiChatMessage> &messages, AiChatMessage::Role skipped)
{
    qint64 tokens = 0;
    for (const AiChatMessage &m : messages) {
        if (m.role != skipped)
            tokens += textTokens(m.content);
    }
    return int(std::min<qint64>(tokens, std::numeric_limits<int>::max()));
}

bool isLong(const QList<AiChatMessage> &messages)
{
    qint64 tokens = 0;
    for (const AiChatMessage &m : messages)
        tokens += textTokens(m.content);
    return tokens > kLongPrompt;
}

// A long prompt as it goes to a server: the instructions (the system messages) after the text of
// the last user message. A server that cuts a prompt to its window keeps its end (Ollama's does),
// so a cut can then take only the start of the text (the transcript's lines, the lines repeated
// from the part before first), never the task and its rules.
QList<AiChatMessage> instructionsLast(const QList<AiChatMessage> &messages)
{
    const QString instructions = instructionsOf(messages);
    QList<AiChatMessage> out;
    for (const AiChatMessage &m : messages) {
        if (m.role != AiChatMessage::Role::System)
            out << m;
    }
    const auto last = std::find_if(out.rbegin(), out.rend(), [](const AiChatMessage &m) { return m.role == AiChatMessage::Role::User; });
    if (instructions.isEmpty() || last == out.rend())
        return messages;
    last->content += QStringLiteral("\n\n") + instructions;
    return out;
}

// The end of a text from a line's start, of about `tokens` estimated tokens.
QString endOf(const QString &text, int tokens)
{
    qsizetype from = text.size();
    while (from > 0 && textTokens(text.mid(from)) < tokens)
        from = std::max<qsizetype>(0, from - 64);
    const qsizetype line = text.indexOf(u'\n', from);
    if (from > 0 && line >= 0 && line + 1 < text.size() && text.size() - line > 64)
        from = line + 1;
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate())
        ++from;
    return text.mid(from);
}

// A few characters no prompt has begun with before, so that a server's prompt cache cannot
// serve a count from an earlier request (some count only the tokens they did not have cached).
QString freshStart()
{
    return QStringLiteral("Sample %1.\n").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// What a server makes of text, by its own count: learnt once for each server and model in this
// process, by every back end that talks to them.
struct ServerCounts {
    enum class Calibration { Unknown, Counts, Silent };
    Calibration calibration = Calibration::Unknown;
    // Its tokens for each estimated token of the calibration text sent as one message: text like
    // the service's instructions, with one message's framing.
    double instructionRatio = 0;
    // Whether "POST /tokenize" (llama.cpp's, vLLM's) counts a text; unknown until asked.
    std::optional<bool> tokenizes;
};

std::mutex g_countsMutex;
QHash<QString, ServerCounts> &serverCounts()
{
    static QHash<QString, ServerCounts> counts;
    return counts;
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl endpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString root = url.path();
    while (root.endsWith(u'/'))
        root.chop(1);
    url.setPath(root + u'/' + path);
    return url;
}

// The server's origin, for the probes that live beside its "/v1" (llama.cpp's, Ollama's).
QUrl originEndpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString root = url.path();
    while (root.endsWith(u'/'))
        root.chop(1);
    if (root.endsWith(QLatin1String("/v1")))
        root.chop(3);
    url.setPath(root + u'/' + path);
    return url;
}

std::optional<int> positive(const QJsonValue &value)
{
    const double d = value.toDouble(-1);
    if (d >= 16 && d < 1e9)
        return int(d);
    return std::nullopt;
}

struct Exchange {
    enum class End { Finished, Timeout, Cancelled };
    End end = End::Finished;
    int status = 0;
    QByteArray body;
    QByteArray retryAfter;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    bool textArrived = false;
};

// Runs one request to its end on this thread. `onBody` sees every chunk of a 200 answer and says
// whether text came in it: before the first text `firstWait` bounds the wait, after it
// `idleWait` bounds every silence. Other answers are read whole within `firstWait`.
Exchange exchange(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &verb,
                  const QByteArray &body, std::chrono::milliseconds firstWait, std::chrono::milliseconds idleWait,
                  const CancellationToken &cancel, const std::function<bool(const QByteArray &)> &onBody)
{
    Exchange out;
    if (cancel.isCancelled()) {
        out.end = Exchange::End::Cancelled;
        return out;
    }
    QEventLoop loop;
    QNetworkReply *reply = verb == "GET" ? network.get(request) : network.sendCustomRequest(request, verb, body);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        out.end = Exchange::End::Timeout;
        reply->abort();
    });
    deadline.start(firstWait);
    const quint64 cancelId = cancel.onCancel([&loop, reply] {
        QMetaObject::invokeMethod(&loop, [reply] { reply->abort(); }, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray chunk = reply->readAll();
        if (out.status == 200 && onBody) {
            if (onBody(chunk))
                out.textArrived = true;
            if (out.textArrived)
                deadline.start(idleWait);
        } else {
            out.body += chunk;
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    cancel.removeCallback(cancelId);
    deadline.stop();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    if (out.status == 200 && onBody)
        out.textArrived = onBody(rest) || out.textArrived;
    else
        out.body += rest;
    out.retryAfter = reply->rawHeader("Retry-After");
    out.error = reply->error();
    out.errorText = reply->errorString();
    if (cancel.isCancelled())
        out.end = Exchange::End::Cancelled;
    reply->deleteLater();
    return out;
}

// Waits `wait` unless cancelled first; true when the whole wait passed.
bool waitFor(std::chrono::milliseconds wait, const CancellationToken &cancel)
{
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    const quint64 id = cancel.onCancel([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (!cancel.isCancelled())
        loop.exec();
    cancel.removeCallback(id);
    return !cancel.isCancelled();
}

// "```json … ```" around an answer is common from models asked for JSON in words only.
QByteArray withoutFences(QByteArray text)
{
    text = text.trimmed();
    if (text.startsWith("```")) {
        const qsizetype firstLine = text.indexOf('\n');
        text = firstLine < 0 ? QByteArray() : text.mid(firstLine + 1);
        if (text.endsWith("```"))
            text.chop(3);
    }
    return text.trimmed();
}

QString describe(const QByteArray &body)
{
    const QJsonObject error = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toObject();
    const QString message = error.value(QLatin1String("message")).toString();
    return message.isEmpty() ? QString::fromUtf8(body.left(200)) : message.left(200);
}

// A 400 that names the structured-output field: the server does not take JSON schemas.
bool refusesResponseFormat(int status, const QByteArray &body)
{
    if (status != 400 && status != 422)
        return false;
    const QByteArray lower = body.toLower();
    return lower.contains("response_format") || lower.contains("json_schema");
}

// A 400 that names the usage field of a stream: the server does not take "stream_options".
bool refusesStreamOptions(int status, const QByteArray &body)
{
    return (status == 400 || status == 422) && body.toLower().contains("stream_options");
}

// A refusal because the prompt does not fit the server's window (vLLM's and OpenAI's "maximum
// context length is N tokens", llama.cpp's "exceeds the available context size" with its n_ctx),
// with the window when the refusal names it.
std::optional<std::optional<int>> windowRefusal(int status, const QByteArray &body)
{
    if (status != 400 && status != 413 && status != 422)
        return std::nullopt;
    const QByteArray lower = body.toLower();
    if (!lower.contains("context length") && !lower.contains("context_length") && !lower.contains("context size")
        && !lower.contains("context window"))
        return std::nullopt;
    const QJsonObject error = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toObject();
    if (const auto n = positive(error.value(QLatin1String("n_ctx"))))
        return std::optional<int>(*n);
    static const QRegularExpression maximum(QStringLiteral("maximum context length is (\\d+)"));
    const QRegularExpressionMatch match = maximum.match(QString::fromUtf8(lower));
    if (match.hasMatch())
        return std::optional<int>(match.captured(1).toInt());
    return std::optional<int>();
}

// "usage.prompt_tokens" of an answer or of a stream's last chunk, when the server counts.
std::optional<int> promptTokensOf(const QJsonObject &object)
{
    const QJsonValue tokens = object.value(QLatin1String("usage")).toObject().value(QLatin1String("prompt_tokens"));
    const double n = tokens.toDouble(-1);
    return n >= 0 && n < 1e9 ? std::optional<int>(int(n)) : std::nullopt;
}

} // namespace

std::optional<AiBackendError> openAiUrlProblem(const QUrl &baseUrl, bool insecureHttpConfirmed)
{
    if (!baseUrl.isValid() || baseUrl.host().isEmpty())
        return AiBackendError::make(K::Failed, QStringLiteral("The server address is not a URL."));
    const QString scheme = baseUrl.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return std::nullopt;
    if (scheme != QLatin1String("http"))
        return AiBackendError::make(K::Failed, QStringLiteral("The server address must start with https://."));
    if (isLoopback(baseUrl.host()) || insecureHttpConfirmed)
        return std::nullopt;
    return AiBackendError::make(K::Insecure, QStringLiteral("Plain http to %1 would send the text unencrypted.").arg(baseUrl.host()));
}

struct OpenAiBackend::Private {
    OpenAiBackendConfig config;
    int context = kDefaultContext;
    bool jsonSchemaOffered = true;
    bool streamUsageOffered = true;
    // The largest prompt the server has counted: its window holds at least that much, so a prompt
    // counted lower than it was not cut at the window (and a server that leaves a cached prefix
    // out of its count is not taken for one that cuts).
    int largestPromptCounted = 0;
    // A long prompt was answered without a count: its server cannot be held to what it read.
    bool unconfirmed = false;
    // The server's tokens for each estimated token of the text beside a set of instructions (a
    // meeting's lines, a question's meetings), by the instructions: measured on a sample of the
    // first long prompt with them, then from each long prompt the server held whole.
    struct TextRatio {
        double ratio = 0;
        int prompts = 0;
    };
    QHash<QByteArray, TextRatio> textRatios;
    CancellationToken creating; // ends the probes of create()
    std::unique_ptr<QNetworkAccessManager> network;
    std::optional<QSslConfiguration> tls; // with the config's authorities added
    std::optional<AiCertificateRefusal> refusal; // of the last handshake refused

    QNetworkAccessManager &net()
    {
        if (!network) {
            network = std::make_unique<QNetworkAccessManager>();
            // Never through a proxy from the environment: the key and the text go to this server only.
            network->setProxy(QNetworkProxy::NoProxy);
            // Direct: the errors are ignored, or not, before the handshake goes on.
            QObject::connect(network.get(), &QNetworkAccessManager::sslErrors, network.get(),
                             [this](QNetworkReply *reply, const QList<QSslError> &errors) { judge(reply, errors); });
        }
        return *network;
    }

    void judge(QNetworkReply *reply, const QList<QSslError> &errors)
    {
        refusal = aitls::judge(errors, reply->sslConfiguration().peerCertificate(), config.trustedCertificates);
        if (!refusal) {
            reply->ignoreSslErrors(errors);
            return;
        }
        qCWarning(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("server_certificate_refused"))
                                                      .add(QStringLiteral("host"), reply->url().host())
                                                      .add(QStringLiteral("sha256"), aitls::fingerprintText(refusal->sha256))
                                                      .add(QStringLiteral("trustable"), refusal->trustable);
        if (config.onCertificateRefused)
            config.onCertificateRefused(*refusal);
    }

    // Each request's handshake is judged afresh.
    QNetworkRequest request(const QUrl &url)
    {
        refusal.reset();
        QNetworkRequest r(url);
        if (!config.authorities.isEmpty() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
            if (!tls) {
                // Setting authorities ends the loading of the system's on demand: they are named with them.
                tls = QSslConfiguration::defaultConfiguration();
                tls->setProtocol(QSsl::TlsV1_2OrLater);
                tls->setCaCertificates(QSslConfiguration::systemCaCertificates() + config.authorities);
            }
            r.setSslConfiguration(*tls);
        }
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        r.setRawHeader("Accept", config.stream ? "text/event-stream, application/json" : "application/json");
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        if (!config.apiKey.isEmpty())
            r.setRawHeader("Authorization", "Bearer " + config.apiKey.toUtf8());
        return r;
    }

    // A failed exchange as an error, or nothing when it was a 200.
    std::optional<AiBackendError> failure(const Exchange &e, const QString &what) const
    {
        if (e.end == Exchange::End::Cancelled)
            return AiBackendError::cancelled();
        if (e.end == Exchange::End::Timeout)
            return AiBackendError::make(K::Timeout, QStringLiteral("%1 did not answer in time.").arg(what));
        if (e.status == 0 && e.error == QNetworkReply::SslHandshakeFailedError && refusal) {
            return AiBackendError::make(K::UntrustedCertificate, QStringLiteral("%1 showed a certificate that was refused (%2), SHA-256 %3.")
                                                                     .arg(what, refusal->reason, aitls::fingerprintText(refusal->sha256)));
        }
        if (e.status == 0) {
            AiBackendError error = AiBackendError::make(K::Unreachable, QStringLiteral("%1 cannot be reached: %2").arg(what, e.errorText));
            return error;
        }
        if (e.status == 200)
            return std::nullopt;
        AiBackendError error;
        error.httpStatus = e.status;
        if (e.status == 401 || e.status == 403) {
            error.kind = K::Unauthorized;
            error.message = QStringLiteral("The server refused the key (%1).").arg(e.status);
        } else if (e.status == 429) {
            error.kind = K::RateLimited;
            error.message = QStringLiteral("The server asks to wait.");
            bool ok = false;
            const double seconds = e.retryAfter.trimmed().toDouble(&ok);
            if (ok && seconds >= 0)
                error.retryAfter = seconds;
        } else {
            error.kind = K::Server;
            error.message = QStringLiteral("The server refused (%1): %2").arg(e.status).arg(describe(e.body));
        }
        return error;
    }

    std::optional<QJsonObject> probe(const QByteArray &verb, const QUrl &url, const QByteArray &body)
    {
        const Exchange e = exchange(net(), request(url), verb, body, config.requestTimeout, config.requestTimeout, creating, {});
        if (e.status != 200)
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(e.body);
        return doc.isObject() ? std::optional(doc.object()) : std::nullopt;
    }

    AiResult<QList<OpenAiModelInfo>> models(std::optional<int> *trainedOnly = nullptr)
    {
        const Exchange e = exchange(net(), request(endpoint(config.baseUrl, QStringLiteral("models"))), "GET", {},
                                    config.requestTimeout, config.requestTimeout, creating, {});
        if (auto error = failure(e, QStringLiteral("The server")))
            return *error;
        const QJsonArray data = QJsonDocument::fromJson(e.body).object().value(QLatin1String("data")).toArray();
        QList<OpenAiModelInfo> out;
        for (const QJsonValue &entry : data) {
            const QJsonObject o = entry.toObject();
            OpenAiModelInfo info;
            info.id = o.value(QLatin1String("id")).toString();
            if (info.id.isEmpty())
                continue;
            for (const char *field : {"context_length", "max_model_len", "context_window", "max_context_length"}) {
                if (!info.contextTokens)
                    info.contextTokens = positive(o.value(QLatin1String(field)));
            }
            if (trainedOnly && info.id == config.model && !info.contextTokens)
                *trainedOnly = positive(o.value(QLatin1String("meta")).toObject().value(QLatin1String("n_ctx_train")));
            out.append(info);
        }
        return out;
    }

    // The window the server really serves the model with.
    int readContext(const QList<OpenAiModelInfo> &listed, std::optional<int> trained)
    {
        for (const OpenAiModelInfo &info : listed) {
            if (info.id == config.model && info.contextTokens)
                return *info.contextTokens;
        }
        // llama.cpp's server: the slots' n_ctx, which may be less than the model's trained window.
        if (const auto props = probe("GET", originEndpoint(config.baseUrl, QStringLiteral("props")), {})) {
            std::optional<int> n = positive(props->value(QLatin1String("default_generation_settings")).toObject().value(QLatin1String("n_ctx")));
            if (!n)
                n = positive(props->value(QLatin1String("n_ctx")));
            if (n)
                return *n;
        }
        if (trained)
            return *trained;
        const QByteArray show = QJsonDocument(QJsonObject{{QStringLiteral("model"), config.model}}).toJson(QJsonDocument::Compact);
        if (const auto info = probe("POST", originEndpoint(config.baseUrl, QStringLiteral("api/show")), show)) {
            static const QRegularExpression numCtx(QStringLiteral("(?:^|\\n)\\s*num_ctx\\s+(\\d+)"));
            const QRegularExpressionMatch match = numCtx.match(info->value(QLatin1String("parameters")).toString());
            if (match.hasMatch())
                return match.captured(1).toInt();
            // The window of the model as it is loaded now, when it is.
            if (const auto running = probe("GET", originEndpoint(config.baseUrl, QStringLiteral("api/ps")), {})) {
                for (const QJsonValue &entry : running->value(QLatin1String("models")).toArray()) {
                    const QJsonObject model = entry.toObject();
                    const bool same = model.value(QLatin1String("name")).toString() == config.model
                        || model.value(QLatin1String("model")).toString() == config.model;
                    if (const auto n = positive(model.value(QLatin1String("context_length"))); same && n)
                        return *n;
                }
            }
            const QJsonObject modelInfo = info->value(QLatin1String("model_info")).toObject();
            for (auto it = modelInfo.begin(); it != modelInfo.end(); ++it) {
                if (it.key().endsWith(QLatin1String(".context_length"))) {
                    if (const auto n = positive(it.value()))
                        return std::min(*n, config.contextTokens > 0 ? config.contextTokens : kOllamaDefaultContext);
                }
            }
        }
        return config.contextTokens > 0 ? config.contextTokens : kDefaultContext;
    }

    struct Attempt {
        std::optional<AiBackendError> error;
        QString text;
        QByteArray whole; // an answer that is not streamed
        std::optional<QString> finishReason;
        std::optional<int> promptTokens; // as the server counted them
    };

    // The window made smaller: what the server holds, by its count, is all a plan may take.
    AiBackendError overflow(int window, const QString &why)
    {
        const int before = context;
        context = std::clamp(window, 16, std::max(16, context - 1));
        qCWarning(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("server_window_smaller")).add(QStringLiteral("was"), before).add(QStringLiteral("now"), context);
        return AiBackendError::make(K::ContextOverflow, why);
    }

    // A server and model: one gateway may serve several servers under its paths.
    QString countsKey() const
    {
        return config.baseUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash).toString()
            + u'\n' + config.model;
    }

    // The server's count of a prompt sent whole with room for one token of answer, for the checks
    // below: none when the server did not answer, an empty count when it answered without one.
    // Not streamed: a whole answer carries its "usage" whenever the server counts.
    std::optional<std::optional<int>> countOf(const QList<AiChatMessage> &wire, const CancellationToken &cancel)
    {
        QJsonArray chat;
        for (const AiChatMessage &m : wire)
            chat.append(QJsonObject{{QStringLiteral("role"), AiChatMessage::roleName(m.role)}, {QStringLiteral("content"), m.content}});
        const QJsonObject payload{{QStringLiteral("model"), config.model}, {QStringLiteral("messages"), chat},
                                  {QStringLiteral("max_tokens"), 1}, {QStringLiteral("temperature"), 0},
                                  {QStringLiteral("stream"), false}};
        QNetworkRequest r = request(endpoint(config.baseUrl, QStringLiteral("chat/completions")));
        r.setRawHeader("Accept", "application/json");
        const Exchange e = exchange(net(), r, "POST", QJsonDocument(payload).toJson(QJsonDocument::Compact), config.firstTokenTimeout,
                                    config.idleTimeout, cancel, {});
        if (e.status != 200 || e.end != Exchange::End::Finished)
            return std::nullopt;
        const auto tokens = promptTokensOf(QJsonDocument::fromJson(e.body).object());
        if (!tokens || *tokens <= 0)
            return std::optional<int>();
        largestPromptCounted = std::max(largestPromptCounted, *tokens);
        return tokens;
    }

    // The server's own count of the messages' texts, where it has a tokenizer endpoint (llama.cpp's
    // "content", vLLM's "prompt" and "count"): the chat template's tokens come on top.
    std::optional<int> tokenized(const QList<AiChatMessage> &wire, const CancellationToken &cancel)
    {
        {
            std::lock_guard guard(g_countsMutex);
            if (serverCounts().value(countsKey()).tokenizes == false)
                return std::nullopt;
        }
        qint64 tokens = 0;
        for (const AiChatMessage &m : wire) {
            const QJsonObject body{{QStringLiteral("model"), config.model}, {QStringLiteral("content"), m.content},
                                   {QStringLiteral("prompt"), m.content}, {QStringLiteral("add_special"), false},
                                   {QStringLiteral("add_special_tokens"), false}};
            const Exchange e = exchange(net(), request(originEndpoint(config.baseUrl, QStringLiteral("tokenize"))), "POST",
                                        QJsonDocument(body).toJson(QJsonDocument::Compact), config.requestTimeout, config.requestTimeout, cancel, {});
            if (e.end != Exchange::End::Finished || e.status == 0)
                return std::nullopt; // not the server's answer: asked again next time
            const QJsonObject answer = QJsonDocument::fromJson(e.body).object();
            std::optional<int> n = positive(answer.value(QLatin1String("count")));
            if (!n && answer.value(QLatin1String("tokens")).isArray())
                n = int(answer.value(QLatin1String("tokens")).toArray().size());
            if (e.status != 200 || (!n && !m.content.isEmpty())) {
                std::lock_guard guard(g_countsMutex);
                serverCounts()[countsKey()].tokenizes = false;
                return std::nullopt;
            }
            tokens += n.value_or(0);
        }
        std::lock_guard guard(g_countsMutex);
        serverCounts()[countsKey()].tokenizes = true;
        return int(std::min<qint64>(tokens, std::numeric_limits<int>::max()));
    }

    // What the server makes of text like the service's instructions: one small request for each
    // server and model in this process. None while it cannot be learnt (the server did not
    // answer); a server that answers without a count is remembered as one, and planned for with
    // a safer window.
    std::optional<ServerCounts> calibration(const CancellationToken &cancel)
    {
        {
            std::lock_guard guard(g_countsMutex);
            const ServerCounts known = serverCounts().value(countsKey());
            if (known.calibration != ServerCounts::Calibration::Unknown)
                return known;
        }
        const QString sample = freshStart() + kCalibrationText;
        const auto counted = countOf({{AiChatMessage::Role::User, sample}}, cancel);
        if (!counted)
            return std::nullopt;
        std::lock_guard guard(g_countsMutex);
        ServerCounts &counts = serverCounts()[countsKey()];
        counts.calibration = *counted ? ServerCounts::Calibration::Counts : ServerCounts::Calibration::Silent;
        counts.instructionRatio = *counted ? double(**counted) / textTokens(sample) : 0;
        qCInfo(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("server_counts"))
                                                   .add(QStringLiteral("counts"), bool(*counted))
                                                   .add(QStringLiteral("ratio"), QString::number(counts.instructionRatio, 'f', 3));
        return counts;
    }

    struct Expected {
        int tokens = 0;
        double noise = 0;
    };

    // How many tokens the server's count of a whole long prompt comes to: its tokenizer's count,
    // else the instructions by the calibration and the rest by a sample of that very text (the
    // end of its last message, with the instructions after it as the prompt has them), counted
    // by the server once for each set of instructions. None when the server cannot tell.
    std::optional<Expected> expectedCount(const QList<AiChatMessage> &messages, const QList<AiChatMessage> &wire,
                                          const CancellationToken &cancel)
    {
        if (const auto exact = tokenized(wire, cancel))
            return Expected{*exact, kTokenizedCountNoise};
        const auto server = calibration(cancel);
        if (server && server->calibration == ServerCounts::Calibration::Silent)
            confirmNot();
        if (!server || server->calibration != ServerCounts::Calibration::Counts)
            return std::nullopt;
        const QString instructions = instructionsOf(messages);
        const double instructionTokens = server->instructionRatio * textTokens(instructions);
        const QByteArray kind = QCryptographicHash::hash(instructions.toUtf8(), QCryptographicHash::Sha1);
        if (!textRatios.contains(kind)) {
            const auto last = std::find_if(messages.rbegin(), messages.rend(), [](const AiChatMessage &m) { return m.role == AiChatMessage::Role::User; });
            // A few lines would say little of the rest (a long chat before a short question).
            if (last == messages.rend() || textTokens(last->content) / 2 < kLeastSampleTokens)
                return std::nullopt;
            const QString text = freshStart() + endOf(last->content, std::min(kSampleTokens, textTokens(last->content) / 2));
            const auto counted = countOf({{AiChatMessage::Role::User, instructions.isEmpty() ? text : text + QStringLiteral("\n\n") + instructions}}, cancel);
            const double ratio = counted && *counted ? (**counted - instructionTokens) / std::max(1, textTokens(text)) : 0;
            if (ratio < 0.05 || ratio > 20)
                return std::nullopt;
            // A long-lived service meets many sets of instructions; a few are current.
            if (textRatios.size() >= 64)
                textRatios.clear();
            textRatios.insert(kind, {ratio, 0});
        }
        const TextRatio &text = textRatios.value(kind);
        const double tokens = instructionTokens + text.ratio * textTokensBeside(messages, AiChatMessage::Role::System)
            + kMessageFraming * double(wire.size() - 1);
        return Expected{int(std::lround(tokens)), kSampledCountNoise};
    }

    // A server that cuts a long prompt to its window without a word (Ollama keeps the end of it)
    // counts fewer tokens than were sent: the answer read only part of the request, so it is not
    // used; the window becomes what the server held, and the request is planned again. A count
    // below a fraction of any estimate is a cut whatever the text; a long prompt's count is held
    // to what the server makes of text like it, and a shortfall beyond that measure's noise is a
    // cut too. A count below one the server gave before is never a cut at the window.
    std::optional<AiBackendError> cutPrompt(const QList<AiChatMessage> &messages, const QList<AiChatMessage> &wire,
                                            const Attempt &attempt, bool closely, const CancellationToken &cancel)
    {
        const bool longPrompt = isLong(messages);
        if (!attempt.promptTokens || *attempt.promptTokens <= 0) {
            if (longPrompt)
                confirmNot();
            return std::nullopt;
        }
        const int counted = *attempt.promptTokens;
        const int sent = countTokens(messages);
        const bool atTheTop = counted >= largestPromptCounted;
        largestPromptCounted = std::max(largestPromptCounted, counted);
        if (!atTheTop)
            return std::nullopt;
        if (counted < (sent - framingTokens(messages)) * kLeastPromptShare)
            return overflow(counted, QStringLiteral("The server read %1 tokens of a prompt of some %2: its window is smaller than it said.")
                                         .arg(counted)
                                         .arg(sent));
        if (!longPrompt || !closely)
            return std::nullopt;
        const auto expected = expectedCount(messages, wire, cancel);
        if (!expected)
            return std::nullopt;
        if (counted >= expected->tokens * (1 - expected->noise)) {
            learn(messages, wire, counted);
            return std::nullopt;
        }
        return overflow(counted, QStringLiteral("The server read %1 tokens of a prompt it counts at %2 when whole: its window is smaller than it said.")
                                     .arg(counted)
                                     .arg(expected->tokens));
    }

    // The server does not say what it read of long prompts: a cut would go unseen, so plans keep
    // a margin of the window.
    void confirmNot()
    {
        if (unconfirmed)
            return;
        unconfirmed = true;
        qCWarning(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("server_counts_unconfirmed"))
                                                      .add(QStringLiteral("planned_window"), int(context * kUnconfirmedShare));
    }

    // A long prompt the server held whole tells what it makes of its kind of text.
    void learn(const QList<AiChatMessage> &messages, const QList<AiChatMessage> &wire, int counted)
    {
        const QString instructions = instructionsOf(messages);
        const QByteArray kind = QCryptographicHash::hash(instructions.toUtf8(), QCryptographicHash::Sha1);
        const auto it = textRatios.find(kind);
        ServerCounts server;
        {
            std::lock_guard guard(g_countsMutex);
            server = serverCounts().value(countsKey());
        }
        const int text = textTokensBeside(messages, AiChatMessage::Role::System);
        if (it == textRatios.end() || server.calibration != ServerCounts::Calibration::Counts || text <= 0)
            return;
        const double ratio = (counted - server.instructionRatio * textTokens(instructions) - kMessageFraming * double(wire.size() - 1)) / text;
        if (ratio <= 0)
            return;
        // The mean of the sample and the prompts since, over the last eight or so.
        const int weight = std::min(it->prompts + 1, 8);
        it->ratio = (it->ratio * weight + ratio) / (weight + 1);
        ++it->prompts;
    }

    // The assistant's opening and each message's own.
    static int framingTokens(const QList<AiChatMessage> &messages) { return 8 + 8 * int(messages.size()); }

    int countTokens(const QList<AiChatMessage> &messages) const
    {
        qsizetype tokens = framingTokens(messages);
        for (const AiChatMessage &m : messages)
            tokens += (m.content.toUtf8().size() + 2) / 3;
        return int(std::min<qsizetype>(tokens, std::numeric_limits<int>::max()));
    }

    Attempt once(const QList<AiChatMessage> &messages, const AiGeneration &generation, bool withSchema,
                 const AiTextSink &onText, const CancellationToken &cancel, bool *refusedFormat)
    {
        QJsonArray chat;
        for (const AiChatMessage &m : messages)
            chat.append(QJsonObject{{QStringLiteral("role"), AiChatMessage::roleName(m.role)}, {QStringLiteral("content"), m.content}});
        QJsonObject payload{{QStringLiteral("model"), config.model},
                            {QStringLiteral("messages"), chat},
                            {QStringLiteral("max_tokens"), generation.maxTokens},
                            {QStringLiteral("temperature"), generation.temperature},
                            {QStringLiteral("stream"), config.stream}};
        // A stream tells its prompt's count only when asked (a whole answer always does).
        const bool streamUsage = config.stream && streamUsageOffered;
        if (streamUsage)
            payload.insert(QStringLiteral("stream_options"), QJsonObject{{QStringLiteral("include_usage"), true}});
        QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
        if (withSchema) {
            // The schema as written, not re-sorted: the server's model writes its fields in that order.
            body.chop(1);
            body += R"(,"response_format":{"type":"json_schema","json_schema":{"name":"answer","strict":true,"schema":)"
                + generation.jsonSchema->text() + "}}}";
        }
        Attempt out;
        EventStreamParser parser;
        bool done = false;
        bool broken = false;
        // With a schema the text goes out only once it has been checked.
        const bool streamOut = !generation.jsonSchema.has_value();
        auto onBody = [&](const QByteArray &chunk) {
            if (!config.stream) {
                out.whole += chunk; // the whole JSON body, parsed below
                return false;
            }
            auto events = parser.feed(chunk);
            if (!events) {
                broken = true;
                return false;
            }
            bool text = false;
            for (const EventStreamParser::Event &event : *events) {
                if (event.data.trimmed() == "[DONE]") {
                    done = true;
                    continue;
                }
                const QJsonObject chunk = QJsonDocument::fromJson(event.data).object();
                if (const auto tokens = promptTokensOf(chunk))
                    out.promptTokens = tokens;
                const QJsonObject choice = chunk.value(QLatin1String("choices")).toArray().at(0).toObject();
                const QString piece = choice.value(QLatin1String("delta")).toObject().value(QLatin1String("content")).toString();
                if (const QJsonValue reason = choice.value(QLatin1String("finish_reason")); reason.isString())
                    out.finishReason = reason.toString();
                if (!piece.isEmpty()) {
                    out.text += piece;
                    text = true;
                    if (streamOut && onText)
                        onText(piece);
                }
            }
            return text;
        };
        const Exchange e = exchange(net(), request(endpoint(config.baseUrl, QStringLiteral("chat/completions"))),
                                    "POST", body, config.firstTokenTimeout, config.idleTimeout, cancel, onBody);
        if (streamUsage && refusesStreamOptions(e.status, e.body)) {
            qCInfo(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("stream_options_refused"));
            streamUsageOffered = false;
            return once(messages, generation, withSchema, onText, cancel, refusedFormat);
        }
        if (withSchema && refusesResponseFormat(e.status, e.body)) {
            *refusedFormat = true;
            return out;
        }
        if (const auto refusal = windowRefusal(e.status, e.body)) {
            const int sent = countTokens(messages);
            // Without the server's number, below what was sent by a tenth.
            out.error = overflow(refusal->value_or(sent * 9 / 10), QStringLiteral("The server’s window cannot hold the request: %1").arg(describe(e.body)));
            return out;
        }
        if (e.end == Exchange::End::Timeout && e.textArrived) {
            out.error = AiBackendError::make(K::Timeout, QStringLiteral("The server went silent in the middle of its answer."));
            return out;
        }
        if (e.end == Exchange::End::Timeout) {
            out.error = AiBackendError::make(K::Timeout, QStringLiteral("The server sent no answer in time."));
            return out;
        }
        if (e.status == 200 && e.error != QNetworkReply::NoError && e.end == Exchange::End::Finished) {
            out.error = AiBackendError::make(K::StreamCut, QStringLiteral("The answer broke off: %1").arg(e.errorText));
            return out;
        }
        if (auto error = failure(e, QStringLiteral("The server"))) {
            out.error = error;
            return out;
        }
        if (config.stream) {
            if (broken || (!done && !out.finishReason)) {
                out.error = AiBackendError::make(K::StreamCut, QStringLiteral("The answer’s stream ended before it was complete."));
                return out;
            }
        } else {
            const QJsonObject answer = QJsonDocument::fromJson(out.whole).object();
            out.promptTokens = promptTokensOf(answer);
            const QJsonObject choice = answer.value(QLatin1String("choices")).toArray().at(0).toObject();
            const QJsonValue content = choice.value(QLatin1String("message")).toObject().value(QLatin1String("content"));
            if (!content.isString()) {
                out.error = AiBackendError::make(K::InvalidAnswer, QStringLiteral("The server’s answer has no message."));
                return out;
            }
            out.text = content.toString();
            if (const QJsonValue reason = choice.value(QLatin1String("finish_reason")); reason.isString())
                out.finishReason = reason.toString();
            if (streamOut && onText && !out.text.isEmpty())
                onText(out.text);
        }
        return out;
    }
};

OpenAiBackend::OpenAiBackend(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

OpenAiBackend::~OpenAiBackend() = default;

AiResult<QList<OpenAiModelInfo>> OpenAiBackend::listModels(const OpenAiBackendConfig &config)
{
    if (auto problem = openAiUrlProblem(config.baseUrl, config.insecureHttpConfirmed))
        return *problem;
    Private p;
    p.config = config;
    return p.models();
}

AiResult<std::unique_ptr<OpenAiBackend>> OpenAiBackend::create(const OpenAiBackendConfig &config, const CancellationToken &cancel)
{
    if (auto problem = openAiUrlProblem(config.baseUrl, config.insecureHttpConfirmed))
        return *problem;
    if (config.model.isEmpty())
        return AiBackendError::make(K::Failed, QStringLiteral("No model is named for the server."));
    auto d = std::make_unique<Private>();
    d->config = config;
    d->creating = cancel;
    std::optional<int> trained;
    auto listed = d->models(&trained);
    if (!listed)
        return listed.error();
    if (std::none_of(listed->begin(), listed->end(), [&](const OpenAiModelInfo &m) { return m.id == config.model; })) {
        // Some servers take names they do not list (aliases, tags); the first answer will tell.
        qCWarning(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("model_not_listed")).add(QStringLiteral("models"), listed->size());
    }
    d->context = d->readContext(*listed, trained);
    if (cancel.isCancelled())
        return AiBackendError::cancelled();
    d->creating = {};
    qCInfo(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("server_ready"))
                                               .add(QStringLiteral("host"), config.baseUrl.host())
                                               .add(QStringLiteral("context"), d->context);
    return std::unique_ptr<OpenAiBackend>(new OpenAiBackend(std::move(d)));
}

int OpenAiBackend::contextTokens() const
{
    return d->unconfirmed ? int(d->context * kUnconfirmedShare) : d->context;
}

QString OpenAiBackend::modelName() const
{
    return d->config.model;
}

bool OpenAiBackend::offersJsonSchema() const
{
    return d->jsonSchemaOffered;
}

int OpenAiBackend::countTokens(const QList<AiChatMessage> &messages) const
{
    return d->countTokens(messages);
}

AiResult<QString> OpenAiBackend::generate(const AiGeneration &generation, const AiTextSink &onText,
                                          const CancellationToken &cancel)
{
    QList<AiChatMessage> messages = generation.messages;
    bool waitedForRateLimit = false;
    int answersChecked = 0;
    while (true) {
        bool refusedFormat = false;
        const bool withSchema = generation.jsonSchema && d->jsonSchemaOffered;
        const QList<AiChatMessage> wire = isLong(messages) ? instructionsLast(messages) : messages;
        Private::Attempt attempt = d->once(wire, generation, withSchema, onText, cancel, &refusedFormat);
        if (refusedFormat) {
            qCInfo(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("json_schema_refused"));
            d->jsonSchemaOffered = false;
            continue;
        }
        if (attempt.error) {
            AiBackendError &error = *attempt.error;
            const auto wait = std::chrono::milliseconds(qint64(std::ceil(error.retryAfter.value_or(1.0) * 1000)));
            if (error.kind == K::RateLimited && !waitedForRateLimit && wait <= d->config.longestRetryWait) {
                waitedForRateLimit = true;
                qCInfo(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("rate_limited_waiting")).add(QStringLiteral("ms"), qint64(wait.count()));
                if (!waitFor(wait, cancel))
                    return AiBackendError::cancelled();
                continue;
            }
            return error;
        }
        // An answer asked for again carries the last one and its schema: unlike the text it
        // is about, so it is held to the rule for any text only.
        if (auto cut = d->cutPrompt(messages, wire, attempt, answersChecked == 0, cancel))
            return *cut;
        if (cancel.isCancelled())
            return AiBackendError::cancelled();
        if (!generation.jsonSchema)
            return attempt.text;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(withoutFences(attempt.text.toUtf8()), &parseError);
        QString problem;
        if (parseError.error != QJsonParseError::NoError)
            problem = QStringLiteral("not JSON (%1)").arg(parseError.errorString());
        else
            problem = jsonSchemaProblem(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()),
                                        generation.jsonSchema->object());
        if (problem.isEmpty()) {
            const QString text = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
            if (onText)
                onText(text);
            return text;
        }
        qCInfo(lcAiServiceOpenAi).noquote() << LogEvent(QStringLiteral("answer_off_schema")).add(QStringLiteral("problem"), problem);
        if (++answersChecked >= 2)
            return AiBackendError::make(K::InvalidAnswer, QStringLiteral("The server’s answer does not fit its schema: %1").arg(problem));
        messages.append({AiChatMessage::Role::Assistant, attempt.text});
        messages.append(
            {AiChatMessage::Role::User,
             QStringLiteral("That answer is not valid: %1. Answer again with only the JSON, which must follow this "
                            "JSON schema: %2")
                 .arg(problem, QString::fromUtf8(generation.jsonSchema->text()))});
    }
}

} // namespace qh
