#pragma once

#include "dictation/live/LiveAudioPump.h"
#include "dictation/live/LiveFrames.h"
#include "dictation/live/LiveOutcome.h"
#include "dictation/live/LiveSocketTransport.h"

#include "core/Clock.h"

#include <QObject>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace qh {

// One instant dictation against the AI service: turns pump events, the privacy verdict, context
// updates and the commit into frames in a fixed order, reads the service's frames, watches the
// time after the commit, and settles exactly one outcome. Main thread; every operation is a
// step on that one thread, so they never run concurrently. Owned through a shared pointer: its
// tasks keep it alive while they run and stop once it is finished. Whatever settles first wins.
class LiveDictationSession : public std::enable_shared_from_this<LiveDictationSession> {
public:
    enum class State { Connecting, Open, Finished };

    static constexpr qint64 maximumPreRollBytes = 160031;
    static constexpr qint64 maximumJoinedAudioBytes = 32000;

    LiveDictationSession(const QUuid &operationID, std::shared_ptr<LiveSocketTransport> transport,
                         LiveConnectionRequest request, LiveInitFrame initFrame, Clock &clock,
                         Duration silenceLimit, std::function<void()> onTokenRefresh);
    ~LiveDictationSession();
    LiveDictationSession(const LiveDictationSession &) = delete;
    LiveDictationSession &operator=(const LiveDictationSession &) = delete;

    QUuid operationID() const { return m_operationID; }
    State state() const { return m_state; }
    const LiveSessionMetrics &metrics() const { return m_metrics; }
    std::optional<LiveOutcome> outcome() const { return m_outcome; }
    std::optional<QString> workerVersion() const { return m_workerVersion; }

    void start(std::shared_ptr<LivePumpStream> pumpEvents);
    void privacyResolved(bool allowed);
    void updateContext(const LiveContextSnapshot &snapshot, const std::optional<LiveDestinationShape> &destination);
    void armCommit();
    void cancel();

    LiveHealth health() const;
    QCoro::Task<LiveOutcome> awaitOutcome(Duration hardDeadline);

    // For the watchdog and tests: one check of the limits after the commit.
    bool tick(Duration hardDeadline);

private:
    QCoro::Task<void> connect();
    QCoro::Task<void> receiveLoop();
    QCoro::Task<void> drainOutbox();
    void handle(const LivePumpEvent &event);
    void sendPending();
    void fail(const LiveFailure &failure) { finish(LiveOutcome::ofFailure(failure), true); }
    void finish(const LiveOutcome &outcome, bool closeTransport);
    double millisecondsSince(Duration instant) const;
    void scheduleWatchdog(std::shared_ptr<bool> watching, Duration hardDeadline);
    friend struct LiveOutcomeAwaiter;

    QUuid m_operationID;
    std::shared_ptr<LiveSocketTransport> m_transport;
    LiveConnectionRequest m_request;
    LiveInitFrame m_initFrame;
    Clock &m_clock;
    Duration m_createdAt;
    Duration m_silenceLimit;
    std::function<void()> m_onTokenRefresh;
    State m_state = State::Connecting;
    std::optional<bool> m_privacyCleared;
    bool m_initSent = false;
    std::optional<LiveContextSnapshot> m_context;
    std::optional<LiveDestinationShape> m_destination;
    qint64 m_contextSeq = 0;
    std::deque<LiveSocketMessage> m_outbox;
    qint64 m_bufferedAudioBytes = 0;
    bool m_sending = false;
    bool m_commitArmed = false;
    bool m_commitQueued = false;
    std::optional<Duration> m_committedAt;
    qint64 m_sentAudioBytes = 0;
    double m_serverAudioMilliseconds = 0;
    std::optional<Duration> m_lastServerMessage;
    std::optional<LiveOutcome> m_outcome;
    std::vector<std::function<void(const LiveOutcome &)>> m_waiters;
    LiveSessionMetrics m_metrics;
    std::optional<QString> m_workerVersion;
    std::shared_ptr<LivePumpStream> m_pump;
    std::vector<std::shared_ptr<void>> m_watchdogTimers;
    std::unique_ptr<QObject> m_mainContext; // owns timers and queued resumptions on the main thread
};

} // namespace qh
