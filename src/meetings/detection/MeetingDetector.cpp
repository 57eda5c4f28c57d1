/*
 * Turns holder, page-reading, calendar, card and recording events into card and note-taking
 * effects through one state machine. A new holder goes through holderChanged() and
 * startDebounce(); tick() then passes it to offer(), or first to classify() when it is an
 * unconfirmed browser call. offer() decides which card is shown, and becomeDormant() parks a
 * meeting that needs no further card. Deadlines are absolute times in m_state, so now must come
 * from one clock, and tick() has to be called when nextDeadline() is reached. Declines, the last
 * holder and the dormant meeting live outside m_state, because replacing the state must not lose
 * them.
 */
#include "meetings/detection/MeetingDetector.h"

#include "core/StoredJson.h"
#include "meetings/detection/DetectionLogging.h"

#include <cmath>

namespace qh {

using Kind = MeetingCatalog::Kind;
using Service = MeetingCatalog::Service;
using StateKind = MeetingDetector::State::Kind;
using EffectKind = MeetingDetector::Effect::Kind;

namespace {

// Leaves flag, seconds, stats and trace at their defaults; callers fill in the one their kind
// uses.
MeetingDetector::Effect effect(EffectKind kind, std::optional<MeetingCandidate> candidate = std::nullopt)
{
    MeetingDetector::Effect e;
    e.kind = kind;
    e.candidate = std::move(candidate);
    return e;
}

MeetingDetector::Effect traceEffect(MeetingDetector::Trace trace)
{
    MeetingDetector::Effect e;
    e.kind = EffectKind::Trace;
    e.trace = trace;
    return e;
}

// Reason, weak and after keep their defaults, since message() reads them for Offered traces only.
MeetingDetector::Trace simpleTrace(MeetingDetector::Trace::Type type, Kind kind)
{
    MeetingDetector::Trace t;
    t.type = type;
    t.kind = kind;
    return t;
}

// Such a service names no particular conferencing product, so offer() treats the call as weak and
// never starts a countdown for it.
bool isBrowserOrUnknown(Service s)
{
    return s == Service::Browser || s == Service::Unknown;
}

// Confirmed by its own window or page, of a known service: offered without a debounce.
bool isCertain(const MeetingCandidate &c)
{
    return c.confirmedActive && c.kind != Kind::Other && c.hasKnownService();
}

} // namespace

QString MeetingDetector::rawValue(WhenDetected value)
{
    switch (value) {
    case WhenDetected::Ask: return QStringLiteral("ask");
    case WhenDetected::Start: return QStringLiteral("start");
    case WhenDetected::Nothing: return QStringLiteral("nothing");
    }
    return QStringLiteral("ask");
}

// Compares with rawValue() so both directions share one spelling. The match is case-sensitive:
// "Ask" gives none.
std::optional<MeetingDetector::WhenDetected> MeetingDetector::whenDetectedFromRawValue(const QString &raw)
{
    for (WhenDetected w : {WhenDetected::Ask, WhenDetected::Start, WhenDetected::Nothing})
        if (raw == rawValue(w))
            return w;
    return std::nullopt;
}

QString MeetingDetector::rawValue(OfferReason reason)
{
    switch (reason) {
    case OfferReason::App: return QStringLiteral("app");
    case OfferReason::Page: return QStringLiteral("page");
    case OfferReason::Calendar: return QStringLiteral("calendar");
    case OfferReason::UnreadPage: return QStringLiteral("unreadPage");
    }
    return QStringLiteral("app");
}

// Gives an empty array when encoding fails. The keys must stay equal to those fromJson() looks up,
// or stored statistics are rejected as a whole.
QByteArray MeetingDetector::Stats::toJson() const
{
    json::Json j = json::Json::object();
    j["consecutiveDismissals"] = consecutiveDismissals;
    j["consecutiveIgnores"] = consecutiveIgnores;
    j["promptsWithoutRecording"] = promptsWithoutRecording;
    j["everRecorded"] = everRecorded;
    j["offeredTurnOff"] = offeredTurnOff;
    auto bytes = json::encode(j);
    return bytes ? *bytes : QByteArray();
}

std::optional<MeetingDetector::Stats> MeetingDetector::Stats::fromJson(const QByteArray &bytes)
{
    const auto decoded = json::decode(bytes);
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    const json::Json &j = *decoded;
    const auto integerOf = [&](const char *key) -> std::optional<qint64> {
        const auto it = j.find(key);
        // A number written as 3.0 is a float to the JSON library and counts as the wrong type
        // here.
        if (it == j.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<qint64>();
    };
    const auto boolOf = [&](const char *key) -> std::optional<bool> {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_boolean())
            return std::nullopt;
        return it->get<bool>();
    };
    const auto dismissals = integerOf("consecutiveDismissals");
    const auto ignores = integerOf("consecutiveIgnores");
    const auto prompts = integerOf("promptsWithoutRecording");
    const auto recorded = boolOf("everRecorded");
    const auto offered = boolOf("offeredTurnOff");
    if (!dismissals || !ignores || !prompts || !recorded || !offered)
        return std::nullopt;
    return Stats{*dismissals, *ignores, *prompts, *recorded, *offered};
}

QString MeetingDetector::Trace::message() const
{
    switch (type) {
    case Type::HolderSeen:
        return QStringLiteral("Holder seen: %1").arg(MeetingCatalog::kindName(kind));
    case Type::Debounced:
        return QStringLiteral("Debounce done: %1").arg(MeetingCatalog::kindName(kind));
    case Type::Offered:
        // The strings fill %1 to %3 in one pass, so the later arg() finds %4 as the only marker
        // left. Seconds become rounded milliseconds: 1.5 is logged as 1500.
        return QStringLiteral("Call offered: %1 reason=%2 weak=%3 ms=%4 since the holder was seen")
            .arg(MeetingCatalog::kindName(kind), MeetingDetector::rawValue(reason),
                 weak ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(qint64(std::llround(after * 1000)));
    }
    return {};
}

void MeetingDetector::Trace::log() const
{
    qCInfo(lcMeetingDetection).noquote() << message();
}

MeetingDetector::MeetingDetector(Settings settings, Stats stats) : m_settings(settings), m_stats(stats) {}

// How long a call must be held before tick() acts on it. Candidates that isCertain() accepts skip
// this wait altogether.
double MeetingDetector::debounceSeconds(Kind kind)
{
    switch (kind) {
    case Kind::Conferencing:
    case Kind::Huddle:
        return 1.0;
    case Kind::Casual:
        return 2.0;
    case Kind::Browser:
        return 1.5;
    case Kind::Other:
        return 10.0;
    }
    return 10.0;
}

// Gates new holders and ticks only. Card buttons and recording events are still handled while this
// is false.
bool MeetingDetector::isActive() const
{
    return m_settings.enabled && m_settings.whenDetected != WhenDetected::Nothing && !m_recording;
}

void MeetingDetector::decline(const MeetingCandidate &candidate, double now)
{
    // Inserting again replaces the old expiry, so a repeated decline restarts the full period:
    // declined at 100, the meeting is blocked until 14500. Expired entries are removed in offer().
    m_declined.insert(candidate.meetingKey(), now + declineSeconds);
}

// Parks the meeting so that further holder events for it are ignored. The candidate goes into
// m_dormantCandidate, not into the state, whose own candidate stays empty while dormant.
void MeetingDetector::becomeDormant(const MeetingCandidate &candidate)
{
    m_state = State{};
    m_state.kind = StateKind::Dormant;
    m_dormantCandidate = candidate;
}

// Asks for one reading of the page and marks it as pending until a Classified event answers. The
// caller passes weakAt through unchanged, so repeated readings never push back the moment of the
// weak offer.
MeetingDetector::Effects MeetingDetector::classify(const MeetingCandidate &candidate, double now, double weakAt)
{
    m_state = State{};
    m_state.kind = StateKind::Classifying;
    m_state.candidate = candidate;
    m_state.reading = true;
    m_state.next = now + readSpacing;
    m_state.weakAt = weakAt;
    return {effect(EffectKind::Classify, candidate)};
}

MeetingDetector::Effects MeetingDetector::handle(const Event &event, double now)
{
    const bool cardShown = m_state.kind == StateKind::Prompting || m_state.kind == StateKind::Countdown;
    switch (event.kind) {
    case Event::Kind::Holder:
        return holderChanged(event.candidate, now);
    case Event::Kind::Tick:
        return tick(now);
    case Event::Kind::Classified: {
        // An answer can arrive after the call ended or a card was shown; it is dropped then.
        if (m_state.kind != StateKind::Classifying)
            return {};
        const MeetingCandidate c = *m_state.candidate;
        const auto &r = event.candidate;
        // Checked before the deadline, so a confirmation that arrives exactly at weakAt still
        // gives a strong offer. An answer for another meeting, or one without confirmation, counts
        // as unread.
        if (r && r->isSameMeeting(c) && r->confirmedActive)
            return offer(*r, false, OfferReason::Page, now);
        if (now >= m_state.weakAt)
            return offer(c, true, OfferReason::UnreadPage, now);
        if (now >= m_state.next)
            return classify(c, now, m_state.weakAt);
        // The answer came before the next reading is due. Clearing the flag makes nextDeadline()
        // return next, and tick() may then ask again.
        m_state.reading = false;
        return {};
    }
    case Event::Kind::CalendarMatched:
        if (!event.candidate)
            return {};
        // During the debounce the same application is enough for a match; once a page is being
        // read it must be the same meeting. Only the candidate is replaced, so the running
        // deadlines stay as they are.
        if (m_state.kind == StateKind::Debouncing && event.candidate->bundleID == m_state.candidate->bundleID)
            m_state.candidate = event.candidate;
        else if (m_state.kind == StateKind::Classifying && event.candidate->isSameMeeting(*m_state.candidate))
            m_state.candidate = event.candidate;
        return {};
    case Event::Kind::StartFailed:
        // Going back to idle lets the meeting be offered again, but only a new holder event
        // triggers that, as tick() does nothing when idle. Nothing is reset while recording or
        // when another meeting is dormant.
        if (event.candidate && m_state.kind == StateKind::Dormant && !m_recording && m_dormantCandidate
            && m_dormantCandidate->isSameMeeting(*event.candidate)) {
            m_state = State{};
            m_dormantCandidate.reset();
        }
        return {};
    case Event::Kind::CardHeld:
        // While this is set, the card neither expires nor counts down. Releasing it grants a fresh
        // period instead of the remainder: a prompt released at 50 lasts until 70, a countdown
        // until 60.
        m_cardHeld = event.held;
        if (!event.held) {
            if (m_state.kind == StateKind::Prompting)
                m_state.until = now + promptAfterRelease;
            else if (m_state.kind == StateKind::Countdown)
                m_state.until = now + countdownAfterRelease;
        }
        return {};
    case Event::Kind::TakeNotes: {
        if (!cardShown)
            return {};
        // Copied first, because becomeDormant() replaces the state that owns this candidate.
        const MeetingCandidate d = *m_state.candidate;
        becomeDormant(d);
        Effect start = effect(EffectKind::StartNotes, d);
        // False marks a start by the user; the end of a countdown sends true.
        start.flag = false;
        return {effect(EffectKind::HideCard), start};
    }
    case Event::Kind::NotNow: {
        if (!cardShown)
            return {};
        const MeetingCandidate d = *m_state.candidate;
        decline(d, now);
        becomeDormant(d);
        // Counters must change before statsEffects(), which tests them and puts a copy into the
        // SaveStats effect.
        m_stats.consecutiveDismissals += 1;
        m_stats.consecutiveIgnores = 0;
        return Effects{effect(EffectKind::HideCard)} + statsEffects();
    }
    case Event::Kind::Later: {
        if (m_state.kind != StateKind::Prompting)
            return {};
        // Only the kind and deadline change, so the candidate is kept for the next offer. Snoozing
        // neither declines the meeting nor counts as a dismissal.
        m_state.kind = StateKind::Snoozed;
        m_state.until = now + snoozeSeconds;
        return {effect(EffectKind::HideCard)};
    }
    case Event::Kind::CancelCountdown: {
        if (m_state.kind != StateKind::Countdown)
            return {};
        becomeDormant(*m_state.candidate);
        return {effect(EffectKind::HideCard)};
    }
    case Event::Kind::RecordingStarted: {
        m_recording = true;
        m_stats.consecutiveDismissals = 0;
        m_stats.consecutiveIgnores = 0;
        m_stats.everRecorded = true;
        // After TakeNotes or a finished countdown the card is already gone, so the last holder
        // stands for the recorded meeting. It may be empty when recording starts without a call.
        m_dormantCandidate = cardShown ? m_state.candidate : m_lastHolder;
        m_state = State{};
        m_state.kind = StateKind::Dormant;
        Effects effects;
        if (cardShown)
            effects << effect(EffectKind::HideCard);
        // Saved after the counters were reset, so the stored copy already has everRecorded set.
        Effect save = effect(EffectKind::SaveStats);
        save.stats = m_stats;
        effects << save;
        return effects;
    }
    case Event::Kind::RecordingStopped:
        m_recording = false;
        // Keeps a call that goes on after its recording from being offered again until the decline
        // expires.
        if (m_dormantCandidate)
            decline(*m_dormantCandidate, now);
        m_state = State{};
        // Without a current holder there is nothing to stay dormant for, so the next call starts
        // from idle.
        m_state.kind = (m_lastHolder && m_dormantCandidate) ? StateKind::Dormant : StateKind::Idle;
        return {};
    }
    return {};
}

MeetingDetector::Effects MeetingDetector::holderChanged(const std::optional<MeetingCandidate> &candidate, double now)
{
    // Stored even when detection is off or a recording runs, because apply() replays it and the
    // recording events read it.
    m_lastHolder = candidate;
    if (!candidate) {
        const bool cardShown = m_state.kind == StateKind::Prompting || m_state.kind == StateKind::Countdown;
        // The call is over, so its meeting may be offered again unless it was declined. During a
        // recording the candidate is kept, since RecordingStopped still has to decline it.
        if (m_state.kind == StateKind::Dormant && !m_recording)
            m_dormantCandidate.reset();
        m_state = State{};
        m_heldSince.reset();
        return cardShown ? Effects{effect(EffectKind::HideCard)} : Effects{};
    }
    if (!isActive())
        return {};
    const MeetingCandidate &c = *candidate;
    switch (m_state.kind) {
    case StateKind::Debouncing:
    case StateKind::Classifying: {
        const MeetingCandidate &d = *m_state.candidate;
        const bool sameBundle = c.bundleID == d.bundleID;
        // A repeated report of the same meeting refreshes its details without restarting the wait.
        // If the new details make it certain, it is offered at once.
        if (sameBundle && c.isSameMeeting(d)) {
            if (isCertain(c))
                return offer(c, false, OfferReason::Page, now);
            m_state.candidate = c;
            return {};
        }
        // Another application took over during the debounce, so the old deadline is carried along
        // as a lower limit. Another meeting in the same application, or a change while a page is
        // being read, starts afresh.
        if (m_state.kind == StateKind::Debouncing && !sameBundle)
            return startDebounce(c, now, m_state.until);
        return startDebounce(c, now, std::nullopt);
    }
    case StateKind::Prompting:
    case StateKind::Countdown:
    case StateKind::Snoozed:
        // Repeated reports must not restart the card or cut the snooze short.
        if (c.isSameMeeting(*m_state.candidate))
            return {};
        return Effects{effect(EffectKind::HideCard)} + startDebounce(c, now, std::nullopt);
    case StateKind::Idle:
        return startDebounce(c, now, std::nullopt);
    case StateKind::Dormant:
        // The meeting was already answered, ignored or recorded; only a different one leaves the
        // dormant state.
        if (m_dormantCandidate && c.isSameMeeting(*m_dormantCandidate))
            return {};
        return startDebounce(c, now, std::nullopt);
    }
    return {};
}

MeetingDetector::Effects MeetingDetector::startDebounce(const MeetingCandidate &candidate, double now,
                                                        std::optional<double> previousUntil)
{
    if (isCertain(candidate))
        return offer(candidate, false, OfferReason::Page, now);
    const double deadline = now + debounceSeconds(candidate.kind);
    m_state = State{};
    m_state.kind = StateKind::Debouncing;
    m_state.candidate = candidate;
    // The later deadline wins, so switching applications cannot shorten the wait. A Kind::Other
    // holder seen at 0 waits until 10; if a conferencing application replaces it at 3, its own
    // deadline would be 4, but 10 is kept.
    m_state.until = previousUntil && *previousUntil >= deadline ? *previousUntil : deadline;
    // Start of the page-reading limit in tick() and of the delay reported in the Offered trace.
    m_heldSince = now;
    return {traceEffect(simpleTrace(Trace::Type::HolderSeen, candidate.kind))};
}

MeetingDetector::Effects MeetingDetector::tick(double now)
{
    if (!isActive())
        return {};
    switch (m_state.kind) {
    case StateKind::Debouncing: {
        if (now < m_state.until)
            return {};
        // Copied because offer() and classify() replace m_state before they store the candidate
        // again.
        const MeetingCandidate c = *m_state.candidate;
        const Effects debounced{traceEffect(simpleTrace(Trace::Type::Debounced, c.kind))};
        switch (c.kind) {
        case Kind::Conferencing:
        case Kind::Huddle:
        case Kind::Casual:
            // The application itself is evidence enough for an offer, but without a confirmed call
            // it is a weak one.
            return debounced + offer(c, !c.confirmedActive, OfferReason::App, now);
        case Kind::Browser: {
            if (c.confirmedActive)
                return debounced + offer(c, false, OfferReason::Page, now);
            // Counted from when the holder was seen, not from the end of the debounce. A browser
            // seen at 0 is first read at 1.5 and has until 10; a tick that comes only at 10 or
            // later skips the reading.
            const double weakAt = m_heldSince.value_or(now) + classificationDeadline;
            if (now >= weakAt)
                return debounced + offer(c, true, OfferReason::UnreadPage, now);
            return debounced + classify(c, now, weakAt);
        }
        case Kind::Other:
            // An unrecognised application is offered only when it uses both input and output, as
            // in a two-way call. Otherwise it is dropped without a trace, and a new holder event
            // is needed to consider it again.
            if (c.isRunningInput && c.isRunningOutput)
                return debounced + offer(c, true, OfferReason::UnreadPage, now);
            m_state = State{};
            return {};
        }
        return {};
    }
    case StateKind::Classifying:
        if (now >= m_state.weakAt)
            return offer(*m_state.candidate, true, OfferReason::UnreadPage, now);
        if (!m_state.reading && now >= m_state.next)
            return classify(*m_state.candidate, now, m_state.weakAt);
        return {};
    case StateKind::Prompting: {
        if (now < m_state.until || m_cardHeld)
            return {};
        const MeetingCandidate c = *m_state.candidate;
        // An ignored prompt blocks the meeting as long as NotNow does, but is counted separately.
        decline(c, now);
        becomeDormant(c);
        m_stats.consecutiveIgnores += 1;
        return Effects{effect(EffectKind::HideCard)} + statsEffects();
    }
    case StateKind::Countdown: {
        if (now < m_state.until || m_cardHeld)
            return {};
        const MeetingCandidate c = *m_state.candidate;
        // Not declined here: the countdown ran out, which means notes are started.
        becomeDormant(c);
        Effect start = effect(EffectKind::StartNotes, c);
        start.flag = true;
        return {effect(EffectKind::HideCard), start};
    }
    case StateKind::Snoozed: {
        if (now < m_state.until)
            return {};
        const MeetingCandidate c = *m_state.candidate;
        // No reason is passed, so a repeated offer writes no second Offered trace. A decline or a
        // changed setting is taken into account again by offer().
        return offer(c, !c.confirmedActive || c.kind == Kind::Other, std::nullopt, now);
    }
    case StateKind::Idle:
    case StateKind::Dormant:
        return {};
    }
    return {};
}

// Switching detection on, switching it off and changing between asking and starting each need
// their own transition; other changes leave a running state alone.
MeetingDetector::Effects MeetingDetector::apply(const Settings &settings, double now)
{
    const Settings old = m_settings;
    m_settings = settings;
    if (settings.enabled && settings.whenDetected != WhenDetected::Nothing) {
        const bool wasOff = !old.enabled || old.whenDetected == WhenDetected::Nothing;
        // No new holder event comes for a call already in progress, so the last one is replayed.
        // During a recording holderChanged() still returns without effect.
        if (wasOff && m_lastHolder)
            return holderChanged(m_lastHolder, now);
        if (settings.whenDetected == WhenDetected::Start)
            return {};
        // Automatic starting was just switched off, so the countdown must not run out. offer()
        // reads the new settings and shows a prompt in its place.
        if (m_state.kind == StateKind::Countdown) {
            const MeetingCandidate c = *m_state.candidate;
            return Effects{effect(EffectKind::HideCard)} + offer(c, !c.confirmedActive, std::nullopt, now);
        }
        return {};
    }
    const bool cardShown = m_state.kind == StateKind::Prompting || m_state.kind == StateKind::Countdown;
    // Drops any pending wait, reading or snooze. The last holder is kept, so switching detection
    // on again can pick up the call.
    m_state = State{};
    return cardShown ? Effects{effect(EffectKind::HideCard)} : Effects{};
}

std::optional<double> MeetingDetector::nextDeadline() const
{
    switch (m_state.kind) {
    case StateKind::Debouncing:
    case StateKind::Snoozed:
        return m_state.until;
    case StateKind::Classifying:
        // While a reading is pending only the weak-offer limit matters, as the answer arrives as
        // an event. Otherwise the earlier time counts: with next at 9.5 and weakAt at 9, it is 9.
        return m_state.reading ? m_state.weakAt : std::min(m_state.next, m_state.weakAt);
    case StateKind::Prompting:
    case StateKind::Countdown:
        // A held card has no deadline; its release sets a new one, so the caller must ask again
        // after that event.
        if (m_cardHeld)
            return std::nullopt;
        return m_state.until;
    case StateKind::Idle:
    case StateKind::Dormant:
        return std::nullopt;
    }
    return std::nullopt;
}

MeetingDetector::Effects MeetingDetector::offer(const MeetingCandidate &candidate, bool weak,
                                                std::optional<OfferReason> reason, double now)
{
    // Computed here so that no caller can pass a browser, unknown service or Kind::Other off as a
    // strong offer.
    const bool weakness = weak || candidate.kind == Kind::Other || isBrowserOrUnknown(candidate.service);
    // Expired declines go first, as the lookup below tests only for presence. An entry that
    // expires exactly now no longer blocks.
    for (auto it = m_declined.begin(); it != m_declined.end();) {
        if (it.value() <= now)
            it = m_declined.erase(it);
        else
            ++it;
    }
    if (m_declined.contains(candidate.meetingKey())) {
        // Dormant rather than idle, so further reports of the declined meeting do not run through
        // the debounce again.
        becomeDormant(candidate);
        return {};
    }
    std::optional<Effect> trace;
    if (reason) {
        Trace t;
        t.type = Trace::Type::Offered;
        t.kind = candidate.kind;
        t.reason = *reason;
        t.weak = weakness;
        t.after = m_heldSince ? now - *m_heldSince : 0;
        trace = traceEffect(t);
    }
    Effects effects;
    m_state = State{};
    m_state.candidate = candidate;
    // A countdown leads to notes without a click, so it needs a confirmed call of a known service
    // and the Start setting. Everything else gets a prompt, even under Start.
    if (!weakness && candidate.confirmedActive && candidate.kind != Kind::Other
        && !isBrowserOrUnknown(candidate.service) && m_settings.whenDetected == WhenDetected::Start) {
        m_state.kind = StateKind::Countdown;
        m_state.until = now + countdownSeconds;
        Effect show = effect(EffectKind::ShowCountdown, candidate);
        show.seconds = countdownSeconds;
        effects << show;
    } else {
        m_state.kind = StateKind::Prompting;
        m_state.until = now + promptSeconds;
        // Counts prompts up to the first recording ever made; a prompt shown again after a snooze
        // counts once more.
        if (!m_stats.everRecorded)
            m_stats.promptsWithoutRecording += 1;
        Effect show = effect(EffectKind::ShowPrompt, candidate);
        show.flag = weakness;
        Effect save = effect(EffectKind::SaveStats);
        save.stats = m_stats;
        effects << show << save;
    }
    if (trace)
        effects << *trace;
    return effects;
}

// Expects the counters to be up to date. Suggests switching detection off at the third dismissal
// or the fifth ignored prompt in a row, and at most once, because offeredTurnOff is saved with the
// statistics.
MeetingDetector::Effects MeetingDetector::statsEffects()
{
    Effects effects;
    if (!m_stats.offeredTurnOff && (m_stats.consecutiveDismissals > 2 || m_stats.consecutiveIgnores >= 5)) {
        m_stats.offeredTurnOff = true;
        effects << effect(EffectKind::OfferTurnOff);
    }
    Effect save = effect(EffectKind::SaveStats);
    save.stats = m_stats;
    effects << save;
    return effects;
}

} // namespace qh
