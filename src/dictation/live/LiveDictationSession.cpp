/*
 * Runs one dictation over a socket, from connecting to a single settled outcome. Audio, context
 * and the commit enter one outbox, which stays shut until the connection is open and privacy is
 * cleared; sendPending() then puts the init frame in front and drainOutbox() sends the queue in
 * order. receiveLoop() reads heartbeats, results and errors alongside. Every ending passes through
 * finish(), whose first call fixes m_outcome; the other steps test that field after each wait and
 * stop once it is set.
 */
#include "dictation/live/LiveDictationSession.h"

#include "dictation/live/LiveLogging.h"

#include <QMetaObject>

#include <coroutine>

namespace qh {

namespace {

// Turns byte counts into whole milliseconds, rounding down: 32000 bytes are 1000 ms. The factor
// 0.03125 used for lag is the same ratio, 1/32, without the rounding.
constexpr qint64 bytesPerMillisecond = 32;

} // namespace

// Suspends until the session settles; resumed from the event loop, never from inside finish().
struct LiveOutcomeAwaiter {
    LiveDictationSession *session;
    std::optional<LiveOutcome> result;

    bool await_ready()
    {
        if (session->m_outcome)
            result = session->m_outcome;
        return result.has_value();
    }
    // The waiter stores the address of this awaiter, so the awaiter must stay in place in the
    // suspended coroutine's frame until it is resumed. Queuing the resumption lets finish()
    // complete before the awaiting code runs and perhaps drops the session.
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject *context = session->m_mainContext.get();
        session->m_waiters.push_back([this, handle, context](const LiveOutcome &outcome) {
            result = outcome;
            QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    LiveOutcome await_resume() { return *result; }
};

// Construct it on the main thread: m_mainContext belongs to the thread that creates it, and queued
// resumptions run there. m_createdAt is the zero point for the privacy timing.
LiveDictationSession::LiveDictationSession(const QUuid &operationID, std::shared_ptr<LiveSocketTransport> transport,
                                           LiveConnectionRequest request, LiveInitFrame initFrame, Clock &clock,
                                           Duration silenceLimit, std::function<void()> onTokenRefresh)
    : m_operationID(operationID)
    , m_transport(std::move(transport))
    , m_request(std::move(request))
    , m_initFrame(std::move(initFrame))
    , m_clock(clock)
    , m_createdAt(clock.now())
    , m_silenceLimit(silenceLimit)
    , m_onTokenRefresh(std::move(onTokenRefresh))
    , m_mainContext(std::make_unique<QObject>())
{
}

LiveDictationSession::~LiveDictationSession()
{
    if (m_pump)
        m_pump->setConsumer([](const LivePumpEvent &) {});
    // Closes the socket of a session that goes away unsettled; after a settled one, finish() or
    // cancel() has already dealt with it.
    if (m_state != State::Finished && m_transport)
        m_transport->close();
}

double LiveDictationSession::millisecondsSince(Duration instant) const
{
    return std::chrono::duration<double, std::milli>(m_clock.now() - instant).count();
}

// The session must already be owned by a shared pointer, because connect() calls
// shared_from_this(). The returned task is dropped on purpose: the coroutine carries on and keeps
// the session alive itself. A session cancelled before its start does nothing here.
void LiveDictationSession::start(std::shared_ptr<LivePumpStream> pumpEvents)
{
    if (m_outcome)
        return;
    connect();
    m_pump = std::move(pumpEvents);
    if (m_pump) {
        std::weak_ptr<LiveDictationSession> weak = weak_from_this();
        // A weak pointer avoids a cycle, since the session owns the stream that stores this
        // consumer.
        m_pump->setConsumer([weak](const LivePumpEvent &event) {
            if (auto self = weak.lock())
                self->handle(event);
        });
    }
}

QCoro::Task<void> LiveDictationSession::connect()
{
    auto self = shared_from_this();
    const Duration started = m_clock.now();
    auto transport = m_transport;
    LiveConnectionRequest request = m_request;
    auto opened = co_await transport->open(std::move(request));
    if (!opened.ok()) {
        const LiveTransportError error = opened.error();
        // The HTTP status is kept because the circuit breaker treats some refusals differently
        // from a plain broken connection.
        if (error.kind == LiveTransportError::Kind::UpgradeRefused)
            fail(LiveFailure::upgradeRefused(error.status));
        else
            fail(LiveFailure::of(LiveFailure::Kind::Closed));
        co_return;
    }
    // The session can be cancelled or refused while the socket is still opening; the connection
    // that then arrives is closed unused.
    if (m_outcome) {
        transport->close();
        co_return;
    }
    m_metrics.connectMilliseconds = millisecondsSince(started);
    m_workerVersion = opened->workerVersion;
    if (opened->tokenRefreshRequested && m_onTokenRefresh)
        m_onTokenRefresh();
    // Must be set before sendPending(), which does nothing in another state. Reading starts first,
    // then whatever queued up during the connect is sent if privacy is already cleared.
    m_state = State::Open;
    receiveLoop();
    sendPending();
}

// While the verdict is unset, audio only collects in the outbox. A refusal settles the session,
// and finish() discards that audio unsent.
void LiveDictationSession::privacyResolved(bool allowed)
{
    if (m_outcome)
        return;
    m_metrics.privacyMilliseconds = millisecondsSince(m_createdAt);
    m_privacyCleared = allowed;
    if (!allowed)
        fail(LiveFailure::of(LiveFailure::Kind::Privacy));
    else
        sendPending();
}

void LiveDictationSession::updateContext(const LiveContextSnapshot &snapshot,
                                         const std::optional<LiveDestinationShape> &destination)
{
    if (m_outcome)
        return;
    if (snapshot.isEmpty() && !destination)
        return;
    // Once init is queued, each update becomes a frame of its own, numbered from 1, and takes its
    // place behind the audio already waiting.
    if (m_initSent) {
        LiveContextFrame frame;
        frame.seq = ++m_contextSeq;
        frame.context = snapshot;
        frame.destination = destination;
        m_outbox.push_back(LiveSocketMessage::ofText(LiveFrameEncoder::encode(frame)));
        sendPending();
        return;
    }
    // Before init the newest update replaces the earlier one completely: an empty snapshot with a
    // destination erases a stored context, and a missing destination erases a stored one.
    m_context = snapshot.isEmpty() ? std::nullopt : std::optional(snapshot);
    m_destination = destination;
}

// Only sets a flag; the commit frame is queued when the pump reports Finished. It must be set
// before that event, because an unarmed Finished is ignored.
void LiveDictationSession::armCommit()
{
    if (m_outcome)
        return;
    m_commitArmed = true;
}

void LiveDictationSession::handle(const LivePumpEvent &event)
{
    if (m_outcome)
        return;
    switch (event.kind) {
    case LivePumpEvent::Kind::Degraded:
        m_metrics.degraded = true;
        return;
    case LivePumpEvent::Kind::Finished: {
        if (!m_commitArmed)
            return;
        // An utterance that ends before the socket is open and privacy is cleared fails at once
        // instead of waiting for either.
        if (m_state != State::Open || m_privacyCleared != true) {
            fail(LiveFailure::of(LiveFailure::Kind::NotReady));
            return;
        }
        m_commitQueued = true;
        m_committedAt = m_clock.now();
        // Silence is measured from the commit at the earliest. Otherwise a last message three
        // seconds before the commit would already exceed a two-second limit.
        m_lastServerMessage = m_committedAt;
        m_outbox.push_back(LiveSocketMessage::ofText(
            LiveFrameEncoder::encode(LiveCommitFrame::fromSamples(event.totalSamples))));
        sendPending();
        return;
    }
    case LivePumpEvent::Kind::Frame:
        m_outbox.push_back(LiveSocketMessage::ofData(event.frame));
        // Counts every frame received, sent or not. It is read only before init, when no audio has
        // left yet, so there it equals the queued amount.
        m_bufferedAudioBytes += event.frame.size();
        sendPending();
        return;
    }
}

// Can be called after any change, since it returns until all conditions hold. m_sending admits one
// drain at a time; a second loop could overtake the first and break the frame order.
void LiveDictationSession::sendPending()
{
    if (m_outcome || m_state != State::Open || m_privacyCleared != true || m_sending)
        return;
    if (!m_initSent) {
        // The limit of 160031 bytes is the largest count that still rounds down to 5000 ms; 160032
        // bytes would be 5001 ms and fails.
        if (m_bufferedAudioBytes > maximumPreRollBytes) {
            fail(LiveFailure::of(LiveFailure::Kind::TooMuchPreRoll));
            return;
        }
        const qint64 preRoll = m_bufferedAudioBytes / bytesPerMillisecond;
        m_metrics.preRollMilliseconds = preRoll;
        if (m_destination)
            m_initFrame.destination = m_destination;
        if (m_context)
            m_initFrame.context = m_context;
        m_initFrame.preRollMs = preRoll;
        m_initFrame.type = QStringLiteral("init");
        m_initFrame.v = QStringLiteral("l1");
        // Goes to the front because audio may already be queued and init has to be the first
        // frame. m_initSent means queued, not delivered; from here on context travels separately.
        m_outbox.push_front(LiveSocketMessage::ofText(LiveFrameEncoder::encode(m_initFrame)));
        m_initSent = true;
    }
    m_sending = true;
    drainOutbox();
}

QCoro::Task<void> LiveDictationSession::drainOutbox()
{
    auto self = shared_from_this();
    auto transport = m_transport;
    for (;;) {
        if (m_outcome || m_outbox.empty()) {
            m_sending = false;
            co_return;
        }
        LiveSocketMessage message = std::move(m_outbox.front());
        m_outbox.pop_front();
        if (message.kind == LiveSocketMessage::Kind::Data) {
            // Joins neighbouring audio frames to save sends after a backlog. Queued frames of
            // 20000, 10000 and 5000 bytes go out as 30000 and then 5000, as 35000 would pass the
            // limit. A text frame ends the run, so context and commit keep their position in the
            // audio.
            while (!m_outbox.empty() && m_outbox.front().kind == LiveSocketMessage::Kind::Data
                   && message.data.size() + m_outbox.front().data.size() <= maximumJoinedAudioBytes) {
                message.data += m_outbox.front().data;
                m_outbox.pop_front();
            }
        }
        const bool isAudio = message.kind == LiveSocketMessage::Kind::Data;
        const qint64 size = message.data.size();
        const bool sent = co_await transport->send(std::move(message));
        if (!sent) {
            if (!m_outcome)
                fail(LiveFailure::of(LiveFailure::Kind::Closed));
            m_sending = false;
            co_return;
        }
        ++m_metrics.sentMessages;
        // Counted only after the send succeeded, so the lag compares the server's figure with
        // audio that was handed over, not with audio still queued.
        if (isAudio) {
            m_sentAudioBytes += size;
            m_metrics.sentAudioMilliseconds = m_sentAudioBytes / bytesPerMillisecond;
        }
    }
}

void LiveDictationSession::cancel()
{
    if (m_outcome)
        return;
    const bool initWasQueued = m_initSent;
    // Settles first but leaves the socket open, so that the cancel frame can still be sent.
    // Without a queued init there is nothing to cancel and the socket is just closed.
    finish(LiveOutcome::cancelled(), false);
    // Captures nothing and takes the transport as a parameter: parameters are kept in the
    // coroutine frame, while the lambda object and perhaps the session are gone when the send
    // completes.
    auto tail = [](std::shared_ptr<LiveSocketTransport> transport, bool sendCancel) -> QCoro::Task<void> {
        if (sendCancel) {
            LiveSocketMessage message = LiveSocketMessage::ofText(LiveFrameEncoder::encodeCancel());
            co_await transport->send(std::move(message));
        }
        transport->close();
    };
    tail(m_transport, initWasQueued);
}

QCoro::Task<void> LiveDictationSession::receiveLoop()
{
    auto self = shared_from_this();
    auto transport = m_transport;
    while (!m_outcome) {
        auto received = co_await transport->receive();
        if (!received.ok()) {
            if (!m_outcome)
                fail(LiveFailure::of(LiveFailure::Kind::Closed));
            co_return;
        }
        if (received->kind == LiveSocketMessage::Kind::Data)
            continue; // the service sends text only
        // Any text frame counts as a sign of life, whatever it decodes to.
        m_lastServerMessage = m_clock.now();
        const LiveServerFrame frame = LiveServerFrame::decode(received->text);
        if (const auto *heartbeat = std::get_if<LiveServerFrame::Heartbeat>(&frame.value)) {
            // Taking the maximum keeps a lower heartbeat from moving progress backwards. With
            // 64000 bytes sent (2000 ms) and 1500 ms reported, the lag is 500 ms; a server figure
            // ahead of the local count gives 0.
            m_serverAudioMilliseconds = std::max(m_serverAudioMilliseconds, heartbeat->audioReceivedMs);
            const double lag = std::max(0.0, double(m_sentAudioBytes) * 0.03125 - m_serverAudioMilliseconds);
            m_metrics.maxLagMilliseconds = std::max(m_metrics.maxLagMilliseconds, lag);
        } else if (const auto *result = std::get_if<LiveResult>(&frame.value)) {
            if (m_committedAt)
                m_metrics.commitToResultMilliseconds = millisecondsSince(*m_committedAt);
            finish(LiveOutcome::ofResult(*result), true);
        } else if (const auto *error = std::get_if<LiveServerError>(&frame.value)) {
            finish(LiveOutcome::ofFailure(LiveFailure::server(error->code)), true);
        }
    }
}

// A recorded failure takes precedence over degraded audio, and either one returns before the
// commit flag and lag are filled in.
LiveHealth LiveDictationSession::health() const
{
    LiveHealth health;
    if (m_outcome && m_outcome->kind == LiveOutcome::Kind::Failed) {
        health.failure = m_outcome->failure;
        return health;
    }
    if (m_metrics.degraded) {
        health.failure = LiveFailure::of(LiveFailure::Kind::Degraded);
        return health;
    }
    health.committed = m_commitQueued;
    health.lagMilliseconds = std::max(0.0, double(m_sentAudioBytes) * 0.03125 - m_serverAudioMilliseconds);
    return health;
}

// The deadline runs from the commit, not from this call; before the commit the watchdog keeps
// polling without a limit. Several callers may wait, each with its own deadline, and the earliest
// to expire settles the session for all.
QCoro::Task<LiveOutcome> LiveDictationSession::awaitOutcome(Duration hardDeadline)
{
    auto self = shared_from_this();
    if (m_outcome)
        co_return LiveOutcome(*m_outcome); // kept for later callers
    // Shared with the timer callbacks, which can fire after this coroutine has ended; clearing it
    // stops this caller's chain of checks.
    auto watching = std::make_shared<bool>(true);
    scheduleWatchdog(watching, hardDeadline);
    // Named first: g++ 12 may destroy a brace-initialised temporary awaiter twice.
    LiveOutcomeAwaiter awaiter{this, std::nullopt};
    const LiveOutcome outcome = co_await awaiter;
    *watching = false;
    co_return outcome;
}

// Each check schedules the next, so a passed limit is noticed at the first check after it, about
// 50 ms later at worst on an idle event loop. The callback holds the session weakly and does not
// prolong its life.
void LiveDictationSession::scheduleWatchdog(std::shared_ptr<bool> watching, Duration hardDeadline)
{
    std::weak_ptr<LiveDictationSession> weak = weak_from_this();
    m_watchdogTimers.push_back(
        m_clock.callAfter(std::chrono::milliseconds(50), m_mainContext.get(), [weak, watching, hardDeadline] {
            if (!*watching)
                return;
            auto self = weak.lock();
            if (!self)
                return;
            if (self->tick(hardDeadline))
                return;
            self->scheduleWatchdog(watching, hardDeadline);
        }));
}

bool LiveDictationSession::tick(Duration hardDeadline)
{
    if (m_outcome)
        return true;
    if (!m_committedAt)
        return false;
    const Duration now = m_clock.now();
    // Tested before silence, so Timeout wins if both limits have passed. With a commit at 10 s, a
    // 5 s deadline and a 2 s silence limit, a last heartbeat at 11.5 s gives Silent at 13.5 s;
    // steady heartbeats only postpone the end to 15 s.
    if (now - *m_committedAt >= hardDeadline) {
        fail(LiveFailure::of(LiveFailure::Kind::Timeout));
        return true;
    }
    if (!m_lastServerMessage)
        return false;
    if (now - *m_lastServerMessage >= m_silenceLimit) {
        fail(LiveFailure::of(LiveFailure::Kind::Silent));
        return true;
    }
    return false;
}

void LiveDictationSession::finish(const LiveOutcome &outcome, bool closeTransport)
{
    if (m_outcome)
        return;
    // Set before the socket is closed and the waiters are told, so a nested call finds the session
    // settled and returns.
    m_outcome = outcome;
    m_state = State::Finished;
    m_outbox.clear();
    m_watchdogTimers.clear(); // settled: nothing is left to watch
    // A result leaves the socket to the server, which ends the stream after it, and to the
    // transport's own teardown when the session goes; only a failure closes it from here.
    if (closeTransport && m_transport && outcome.kind != LiveOutcome::Kind::Result)
        m_transport->close();
    // Moved out first so that the loop does not run over a list that could change under it; each
    // waiter is called once.
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto &waiter : waiters)
        waiter(outcome);
}

} // namespace qh
