#include "ai/EnhancementService.h"

#include "ai/AiAvailability.h"

#include "ai/AccessTokenProvider.h"
#include "ai/AiLogging.h"
#include "ai/EnhancementProxyUrl.h"
#include "ai/FixedAiServiceTarget.h"
#include "ai/PipelineTraceSink.h"
#include "ai/contracts/AiAnswerChecks.h"
#include "core/AppDefaults.h"
#include "core/Logging.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace qh {

namespace {

QSet<QString> languageCodesOf(const QStringList &localeIdentifiers)
{
    QSet<QString> codes;
    for (const QString &identifier : localeIdentifiers) {
        const QLocale locale(identifier);
        if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
            codes.insert(QLocale::languageToCode(locale.language()));
    }
    return codes;
}

QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

EnhancementContract fallbackContract(EnhancementContract used, bool hasHints)
{
    if (used == EnhancementContract::V6 && hasHints)
        return EnhancementContract::V5;
    return EnhancementContract::V4;
}

// Runs on by itself: the target starts the service it runs, and the lease is let go at once, so
// the service's idle time counts from now. A start that fails is the next request's to tell.
void startTarget(AiServiceTarget *target)
{
    [[maybe_unused]] auto started = [](AiServiceTarget *target) -> QCoro::Task<void> {
        auto resolving = target->resolve();
        (void)co_await std::move(resolving);
    }(target);
}

// The 36-character hyphenated form, either letter case; QUuid::fromString also takes braces and
// text after the digits, and calls the all-zero identifier null.
bool isUuidText(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return false;
    }
    return true;
}

EnhancementError cancelledRun()
{
    return EnhancementError::networkError(
        NetworkFailure{NetworkFailure::Kind::Cancelled, 0, QStringLiteral("The enhancement service went away.")});
}

} // namespace

EnhancementService::EnhancementService(AppDefaults &defaults, Clock &clock, PipelineTraceSink &trace,
                                       QNetworkAccessManager &session, Options options, QObject *parent)
    : QObject(parent)
    , m_defaults(&defaults)
    , m_clock(&clock)
    , m_trace(&trace)
    , m_defaultsDomainName(options.defaultsDomainName)
    , m_client(std::make_unique<EnhancementClient>(session, clock, trace, options.maxRequestBodyBytes))
    , m_supportedLanguageCodes(options.supportedLanguageCodes ? options.supportedLanguageCodes : languageCodesOf)
{
    if (options.proxyUrl) {
        if (EnhancementProxyUrl::isAllowed(*options.proxyUrl))
            m_proxyUrl = options.proxyUrl;
        else
            qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("enhancement_proxy_refused"))
                                             .add(QStringLiteral("reason"), QStringLiteral("not_https"));
    } else {
        m_proxyUrl = EnhancementProxyUrl::defaultUrl();
    }
    if (m_proxyUrl)
        m_configuredTarget = std::make_shared<FixedAiServiceTarget>(*m_proxyUrl, nullptr);

    const QString domain = domainName();
    m_enabled = m_defaults->storedBool(enabledKey, domain).value_or(true);
    m_instantDictationEnabled = m_defaults->storedBool(instantDictationKey, domain).value_or(false);
    m_selectedLanguages =
        loadSelectedLanguages(options.preferredLanguages.value_or(QLocale::system().uiLanguages()));

    if (!m_proxyUrl) {
        // Told once the composition root has had its turn: without an address, the AI service this
        // application runs is handed over right after construction and carries enhancement.
        QMetaObject::invokeMethod(
            this,
            [this] {
                qCInfo(lcAi).noquote()
                    << (m_target ? QStringLiteral("Enhancement proxy not configured — enhancement through the AI service this application runs")
                                 : QStringLiteral("Enhancement proxy not configured — enhancement unavailable"));
            },
            Qt::QueuedConnection);
    } else {
        qCInfo(lcAi).noquote() << QStringLiteral("Enhancement proxy configured: ") + EnhancementProxyUrl::forLog(*m_proxyUrl);
    }
}

EnhancementService::~EnhancementService() = default;

QString EnhancementService::domainName() const
{
    return m_defaultsDomainName.value_or(m_defaults->domain());
}

void EnhancementService::setEnabled(bool enabled)
{
    const bool changed = m_enabled != enabled;
    m_enabled = enabled;
    if (changed) {
        Q_EMIT enabledChanged(enabled);
        Q_EMIT availabilityChanged();
    }
    m_defaults->setValue(enabledKey, enabled);
}

bool EnhancementService::isAvailable() const
{
    return m_enabled && (m_proxyUrl.has_value() || m_target) && (!m_availability || m_availability->isAvailable());
}

