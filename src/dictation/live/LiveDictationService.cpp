/*
 * Decides whether a dictation takes the instant path, builds its session and scores how it ended.
 * decide() runs its checks in a fixed order and returns the first obstacle it meets. makeSession()
 * derives the endpoint from the environment, waits for authorization if a provider exists, and
 * returns a session that the caller still has to start. record() closes the loop: it feeds the
 * outcome to the breaker that the next decide() consults.
 */
#include "dictation/live/LiveDictationService.h"

#include "dictation/live/LiveLogging.h"

#include <QPointer>

namespace qh {

LiveDictationService::LiveDictationService(LiveDictationEnvironment &environment, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_environment(environment)
    , m_clock(clock)
{
}

LiveDictationService::~LiveDictationService() = default;

// Derived from the base URL on each call, so a changed setting applies to the next dictation
// without any reset.
std::optional<QUrl> LiveDictationService::liveURL() const
{
    return liveEndpoint(m_environment.baseUrl());
}

bool LiveDictationService::isConfigured() const
{
    return m_environment.isAvailable() && liveURL().has_value();
}

// The order of the checks picks the reported reason: offline with an open circuit gives Offline,
// and Start needs every check to pass.
LiveDictationService::Decision LiveDictationService::decide(bool routeAllowsInstant,
                                                            const std::optional<QString> &bundleIdentifier) const
{
    if (!m_environment.instantDictationEnabled())
        return Decision::Disabled;
    // Has to precede the loopback check below, which dereferences liveURL() without testing it.
    if (!isConfigured())
        return Decision::Unavailable;
    // A server on this computer answers whatever the desktop says of the network.
    if (isOnline && !isOnline() && !isLoopbackHost(liveURL()->host()))
        return Decision::Offline;
    if (m_breaker.isOpen(now()))
        return Decision::CircuitOpen;
    if (!routeAllowsInstant)
        return Decision::Practice;
    // A missing bundle identifier counts as not tolerant, so secure input blocks the instant path
    // unless the target is known and listed.
    const bool secure = secureEventInput && secureEventInput()
        && (!bundleIdentifier || !LivePrivacyVerdict::secureInputTolerantIdentifiers().contains(*bundleIdentifier));
    if (secure)
        return Decision::SecureInput;
    if (meetingBusy && meetingBusy())
        return Decision::MeetingBusy;
    return Decision::Start;
}

QString LiveDictationService::skipReason(Decision decision)
{
    switch (decision) {
    case Decision::Offline: return QStringLiteral("offline");
    case Decision::CircuitOpen: return QStringLiteral("circuit_open");
    case Decision::Practice: return QStringLiteral("practice");
    case Decision::SecureInput: return QStringLiteral("secure_input");
    case Decision::MeetingBusy: return QStringLiteral("meeting");
    case Decision::Disabled:
    case Decision::Unavailable:
    case Decision::Start:
        break;
    }
    return {};
}

// Yields a null pointer when there is no endpoint or transport factory, when the service dies
// during the wait, or when a remote host gets no token. Arguments are taken by value because the
// coroutine outlives the caller's expression once it suspends.
QCoro::Task<std::shared_ptr<LiveDictationSession>> LiveDictationService::makeSession(QUuid operationID,
                                                                                     LiveInitFrame initFrame)
{
    const auto url = liveURL();
    if (!url || !makeTransport)
        co_return std::shared_ptr<LiveDictationSession>();
    LiveConnectionRequest request;
    request.url = *url;
    request.timeout = std::chrono::milliseconds(4000);
    request.headers.append({QByteArray("Sec-WebSocket-Protocol"), QByteArray("quill-live.l1")});
    // Without a provider the request goes out with no Authorization header, whatever the host.
    if (m_environment.hasTokenProvider()) {
        QPointer<LiveDictationService> self(this);
        const std::optional<QString> token = co_await m_environment.authorization();
        // The service may be destroyed while the token is fetched; the members used further down
        // must not be touched before this test.
        if (!self)
            co_return std::shared_ptr<LiveDictationSession>();
        // A service on this computer asks for no token, as for enhancement; a remote one does.
        if (token)
            request.headers.append({QByteArray("Authorization"), token->toUtf8()});
        else if (!isLoopbackHost(request.url.host()))
            co_return std::shared_ptr<LiveDictationSession>();
    }
    // The session may outlive the service, so its callback holds a guarded pointer instead of
    // this.
    QPointer<LiveDictationService> weak(this);
    auto refresh = [weak] {
        // The session may run this from its own steps; the refresh itself happens on the main
        // thread, without the session waiting for it.
        if (!weak)
            return;
        QMetaObject::invokeMethod(
            weak.data(),
            [weak] {
                if (weak)
                    weak->m_environment.refreshAuthorization();
            },
            Qt::QueuedConnection);
    };
    // The session keeps a reference to the clock, so the clock must outlive it. The two seconds
    // are the silence limit that tick() applies after the commit.
    co_return std::make_shared<LiveDictationSession>(operationID, makeTransport(), std::move(request),
                                                     std::move(initFrame), m_clock, std::chrono::seconds(2),
                                                     std::move(refresh));
}

void LiveDictationService::record(const LiveOutcome &outcome)
{
    const QDateTime at = now();
    switch (outcome.kind) {
    case LiveOutcome::Kind::Result:
        m_breaker.recordSuccess();
        break;
    case LiveOutcome::Kind::Cancelled:
        break;
    case LiveOutcome::Kind::Failed: {
        const LiveFailure &failure = outcome.failure;
        using K = LiveFailure::Kind;
        switch (failure.kind) {
        case K::UpgradeRefused:
            // HTTP 429 (too many requests) and 503 (service unavailable) are recorded as opening
            // failures; another status, such as 401, counts as an ordinary one.
            if (failure.status == 429 || failure.status == 503)
                m_breaker.recordOpeningFailure(at);
            else
                m_breaker.recordFailure(at);
            break;
        case K::Server:
            if (failure.serverCode == QLatin1String("busy") || failure.serverCode == QLatin1String("provider_unavailable")
                || failure.serverCode == QLatin1String("rate_limited"))
                m_breaker.recordOpeningFailure(at);
            else
                m_breaker.recordFailure(at);
            break;
        case K::Closed:
        case K::Silent:
        case K::Timeout:
        case K::Lagging:
            m_breaker.recordFailure(at);
            break;
        // These outcomes leave the breaker as it was, so a privacy refusal, for example, does not
        // count against the service.
        case K::Privacy:
        case K::NotReady:
        case K::Degraded:
        case K::TooMuchPreRoll:
        case K::PrivateTarget:
            break;
        }
        break;
    }
    }
    // Logged after the breaker was updated, so circuitOpen shows the state this outcome left
    // behind.
    qCInfo(lcLive).noquote() << QStringLiteral("Instant outcome %1 circuitOpen=%2")
                                    .arg(outcome.text(), m_breaker.isOpen(now()) ? QStringLiteral("true")
                                                                                 : QStringLiteral("false"));
}

} // namespace qh

#include "moc_LiveDictationService.cpp"
