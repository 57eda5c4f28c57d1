#pragma once

#include "dictation/live/LiveAudioPump.h"
#include "dictation/live/LiveDictationSession.h"
#include "dictation/live/LivePrivacyVerdict.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

namespace qh {

// The dictation controller's grip on one instant dictation, from the key press until the text
// is resolved. Owns the tap and pump from the start; the session arrives later, and what
// happened meanwhile (verdict, newest context, armed commit, cancellation) is replayed to it in
// a fixed order. Cancels at most once. Main thread.
class LiveDictationHandle : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveDictationHandle)
public:
    explicit LiveDictationHandle(const QUuid &operationID, QObject *parent = nullptr);
    ~LiveDictationHandle() override;

    QUuid operationID() const { return m_operationID; }
    // Handed to the recorder.
    std::shared_ptr<LiveTapRing> tap() const { return m_tap; }
    LiveAudioPump &pump() { return *m_pump; }
    std::shared_ptr<LiveDictationSession> session() const { return m_session; }
    bool isCancelled() const { return m_cancelled; }
    bool commitArmed() const { return m_commitArmed; }
    bool sentNearbyText() const { return m_sentNearbyText; }

    void attach(std::shared_ptr<LiveDictationSession> session);
    void resolvePrivacy(bool allowed);
    void updateContext(const LiveContextSnapshot &snapshot, const std::optional<LiveDestinationShape> &destination);
    // The key was released: the session commits when the pump finishes. Call before the
    // recorder stops.
    void armCommit();
    void cancel();

private:
    QUuid m_operationID;
    std::shared_ptr<LiveTapRing> m_tap;
    std::unique_ptr<LiveAudioPump> m_pump;
    std::shared_ptr<LiveDictationSession> m_session;
    std::optional<bool> m_privacyAllowed;
    std::optional<LiveContextSnapshot> m_context;
    std::optional<LiveDestinationShape> m_destination;
    bool m_commitArmed = false;
    bool m_cancelled = false;
    bool m_sentNearbyText = false;
};

// What the release sequence does with a handle before it waits for the outcome.
struct LiveReleaseCheck {
    enum class Kind {
        Await,      // healthy: await the outcome with `deadline`
        Short,      // under 0.4 s of audio: cancel, "fallback reason=short", nothing recorded
        NotReady,   // cancelled or no session: cancel, "fallback reason=not_ready", nothing recorded
        Failed,     // cancel, record `failure` with the service, "fallback reason=<code>"
    };
    Kind kind = Kind::NotReady;
    LiveFailure failure;
    std::chrono::milliseconds deadline{0};

    static constexpr double lagLimitMilliseconds = 6000;
    static LiveReleaseCheck evaluate(const LiveDictationHandle &handle, double audioSeconds,
                                     bool privateReleaseTarget);
};

// How the instant path ended for the run pipeline.
struct LiveResolution {
    enum class Kind { Formatted, Raw, NoSpeech, Local };
    Kind kind = Kind::Local;
    QString text;
    bool sentNearbyText = false;
    // Formatted for a "formatted" result with non-blank text, else Raw for a non-blank raw
    // text, else NoSpeech; Local for a failure or a cancellation.
    static LiveResolution fromOutcome(const LiveOutcome &outcome, bool sentNearbyText);
};

} // namespace qh
