#include "ai/AiAvailability.h"

#include "ai/AiLocalModels.h"
#include "ai/AiLogging.h"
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
    }
    return QString();
}

} // namespace

AiAvailability::AiAvailability(Sources sources, QObject *parent) : QObject(parent), m_sources(std::move(sources))
{
    if (!m_sources.serviceUrl && m_sources.localService) {
        connect(m_sources.localService, &AiServiceSupervisor::stateChanged, this, &AiAvailability::followLocalService);
        if (m_sources.localModels) {
            connect(m_sources.localModels, &AiLocalModels::changed, this, &AiAvailability::followLocalService);
            connect(m_sources.localModels, &AiLocalModels::downloadChanged, this, &AiAvailability::followLocalService);
        }
    }
    refresh();
}

void AiAvailability::followLocalService()
{
    ++m_generation;
    if (m_sources.localModels && !m_sources.localModels->current()) {
        const auto &download = m_sources.localModels->currentDownload();
        setState(download && !download->paused ? State::downloading : State::noModel);
        return;
    }
    switch (m_sources.localService->state()) {
    case AiServiceSupervisor::State::stopped:
    case AiServiceSupervisor::State::ready:
        setState(State::available);
        break;
    case AiServiceSupervisor::State::starting:
    case AiServiceSupervisor::State::loading:
        setState(State::starting);
        break;
    case AiServiceSupervisor::State::failed:
        setState(State::failed);
        break;
    }
}

QString AiAvailability::reason() const
{
    if (m_state == State::failed && m_sources.localService)
        return m_sources.localService->failureReason();
    return reasonFor(m_state);
}

AiAvailability::~AiAvailability() = default;

QString AiAvailability::reasonFor(State state)
{
    switch (state) {
    case State::checking:
    case State::available:
    case State::starting:
        return QString();
    case State::noModel:
        return QCoreApplication::translate("AiAvailability",
                                           "No AI model is on this computer yet: download or import one in Settings › AI Enhancement.");
    case State::downloading:
        return QCoreApplication::translate("AiAvailability", "The AI model is downloading; AI features work once it is here.");
    case State::failed:
        return QCoreApplication::translate("AiAvailability", "The AI service on this computer could not start.");
    case State::notConfigured:
        return QCoreApplication::translate("AiAvailability",
                                           "This copy of Quillhaven has no AI service set up: set QUILLHAVEN_ENHANCEMENT_PROXY_URL "
                                           "to the service’s https address and restart to enable it.");
    case State::noSecretService:
        return QCoreApplication::translate("AiAvailability",
                                           "No Secret Service is running: start GNOME Keyring or KWallet, then sign in with "
                                           "your access token in Settings › AI Enhancement.");
    case State::signedOut:
        return QCoreApplication::translate("AiAvailability",
                                           "Sign in to enable: add your access token in Settings › AI Enhancement.");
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
        m_onThisComputer = true;
        // A page that shows the state, or a changed model: a failed start is tried again.
        if (m_sources.localService->state() == AiServiceSupervisor::State::failed && m_sources.localModels
            && m_sources.localModels->current())
            (void)m_sources.localService->ensureRunning();
        followLocalService();
        return;
    }
    if (!m_sources.serviceUrl) {
        setState(State::notConfigured);
        return;
    }
    m_onThisComputer = qh::isOnThisComputer(*m_sources.serviceUrl);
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
