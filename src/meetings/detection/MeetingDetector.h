#pragma once

#include "meetings/detection/MeetingCandidate.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>

namespace qh {

// Decides when to offer meeting notes for a call and when to start them by itself. A plain
// value: no clock, thread or timer. The coordinator feeds it events with the current time
// (seconds since a fixed origin), carries out the returned effects in order and ticks it at
// nextDeadline().
class MeetingDetector {
public:
    enum class WhenDetected { Ask, Start, Nothing };
    static QString rawValue(WhenDetected value);                        // "ask", "start", "nothing"
    static std::optional<WhenDetected> whenDetectedFromRawValue(const QString &raw);

    struct Settings {
        bool enabled = true;
        WhenDetected whenDetected = WhenDetected::Ask;
        bool operator==(const Settings &) const = default;
    };

    // Dismissal statistics, stored by the coordinator between runs.
    struct Stats {
        qint64 consecutiveDismissals = 0;
        qint64 consecutiveIgnores = 0;
        qint64 promptsWithoutRecording = 0;
        bool everRecorded = false;
        bool offeredTurnOff = false;
        bool operator==(const Stats &) const = default;

        QByteArray toJson() const;
        // None when a key is missing or of the wrong type.
        static std::optional<Stats> fromJson(const QByteArray &json);
    };

    enum class OfferReason { App, Page, Calendar, UnreadPage };
    static QString rawValue(OfferReason reason); // "app", "page", "calendar", "unreadPage"

    struct Trace {
        enum class Type { HolderSeen, Debounced, Offered };
        Type type = Type::HolderSeen;
        MeetingCatalog::Kind kind = MeetingCatalog::Kind::Other;
        OfferReason reason = OfferReason::App; // offered only
        bool weak = false;                     // offered only
        double after = 0;                      // offered only: seconds since the holder was seen
        bool operator==(const Trace &) const = default;

        QString message() const;
        void log() const;
    };

    struct State {
        enum class Kind { Debouncing, Classifying, Prompting, Countdown, Snoozed, Idle, Dormant };
        Kind kind = Kind::Idle;
        std::optional<MeetingCandidate> candidate; // every state but idle and dormant
        double until = 0;                          // debouncing, prompting, countdown, snoozed
        bool reading = false;                      // classifying
        double next = 0;                           // classifying
        double weakAt = 0;                         // classifying
        bool operator==(const State &) const = default;
    };

    struct Event {
        enum class Kind {
            Holder, Classified, CalendarMatched, StartFailed, CardHeld, TakeNotes, NotNow, Later, CancelCountdown,
            RecordingStarted, RecordingStopped, Tick,
        };
        Kind kind = Kind::Tick;
        std::optional<MeetingCandidate> candidate;
        bool held = false; // cardHeld

        static Event holder(std::optional<MeetingCandidate> c) { return {Kind::Holder, std::move(c), false}; }
        static Event classified(std::optional<MeetingCandidate> c) { return {Kind::Classified, std::move(c), false}; }
        static Event calendarMatched(MeetingCandidate c) { return {Kind::CalendarMatched, std::move(c), false}; }
        static Event startFailed(MeetingCandidate c) { return {Kind::StartFailed, std::move(c), false}; }
        static Event cardHeld(bool held) { return {Kind::CardHeld, std::nullopt, held}; }
        static Event of(Kind kind) { return {kind, std::nullopt, false}; }
    };

    struct Effect {
        enum class Kind { Classify, ShowPrompt, ShowCountdown, StartNotes, SaveStats, Trace, HideCard, OfferTurnOff, TurnOff };
        Kind kind = Kind::HideCard;
        std::optional<MeetingCandidate> candidate;
        bool flag = false;   // showPrompt: weak; startNotes: automatically
        double seconds = 0;  // showCountdown
        Stats stats;         // saveStats
        Trace trace;         // trace
        bool operator==(const Effect &) const = default;
    };
    using Effects = QList<Effect>;

    MeetingDetector(Settings settings, Stats stats);

    Effects handle(const Event &event, double now);
    Effects holderChanged(const std::optional<MeetingCandidate> &candidate, double now);
    Effects startDebounce(const MeetingCandidate &candidate, double now, std::optional<double> previousUntil);
    Effects tick(double now);
    Effects apply(const Settings &settings, double now);
    std::optional<double> nextDeadline() const;

    // How a call deserves to be offered: countdown, prompt or, when declined lately, nothing.
    Effects offer(const MeetingCandidate &candidate, bool weak, std::optional<OfferReason> reason, double now);
    Effects statsEffects();

    static double debounceSeconds(MeetingCatalog::Kind kind);

    const Settings &settings() const { return m_settings; }
    const Stats &stats() const { return m_stats; }
    const State &state() const { return m_state; }
    const QHash<QString, double> &declined() const { return m_declined; }
    bool recording() const { return m_recording; }
    bool cardHeld() const { return m_cardHeld; }
    std::optional<double> heldSince() const { return m_heldSince; }
    const std::optional<MeetingCandidate> &lastHolder() const { return m_lastHolder; }
    const std::optional<MeetingCandidate> &dormantCandidate() const { return m_dormantCandidate; }

    static constexpr double classificationDeadline = 10;
    static constexpr double readSpacing = 1;
    static constexpr double promptAfterRelease = 20;
    static constexpr double countdownAfterRelease = 10;
    static constexpr double snoozeSeconds = 120;
    static constexpr double declineSeconds = 14400;
    static constexpr double promptSeconds = 20;
    static constexpr double countdownSeconds = 10;

private:
    bool isActive() const;
    void decline(const MeetingCandidate &candidate, double now);
    void becomeDormant(const MeetingCandidate &candidate);
    Effects classify(const MeetingCandidate &candidate, double now, double weakAt);

    Settings m_settings;
    Stats m_stats;
    State m_state;
    QHash<QString, double> m_declined;
    bool m_recording = false;
    bool m_cardHeld = false;
    std::optional<double> m_heldSince;
    std::optional<MeetingCandidate> m_lastHolder;
    std::optional<MeetingCandidate> m_dormantCandidate;
};

} // namespace qh
