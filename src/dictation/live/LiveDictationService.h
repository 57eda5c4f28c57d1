#pragma once

#include "dictation/live/LiveDictationSession.h"
#include "dictation/live/LivePrivacyVerdict.h"

#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class Clock;

// What instant dictation needs of the AI enhancement service. Main thread.
class LiveDictationEnvironment {
public:
    virtual ~LiveDictationEnvironment() = default;
    virtual bool instantDictationEnabled() const = 0; // "Quillhaven.InstantDictationEnabled"
    virtual bool isAvailable() const = 0;              // enhancement on and a base URL configured
    virtual QUrl baseUrl() const = 0;
    virtual bool hasTokenProvider() const = 0;
    // The whole "Authorization" value, or nothing.
    virtual QCoro::Task<std::optional<QString>> authorization() = 0;
    virtual void refreshAuthorization() = 0;
};

// The one long-lived object of instant dictation: decides whether the instant path is tried,
// makes sessions, and feeds every outcome to the circuit breaker. Main thread.
class LiveDictationService : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveDictationService)
public:
    enum class Decision { Disabled, Unavailable, Offline, CircuitOpen, Practice, SecureInput, MeetingBusy, Start };

    LiveDictationService(LiveDictationEnvironment &environment, Clock &clock, QObject *parent = nullptr);
    ~LiveDictationService() override;

    // Replaceable collaborators.
    std::function<bool()> meetingBusy;
    std::function<bool()> isOnline = [] { return true; };
    // Secure keyboard entry; the composition root gives it the password-entry watch.
    std::function<bool()> secureEventInput = [] { return false; };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    std::function<std::shared_ptr<LiveSocketTransport>()> makeTransport;

    Decision decide(bool routeAllowsInstant, const std::optional<QString> &bundleIdentifier) const;
    QCoro::Task<std::shared_ptr<LiveDictationSession>> makeSession(QUuid operationID, LiveInitFrame initFrame);
    void record(const LiveOutcome &outcome);

    std::optional<QUrl> liveURL() const;
    bool isConfigured() const;
    const LiveCircuitBreaker &breaker() const { return m_breaker; }

    // "skipped reason=…" text of a decision for the trace, empty for Disabled, Unavailable, Start.
    static QString skipReason(Decision decision);

private:
    LiveDictationEnvironment &m_environment;
    Clock &m_clock;
    LiveCircuitBreaker m_breaker;
};

} // namespace qh
