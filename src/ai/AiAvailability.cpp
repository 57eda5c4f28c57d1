#include "ai/AiAvailability.h"

#include "ai/AiCertificateTrust.h"
#include "ai/AiLocalModels.h"
#include "ai/AiServerKeys.h"
#include "ai/AiLogging.h"
#include "ai/AiServerSettings.h"
#include "ai/AiServiceSupervisor.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>

namespace qh {

namespace {

// A service on this computer: what is sent never leaves it, and no token is asked for.
bool isOnThisComputer(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString stateName(AiAvailability::State state)
{
    switch (state) {
    case AiAvailability::State::checking: return QStringLiteral("checking");
    case AiAvailability::State::available: return QStringLiteral("available");
    case AiAvailability::State::notConfigured: return QStringLiteral("not_configured");
    case AiAvailability::State::noSecretService: return QStringLiteral("no_secret_service");
    case AiAvailability::State::signedOut: return QStringLiteral("signed_out");
    case AiAvailability::State::noModel: return QStringLiteral("no_model");
    case AiAvailability::State::starting: return QStringLiteral("starting");
    case AiAvailability::State::downloading: return QStringLiteral("downloading");
    case AiAvailability::State::failed: return QStringLiteral("failed");
    case AiAvailability::State::serverNotSet: return QStringLiteral("server_not_set");
    case AiAvailability::State::serverUnconfirmed: return QStringLiteral("server_unconfirmed");
    case AiAvailability::State::keyMissing: return QStringLiteral("key_missing");
    case AiAvailability::State::untrustedCertificate: return QStringLiteral("untrusted_certificate");
    }
    return QString();
}

} // namespace

AiAvailability::AiAvailability(Sources sources, QObject *parent) : QObject(parent), m_sources(std::move(sources))
{
    if (!m_sources.serviceUrl && m_sources.localService) {
        connect(m_sources.localService, &AiServiceSupervisor::stateChanged, this, [this] {
            // A start that got through answers a check that had not.
            if (m_sources.localService->state() == AiServiceSupervisor::State::ready)
                m_checkFailure.clear();
            followLocalService();
        });
        if (m_sources.localModels) {
            // Another model, or one more: a start that failed is no longer the answer, so work that
            // waits for AI (notes) goes on; the next request starts the service again.
            connect(m_sources.localModels, &AiLocalModels::changed, this, [this] {
                if (!usesServer() && m_sources.localService->state() == AiServiceSupervisor::State::failed
                    && m_sources.localModels->current())
                    m_sources.localService->restart();
                followLocalService();
                if (!usesServer())
                    Q_EMIT modelChanged();
            });
            connect(m_sources.localModels, &AiLocalModels::downloadChanged, this, &AiAvailability::followLocalService);
        }
        if (m_sources.server) {
            // Another server, model or key: whether it answers is not known yet. Another of the
            // models the same server listed is one it answered with.
            connect(m_sources.server, &AiServerSettings::changed, this, [this] {
                AiServerSettings *server = m_sources.server;
                const bool listedHere = usesServer() && server->origin() == m_listedOrigin
                                        && server->keyGiven() == m_listedWithKey;
                if (!listedHere) {
                    m_listedOrigin.clear();
                    m_listedModels.clear();
                }
                if (!listedHere || !m_listedModels.contains(server->model()))
                    m_serverReached = false;
                m_checkFailure.clear();
                m_checkMessage.clear();
                followLocalService();
                // Another server or model, or the choice between it and this computer's.
                Q_EMIT modelChanged();
            });
        }
        if (m_sources.certificates)
            connect(m_sources.certificates, &AiCertificateTrust::changed, this, &AiAvailability::followLocalService);
    }
    if (m_sources.serviceUrl && m_sources.certificates)
        connect(m_sources.certificates, &AiCertificateTrust::changed, this, &AiAvailability::refresh);
    refresh();
}

void AiAvailability::noteServerCheck(const AiServerProbe::Outcome &outcome)
{
    if (!usesServer() || !m_sources.localService)
        return;
    const bool wasReached = m_serverReached;
    const QString failedBefore = m_checkFailure;
    m_serverReached = outcome.works;
    m_checkFailure = outcome.works ? QString() : (outcome.failure.isEmpty() ? QStringLiteral("failed") : outcome.failure);
    m_checkMessage = outcome.works ? QString() : outcome.message;
    // A start that failed before is not what the server does now: the next request starts anew.
    if (outcome.works && m_sources.localService->state() == AiServiceSupervisor::State::failed)
        m_sources.localService->restart();
    const State before = m_state;
    followLocalService();
    if (m_state == before && (m_serverReached != wasReached || m_checkFailure != failedBefore))
        Q_EMIT changed();
}

void AiAvailability::noteServerListed(const QString &origin, const QStringList &models)
{
    if (!usesServer() || origin != m_sources.server->origin())
        return;
    m_listedOrigin = origin;
    m_listedWithKey = m_sources.server->keyGiven();
    m_listedModels = models;
    if (m_serverReached || !m_checkFailure.isEmpty())
        return;
    m_serverReached = true;
    Q_EMIT changed();
}

bool AiAvailability::usesServer() const
{
    return !m_sources.serviceUrl && m_sources.server && m_sources.server->usesServer();
}

bool AiAvailability::serverKeyUnreachable() const
{
    return m_sources.serverKeys && m_sources.server->keyGiven() && !m_sources.serverKeys->isStoreAvailable();
}

QString AiAvailability::serverHost() const
{
    return usesServer() ? m_sources.server->host() : QString();
}

void AiAvailability::followLocalService()
{
    ++m_generation;
    const bool server = usesServer();
    const bool wasReached = m_serverReached;
    const State before = m_state;
    m_onThisComputer = !server || m_sources.server->isOnThisComputer();
    if (!server)
        m_serverReached = false;
    if (server && !m_sources.server->isConfigured()) {
        setState(State::serverNotSet);
    } else if (server && m_sources.server->needsConfirmation()) {
        setState(State::serverUnconfirmed);
    } else if (server && serverKeyUnreachable()) {
        m_serverReached = false;
        setState(State::keyMissing);
    } else if (server && certificateProblem()) {
        // Nothing goes to a server whose certificate was refused until the user trusts it.
        m_serverReached = false;
        setState(State::untrustedCertificate);
    } else if (!server && m_sources.localModels && !m_sources.localModels->current()) {
        const auto &download = m_sources.localModels->currentDownload();
        setState(download && !download->paused ? State::downloading : State::noModel);
    } else {
        switch (m_sources.localService->state()) {
        case AiServiceSupervisor::State::ready:
        case AiServiceSupervisor::State::stopped:
            if (server && !m_checkFailure.isEmpty()) {
                // A later check found the server out of reach: that holds until something gets through.
                m_serverReached = false;
                setState(State::failed);
                break;
            }
            // The service on the user's server starts only once the server listed its models.
            if (m_sources.localService->state() == AiServiceSupervisor::State::ready)
                m_serverReached = server;
            setState(State::available);
            break;
        case AiServiceSupervisor::State::starting:
        case AiServiceSupervisor::State::loading: setState(State::starting); break;
        case AiServiceSupervisor::State::failed:
            m_serverReached = false;
            setState(m_sources.localService->failureCode() == QLatin1String(kServerKeyMissing) ? State::keyMissing
                                                                                               : State::failed);
            break;
        }
    }
    if (m_state == before && m_serverReached != wasReached)
        Q_EMIT changed();
}

bool AiAvailability::checkFailed() const
{
    return usesServer() && !m_checkFailure.isEmpty() && m_sources.localService
        && m_sources.localService->state() != AiServiceSupervisor::State::failed;
}

namespace {

QString say(const char *text)
{
    return QCoreApplication::translate("AiAvailability", text);
}

// Why the service could not use the user's server, from the kind of failure its start reported.
QString serverFailure(const QString &host, const QString &kind, AiAvailability::Place place)
{
    const bool here = place == AiAvailability::Place::aiSettings;
    if (kind == QLatin1String("unreachable"))
        return say("Your server %1 can’t be reached: check its address and that it is running.").arg(host);
    if (kind == QLatin1String("unauthorized"))
        return (here ? say("Your server %1 refused the key: set its key again below.")
                     : say("Your server %1 refused the key: set its key again in Settings › AI Enhancement."))
            .arg(host);
    if (kind == QLatin1String("timeout"))
        return say("Your server %1 didn’t answer in time: check that it is running.").arg(host);
    if (kind == QLatin1String("rate-limited"))
        return say("Your server %1 asks to wait before more requests: try again later.").arg(host);
    if (kind == QLatin1String("untrusted-certificate"))
        return (here ? say("Your server %1 can’t be reached safely: its certificate isn’t trusted. Nothing is sent until "
                           "you trust it or choose your team’s CA file below.")
                     : say("Your server %1 can’t be reached safely: its certificate isn’t trusted. Nothing is sent "
                           "until you trust it or choose your team’s CA file in Settings › AI Enhancement."))
            .arg(host);
    return QString();
}

} // namespace

QString AiAvailability::reason(Place place) const
{
    const bool here = place == Place::aiSettings;
    if (m_state == State::failed && checkFailed()) {
        // The pane's check found the server out of reach.
        if (const QString said = serverFailure(m_sources.server->host(), m_checkFailure, place); !said.isEmpty())
            return said;
        return m_checkMessage;
    }
    if (m_state == State::failed && m_sources.localService) {
        // The service started, but the server it was to use did not answer it.
        if (usesServer()) {
            if (const QString said =
                    serverFailure(m_sources.server->host(), m_sources.localService->failureCode(), place);
                !said.isEmpty())
                return said;
        }
        return m_sources.localService->failureReason();
    }
    // The fingerprint is shown once, on lines of its own in the certificate row of the AI pane:
    // a sentence here names the certificate and says where it can be checked and trusted.
    if (const auto problem = certificateProblem(); m_state == State::untrustedCertificate && problem && usesServer()) {
        const QString host = m_sources.server->host();
        if (!problem->trustable)
            return say("Your server %1 can’t be reached safely: %2. Its certificate needs fixing.").arg(host, problem->reason);
        return (here ? say("Your server %1 can’t be reached safely: %2. Check its certificate below and trust it, or "
                           "choose your team’s CA file.")
                     : say("Your server %1 can’t be reached safely: %2. Check its certificate and trust it in "
                           "Settings › AI Enhancement, or choose your team’s CA file there."))
            .arg(host, problem->reason);
    }
    if (const auto problem = certificateProblem(); m_state == State::untrustedCertificate && problem) {
        const QString host = m_sources.serviceUrl->host();
        if (!problem->trustable)
            return say("The AI service at %1 can’t be reached safely: %2. Ask whoever runs it to fix its certificate.")
                .arg(host, problem->reason);
        return (here ? say("The AI service at %1 can’t be reached safely: %2. Check its certificate below and trust "
                           "it, or choose your team’s CA file.")
                     : say("The AI service at %1 can’t be reached safely: %2. Check its certificate and trust it in "
                           "Settings › AI Enhancement, or choose your team’s CA file there."))
            .arg(host, problem->reason);
    }
    if (usesServer() && (m_state == State::serverUnconfirmed || m_state == State::keyMissing)) {
        const QString host = m_sources.server->host();
        if (m_state == State::serverUnconfirmed)
            return (here ? say(
                        "Text would go unencrypted (plain http) to %1: allow that below, or use an https address.")
                         : say(
                             "Text would go unencrypted (plain http) to %1: confirm that in Settings › AI Enhancement, "
                             "or use an https address."))
                .arg(host);
        return (here ? say("The key for %1 can’t be read from your keyring: unlock or start your keyring, or set the "
                           "key again below.")
                     : say("The key for %1 can’t be read from your keyring: unlock or start your keyring, or set "
                           "the key again in Settings › AI Enhancement."))
            .arg(host);
    }
    return reasonFor(m_state, place);
}

bool AiAvailability::isMendedInSettings() const
{
    switch (m_state) {
    case State::noModel:
    case State::serverNotSet:
    case State::serverUnconfirmed:
    case State::keyMissing:
    case State::untrustedCertificate:
    case State::signedOut: return true;
    case State::failed: {
        // The user's server refused the key or showed a certificate not trusted, as reason() tells.
        QString kind;
        if (checkFailed())
            kind = m_checkFailure;
        else if (usesServer() && m_sources.localService)
            kind = m_sources.localService->failureCode();
        return kind == QLatin1String("unauthorized") || kind == QLatin1String("untrusted-certificate");
    }
    case State::checking:
    case State::available:
    case State::notConfigured:
    case State::noSecretService:
    case State::downloading:
    case State::starting: return false;
    }
    return false;
}

AiAvailability::~AiAvailability() = default;

std::optional<AiCertificateTrust::Problem> AiAvailability::certificateProblem() const
{
    if (!m_sources.certificates)
        return std::nullopt;
    if (m_sources.serviceUrl)
        return m_sources.certificates->problem(AiServerSettings::originOf(*m_sources.serviceUrl));
    if (!usesServer())
        return std::nullopt;
    return m_sources.certificates->problem(m_sources.server->origin());
}

QString AiAvailability::reasonFor(State state, Place place)
{
    const bool here = place == Place::aiSettings;
    switch (state) {
    case State::checking:
    case State::available:
    case State::starting:
        return QString();
    case State::noModel:
        return here ? say("No AI model is on this computer yet: download one below, or import one.")
                    : say("No AI model is on this computer yet: download or import one in Settings › AI Enhancement.");
    case State::downloading: return say("The AI model is downloading; AI features work once it is here.");
    case State::failed: return say("The AI service on this computer could not start.");
    case State::serverNotSet:
        return here ? say("Your AI server isn’t set up yet: give its address and model below.")
                    : say("Your AI server isn’t set up yet: give its address and model in Settings › AI Enhancement.");
    case State::serverUnconfirmed:
        return here ? say("Text would go unencrypted to your AI server: allow that below.")
                    : say("Text would go unencrypted to your AI server: confirm that in Settings › AI Enhancement.");
    case State::keyMissing:
        return here ? say("The key for your AI server can’t be read from your keyring: set it again below.")
                    : say("The key for your AI server can’t be read from your keyring: set it again in Settings › "
                          "AI Enhancement.");
    case State::untrustedCertificate:
        return here ? say("The AI service’s certificate isn’t trusted: see below.")
                    : say("The AI service’s certificate isn’t trusted: see Settings › AI Enhancement.");
    case State::notConfigured:
        // A copy built without AI: nothing the user can set changes that.
        return say("This copy of Quillhaven has no AI service, so nothing is sent.");
    case State::noSecretService:
        return here ? say("No Secret Service is running: start GNOME Keyring or KWallet, then sign in with your access "
                          "token below.")
                    : say("No Secret Service is running: start GNOME Keyring or KWallet, then sign in with "
                          "your access token in Settings › AI Enhancement.");
    case State::signedOut:
        return here ? say("Sign in to enable: add your access token below.")
                    : say("Sign in to enable: add your access token in Settings › AI Enhancement.");
    }
    return QString();
}

QString AiAvailability::notice() const
{
    if (!isUnavailable())
        return QString();
    return QCoreApplication::translate("AiAvailability", "AI features are off here and nothing is sent. %1").arg(reason());
}

void AiAvailability::refresh()
{
    const quint64 generation = ++m_generation;
    if (!m_sources.serviceUrl && m_sources.localService) {
        // A page that shows the state, or a changed model or server: a failed start is tried again.
        const bool runnable = usesServer() ? m_sources.server->server().has_value()
                                           : m_sources.localModels && m_sources.localModels->current();
        const bool checkFailed = !m_checkFailure.isEmpty();
        m_checkFailure.clear();
        m_checkMessage.clear();
        if ((m_sources.localService->state() == AiServiceSupervisor::State::failed || checkFailed) && runnable)
            (void)m_sources.localService->ensureRunning();
        followLocalService();
        return;
    }
    if (!m_sources.serviceUrl) {
        setState(State::notConfigured);
        return;
    }
    m_onThisComputer = qh::isOnThisComputer(*m_sources.serviceUrl);
    // Nothing goes to a service whose certificate was refused until the user trusts it.
    if (certificateProblem()) {
        const bool already = m_state == State::untrustedCertificate;
        setState(State::untrustedCertificate);
        if (already)
            Q_EMIT changed(); // another certificate, or another reason
        return;
    }
    if (m_onThisComputer) {
        setState(State::available);
        return;
    }
    if (!m_sources.secretServiceReachable || !m_sources.secretServiceReachable()) {
        setState(State::noSecretService);
        return;
    }
    if (!m_sources.hasToken) {
        setState(State::signedOut);
        return;
    }
    (void)check(generation);
}

QCoro::Task<void> AiAvailability::check(quint64 generation)
{
    QPointer<AiAvailability> self(this);
    auto reading = m_sources.hasToken();
    const bool stored = co_await std::move(reading);
    // A later refresh answers instead.
    if (!self || generation != m_generation)
        co_return;
    setState(stored ? State::available : State::signedOut);
}

void AiAvailability::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    qCInfo(lcAi).noquote() << LogEvent(QStringLiteral("ai_availability")).add(QStringLiteral("state"), stateName(state));
    Q_EMIT changed();
}

} // namespace qh

#include "moc_AiAvailability.cpp"