void EnhancementService::setAuthorization(AccessTokenProvider *provider)
{
    m_authorization = provider;
    if (m_configuredTarget)
        m_configuredTarget->setTokens(provider);
}

AiServiceTarget *EnhancementService::serviceTarget() const
{
    return m_target ? m_target : m_configuredTarget.get();
}

void EnhancementService::setTarget(AiServiceTarget *target)
{
    m_target = target;
    Q_EMIT availabilityChanged();
}

void EnhancementService::setAvailability(AiAvailability *availability)
{
    if (m_availability)
        disconnect(m_availability, nullptr, this, nullptr);
    m_availability = availability;
    if (m_availability)
        connect(m_availability, &AiAvailability::changed, this, &EnhancementService::availabilityChanged);
    Q_EMIT availabilityChanged();
}

void EnhancementService::setInstantDictationEnabled(bool enabled)
{
    const bool changed = m_instantDictationEnabled != enabled;
    m_instantDictationEnabled = enabled;
    if (changed)
        Q_EMIT instantDictationEnabledChanged(enabled);
    m_defaults->setValue(instantDictationKey, enabled);
}

void EnhancementService::setSelectedLanguages(const QSet<QString> &languages)
{
    const bool changed = m_selectedLanguages != languages;
    m_selectedLanguages = languages;
    if (changed)
        Q_EMIT selectedLanguagesChanged();
    saveSelectedLanguages();
}

QSet<QString> EnhancementService::loadSelectedLanguages(const QStringList &preferredLanguages) const
{
    const std::optional<QByteArray> stored = m_defaults->storedData(selectedLanguagesKey, domainName());
    if (!stored)
        return m_supportedLanguageCodes(preferredLanguages);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QSet<QString> languages;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return {};
        languages.insert(value.toString());
    }
    return languages;
}

void EnhancementService::saveSelectedLanguages()
{
    const QJsonArray codes = QJsonArray::fromStringList(sorted(m_selectedLanguages));
    m_defaults->setValue(selectedLanguagesKey, QJsonDocument(codes).toJson(QJsonDocument::Compact));
}

WritingStyle EnhancementService::writingStyle() const
{
    return writingStyleFromRawValue(m_defaults->storedString(styleKey, domainName()).value_or(QStringLiteral("casual")));
}

