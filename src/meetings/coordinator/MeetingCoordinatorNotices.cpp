// The coordinator's notices, their actions, the detector effects and the one timer.
#include "meetings/coordinator/MeetingCoordinator.h"
#include "core/Logging.h"
#include "core/OutsideLinks.h"

#include "meetings/coordinator/CoordinatorLogging.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/store/MeetingStore.h"

#include <QPointer>

#include <algorithm>

namespace qh {

using meetings::MeetingNotice;
using meetings::MeetingNoticeAction;
using NoticeKind = MeetingNotice::Kind;
using ActionKind = MeetingNoticeAction::Kind;

namespace {

// Gives the wording for the log line of an end question. Any reason other than Silence is logged
// as missing signals.
QString uncertaintyName(MeetingEndUncertainty reason)
{
    return reason == MeetingEndUncertainty::Silence ? QStringLiteral("silence") : QStringLiteral("missingSignals");
}

// Tells tick() which cards it may close once their duration has run out. For the four kinds
// excluded here tick() leaves the card up, and it goes when a detector effect, an action or
// another card clears it.
bool expiresByTime(NoticeKind kind)
{
    // Offers and the finishing card are ended by their detectors' own deadlines.
    return kind != NoticeKind::Detected && kind != NoticeKind::Introduction && kind != NoticeKind::Countdown
        && kind != NoticeKind::Finishing;
}

} // namespace

// ---- Presentation ----------------------------------------------------------------------------------

void MeetingCoordinator::setNotice(std::optional<MeetingNotice> notice)
{
    // The old value is kept because everything below the signal depends on whether the card really
    // changed. The signal itself goes out before that check, so listeners also hear of a card
    // being set to the same value again.
    const std::optional<MeetingNotice> old = m_notice;
    m_notice = std::move(notice);
    Q_EMIT noticeChanged();
    if (old == m_notice)
        return;
    if (!m_notice) {
        if (m_noticeTimeline) {
            m_noticeTimeline.reset();
        }
        // A notes-ready card that had to wait gets its turn once the place is free. It is queued
        // instead of shown here because the caller may be about to put up another card, and
        // setNotice() would otherwise be re-entered.
        if (m_pendingNotesReady) {
            QPointer<MeetingCoordinator> self(this);
            QMetaObject::invokeMethod(this, [self] {
                // By the time this runs a new card may be up. The waiting entry is then left in
                // place and gets another chance when that card is cleared.
                if (!self || self->m_notice || !self->m_pendingNotesReady)
                    return;
                // The binding copies the tuple, so the id and title stay valid after the reset on
                // the next line.
                const auto [id, title, queuedAt] = *self->m_pendingNotesReady;
                self->m_pendingNotesReady.reset();
                // News older than ten minutes is dropped. Queued 599 seconds ago it is still
                // shown; at exactly 600 seconds it is discarded.
                if (queuedAt.msecsTo(self->now()) / 1000.0 < 600)
                    self->present(MeetingNotice::notesReady(id, title));
            }, Qt::QueuedConnection);
        }
    }
    // A new card never inherits the pointer hold of the old one.
    if (!m_updatingNoticeTitle && m_noticeHolds.contains(NoticeHold::Pointer))
        setNoticeHold(NoticeHold::Pointer, false);
}

void MeetingCoordinator::diskSpaceReturned(const QUuid &meetingID)
{
    // The card promised that what was recorded is finished once there is space again: now it is.
    // So is what a refused write cut short, once its run has ended.
    if (m_notice && (m_notice->kind == MeetingNotice::Kind::DiskFull || m_notice->kind == MeetingNotice::Kind::WriteFailed)
        && m_notice->meetingID == meetingID)
        setNotice(std::nullopt);
}

// The way to put up a card whose time starts now. setNotice() only swaps the content; this also
// records when the card was shown, restarts its progress and arms the timer, so a card set without
// it would keep the timing of the one before.
void MeetingCoordinator::present(const MeetingNotice &notice)
{
    // A calendar answer still under way belongs to the previous card. Clearing the request makes
    // refreshNoticeTitle() discard it, which is why refreshOfferTitle() has to be called after
    // present() and not before.
    m_offerRequestID.reset();
    const QDateTime at = now();
    setNotice(notice);
    m_noticeShownAt = at;
    restartNoticeTimeline(at);
    rescheduleTimer();
}

// Builds the progress the card displays. The epoch rises on each call, also when there is no card,
// so two timelines can be told apart even if they share start and duration. A card without a
// duration gets 0.
void MeetingCoordinator::restartNoticeTimeline(const QDateTime &at)
{
    ++m_noticeEpoch;
    if (!m_notice) {
        m_noticeTimeline.reset();
    } else {
        NoticeTimeline timeline;
        timeline.epoch = m_noticeEpoch;
        timeline.startDate = at;
        timeline.duration = m_notice->duration().value_or(0);
        // Some other hold may still be active when a new card arrives. Its progress then starts
        // frozen at 0 until the last hold is released.
        if (!m_noticeHolds.isEmpty())
            timeline.pausedProgress = 0;
        m_noticeTimeline = timeline;
    }
    Q_EMIT noticeChanged();
}

// Adds or removes one reason for keeping the card open. Only the change between no hold and some
// hold has an effect: with two holds active, releasing one changes nothing, and releasing the
// second lets time run again.
void MeetingCoordinator::setNoticeHold(NoticeHold hold, bool active)
{
    const bool wasEmpty = m_noticeHolds.isEmpty();
    if (active)
        m_noticeHolds.insert(hold);
    else
        m_noticeHolds.remove(hold);
    if (wasEmpty == m_noticeHolds.isEmpty())
        return;
    const QDateTime at = now();
    const bool held = !m_noticeHolds.isEmpty();
    // The detector gives a released prompt 20 s and a released countdown 10 s more.
    (void)m_detector.handle(MeetingDetector::Event::cardHeld(held), seconds(at));
    if (m_endDetector)
        (void)m_endDetector->handle(MeetingEndDetector::Event::cardHeld(held), seconds(at));
    // A release gives the card its full duration again, not the rest of it. A 12 second card held
    // after 3 seconds stays up for another 12 once it is let go.
    if (!held && m_notice) {
        m_noticeShownAt = at;
        restartNoticeTimeline(at);
    }
    if (held && m_noticeTimeline && !m_noticeTimeline->pausedProgress) {
        const double duration = m_noticeTimeline->duration;
        // Progress is frozen as a fraction of the duration: 3 seconds into a 12 second card gives
        // 0.25. The clamp keeps it within 0 and 1 if the clock moved backwards or the card is
        // overdue, and the duration test avoids dividing by zero.
        const double elapsed = m_noticeTimeline->startDate.msecsTo(at) / 1000.0;
        m_noticeTimeline->pausedProgress = duration <= 0 ? 1.0 : std::clamp(elapsed / duration, 0.0, 1.0);
        Q_EMIT noticeChanged();
    }
    rescheduleTimer();
}

// Shows the card at once if the place is free, and otherwise stores it for setNotice() to bring up
// later. There is one waiting slot, so a second meeting that finishes while a card is up replaces
// the first.
void MeetingCoordinator::showNotesReady(const QUuid &meetingID, const std::optional<QString> &title)
{
    if (!m_notice) {
        m_pendingNotesReady.reset();
        present(MeetingNotice::notesReady(meetingID, title));
        return;
    }
    m_pendingNotesReady = std::make_tuple(meetingID, title, now());
}

// An offer card names the call after its calendar event, once the calendar has answered; the card
// keeps its place in its countdown.
void MeetingCoordinator::refreshOfferTitle(const std::optional<MeetingCandidate> &candidate)
{
    if (!candidate || !m_notice || !m_deps.calendarEvents || !settings().calendarEnabled)
        return;
    // A fresh id for each lookup makes an earlier one that is still running stale, so the latest
    // offer alone can be renamed.
    const QUuid request = QUuid::createUuid();
    m_offerRequestID = request;
    (void)refreshNoticeTitle(QPointer<MeetingCoordinator>(this), *candidate, request, *m_notice);
}

// Takes its arguments by value and the coordinator as a guarded pointer, because the coroutine can
// outlive both the caller's variables and the coordinator itself. After the wait, nothing is
// touched until the guard has been checked.
QCoro::Task<void> MeetingCoordinator::refreshNoticeTitle(QPointer<MeetingCoordinator> self, MeetingCandidate candidate, QUuid request,
                                                         MeetingNotice shown)
{
    auto finding = self->calendarEvent(candidate, self->now());
    const std::optional<MeetingCalendarEvent> event = co_await std::move(finding);
    // Dismissed, replaced, or turned into a recording meanwhile: the answer is too late.
    if (!self || self->m_offerRequestID != request || self->m_notice != shown)
        co_return;
    // The same card may still be up although the detector has moved on. The title is applied only
    // while the detector still offers this very meeting.
    const MeetingDetector::State &offer = self->m_detector.state();
    if ((offer.kind != MeetingDetector::State::Kind::Prompting && offer.kind != MeetingDetector::State::Kind::Countdown)
        || !offer.candidate || !offer.candidate->isSameMeeting(candidate))
        co_return;
    // Without an event, or with a title of nothing but spaces, the card keeps the title it already
    // has.
    const QString title = event ? event->title.trimmed() : QString();
    if (title.isEmpty())
        co_return;
    MeetingNotice renamed = shown;
    renamed.title = title;
    // Goes through setNotice() and not present(), so the shown time and the timeline stay as they
    // are. The flag must surround the call, or the rename would release the pointer hold and
    // restart the card's time.
    self->m_updatingNoticeTitle = true;
    self->setNotice(renamed);
    self->m_updatingNoticeTitle = false;
}

// ---- Effects -----------------------------------------------------------------------------------------

void MeetingCoordinator::applyDetectorEffects(const MeetingDetector::Effects &effects)
{
    using Kind = MeetingDetector::Effect::Kind;
    for (const MeetingDetector::Effect &effect : effects) {
        switch (effect.kind) {
        case Kind::Classify:
            requestCallScan();
            break;
        case Kind::ShowPrompt: {
            const bool due = m_deps.introduction && m_deps.introduction();
            // The introduction replaces the ordinary offer only when it is due, the effect's flag
            // is unset and nothing was ever recorded. If one recording exists, the user gets the
            // ordinary card even though the introduction is still due.
            const bool first = due && !effect.flag && !m_detector.stats().everRecorded;
            // An offer to take notes could not be kept without the models. A first-time user is
            // invited to set them up instead; in the other cases no card appears.
            if (!modelsKnownReady()) {
                if (first) {
                    if (m_deps.markIntroduced)
                        m_deps.markIntroduced();
                    present(MeetingNotice::of(NoticeKind::SetupInvitation));
                    settingsChanged(std::nullopt);
                }
                break;
            }
            const std::optional<QString> title = effect.candidate ? effect.candidate->title : std::nullopt;
            if (first) {
                if (m_deps.markIntroduced)
                    m_deps.markIntroduced();
                present(MeetingNotice::introduction(title));
            } else {
                present(MeetingNotice::detected(title, effect.candidate ? effect.candidate->service : MeetingCatalog::Service::Unknown,
                                                effect.flag));
            }
            refreshOfferTitle(effect.candidate);
            break;
        }
        case Kind::ShowCountdown:
            // The same rule as for a prompt: no countdown towards a recording that could not be
            // turned into notes, and at most an invitation to set up.
            if (!modelsKnownReady()) {
                if (m_deps.introduction && m_deps.introduction() && !m_detector.stats().everRecorded) {
                    if (m_deps.markIntroduced)
                        m_deps.markIntroduced();
                    present(MeetingNotice::of(NoticeKind::SetupInvitation));
                    settingsChanged(std::nullopt);
                }
                break;
            }
            present(MeetingNotice::countdown(effect.candidate ? effect.candidate->title : std::nullopt, effect.seconds));
            refreshOfferTitle(effect.candidate);
            break;
        case Kind::StartNotes: {
            if (!effect.candidate)
                break;
            // Here the flag separates an automatic start from one the user asked for. An automatic
            // start is dropped without the models, while a manual one goes on to scheduleStart()
            // regardless.
            const bool automatic = effect.flag;
            if (automatic && !modelsKnownReady())
                break;
            scheduleStart(*effect.candidate, StartSource::of(automatic ? StartSource::Kind::Automatic : StartSource::Kind::Manual));
            break;
        }
        case Kind::SaveStats:
            if (m_deps.saveDetectorStats)
                m_deps.saveDetectorStats(effect.stats);
            break;
        case Kind::Trace:
            effect.trace.log();
            break;
        case Kind::HideCard:
            // The offer is over, so a title that arrives late must not be applied. The kind checks
            // below limit the closing to offer cards; a notes-ready card, for example, stays up.
            m_offerRequestID.reset();
            if (m_notice && (m_notice->kind == NoticeKind::Detected || m_notice->kind == NoticeKind::Introduction))
                setNotice(std::nullopt);
            if (m_notice && m_notice->kind == NoticeKind::Countdown)
                setNotice(std::nullopt);
            break;
        case Kind::OfferTurnOff:
            present(MeetingNotice::of(NoticeKind::OfferTurnOff));
            break;
        case Kind::TurnOff:
            if (m_deps.turnOffSuggestions)
                m_deps.turnOffSuggestions();
            present(MeetingNotice::of(NoticeKind::SuggestionsTurnedOff));
            break;
        }
    }
}

// Turns the end detector's decisions into cards, log lines and stops. Cards appear directly,
// whereas a stop is queued and checked again before it is carried out.
void MeetingCoordinator::applyEndDetectorEffects(const MeetingEndDetector::Effects &effects)
{
    using Kind = MeetingEndDetector::Effect::Kind;
    // The end detector's decisions, so that a report of a card or a stop can be read from the log.
    const auto decided = [this](const QString &decision) {
        LogEvent line(decision);
        if (m_endDetector) {
            line.add(QStringLiteral("call_state"), callStateName(m_endDetector->callState()));
            // Logged as a length of time: signals missing since second 940 at second 1000 give
            // missing_for_s 60.
            if (const auto since = m_endDetector->missingSignalsSince())
                line.add(QStringLiteral("missing_for_s"), qRound(seconds(now()) - *since));
        }
        return line;
    };
    for (const MeetingEndDetector::Effect &effect : effects) {
        switch (effect.kind) {
        case Kind::ShowFinishing:
            qCInfo(lcMeetingCoordinator).noquote() << decided(QStringLiteral("meeting_end_finishing")).add(QStringLiteral("seconds"), effect.seconds);
            present(MeetingNotice::finishing(effect.seconds));
            break;
        case Kind::ShowUncertainEnd:
            qCInfo(lcMeetingCoordinator).noquote()
                << decided(QStringLiteral("meeting_end_question")).add(QStringLiteral("reason"), uncertaintyName(effect.reason));
            present(MeetingNotice::uncertainEnd(effect.reason));
            break;
        case Kind::ShowMaximumLengthWarning:
            qCInfo(lcMeetingCoordinator).noquote()
                << decided(QStringLiteral("meeting_end_length_warning")).add(QStringLiteral("remaining_s"), qRound(effect.seconds));
            present(MeetingNotice::maximumLengthWarning(effect.seconds));
            break;
        case Kind::Stop: {
            // The meeting and the detector's revision are noted at the moment of the decision.
            // carryOutStop() compares them later, so a stop meant for one meeting cannot end the
            // next.
            const std::optional<QUuid> id = m_snapshot ? std::optional<QUuid>(m_snapshot->id) : std::nullopt;
            const std::optional<quint64> revision = m_endDetector ? std::optional<quint64>(m_endDetector->revision()) : std::nullopt;
            const bool maximum = effect.stopReason == MeetingEndDetector::StopReason::MaximumLength;
            qCInfo(lcMeetingCoordinator).noquote()
                << decided(QStringLiteral("meeting_end_stop"))
                       .add(QStringLiteral("reason"), maximum ? QStringLiteral("maximumLength") : QStringLiteral("callEnded"));
            // Queued so that stopping does not begin while this loop is still working through the
            // effects. The guarded pointer covers a coordinator destroyed before the event is
            // delivered.
            QPointer<MeetingCoordinator> self(this);
            QMetaObject::invokeMethod(this, [self, id, revision, maximum] {
                if (self)
                    (void)self->carryOutStop(id, revision, maximum);
            }, Qt::QueuedConnection);
            break;
        }
        case Kind::ShowHourlyCheckIn:
            qCInfo(lcMeetingCoordinator).noquote() << decided(QStringLiteral("meeting_end_check_in"));
            present(MeetingNotice::of(NoticeKind::HourlyCheckIn));
            break;
        // Closes just the cards the end detector puts up itself. The log line comes first because
        // it reads the kind from the notice that is about to be cleared.
        case Kind::HideCard:
            if (m_notice
                && (m_notice->kind == NoticeKind::Finishing || m_notice->kind == NoticeKind::UncertainEnd
                    || m_notice->kind == NoticeKind::MaximumLengthWarning || m_notice->kind == NoticeKind::HourlyCheckIn)) {
                qCInfo(lcMeetingCoordinator).noquote()
                    << decided(QStringLiteral("meeting_end_card_hidden")).add(QStringLiteral("card"), meetings::noticeKindName(m_notice->kind));
                setNotice(std::nullopt);
            }
            break;
        }
    }
}

// The common path for events from the coordinator to the end detector: the event is stamped with
// the present time and the resulting effects are applied at once. Without an end detector it does
// nothing.
void MeetingCoordinator::feedEndDetector(const MeetingEndDetector::Event &event)
{
    if (!m_endDetector)
        return;
    applyEndDetectorEffects(m_endDetector->handle(event, seconds(now())));
}

void MeetingCoordinator::disruptEndDetector(const QString &cause)
{
    if (!m_endDetector)
        return;
    qCInfo(lcMeetingCoordinator).noquote() << LogEvent(QStringLiteral("meeting_end_disruption")).add(QStringLiteral("cause"), cause);
    feedEndDetector(MeetingEndDetector::Event::of(MeetingEndDetector::Event::Kind::Disruption));
}

// Carries out a queued stop if the decision still holds. Reaching the maximum length stops
// directly; a call that seems to have ended is confirmed first, and if that fails the recording
// goes on.
QCoro::Task<void> MeetingCoordinator::carryOutStop(std::optional<QUuid> meetingID, std::optional<quint64> revision,
                                                   bool maximumLength)
{
    QPointer<MeetingCoordinator> self(this);
    // The decision holds if the meeting is the same and the detector has the same revision.
    // Decided at revision 7 and run at revision 8, the stop is dropped. If there was no end
    // detector then, there must be none now either.
    const auto current = [self, meetingID, revision] {
        const std::optional<QUuid> id = self->m_snapshot ? std::optional<QUuid>(self->m_snapshot->id) : std::nullopt;
        if (id != meetingID)
            return false;
        if (self->m_endDetector)
            return revision && *revision == self->m_endDetector->revision();
        return !revision;
    };
    if (!current())
        co_return;
    if (maximumLength) {
        auto stopping = stop(MeetingCaptureJournal::StopReason::MaximumLength);
        co_await stopping;
        co_return;
    }
    auto confirming = confirmCallEnded();
    const bool ended = co_await confirming;
    // Confirming can take a while, and the user may have stopped the recording or started another
    // meanwhile. The same check is therefore made again before acting on the answer.
    if (!self || !current())
        co_return;
    if (ended) {
        auto stopping = stop(MeetingCaptureJournal::StopReason::CallEnded);
        co_await stopping;
        co_return;
    }
    // The call could not be confirmed as ended, so the end detector is told that the state is
    // unknown and goes on judging from there.
    feedEndDetector(MeetingEndDetector::Event::callState(MeetingCallState::Unknown));
}

// ---- Actions -------------------------------------------------------------------------------------------

QCoro::Task<void> MeetingCoordinator::handle(MeetingNoticeAction action)
{
    QPointer<MeetingCoordinator> self(this);
    const QDateTime at = now();
    const double t = seconds(at);
    switch (action.kind) {
    case ActionKind::FinishAndStartNew: {
        // The card may have changed between being drawn and being clicked. The switch goes ahead
        // only if the action names the same call as the card and that call is still going on.
        if (!m_notice || m_notice->kind != NoticeKind::DifferentCall || !m_notice->candidate || !action.candidate)
            break;
        if (!action.candidate->isSameMeeting(*m_notice->candidate) || !isCurrentCall(*action.candidate))
            break;
        setNotice(std::nullopt);
        const MeetingCandidate candidate = *action.candidate;
        // The running meeting has to be stopped completely before the new one starts, hence two
        // separate waits in this order.
        auto stopping = stop(MeetingCaptureJournal::StopReason::User);
        co_await stopping;
        if (!self)
            co_return;
        auto starting = start(candidate, std::nullopt, StartSource::of(StartSource::Kind::ConfirmedCall));
        co_await starting;
        if (!self)
            co_return;
        break;
    }
    case ActionKind::Discard: {
        setNotice(std::nullopt);
        const QUuid id = action.meetingID;
        // Marked before the first wait, so that code running during the waits can already see that
        // the meeting is discarded.
        m_discardedMeetings.insert(id);
        auto discarding = discard(id);
        co_await discarding;
        if (!self)
            co_return;
        // Recording and notes are dealt with before the stored meeting is removed, and discarded()
        // is emitted last, when the removal has been carried out.
        if (m_deps.cancelNotes) {
            auto cancelling = m_deps.cancelNotes(id);
            co_await cancelling;
            if (!self)
                co_return;
        }
        MeetingStore *store = m_deps.store;
        auto removing = store->run([id](MeetingStore &st) { st.remove(id); });
        co_await removing;
        if (!self)
            co_return;
        Q_EMIT discarded(id);
        break;
    }
    case ActionKind::Keep:
    case ActionKind::Open:
    case ActionKind::KeepSuggestions:
        setNotice(std::nullopt);
        break;
    case ActionKind::Join: {
        setNotice(std::nullopt);
        // Every join of a calendar link ends here. The link is outside input: only an https page
        // the catalogue knows as a meeting page opens; any other link is left alone.
        if (!mayOpenOutsideLink(action.link))
            break;
        const auto match = MeetingCatalog::pageMatch(action.link);
        if (!match)
            break;
        // A new join replaces an earlier one, even if this one asks for no notes. The old request
        // could otherwise start notes for the wrong call.
        m_joinRequest.reset();
        // Without the models no notes could start when the call is seen: the card says what
        // is missing instead of the join doing nothing but open the link.
        const bool wantsNotes = action.takeNotes && m_state == State::Idle;
        if (wantsNotes && !modelsKnownReady())
            presentModelsNotice();
        if (wantsNotes && modelsKnownReady()) {
            JoinRequest request;
            request.id = QUuid::createUuid();
            request.meeting = *match;
            // The request is good for 300 seconds from the click. The calls already running are
            // noted with it, so that they can be told apart from the one being joined.
            request.expires = at.addSecs(300);
            request.priorCalls = currentCalls();
            m_joinRequest = request;
        }
        // Nothing opened the link (no web browser): the card says so and offers the link to
        // copy. Notes stay armed, for a call the user then opens by hand.
        if (!m_deps.openURL || !m_deps.openURL(action.link))
            present(MeetingNotice::linkNotOpened(action.link));
        // Looks for the call straight away if notes are armed.
        if (m_joinRequest)
            requestCallScan();
        break;
    }
    case ActionKind::CopyLink:
        setNotice(std::nullopt);
        if (m_deps.copyText && !action.link.isEmpty())
            m_deps.copyText(action.link.toString());
        break;
    case ActionKind::TakeNotes:
        applyDetectorEffects(m_detector.handle(MeetingDetector::Event::of(MeetingDetector::Event::Kind::TakeNotes), t));
        break;
    // Both answers to an offer go to the detector, which has to know the offer was declined; the
    // card then closes through the effects it returns. Other cards are simply closed here.
    case ActionKind::NotNow:
    case ActionKind::Dismiss:
        if (!m_notice)
            setNotice(std::nullopt);
        else if (m_notice->kind == NoticeKind::Detected || m_notice->kind == NoticeKind::Introduction)
            applyDetectorEffects(m_detector.handle(MeetingDetector::Event::of(MeetingDetector::Event::Kind::NotNow), t));
        else
            setNotice(std::nullopt);
        break;
    case ActionKind::Later:
        applyDetectorEffects(m_detector.handle(MeetingDetector::Event::of(MeetingDetector::Event::Kind::Later), t));
        break;
    case ActionKind::CancelCountdown:
        applyDetectorEffects(m_detector.handle(MeetingDetector::Event::of(MeetingDetector::Event::Kind::CancelCountdown), t));
        break;
    case ActionKind::Stop: {
        setNotice(std::nullopt);
        auto stopping = stop(MeetingCaptureJournal::StopReason::User);
        co_await stopping;
        if (!self)
            co_return;
        break;
    }
    case ActionKind::KeepGoing:
        // The call's key is remembered before the card is cleared, because the candidate is read
        // from the notice.
        if (m_notice && m_notice->kind == NoticeKind::DifferentCall && m_notice->candidate)
            m_dismissedOtherCalls.insert(m_notice->candidate->meetingKey());
        feedEndDetector(MeetingEndDetector::Event::of(MeetingEndDetector::Event::Kind::KeepGoing));
        setNotice(std::nullopt);
        break;
    case ActionKind::AddTime:
        feedEndDetector(MeetingEndDetector::Event::of(MeetingEndDetector::Event::Kind::AddTime));
        setNotice(std::nullopt);
        break;
    case ActionKind::AllowSystemAudio:
        setNotice(std::nullopt);
        if (allowSystemAudioOverride)
            allowSystemAudioOverride();
        break;
    case ActionKind::TurnOffSuggestions:
        setNotice(std::nullopt);
        if (m_deps.turnOffSuggestions)
            m_deps.turnOffSuggestions();
        settingsChanged(std::nullopt);
        break;
    case ActionKind::DownloadModels:
        setNotice(std::nullopt);
        if (modelsGate && modelsGate->download)
            modelsGate->download();
        break;
    case ActionKind::OpenMeetingsSetup:
        setNotice(std::nullopt);
        if (modelsGate && modelsGate->openSetup)
            modelsGate->openSetup();
        break;
    }
    rescheduleTimer();
}

// ---- The timer ------------------------------------------------------------------------------------------

void MeetingCoordinator::rescheduleTimer()
{
    m_timer.reset();
    m_timerDelay.reset();
    std::optional<double> noticeDeadline;
    // A held card has no deadline; releasing the last hold sets a new shown time and comes back
    // here.
    if (m_noticeHolds.isEmpty() && m_notice && m_noticeShownAt) {
        if (const auto duration = m_notice->duration())
            noticeDeadline = seconds(*m_noticeShownAt) + *duration;
    }
    std::optional<double> deadline;
    for (const std::optional<double> &candidate :
         {m_detector.nextDeadline(), m_endDetector ? m_endDetector->nextDeadline() : std::nullopt, noticeDeadline}) {
        if (candidate && (!deadline || *candidate < *deadline))
            deadline = candidate;
    }
    const double t = seconds(now());
    std::optional<double> target = deadline;
    // While recording or paused the timer fires at least once a second, which keeps the recorded
    // time and word count moving. At second 100 with a deadline at 104 the target is 101; when
    // idle it would be 104.
    if (m_state == State::Recording || m_state == State::Paused)
        target = std::min(deadline.value_or(t + 1), t + 1);
    if (!target)
        return;
    // A deadline already in the past would give a negative delay. The lower limit of 0.05 seconds
    // leaves the event loop time between ticks.
    const double delay = std::max(0.05, *target - t);
    m_timerDelay = delay;
    QPointer<MeetingCoordinator> self(this);
    m_timer = m_clock.callAfter(std::chrono::nanoseconds(static_cast<qint64>(delay * 1e9)), this, [self] {
        if (self)
            self->tick();
    });
}

// Runs when the timer fires: updates the figures of the recording, lets both detectors act on the
// time and closes an expired card. One time is taken at the start so that these steps judge the
// same moment.
void MeetingCoordinator::tick()
{
    const QDateTime at = now();
    const double t = seconds(at);
    updateRecordedSeconds(m_snapshot ? std::optional<double>(m_snapshot->recordedSeconds(at)) : std::nullopt);
    if (m_session) {
        setWordsSoFar(static_cast<int>(m_session->transcribedWords()));
        // The silence is turned into the time of the last speech: 30 quiet seconds at second 500
        // give 470. It is passed on before the Tick event, so the end detector judges silence by
        // the latest speech.
        if (const auto quiet = m_session->secondsSinceLastSpeech(); quiet && m_endDetector)
            applyEndDetectorEffects(m_endDetector->handle(MeetingEndDetector::Event::speech(t - *quiet), t));
        if (m_endDetector)
            applyEndDetectorEffects(m_endDetector->handle(MeetingEndDetector::Event::of(MeetingEndDetector::Event::Kind::Tick), t));
    }
    applyDetectorEffects(m_detector.tick(t));
    if (m_notice && m_noticeHolds.isEmpty() && m_noticeShownAt && expiresByTime(m_notice->kind)) {
        if (const auto duration = m_notice->duration(); duration && t - seconds(*m_noticeShownAt) >= *duration)
            setNotice(std::nullopt);
    }
    // Sets the next timer, after the steps above may have moved any of the deadlines. Without this
    // the ticking would end here.
    rescheduleTimer();
}

} // namespace qh
