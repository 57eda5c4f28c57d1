/*
 * Joins one dictation's audio side, which exists from construction, with a session attached later.
 * Commit, privacy verdict and context are stored as they come, replayed when the session is
 * attached and forwarded directly afterwards. Forwarded calls are queued on the event loop, except
 * arming the commit. Two further functions decide at release whether the live result is worth
 * awaiting, and turn the session's outcome into the text to use.
 */
#include "dictation/live/LiveDictationHandle.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace qh {

// The handle is the pump's context: events arrive on its thread, and those still queued when it is
// destroyed are discarded.
LiveDictationHandle::LiveDictationHandle(const QUuid &operationID, QObject *parent)
    : QObject(parent)
    , m_operationID(operationID)
    , m_tap(std::make_shared<LiveTapRing>())
    , m_pump(std::make_unique<LiveAudioPump>(m_tap, this))
{
}

LiveDictationHandle::~LiveDictationHandle() = default;

void LiveDictationHandle::attach(std::shared_ptr<LiveDictationSession> session)
{
    if (!session)
        return;
    // A session that comes after cancellation is not stored. Its cancel is queued on the
    // application object, so it still runs if the handle is destroyed first.
    if (m_cancelled) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [session] { session->cancel(); }, Qt::QueuedConnection);
        m_pump->stop();
        return;
    }
    m_session = session;
    // Copied now because the step runs later. With m_session already set, a change made in between
    // queues its own call behind this one.
    const auto privacy = m_privacyAllowed;
    const auto context = m_context;
    const auto destination = m_destination;
    const bool commit = m_commitArmed;
    auto events = m_pump->events();
    // One step: commit, start, context, verdict. An armed commit goes first because start()
    // hands the session the events the pump buffered at once, and a finished event among them
    // that found no armed commit would be dropped, leaving the session waiting for a commit.
    QMetaObject::invokeMethod(
        this,
        [session, privacy, context, destination, commit, events] {
            if (commit)
                session->armCommit();
            session->start(events);
            // Either value is enough; a missing context goes out as an empty snapshot.
            if (context || destination)
                session->updateContext(context.value_or(LiveContextSnapshot{}), destination);
            // An unset verdict means not decided yet and is not passed on as a refusal.
            if (privacy)
                session->privacyResolved(*privacy);
        },
        Qt::QueuedConnection);
}

void LiveDictationHandle::resolvePrivacy(bool allowed)
{
    m_privacyAllowed = allowed;
    if (auto session = m_session)
        QMetaObject::invokeMethod(this, [session, allowed] { session->privacyResolved(allowed); }, Qt::QueuedConnection);
    // A refusal also cancels the dictation, which stops the pump even when no session is attached.
    if (!allowed)
        cancel();
}

void LiveDictationHandle::updateContext(const LiveContextSnapshot &snapshot,
                                        const std::optional<LiveDestinationShape> &destination)
{
    // Stays set: a later snapshot without text does not clear it.
    if (snapshot.before || snapshot.after || snapshot.selection)
        m_sentNearbyText = true;
    m_context = snapshot;
    m_destination = destination;
    if (auto session = m_session)
        QMetaObject::invokeMethod(
            this, [session, snapshot, destination] { session->updateContext(snapshot, destination); },
            Qt::QueuedConnection);
}

void LiveDictationHandle::armCommit()
{
    m_commitArmed = true;
    // Directly: the recorder is stopped right after this, and its release must find the
    // commit armed.
    if (m_session)
        m_session->armCommit();
}

void LiveDictationHandle::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_pump->stop();
    if (auto session = m_session)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [session] { session->cancel(); }, Qt::QueuedConnection);
}

// The first matching check decides, so a cancelled 0.3 second recording is Short, not NotReady.
// Exactly 0.4 seconds goes on to the later checks.
LiveReleaseCheck LiveReleaseCheck::evaluate(const LiveDictationHandle &handle, double audioSeconds,
                                            bool privateReleaseTarget)
{
    LiveReleaseCheck check;
    if (audioSeconds < 0.4) {
        check.kind = Kind::Short;
        return check;
    }
    const auto session = handle.session();
    if (handle.isCancelled() || !session) {
        check.kind = Kind::NotReady;
        return check;
    }
    if (privateReleaseTarget) {
        check.kind = Kind::Failed;
        check.failure = LiveFailure::of(LiveFailure::Kind::PrivateTarget);
        return check;
    }
    const LiveHealth health = session->health();
    if (health.failure) {
        check.kind = Kind::Failed;
        check.failure = *health.failure;
        return check;
    }
    // Only a lag above the limit fails; one equal to it is still awaited.
    if (health.lagMilliseconds > lagLimitMilliseconds) {
        check.kind = Kind::Failed;
        check.failure = LiveFailure::of(LiveFailure::Kind::Lagging);
        return check;
    }
    check.kind = Kind::Await;
    // Set for Await alone; the other kinds leave the deadline at its default.
    check.deadline = LivePrivacyVerdict::hardDeadline(audioSeconds);
    return check;
}

LiveResolution LiveResolution::fromOutcome(const LiveOutcome &outcome, bool sentNearbyText)
{
    LiveResolution resolution;
    // An outcome without a result keeps the default resolution.
    if (outcome.kind != LiveOutcome::Kind::Result)
        return resolution;
    const LiveResult &result = outcome.result;
    // Trimming serves the test only, and the text is passed on untouched. Blank formatted text
    // falls back to the raw text: "  " with raw "hello" gives Raw "hello", and both blank give
    // NoSpeech.
    if (result.isFormatted() && !result.text.trimmed().isEmpty()) {
        resolution.kind = Kind::Formatted;
        resolution.text = result.text;
        resolution.sentNearbyText = sentNearbyText;
    } else if (!result.raw.trimmed().isEmpty()) {
        resolution.kind = Kind::Raw;
        resolution.text = result.raw;
    } else {
        resolution.kind = Kind::NoSpeech;
    }
    return resolution;
}

} // namespace qh

#include "moc_LiveDictationHandle.cpp"
