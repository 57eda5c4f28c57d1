#pragma once

#include "meetings/detection/MeetingCallObservation.h"

#include <QList>

namespace qh {

// Why the end of a meeting is uncertain: the call can no longer be confirmed, or nobody has
// spoken for a long time. The payload of the uncertain-end card.
enum class MeetingEndUncertainty { MissingSignals, Silence };

// Decides when a recorded meeting ends: a short finishing countdown after the call ended, the
// maximum length (with a warning), questions on missing signals and long silence, an hourly
// check-in. A plain value: the caller passes the time (seconds) with every event, carries out
// the effects in order and ticks it at nextDeadline(). A stop is carried out later by the
// caller, and only while `revision` is unchanged.
class MeetingEndDetector {
public:
    enum class Source { App, Browser, Manual };
    enum class StopReason { CallEnded, MaximumLength };

    struct Step {
        enum class Kind { UncertainEnd, Finishing, Running, Stopped };
        Kind kind = Kind::Running;
        MeetingEndUncertainty reason = MeetingEndUncertainty::MissingSignals; // uncertainEnd
        double until = 0;                                                     // finishing
        bool operator==(const Step &) const = default;
    };

    struct Event {
        enum class Kind { Holder, CallState, UpdateStopWhenCallEnds, Speech, CardHeld, DictationBegan, DictationEnded,
                          KeepGoing, AddTime, Disruption, Tick };
        Kind kind = Kind::Tick;
        bool flag = false;                       // holder: present; updateStopWhenCallEnds; cardHeld
        std::optional<bool> tabVisible;          // holder
        MeetingCallState state = MeetingCallState::Unknown; // callState
        double at = 0;                           // speech

        static Event holder(bool present, std::optional<bool> tabVisible = std::nullopt) { return {Kind::Holder, present, tabVisible, {}, 0}; }
        static Event callState(MeetingCallState s) { return {Kind::CallState, false, {}, s, 0}; }
        static Event updateStopWhenCallEnds(bool on) { return {Kind::UpdateStopWhenCallEnds, on, {}, {}, 0}; }
        static Event speech(double at) { return {Kind::Speech, false, {}, {}, at}; }
        static Event cardHeld(bool held) { return {Kind::CardHeld, held, {}, {}, 0}; }
        static Event of(Kind kind) { return {kind, false, {}, {}, 0}; }
    };

    struct Effect {
        enum class Kind { ShowFinishing, ShowUncertainEnd, ShowMaximumLengthWarning, Stop, ShowHourlyCheckIn, HideCard };
        Kind kind = Kind::HideCard;
        double seconds = 0; // showFinishing, showMaximumLengthWarning (remaining)
        MeetingEndUncertainty reason = MeetingEndUncertainty::MissingSignals;
        StopReason stopReason = StopReason::CallEnded;
        bool operator==(const Effect &) const = default;
    };
    using Effects = QList<Effect>;

    static constexpr double maximumLengthCap = 14400;
    static constexpr double addedTime = 1800;
    static constexpr double warningLead = 300;
    static constexpr double checkInPeriod = 3600;
    static constexpr double checkInQuiet = 180;
    static constexpr double startGrace = 15;
    static constexpr double finishingSeconds = 4;
    static constexpr double missingSignalsSeconds = 30;
    static constexpr double silenceSeconds = 600;
    static constexpr double quietSeconds = 10;
    static constexpr double dictationSlack = 3;

    MeetingEndDetector(Source source, double startedAt, double maximumLength, bool stopsWhenCallEnds);

    Effects handle(const Event &event, double now);
    std::optional<double> nextDeadline() const;
    bool operator==(const MeetingEndDetector &) const = default;

    Source source() const { return m_source; }
    double startedAt() const { return m_startedAt; }
    double maximumLength() const { return m_maximumLength; }
    const Step &step() const { return m_step; }
    double lastSpeech() const { return m_lastSpeech; }
    MeetingCallState callState() const { return m_callState; }
    bool stopsWhenCallEnds() const { return m_stopsWhenCallEnds; }
    std::optional<double> missingSignalsSince() const { return m_missingSignalsSince; }
    bool endHandled() const { return m_endHandled; }
    bool awaitingEndConfirmation() const { return m_awaitingEndConfirmation; }
    quint64 revision() const { return m_revision; }
    bool warnedMaximumLength() const { return m_warnedMaximumLength; }
    double nextCheckIn() const { return m_nextCheckIn; }

private:
    Effects applyCallState(MeetingCallState state, double now);
    Effects tick(double now);
    void overtake();
    bool finishingOr(MeetingEndUncertainty reason) const;

    Source m_source;
    double m_startedAt;
    double m_maximumLength;
    Step m_step;
    double m_lastSpeech;
    MeetingCallState m_callState = MeetingCallState::Active;
    bool m_stopsWhenCallEnds;
    std::optional<double> m_missingSignalsSince;
    bool m_askedAboutMissingSignals = false;
    bool m_askedAboutSilence = false;
    bool m_endHandled = false;
    bool m_awaitingEndConfirmation = false;
    quint64 m_revision = 0;
    std::optional<double> m_dictationStartedAt;
    std::optional<double> m_quietUntil;
    bool m_warnedMaximumLength = false;
    double m_nextCheckIn;
    bool m_cardHeld = false;
};

} // namespace qh
