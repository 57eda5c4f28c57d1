#pragma once

#include "ai/EnhancementClient.h"
#include "ai/EnhancementError.h"
#include "ai/EnhancementTelemetry.h"
#include "ai/contracts/EnhancementTypes.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "vocabulary/dictionary/EnhancementVocabulary.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qh {

class AccessTokenProvider;
class AiServiceTarget;
class FixedAiServiceTarget;
class AiAvailability;
class AppDefaults;
class PipelineTraceSink;

// The outcome of a successful enhancement run.
struct EnhancementRunResult {
    QString text; // trimmed, never empty
    EnhancementTelemetrySnapshot telemetry;
    bool sentNearbyText = false;
};

// Owns the user's AI-enhancement settings and decides whether a transcript goes to the AI
// service; runs one enhancement (token retry, contract fallback, typed errors). One instance,
// built by AppServices. Main thread. It does not own the defaults, clock, trace or token
// provider it is given; they must outlive it.
class EnhancementService : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnhancementService)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool instantDictationEnabled READ instantDictationEnabled WRITE setInstantDictationEnabled NOTIFY instantDictationEnabledChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY availabilityChanged)

public:
    static inline const QString enabledKey = QStringLiteral("Quillhaven.EnhancementEnabled");
    static inline const QString instantDictationKey = QStringLiteral("Quillhaven.InstantDictationEnabled");
    static inline const QString selectedLanguagesKey = QStringLiteral("Quillhaven.SelectedLanguages");
    static inline const QString styleKey = QStringLiteral("Quillhaven.Style.global");
    static inline const QString safetyIdentifierKey = QStringLiteral("Quillhaven.EnhancementSafetyIdentifier");
    static constexpr Duration prewarmWindow = std::chrono::seconds(45);

    struct Options {
        // The AI service URL; none means the build's (EnhancementProxyUrl::defaultUrl()).
        std::optional<QUrl> proxyUrl;
        // The persistent domain whose explicitly stored values are read; none means the store's own.
        std::optional<QString> defaultsDomainName;
        qint64 maxRequestBodyBytes = EnhancementClient::defaultMaxRequestBodyBytes;
        // The system's preferred languages (locale identifiers), for the first selection.
        std::optional<QStringList> preferredLanguages;
        // The supported dictation languages among locale identifiers (the app shell's list).
        // Without it every identifier's language code counts as supported.
        std::function<QSet<QString>(const QStringList &localeIdentifiers)> supportedLanguageCodes;
    };

    // `session` carries every request (the composition's AiNetworkSession); it outlives the service.
    EnhancementService(AppDefaults &defaults, Clock &clock, PipelineTraceSink &trace, QNetworkAccessManager &session,
                       Options options, QObject *parent = nullptr);
    ~EnhancementService() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool instantDictationEnabled() const { return m_instantDictationEnabled; }
    void setInstantDictationEnabled(bool enabled);
    QSet<QString> selectedLanguages() const { return m_selectedLanguages; }
    void setSelectedLanguages(const QSet<QString> &languages);

    WritingStyle writingStyle() const;
    // AI enhancement is on, a service URL is configured and the service can be reached (the
    // availability given, when one is).
    bool isAvailable() const;
    // The application's one answer to whether the AI service can be reached at all.
    void setAvailability(AiAvailability *availability);
    AiAvailability *availability() const { return m_availability; }
    std::optional<QUrl> resolvedProxyUrl() const { return m_proxyUrl; }
    EnhancementContract contract() const { return m_contract; }
    std::optional<Duration> lastWorkerConnectionActivity() const { return m_lastWorkerConnectionActivity; }

    // The source of the "Authorization" value at the configured address; none means requests
    // carry none.
    void setAuthorization(AccessTokenProvider *provider);
    AccessTokenProvider *authorization() const { return m_authorization; }
    // Requests go wherever `target` says at each run (the service this application runs itself)
    // instead of the configured address; its tokens replace the provider's.
    void setTarget(AiServiceTarget *target);
    AiServiceTarget *target() const { return m_target; }
    // Where this application's AI requests go, enhancement's and every other feature's: the
    // target set, else the configured address with the provider's tokens; none without either.
    // It lives as long as the service.
    AiServiceTarget *serviceTarget() const;

    // SHA-256 (64 lower-case hex digits) of the per-installation identifier in `defaults`,
    // created on first use.
    static QString safetyIdentifier(AppDefaults &defaults);

    // A dictation recording started at `at` (the clock's now): open the connection early, or start
    // the service this application runs, unless the service was reached less than 45 s ago.
    void recordingStarted(const QUuid &operationId, Duration at);

    // One enhancement run. Errors: every EnhancementError case. Cancelling `cancellation`
    // cancels the exchange in flight (the run then fails with a cancelled networkError).
    QCoro::Task<Result<EnhancementRunResult, EnhancementError>>
    enhance(QString transcript, std::optional<vocabulary::EnhancementVocabulary> vocabulary,
            std::optional<EnhancementDestination> destination, QList<EnhancementTermHint> termHints,
            QUuid operationId, CancellationToken cancellation = {});

    // "error"."code" of a client result's error body.
    static std::optional<QString> errorCode(const EnhancementClientResult &result);
    static bool isUnsupportedContract(const EnhancementClientResult &result);

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void availabilityChanged();
    void instantDictationEnabledChanged(bool enabled);
    void selectedLanguagesChanged();

private:
    QSet<QString> loadSelectedLanguages(const QStringList &preferredLanguages) const;
    void saveSelectedLanguages();
    QString domainName() const;

    AppDefaults *m_defaults;
    Clock *m_clock;
    PipelineTraceSink *m_trace;
    std::optional<QString> m_defaultsDomainName;
    std::unique_ptr<EnhancementClient> m_client;
    std::optional<QUrl> m_proxyUrl;
    // With a configured address; shared with the runs in flight, which may outlive the service.
    std::shared_ptr<FixedAiServiceTarget> m_configuredTarget;
    std::function<QSet<QString>(const QStringList &)> m_supportedLanguageCodes;
    AccessTokenProvider *m_authorization = nullptr;
    AiAvailability *m_availability = nullptr;
    AiServiceTarget *m_target = nullptr;
    std::optional<Duration> m_lastWorkerConnectionActivity;
    EnhancementContract m_contract = EnhancementContract::V6;
    bool m_enabled = true;
    bool m_instantDictationEnabled = false;
    QSet<QString> m_selectedLanguages;
};

} // namespace qh
