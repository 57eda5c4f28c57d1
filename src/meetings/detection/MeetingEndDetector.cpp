/*
 * Decides when a meeting is over by feeding timestamped events through one state machine that owns
 * no timer. handle() works in two passes: the first settles whether the event overtakes a stop
 * already requested, the second updates the state. Call-state changes, a changed stop option and
 * ticks then go on to tick(), which checks the limits in a fixed order and emits the effects.
 * nextDeadline() repeats the same gates without changing anything, so a condition altered in
 * tick() has to be altered there too.
 */
#include "meetings/detection/MeetingEndDetector.h"

#include <algorithm>

namespace qh {

using StepKind = MeetingEndDetector::Step::Kind;
using EffectKind = MeetingEndDetector::Effect::Kind;
using EventKind = MeetingEndDetector::Event::Kind;

namespace {

MeetingEndDetector::Effect effect(EffectKind kind)
{
    MeetingEndDetector::Effect e;
    e.kind = kind;
    return e;
}

} // namespace

// Silence is measured from the start until somebody speaks. A requested length of 18000 s is cut
// to the 14400 s cap, and a manual source ignores the stop option.
MeetingEndDetector::MeetingEndDetector(Source source, double startedAt, double maximumLength, bool stopsWhenCallEnds)
    : m_source(source)
    , m_startedAt(startedAt)
    , m_maximumLength(std::min(maximumLength, maximumLengthCap))
    , m_lastSpeech(startedAt)
    , m_stopsWhenCallEnds(stopsWhenCallEnds && source != Source::Manual)
    , m_nextCheckIn(startedAt + checkInPeriod)
{
}

void MeetingEndDetector::overtake()
{
    // The new revision makes a stop requested earlier out of date. If that stop was still awaiting
    // confirmation, the end counts as unhandled again, so a call that stays Ended can get a fresh
    // countdown.
    ++m_revision;
    if (m_awaitingEndConfirmation) {
        m_endHandled = false;
        m_awaitingEndConfirmation = false;
    }
}

// Finishing, or an uncertain end for `reason`.
bool MeetingEndDetector::finishingOr(MeetingEndUncertainty reason) const
{
    return m_step.kind == StepKind::Finishing || (m_step.kind == StepKind::UncertainEnd && m_step.reason == reason);
}

MeetingEndDetector::Effects MeetingEndDetector::handle(const Event &event, double now)
{
    // Reaching the maximum length is final: after it even AddTime or KeepGoing has no effect.
    if (m_step.kind == StepKind::Stopped)
        return {};
    // This pass runs before any state changes. Ended does not overtake, since it agrees with a
    // pending stop, and speech, AddTime and ticks leave the revision alone as well. KeepGoing
    // raises it without overtake(), because the end must stay handled.
    switch (event.kind) {
    case EventKind::Holder:
    case EventKind::DictationBegan:
    case EventKind::Disruption:
        overtake();
        break;
    case EventKind::CallState:
        if (event.state != MeetingCallState::Ended)
            overtake();
        break;
    case EventKind::CardHeld:
        if (event.flag)
            overtake();
        break;
    case EventKind::KeepGoing:
        ++m_revision;
        m_awaitingEndConfirmation = false;
        break;
    default:
        break;
    }

    Effects effects;
    const auto backToRunning = [&] {
        m_step = Step{};
        effects << effect(EffectKind::HideCard);
    };
    switch (event.kind) {
    case EventKind::Holder:
        return applyCallState(event.flag ? MeetingCallState::Active : MeetingCallState::Unknown, now);
    case EventKind::CallState:
        return applyCallState(event.state, now);
    case EventKind::UpdateStopWhenCallEnds: {
        const bool value = event.flag && m_source != Source::Manual;
        if (value == m_stopsWhenCallEnds)
            return {};
        ++m_revision;
        m_awaitingEndConfirmation = false;
        m_stopsWhenCallEnds = value;
        m_endHandled = false;
        // Signals may have been missing long before the option was turned on; the 30 s count
        // starts now, so the question does not appear at once.
        if (value && (m_callState == MeetingCallState::NotJoined || m_callState == MeetingCallState::Unknown))
            m_missingSignalsSince = now;
        else
            m_missingSignalsSince.reset();
        m_askedAboutMissingSignals = false;
        if (finishingOr(MeetingEndUncertainty::MissingSignals))
            backToRunning();
        return effects + tick(now);
    }
    case EventKind::Speech:
        // A report no newer than the latest speech is ignored, so late delivery cannot move the
        // silence clock back.
        if (event.at > m_lastSpeech) {
            m_lastSpeech = event.at;
            m_askedAboutSilence = false;
            if (m_step.kind == StepKind::UncertainEnd && m_step.reason == MeetingEndUncertainty::Silence)
                backToRunning();
        }
        return effects;
    case EventKind::CardHeld:
        m_cardHeld = event.flag;
        // Letting go of the card restarts the whole countdown: with `until` at 104 and a release
        // at 110, it now ends at 114.
        if (!event.flag && m_step.kind == StepKind::Finishing)
            m_step.until = now + finishingSeconds;
        return {};
    case EventKind::DictationBegan:
        // A repeated start keeps the first time, so the pause covers the whole dictation.
        if (!m_dictationStartedAt)
            m_dictationStartedAt = now;
        return {};
    case EventKind::DictationEnded: {
        if (!m_dictationStartedAt)
            return {};
        // Decisions were suspended during dictation, so their clocks move on by its length plus
        // slack. Dictating from 100 to 120 shifts the countdown, the missing-signals start and the
        // check-in by 23 s.
        const double pause = (now - *m_dictationStartedAt) + dictationSlack;
        m_dictationStartedAt.reset();
        if (m_step.kind == StepKind::Finishing)
            m_step.until += pause;
        if (m_missingSignalsSince)
            *m_missingSignalsSince += pause;
        m_nextCheckIn += pause;
        // Dictation counts as speech, so the silence period starts over at its end.
        m_lastSpeech = std::max(m_lastSpeech, now);
        m_askedAboutSilence = false;
        if (m_step.kind == StepKind::UncertainEnd && m_step.reason == MeetingEndUncertainty::Silence)
            backToRunning();
        return effects;
    }
    case EventKind::KeepGoing:
        // The answer holds until the evidence changes: newer speech or a dictation re-arms the
        // silence question, an Active call the other two.
        m_endHandled = true;
        m_askedAboutMissingSignals = true;
        m_askedAboutSilence = true;
        if (m_step.kind == StepKind::UncertainEnd || m_step.kind == StepKind::Finishing)
            backToRunning();
        return effects;
    case EventKind::AddTime:
        m_maximumLength = std::min(m_maximumLength + addedTime, maximumLengthCap);
        // The warning is re-armed only if the new end is further off than the lead. Started at 0
        // with 3600 s, adding time at 3400 gives 5400, so a second warning is due at 5100.
        m_warnedMaximumLength = now >= m_startedAt + m_maximumLength - warningLead;
        return {effect(EffectKind::HideCard)};
    case EventKind::Disruption:
        m_quietUntil = now + quietSeconds;
        if (m_step.kind == StepKind::Finishing)
            backToRunning();
        return effects;
    case EventKind::Tick:
        return tick(now);
    }
    return {};
}

MeetingEndDetector::Effects MeetingEndDetector::applyCallState(MeetingCallState state, double now)
{
    Effects effects;
    const MeetingCallState previous = m_callState;
    m_callState = state;
    switch (state) {
    case MeetingCallState::Active:
        m_missingSignalsSince.reset();
        m_askedAboutMissingSignals = false;
        m_endHandled = false;
        if (finishingOr(MeetingEndUncertainty::MissingSignals)) {
            m_step = Step{};
            effects << effect(EffectKind::HideCard);
        }
        break;
    // m_endHandled is left alone here, so a repeated Ended does not start another countdown.
    case MeetingCallState::Ended:
        m_missingSignalsSince.reset();
        m_askedAboutMissingSignals = false;
        break;
    case MeetingCallState::NotJoined:
    case MeetingCallState::Unknown:
        // Moving between NotJoined and Unknown keeps the running clock, so the 30 s count from the
        // first loss.
        if (previous == MeetingCallState::Active || previous == MeetingCallState::Ended) {
            if (m_stopsWhenCallEnds)
                m_missingSignalsSince = now;
            else
                m_missingSignalsSince.reset();
            m_askedAboutMissingSignals = false;
            m_endHandled = false;
        }
        if (m_step.kind == StepKind::Finishing) {
            m_step = Step{};
            effects << effect(EffectKind::HideCard);
        }
        break;
    }
    return effects + tick(now);
}

MeetingEndDetector::Effects MeetingEndDetector::tick(double now)
{
    const double end = m_startedAt + m_maximumLength;
    // The maximum length comes first: neither dictation, a quiet period nor a held card delays it.
    if (now >= end) {
        m_step = Step{StepKind::Stopped, {}, 0};
        Effect stop = effect(EffectKind::Stop);
        stop.stopReason = StopReason::MaximumLength;
        return {effect(EffectKind::HideCard), stop};
    }
    Effects effects;
    if (!m_warnedMaximumLength && now >= end - warningLead) {
        m_warnedMaximumLength = true;
        Effect warning = effect(EffectKind::ShowMaximumLengthWarning);
        warning.seconds = end - now;
        effects << warning;
    }
    if (m_dictationStartedAt)
        return effects;
    if (m_quietUntil) {
        if (now < *m_quietUntil)
            return effects;
        m_quietUntil.reset();
    }
    if (now >= m_nextCheckIn) {
        // The next check-in is set even when none is shown; otherwise nextDeadline() would keep
        // returning a time already past.
        m_nextCheckIn = now + checkInPeriod;
        if (now - m_lastSpeech > checkInQuiet && m_step.kind == StepKind::Running)
            effects << effect(EffectKind::ShowHourlyCheckIn);
    }
    if (now - m_startedAt < startGrace)
        return effects;
    if (m_stopsWhenCallEnds && m_callState == MeetingCallState::Ended && !m_endHandled) {
        if (m_step.kind == StepKind::Finishing) {
            if (now >= m_step.until && !m_cardHeld) {
                // Marking the end handled keeps the next tick from starting a new countdown. The
                // step returns to Running, not Stopped, because overtake() may still void this
                // stop.
                m_endHandled = true;
                m_awaitingEndConfirmation = true;
                m_step = Step{};
                Effect stop = effect(EffectKind::Stop);
                stop.stopReason = StopReason::CallEnded;
                effects << effect(EffectKind::HideCard) << stop;
            }
            return effects;
        }
        // This also replaces an open uncertain-end question, as the call is now known to have
        // ended.
        m_step = Step{StepKind::Finishing, {}, now + finishingSeconds};
        Effect show = effect(EffectKind::ShowFinishing);
        show.seconds = finishingSeconds;
        effects << show;
        return effects;
    }
    // Only one question is open at a time, and missing signals take precedence over silence.
    if (m_step.kind == StepKind::Running) {
        if (m_missingSignalsSince && !m_askedAboutMissingSignals && now - *m_missingSignalsSince >= missingSignalsSeconds) {
            m_askedAboutMissingSignals = true;
            m_step = Step{StepKind::UncertainEnd, MeetingEndUncertainty::MissingSignals, 0};
            Effect show = effect(EffectKind::ShowUncertainEnd);
            show.reason = MeetingEndUncertainty::MissingSignals;
            effects << show;
            return effects;
        }
        if (!m_askedAboutSilence && now - m_lastSpeech >= silenceSeconds) {
            m_askedAboutSilence = true;
            m_step = Step{StepKind::UncertainEnd, MeetingEndUncertainty::Silence, 0};
            Effect show = effect(EffectKind::ShowUncertainEnd);
            show.reason = MeetingEndUncertainty::Silence;
            effects << show;
        }
    }
    return effects;
}

std::optional<double> MeetingEndDetector::nextDeadline() const
{
    if (m_step.kind == StepKind::Stopped)
        return std::nullopt;
    const double end = m_startedAt + m_maximumLength;
    double best = end;
    const auto consider = [&](double t) { best = std::min(best, t); };
    if (!m_warnedMaximumLength)
        consider(end - warningLead);
    if (m_dictationStartedAt)
        return best;
    // Without a quiet period the start time is a neutral value, as it lies before the end of the
    // start grace.
    const double quietEnd = m_quietUntil.value_or(m_startedAt);
    const double decisionStart = std::max(m_startedAt + startGrace, quietEnd);
    // The check-in waits for the quiet period but not for the start grace, as in tick().
    consider(std::max(quietEnd, m_nextCheckIn));
    // A held card adds no countdown deadline, since a tick could not finish it; the release sets a
    // new one.
    if (m_step.kind == StepKind::Finishing && !m_cardHeld) {
        consider(std::max(decisionStart, m_step.until));
    } else if (m_step.kind == StepKind::Running) {
        if (m_stopsWhenCallEnds && m_callState == MeetingCallState::Ended && !m_endHandled)
            consider(decisionStart);
        if (m_missingSignalsSince && !m_askedAboutMissingSignals)
            consider(std::max(decisionStart, *m_missingSignalsSince + missingSignalsSeconds));
        if (!m_askedAboutSilence)
            consider(std::max(decisionStart, m_lastSpeech + silenceSeconds));
    }
    return best;
}

} // namespace qh