QString EnhancementService::safetyIdentifier(AppDefaults &defaults)
{
    QString stored = defaults.value(safetyIdentifierKey).toString();
    if (!isUuidText(stored)) {
        stored = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        defaults.setValue(safetyIdentifierKey, stored);
    }
    return QString::fromLatin1(QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void EnhancementService::recordingStarted(const QUuid &operationId, Duration at)
{
    if (!isAvailable() || (!m_proxyUrl && !m_target))
        return;
    if (m_lastWorkerConnectionActivity && at - *m_lastWorkerConnectionActivity < prewarmWindow)
        return;
    m_lastWorkerConnectionActivity = at;
    if (m_target) {
        // The service this application runs starts on demand: started now, its model is loaded
        // while the user speaks rather than inside the enhancement's deadline.
        startTarget(m_target);
        return;
    }
    // Not awaited: the health check runs on by itself and never fails.
    m_client->prewarm(*m_proxyUrl, operationId);
}

std::optional<QString> EnhancementService::errorCode(const EnhancementClientResult &result)
{
    return errorCodeInBody(result.errorBody);
}

bool EnhancementService::isUnsupportedContract(const EnhancementClientResult &result)
{
    return result.transport.httpStatus == 400 && errorCode(result) == QLatin1String("unsupported_contract");
}

QCoro::Task<Result<EnhancementRunResult, EnhancementError>>
EnhancementService::enhance(QString transcript, std::optional<vocabulary::EnhancementVocabulary> vocabulary,
                            std::optional<EnhancementDestination> destination, QList<EnhancementTermHint> termHints,
                            QUuid operationId, CancellationToken cancellation)
{
    // The run suspends at every exchange; the service may be gone when it resumes.
    QPointer<EnhancementService> self(this);
    // The local service is started on demand; one that cannot start is a service that cannot be
    // reached, and the dictation keeps its local text.
    AiServiceTarget *target = serviceTarget();
    if (!target)
        co_return EnhancementError::proxyNotConfigured();
    const std::shared_ptr<FixedAiServiceTarget> configured = m_target ? nullptr : m_configuredTarget;

    EnhancementRequestSnapshot snapshot;
    snapshot.operationId = operationId;
    snapshot.safetyIdentifier = safetyIdentifier(*m_defaults);
    snapshot.style = writingStyle();
    snapshot.languageHints = sorted(m_selectedLanguages);
    EnhancementContract runContract = m_contract;
    snapshot.vocabulary = vocabulary ? vocabulary->terms : QStringList();
    snapshot.transcript = transcript;
    snapshot.destination = destination;
    snapshot.termHints = termHints;
    snapshot.contract = runContract;
    const bool hasHints = !termHints.isEmpty();

    {
        const EnhancementContract effective =
            runContract == EnhancementContract::V6 && !hasHints ? EnhancementContract::V5 : runContract;
        const bool contextSent = effective >= EnhancementContract::V5 && destination && destination->hasNearbyText();
        const QString detail =
            QStringLiteral("contract=%1 transcriptChars=%2 languageHints=%3 vocabularyTerms=%4 destination=%5 "
                           "contextSent=%6 termHints=%7")
                .arg(contractRawValue(effective))
                .arg(userPerceivedLength(transcript))
                .arg(snapshot.languageHints.size())
                .arg(snapshot.vocabulary.size())
                .arg(destination ? destination->kind : QStringLiteral("none"))
                .arg(contextSent ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(runContract == EnhancementContract::V6 ? termHints.size() : 0);
        m_trace->detail(operationId, QStringLiteral("enhancement_prepare"), detail);
    }

    // A refused token is refreshed once inside the first send; the retried answer never refreshes
    // again. The service counts as reached when the first answer arrives, whatever its status and
    // whatever becomes of a resend.
    EnhancementClient *client = m_client.get();
    EnhancementClient::SendOptions first;
    first.answered = [self] {
        if (self)
            self->m_lastWorkerConnectionActivity = self->m_clock->now();
    };
    auto sent = co_await client->send(snapshot, *target, operationId, cancellation, first);
    if (!self)
        co_return cancelledRun();
    if (!sent)
        co_return sent.error();
    EnhancementClientResult result = std::move(*sent);

    if (result.tokenRefreshRequested && m_authorization && !m_target) {
        QPointer<EnhancementService> guard(this);
        QMetaObject::invokeMethod(
            this, [guard] {
                if (guard && guard->m_authorization)
                    guard->m_authorization->requestRefresh(QStringLiteral("worker_hint"));
            },
            Qt::QueuedConnection);
    }

    // A refused contract is lowered for this run and for every later run of the process. A
    // fallback's answer asks for no new token: a refusal of the token there ends the run.
    EnhancementClient::SendOptions fallbackOptions;
    fallbackOptions.refreshRefusedToken = false;
    while (isUnsupportedContract(result) && runContract != EnhancementContract::V4) {
        runContract = fallbackContract(runContract, hasHints);
        m_contract = std::min(m_contract, runContract);
        snapshot.contract = runContract;
        m_trace->detail(operationId, QStringLiteral("enhancement_prepare"),
                        QStringLiteral("contract_fallback=") + contractRawValue(runContract));
        auto fallback = co_await client->send(snapshot, *target, operationId, cancellation, fallbackOptions);
        if (!self)
            co_return cancelledRun();
        if (!fallback)
            co_return fallback.error();
        result = std::move(*fallback);
    }

    const int status = result.transport.httpStatus;
    if (status == 200 && result.response) {
        const QString text = result.response->text.trimmed();
        if (text.isEmpty())
            co_return EnhancementError::emptyResponse();
        // Whatever service answered: a clean-up that throws the dictation away is not pasted.
        if (const QString problem = aianswers::enhancementProblem(transcript, text, snapshot.vocabulary, termHints);
            !problem.isEmpty()) {
            qCWarning(lcAi).noquote()
                << LogEvent(QStringLiteral("enhancement_answer_refused")).add(QStringLiteral("problem"), problem);
            co_return EnhancementError::invalidResponse();
        }
        EnhancementRunResult run;
        run.text = text;
        run.telemetry = EnhancementTelemetrySnapshot::make(operationId, result.response->metadata, result.transport,
                                                           transcript, vocabulary);
        run.sentNearbyText = result.sentNearbyText;
        qCInfo(lcAi).noquote() << QStringLiteral("Enhancement completed model=%1 reasoning=%2 outputChars=%3")
                                      .arg(result.response->metadata.model, result.response->metadata.reasoningEffort)
                                      .arg(userPerceivedLength(text));
        m_trace->recordEnhancementMetric(run.telemetry);
        co_return run;
    }
    if (status == 200)
        co_return EnhancementError::invalidResponse();
    if (errorCode(result) == QLatin1String("invalid_provider_output"))
        co_return EnhancementError::invalidResponse();
    const EnhancementError error =
        EnhancementError::httpError(status, result.errorBody.value_or(QStringLiteral("Unknown error")));
    qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("enhancement_failed"))
                                     .add(QStringLiteral("code"), error.code())
                                     .add(QStringLiteral("status"), status)
                                     .add(QStringLiteral("detail"), error.errorDescription());
    co_return error;
}

} // namespace qh

#include "moc_EnhancementService.cpp"
