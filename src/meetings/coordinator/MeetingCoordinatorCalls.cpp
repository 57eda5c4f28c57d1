// The coordinator's view of calls (holders, scans, reconciliation, polling), dictation during a
// recording, the system's sleep and the recorder's events.
#include "meetings/coordinator/MeetingCoordinator.h"

#include "core/Logging.h"
#include "meetings/coordinator/CoordinatorLogging.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/capture/live/MeetingTranscriptionQueue.h"
#include "meetings/store/MeetingStore.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace qh {

using meetings::MeetingNotice;
using NoticeKind = MeetingNotice::Kind;
using DetectorKind = MeetingDetector::State::Kind;

namespace {

constexpr double kFreshSeconds = 6;

std::optional<MeetingCandidate> offeredCandidate(const MeetingDetector &detector)
{
    const auto kind = detector.state().kind;
    if (kind == DetectorKind::Debouncing || kind == DetectorKind::Classifying || kind == DetectorKind::Prompting
        || kind == DetectorKind::Countdown)
        return detector.state().candidate;
    return std::nullopt;
}

} // namespace

// Whether the candidate shows the same tab as the surface, or, without a tab, the same window.
bool MeetingCoordinator::sameCallSurface(const MeetingCallSurface &surface, const MeetingCandidate &candidate)
{
    if (!candidate.surface)
        return false;
    const MeetingCallSurface &seen = *candidate.surface;
    return surface.tab ? seen.tab == surface.tab : (!seen.tab && seen.window == surface.window);
}

bool MeetingCoordinator::fresh(const QDateTime &at, const QDateTime &now) const
{
    return at.msecsTo(now) / 1000.0 <= kFreshSeconds;
}

MeetingCandidate MeetingCoordinator::baseCandidate(const MicrophoneHolder &holder) const
{
    MeetingCandidate c;
    c.bundleID = holder.bundleID;
    c.service = holder.app.service;
    c.kind = holder.app.kind;
    c.mainPID = holder.mainPID;
    c.isRunningInput = holder.isRunningInput;
    c.isRunningOutput = holder.isRunningOutput;
    c.episode = m_callEpisodes.value(holder.bundleID, 0);
    return c;
}

// ---- Holders and current calls ------------------------------------------------------------------------

void MeetingCoordinator::holdersDidChange(const MeetingAudioSnapshot &snapshot)
{
    const QList<MicrophoneHolder> previous = m_holders;
    const bool completenessChanged = !m_lastAudio || m_lastAudio->isComplete != snapshot.isComplete;
    // A change in who plays may change whose voice a speaker reading in flight describes.
    if (!m_lastAudio || completenessChanged || m_lastAudio->outputHosts != snapshot.outputHosts
        || m_lastAudio->hasUnidentifiedOutput != snapshot.hasUnidentifiedOutput
        || m_lastAudio->callProcessID() != snapshot.callProcessID())
        invalidateSpeakerObservation();
    m_holders = snapshot.holders;
    m_lastAudio = snapshot;
    if (!completenessChanged && previous == m_holders)
        return;
    for (const MicrophoneHolder &holder : std::as_const(m_holders)) {
        if (!holder.activityIsKnown || !(holder.isRunningInput || holder.isRunningOutput))
            continue;
        if (m_meetingCandidate && holder.bundleID == m_meetingCandidate->bundleID)
            continue;
        const auto before = std::find_if(previous.begin(), previous.end(), [&](const MicrophoneHolder &p) {
            return p.bundleID == holder.bundleID && (p.isRunningInput || p.isRunningOutput);
        });
        if (before != previous.end()) {
            const bool pidChanged = before->mainPID && holder.mainPID && *before->mainPID != *holder.mainPID;
            if (!pidChanged)
                continue;
        }
        m_callEpisodes[holder.bundleID] = m_callEpisodes.value(holder.bundleID, 0) + 1;
        m_callObservations.remove(holder.bundleID);
    }
    ++m_scanGeneration;
    reconcileCalls();
    requestCallScan();
}

QList<MeetingCandidate> MeetingCoordinator::currentCalls() const
{
    const QDateTime at = now();
    QList<MeetingCandidate> calls;
    for (const MicrophoneHolder &holder : m_holders) {
        if (!holder.activityIsKnown)
            continue;
        MeetingCandidate base = baseCandidate(holder);
        base.isRunningInput = true;
        const auto it = m_callObservations.constFind(holder.bundleID);
        const bool hasReading = it != m_callObservations.cend() && fresh(it->at, at);
        const MeetingCallState state = hasReading ? it->value.state : MeetingCallState::Unknown;
        if (state == MeetingCallState::NotJoined || state == MeetingCallState::Ended)
            continue;
        if (state == MeetingCallState::Active) {
            MeetingCandidate read = it->value.candidate;
            if (holder.isRunningInput) {
                read.isRunningInput = true;
                calls.append(read);
            } else if (read.confirmedActive) {
                read.confirmedActive = true;
                read.isRunningInput = false;
                calls.append(read);
            }
            continue;
        }
        if (holder.isRunningInput)
            calls.append(base);
    }
    for (auto it = m_callObservations.cbegin(); it != m_callObservations.cend(); ++it) {
        if (!fresh(it->at, at) || it->value.state != MeetingCallState::Active)
            continue;
        const MeetingCandidate &c = it->value.candidate;
        const bool listed = std::any_of(calls.begin(), calls.end(), [&](const MeetingCandidate &l) { return l.isSameMeeting(c); });
        if (!listed)
            calls.append(c);
    }
    std::stable_sort(calls.begin(), calls.end(), [](const MeetingCandidate &a, const MeetingCandidate &b) {
        if (a.confirmedActive != b.confirmedActive)
            return a.confirmedActive;
        return a.bundleID < b.bundleID;
    });
    return calls;
}

// ---- Scans ---------------------------------------------------------------------------------------------------

void MeetingCoordinator::requestCallScan()
{
    if (!m_detectionRunning)
        return;
    if (m_scanning) {
        m_scanAgain = true;
        return;
    }
    const QDateTime at = now();
    if (m_joinRequest && !(at < m_joinRequest->expires))
        m_joinRequest.reset();
    const bool detectionWanted = m_detector.settings().enabled
        && m_detector.settings().whenDetected != MeetingDetector::WhenDetected::Nothing;
    if (m_state == State::Idle && !detectionWanted && !m_joinRequest)
        return;
    const quint64 generation = m_scanGeneration;

    QList<MeetingCandidate> list;
    for (const MicrophoneHolder &holder : std::as_const(m_holders)) {
        if (holder.activityIsKnown)
            list.append(baseCandidate(holder));
    }
    if (m_deps.runningCallApplications) {
        for (MeetingCandidate c : m_deps.runningCallApplications()) {
            const bool listed = std::any_of(list.begin(), list.end(), [&](const MeetingCandidate &l) { return l.bundleID == c.bundleID; });
            if (listed)
                continue;
            c.episode = m_callEpisodes.value(c.bundleID, 0);
            list.append(c);
        }
    }
    if (m_state == State::Idle && !detectionWanted) {
        const MeetingCatalog::Service wanted = m_joinRequest->meeting.service;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const MeetingCandidate &c) {
                       return c.kind != MeetingCatalog::Kind::Browser && c.effectiveService() != wanted;
                   }),
                   list.end());
    }
    std::stable_sort(list.begin(), list.end(), [](const MeetingCandidate &a, const MeetingCandidate &b) { return a.bundleID < b.bundleID; });
    if (!list.isEmpty()) {
        const int offset = m_scanOffset % list.size();
        std::rotate(list.begin(), list.begin() + offset, list.end());
        m_scanOffset = (offset + 1) % list.size();
    }
    if (!m_meetingCandidate) {
        const std::optional<QString> front = m_deps.frontmostCallApp ? m_deps.frontmostCallApp() : std::nullopt;
        const auto frontIt = front ? std::find_if(list.begin(), list.end(), [&](const MeetingCandidate &c) { return c.bundleID == *front; })
                                   : list.end();
        if (frontIt != list.end()) {
            const MeetingCandidate c = *frontIt;
            list.erase(frontIt);
            list.prepend(c);
        } else if (const auto offered = offeredCandidate(m_detector)) {
            list.erase(std::remove_if(list.begin(), list.end(), [&](const MeetingCandidate &c) { return c.bundleID == offered->bundleID; }),
                       list.end());
            list.prepend(*offered);
        }
    } else {
        const QString bundle = m_meetingCandidate->bundleID;
        const auto firstIt = std::find_if(list.begin(), list.end(), [&](const MeetingCandidate &c) { return c.bundleID == bundle; });
        const std::optional<MeetingCandidate> first = firstIt != list.end() ? std::optional<MeetingCandidate>(*firstIt) : std::nullopt;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const MeetingCandidate &c) { return c.bundleID == bundle; }), list.end());
        list.prepend(*m_meetingCandidate);
        // A browser meeting's other pages are still read, after everything else.
        if (m_meetingCandidate->contextID && first)
            list.append(*first);
    }
    if (list.isEmpty() || !m_deps.observeCall) {
        scheduleCallPoll();
        return;
    }
    m_scanning = true;
    (void)runCallScan(list, generation, ++m_scansStarted);
}

QCoro::Task<void> MeetingCoordinator::runCallScan(QList<MeetingCandidate> candidates, quint64 generation, quint64 number)
{
    QPointer<MeetingCoordinator> self(this);
    const AXReadBudget overall = AXReadBudget::within(m_clock, 1.0, 0.25f);
    for (const MeetingCandidate &candidate : std::as_const(candidates)) {
        const Duration left = overall.deadline - m_clock.now();
        if (left < std::chrono::milliseconds(10))
            break;
        AXReadBudget budget = overall;
        if (candidates.size() >= 2) {
            budget = AXReadBudget::within(m_clock, 0.45, 0.25f);
            budget.deadline = std::min(budget.deadline, overall.deadline);
        }
        auto observing = m_deps.observeCall(candidate, budget);
        const MeetingCallObservation observation = co_await observing;
        if (!self)
            co_return;
        if (m_scanGeneration != generation) {
            if (m_meetingCandidate && observation.candidate.bundleID == m_meetingCandidate->bundleID)
                qCInfo(lcMeetingCoordinator).noquote() << LogEvent(QStringLiteral("meeting_call_reading_dropped"))
                                                              .add(QStringLiteral("state"), callStateName(observation.state))
                                                              .add(QStringLiteral("why"), QStringLiteral("overtaken"));
            continue;
        }
        const quint64 tracked = m_trackedObservationRevision;
        recordCallObservation(observation);
        if (m_trackedObservationRevision != tracked)
            m_trackedScan = number;
        const auto kind = m_detector.state().kind;
        if ((kind == DetectorKind::Debouncing || kind == DetectorKind::Classifying) && m_detector.state().candidate
            && m_detector.state().candidate->isSameMeeting(observation.candidate)) {
            std::optional<MeetingCandidate> classified;
            if (observation.state == MeetingCallState::Active) {
                const auto it = m_callObservations.constFind(observation.candidate.bundleID);
                if (it != m_callObservations.cend())
                    classified = it->value.candidate;
            }
            applyDetectorEffects(m_detector.handle(MeetingDetector::Event::classified(classified), seconds(now())));
        }
    }
    m_scanning = false;
    m_scansFinished = number;
    const auto waiters = std::exchange(m_scanWaiters, {});
    reconcileCalls();
    scheduleCallPoll();
    // The scan asked for meanwhile is under way before anyone waiting hears of this one's end.
    if (m_scanAgain) {
        m_scanAgain = false;
        requestCallScan();
    }
    for (const auto &waiter : waiters)
        waiter->finish();
}

QCoro::Task<void> MeetingCoordinator::scanEnded()
{
    if (!m_scanning)
        co_return;
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_scanWaiters.append(waiter);
    QFuture<void> done = waiter->future();
    co_await done;
}

void MeetingCoordinator::recordCallObservation(const MeetingCallObservation &observation)
{
    const QString bundle = observation.candidate.bundleID;
    MeetingCallState state = observation.state;
    if (state == MeetingCallState::Ended && !observation.isComplete)
        state = MeetingCallState::Unknown;
    if (m_callEpisodes.contains(bundle) && m_callEpisodes.value(bundle) != observation.candidate.episode)
        return;
    if (m_terminatedCall && m_terminatedCall->isSameMeeting(observation.candidate))
        return;
    if (m_meetingCandidate && m_meetingCandidate->bundleID == bundle && state != MeetingCallState::Active
        && !m_meetingCandidate->isSameMeeting(observation.candidate))
        return;
    if (observation.isComplete && state == MeetingCallState::Ended) {
        m_endedCallEpisodes.insert(bundle);
    } else if (observation.isComplete && state == MeetingCallState::NotJoined) {
        const auto it = m_callObservations.constFind(bundle);
        if (it != m_callObservations.cend() && it->value.state == MeetingCallState::Active
            && it->value.candidate.isSameMeeting(observation.candidate))
            m_endedCallEpisodes.insert(bundle);
    } else if (state == MeetingCallState::Active) {
        if (m_endedCallEpisodes.remove(bundle) && m_state == State::Idle)
            m_callEpisodes[bundle] = m_callEpisodes.value(bundle, 0) + 1;
    }
    MeetingCallObservation stored = observation;
    stored.state = state;
    if (observation.mainPID)
        stored.candidate.mainPID = observation.mainPID;
    if (observation.contextID)
        stored.candidate.contextID = observation.contextID;
    stored.candidate.confirmedActive = state == MeetingCallState::Active;
    if (m_callEpisodes.contains(bundle))
        stored.candidate.episode = m_callEpisodes.value(bundle);
    const QDateTime at = now();
    // Any reading of the speaker capture's call application that is not a clean one of the same
    // call context ends the speaker tracking, whether or not the reading goes on to be tracked.
    std::optional<QString> referenceBundle;
    std::optional<QString> referenceContext;
    if (m_meetingCandidate) {
        referenceBundle = m_meetingCandidate->bundleID;
        referenceContext = m_meetingCandidate->contextID;
    } else if (m_manualSpeakerBinding.bound) {
        referenceBundle = m_manualSpeakerBinding.bound->bundleID;
        referenceContext = m_manualSpeakerBinding.bound->contextID;
    }
    if (referenceBundle == bundle
        && (state != MeetingCallState::Active || observation.hasCompetingCall || !observation.isComplete
            || observation.contextID != referenceContext))
        invalidateSpeakerObservation();
    m_callObservations.insert(bundle, Observation{stored, at});
    trackMeetingObservation(stored, at);
}

void MeetingCoordinator::trackMeetingObservation(const MeetingCallObservation &observation, const QDateTime &at)
{
    if (!m_meetingCandidate || !m_meetingCandidate->isSameMeeting(observation.candidate))
        return;
    if (at.msecsTo(now()) / 1000.0 > kFreshSeconds)
        return;
    if (m_meetingCandidate->contextID && !observation.contextID && observation.state != MeetingCallState::Active)
        return;
    MeetingCallObservation copy = observation;
    const bool gone = m_callClosure.update(observation, seconds(at));
    if (gone) {
        copy.state = MeetingCallState::Ended;
        m_endedCallEpisodes.insert(m_meetingCandidate->bundleID);
    } else if (copy.state == MeetingCallState::Active && !m_meetingCandidate->contextID
               && m_meetingCandidate->kind == MeetingCatalog::Kind::Browser && !m_meetingCandidate->code && !observation.isComplete) {
        return;
    }
    if (copy.state == MeetingCallState::Ended) {
        // An end counts only when it is tied to the recorded call's own page or window.
        bool tied = false;
        if (m_meetingCandidate->contextID) {
            if (copy.candidate.contextID == m_meetingCandidate->contextID)
                tied = true;
            else if (m_meetingCandidate->surface)
                tied = sameCallSurface(*m_meetingCandidate->surface, copy.candidate);
        }
        if (!tied)
            copy.state = MeetingCallState::Unknown;
    }
    m_trackedCallObservation = Observation{copy, at};
    ++m_trackedObservationRevision;
    if (copy.state != MeetingCallState::Active)
        return;
    MeetingCandidate merged = copy.candidate;
    // A reading that saw less of the call's surroundings keeps the surface known so far, as long
    // as it is the same page, or shows the same tab or window.
    if (m_meetingCandidate->surface && (!merged.surface || !merged.surface->complete)
        && (merged.contextID == m_meetingCandidate->contextID || sameCallSurface(*m_meetingCandidate->surface, merged)))
        merged.surface = m_meetingCandidate->surface;
    if (!merged.webProvider && !MeetingCatalog::known(merged.service)) {
        merged.service = m_meetingCandidate->service;
        merged.webProvider = m_meetingCandidate->webProvider;
    }
    if (!merged.code)
        merged.code = m_meetingCandidate->code;
    m_meetingCandidate = merged;
    rememberProvider(merged);
}

// A recording that began before its call's service was known (a meeting page not yet
// recognised) takes the service from the first reading that names it, once.
void MeetingCoordinator::rememberProvider(const MeetingCandidate &candidate)
{
    const MeetingCatalog::Service service = candidate.webProvider.value_or(candidate.service);
    if (!MeetingCatalog::known(service) || !m_snapshot || m_snapshot->providerID || m_savingProviderFor == m_snapshot->id)
        return;
    if (m_state != State::Recording && m_state != State::Paused)
        return;
    m_savingProviderFor = m_snapshot->id;
    (void)saveProvider(QPointer<MeetingCoordinator>(this), m_snapshot->id, candidate.bundleID, service);
}

QCoro::Task<void> MeetingCoordinator::saveProvider(QPointer<MeetingCoordinator> self, QUuid meetingID, QString bundleID,
                                                   MeetingCatalog::Service service)
{
    auto saving = self->m_deps.store->run([meetingID, bundleID, service](MeetingStore &st) -> Result<MeetingRecord> {
        auto loaded = st.record(meetingID);
        if (!loaded)
            return loaded.error();
        if (st.isReadOnly(meetingID))
            return MeetingStore::storeError(MeetingStore::StoreError::ReadOnly);
        MeetingRecord record = *loaded;
        if (record.app && record.app->bundleID == bundleID && !record.app->providerID) {
            record.app->providerID = MeetingCatalog::rawValue(service);
            record.app->displayName = MeetingCatalog::displayName(service);
        }
        if (Status written = st.writeRecord(meetingID, record); !written)
            return written.error();
        return record;
    });
    const Result<MeetingRecord> saved = co_await std::move(saving);
    if (!self)
        co_return;
    if (!saved) {
        qCCritical(lcMeetingCoordinator).noquote() << QStringLiteral("Could not save meeting provider");
    } else if (saved->app && self->m_snapshot && self->m_snapshot->id == meetingID) {
        Snapshot snapshot = *self->m_snapshot;
        snapshot.appName = saved->app->displayName;
        snapshot.providerID = saved->app->providerID;
        self->setSnapshot(snapshot);
    }
    if (self->m_savingProviderFor == meetingID)
        self->m_savingProviderFor.reset();
}

// ---- Reconciling ------------------------------------------------------------------------------------------------

void MeetingCoordinator::reconcileCalls()
{
    const QList<MeetingCandidate> calls = currentCalls();
    bool inProgress = std::any_of(m_holders.begin(), m_holders.end(), [](const MicrophoneHolder &h) {
        return h.isRunningInput && h.app.kind != MeetingCatalog::Kind::Other;
    }) || std::any_of(calls.begin(), calls.end(), [](const MeetingCandidate &c) { return c.confirmedActive; });
    if (inProgress != m_callInProgress) {
        m_callInProgress = inProgress;
        Q_EMIT callInProgressChanged();
    }
    const QDateTime at = now();
    const double t = seconds(at);
    if (m_meetingCandidate && (m_state == State::Recording || m_state == State::Paused)) {
        std::optional<MeetingCandidate> recorded;
        for (const MeetingCandidate &c : calls) {
            if (c.isSameMeeting(*m_meetingCandidate)) {
                recorded = c;
                break;
            }
        }
        (void)m_detector.handle(MeetingDetector::Event::holder(recorded), t);
        MeetingCallState callState = MeetingCallState::Unknown;
        QString why = QStringLiteral("noReading");
        if (m_terminatedCall && m_terminatedCall->isSameMeeting(*m_meetingCandidate)) {
            callState = MeetingCallState::Ended;
            why = QStringLiteral("applicationQuit");
        } else if (m_trackedCallObservation && m_trackedCallObservation->value.candidate.isSameMeeting(*m_meetingCandidate)) {
            if (fresh(m_trackedCallObservation->at, at)) {
                callState = m_trackedCallObservation->value.state;
                why = QStringLiteral("reading");
            } else {
                why = QStringLiteral("staleReading");
            }
        }
        if (m_endDetector && m_endDetector->callState() != callState) {
            LogEvent line(QStringLiteral("meeting_call_state"));
            line.add(QStringLiteral("state"), callStateName(callState))
                .add(QStringLiteral("was"), callStateName(m_endDetector->callState()))
                .add(QStringLiteral("why"), why);
            if (m_trackedCallObservation)
                line.add(QStringLiteral("reading_age_ms"), m_trackedCallObservation->at.msecsTo(at))
                    .add(QStringLiteral("complete"), m_trackedCallObservation->value.isComplete);
            qCInfo(lcMeetingCoordinator).noquote() << line;
        }
        feedEndDetector(MeetingEndDetector::Event::callState(callState));
        const auto other = std::find_if(calls.begin(), calls.end(), [&](const MeetingCandidate &c) {
            return c.confirmedActive && !c.isSameMeeting(*m_meetingCandidate);
        });
        if (other != calls.end() && !m_dismissedOtherCalls.contains(other->meetingKey()) && callState != MeetingCallState::Ended
            && (!m_notice || m_notice->kind == NoticeKind::Detected || m_notice->kind == NoticeKind::Introduction)
            && m_meetingCandidate)
            present(MeetingNotice::differentCall(*other, other->title));
    } else if (m_state == State::Idle) {
        const std::optional<MeetingCandidate> offered = offeredCandidate(m_detector);
        const auto eligible = [&](const MeetingCandidate &c) {
            const auto declined = m_detector.declined().constFind(c.meetingKey());
            if (declined != m_detector.declined().cend() && *declined > t)
                return false;
            if (m_detector.state().kind == DetectorKind::Dormant && m_detector.dormantCandidate()
                && m_detector.dormantCandidate()->isSameMeeting(c))
                return false;
            return true;
        };
        std::optional<MeetingCandidate> holder;
        for (const MeetingCandidate &c : calls) {
            if (c.confirmedActive && eligible(c)) {
                holder = c;
                break;
            }
        }
        if (!holder && offered) {
            for (const MeetingCandidate &c : calls) {
                if (c.isSameMeeting(*offered)) {
                    holder = c;
                    break;
                }
            }
        }
        if (!holder) {
            for (const MeetingCandidate &c : calls) {
                if (eligible(c)) {
                    holder = c;
                    break;
                }
            }
        }
        if (!holder && !calls.isEmpty())
            holder = calls.first();
        applyDetectorEffects(m_detector.handle(MeetingDetector::Event::holder(holder), t));
        if (m_joinRequest && !m_joinRequest->starting && at < m_joinRequest->expires) {
            if (const auto call = joinedCall(*m_joinRequest, calls)) {
                m_joinRequest->starting = true;
                scheduleStart(*call, StartSource::join(m_joinRequest->id));
            }
        }
    }
    rescheduleTimer();
}

// ---- Polling and applications -------------------------------------------------------------------------------------

void MeetingCoordinator::startWatchingCallApps()
{
    if (m_detectionRunning)
        return;
    m_detectionRunning = true;
    scheduleCallPoll();
    requestCallScan();
}

void MeetingCoordinator::stopWatchingCallApps()
{
    m_detectionRunning = false;
    m_pollTimer.reset();
}

double MeetingCoordinator::callPollInterval() const
{
    if (m_state != State::Idle)
        return 1;
    const auto kind = m_detector.state().kind;
    if ((kind == DetectorKind::Debouncing || kind == DetectorKind::Classifying || kind == DetectorKind::Prompting
         || kind == DetectorKind::Countdown)
        && m_detector.state().candidate)
        return 1;
    if (std::any_of(m_holders.begin(), m_holders.end(), [](const MicrophoneHolder &h) { return h.activityIsKnown && h.isRunningInput; }))
        return 1;
    const QDateTime at = now();
    for (const Observation &o : m_callObservations) {
        if (o.value.state == MeetingCallState::NotJoined && fresh(o.at, at))
            return 1;
    }
    return 5;
}

void MeetingCoordinator::scheduleCallPoll()
{
    m_pollTimer.reset();
    if (!m_detectionRunning)
        return;
    const double interval = callPollInterval();
    QPointer<MeetingCoordinator> self(this);
    m_pollTimer = m_clock.callAfter(std::chrono::nanoseconds(static_cast<qint64>(interval * 1e9)), this, [self] {
        if (self)
            self->requestCallScan();
    });
}

void MeetingCoordinator::applicationActivated()
{
    requestCallScan();
}

void MeetingCoordinator::applicationTerminated(const QString &bundleID, qint32 pid)
{
    const auto belongs = [&](const MeetingCandidate &c) {
        if (!c.mainPID || *c.mainPID != pid)
            return false;
        return bundleID == c.bundleID || bundleID.startsWith(c.bundleID + QStringLiteral(".app."));
    };
    std::optional<QString> observed;
    for (auto it = m_callObservations.cbegin(); it != m_callObservations.cend(); ++it) {
        if (belongs(it->value.candidate)) {
            observed = it.key();
            break;
        }
    }
    const bool current = m_meetingCandidate && belongs(*m_meetingCandidate);
    const bool holderListed = std::any_of(m_holders.begin(), m_holders.end(), [&](const MicrophoneHolder &h) {
        return h.bundleID == bundleID && h.mainPID == pid;
    });
    if (!observed && !current && !holderListed && !m_scanning)
        return;
    ++m_scanGeneration;
    if (observed) {
        m_callObservations.remove(*observed);
        if (!(m_meetingCandidate && m_meetingCandidate->bundleID == *observed))
            m_callEpisodes[*observed] = m_callEpisodes.value(*observed, 0) + 1;
    }
    if (holderListed) {
        m_holders.erase(std::remove_if(m_holders.begin(), m_holders.end(), [&](const MicrophoneHolder &h) {
                            return h.bundleID == bundleID && h.mainPID == pid;
                        }),
                        m_holders.end());
    }
    if (current)
        m_terminatedCall = m_meetingCandidate;
    reconcileCalls();
    if (m_scanning)
        m_scanAgain = true;
}

bool MeetingCoordinator::isCurrentCall(const MeetingCandidate &candidate) const
{
    const QList<MeetingCandidate> calls = currentCalls();
    return std::any_of(calls.begin(), calls.end(), [&](const MeetingCandidate &e) {
        if (!e.confirmedActive || e.bundleID != candidate.bundleID || e.episode != candidate.episode)
            return false;
        if (e.mainPID && candidate.mainPID && *e.mainPID != *candidate.mainPID)
            return false;
        if (const auto service = candidate.effectiveService(); service && e.effectiveService() != service)
            return false;
        if (candidate.code && e.code != candidate.code)
            return false;
        if (e.surface && candidate.surface) {
            if (e.surface->tab || candidate.surface->tab)
                return e.surface->tab && candidate.surface->tab && *e.surface->tab == *candidate.surface->tab;
            return e.surface->window == candidate.surface->window;
        }
        if (e.code && candidate.code)
            return true;
        if (e.contextID && candidate.contextID)
            return *e.contextID == *candidate.contextID;
        return true;
    });
}

bool MeetingCoordinator::automaticStartStillWanted(const std::optional<MeetingCandidate> &candidate) const
{
    if (!candidate || !candidate->confirmedActive || candidate->kind == MeetingCatalog::Kind::Other
        || !MeetingCatalog::known(candidate->service))
        return false;
    const Settings s = settings();
    if (!s.detectionEnabled || s.whenDetected != MeetingDetector::WhenDetected::Start)
        return false;
    if (!m_detector.settings().enabled)
        return false;
    if (!modelsKnownReady())
        return false;
    return isCurrentCall(*candidate);
}

QCoro::Task<bool> MeetingCoordinator::confirmCallEnded()
{
    if ((m_state != State::Recording && m_state != State::Paused) || !m_meetingCandidate)
        co_return false;
    const MeetingCandidate call = *m_meetingCandidate;
    const auto decided = [](bool ended, const QString &why) {
        qCInfo(lcMeetingCoordinator).noquote()
            << LogEvent(QStringLiteral("meeting_call_end_confirmation")).add(QStringLiteral("ended"), ended).add(QStringLiteral("why"), why);
        return ended;
    };
    if (!settings().stopWhenCallEnds)
        co_return decided(false, QStringLiteral("settingOff"));
    if (m_terminatedCall && m_terminatedCall->isSameMeeting(call))
        co_return decided(true, QStringLiteral("applicationQuit"));
    QPointer<MeetingCoordinator> self(this);
    const std::optional<quint64> revision = m_endDetector ? std::optional<quint64>(m_endDetector->revision()) : std::nullopt;
    const auto overtaken = [&] {
        const std::optional<quint64> current = m_endDetector ? std::optional<quint64>(m_endDetector->revision()) : std::nullopt;
        return current != revision || !settings().stopWhenCallEnds || !m_meetingCandidate || !m_meetingCandidate->isSameMeeting(call);
    };
    // Only a reading of the call taken after this point tells: a scan under way may have read
    // it before the countdown ran out, and a holders report drops the readings of the scan it
    // overtakes. The scans after it are waited for, a few at most.
    constexpr quint64 kScans = 3;
    const quint64 first = m_scansStarted + 1;
    requestCallScan();
    while (m_trackedScan < first) {
        if (m_scansFinished + 1 >= first + kScans)
            co_return decided(false, QStringLiteral("noReading"));
        if (!m_scanning) {
            requestCallScan();
            if (!m_scanning)
                co_return decided(false, QStringLiteral("noScan"));
        }
        auto ending = scanEnded();
        co_await ending;
        if (!self)
            co_return false;
        if (overtaken())
            co_return decided(false, QStringLiteral("overtaken"));
    }
    if (overtaken())
        co_return decided(false, QStringLiteral("overtaken"));
    if (!m_trackedCallObservation)
        co_return decided(false, QStringLiteral("noReading"));
    const Observation &o = *m_trackedCallObservation;
    const bool ended = o.value.state == MeetingCallState::Ended && o.value.isComplete && o.value.candidate.isSameMeeting(call)
        && o.at.msecsTo(now()) <= 1000;
    co_return decided(ended, ended ? QStringLiteral("reading")
                                   : QStringLiteral("reading:%1%2").arg(callStateName(o.value.state),
                                                                        o.value.isComplete ? QString() : QStringLiteral(",incomplete")));
}

// ---- Dictation ---------------------------------------------------------------------------------------------------

void MeetingCoordinator::setDictationPhase(DictationPhase phase)
{
    const bool dictatingNow = phase == DictationPhase::Recording || phase == DictationPhase::Transcribing;
    if (dictatingNow == m_dictating)
        return;
    m_dictating = dictatingNow;
    invalidateSpeakerObservation();
    setNoticeHold(NoticeHold::Dictation, dictatingNow);
    feedEndDetector(MeetingEndDetector::Event::of(dictatingNow ? MeetingEndDetector::Event::Kind::DictationBegan
                                                               : MeetingEndDetector::Event::Kind::DictationEnded));
    // One update at a time, each after the one before, so pauses and resumes keep their order.
    QList<std::shared_ptr<MeetingSession>> finishing = m_finishingSessions.values();
    const QFuture<void> previous = m_dictationUpdate;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_dictationUpdate = promise->future();
    (void)[](QPointer<MeetingCoordinator> self, QFuture<void> previous, std::shared_ptr<QPromise<void>> promise, bool dictating,
             QList<std::shared_ptr<MeetingSession>> finishing, std::shared_ptr<MeetingSession> session) -> QCoro::Task<void> {
        if (previous.isValid() && !previous.isFinished())
            co_await previous;
        if (self) {
            auto updating = self->updateDictation(dictating, finishing, session);
            co_await updating;
        }
        promise->finish();
    }(QPointer<MeetingCoordinator>(this), previous, promise, dictatingNow, finishing, m_session);
}

QCoro::Task<void> MeetingCoordinator::updateDictation(bool dictating, QList<std::shared_ptr<MeetingSession>> finishing,
                                                      std::shared_ptr<MeetingSession> session)
{
    MeetingProcessorPort *processor = m_deps.processor;
    if (processor) {
        processor->setPausedForDictation(dictating);
        if (auto queue = processor->recoveryQueue())
            queue->setPaused(dictating);
    }
    for (const auto &s : std::as_const(finishing)) {
        if (dictating)
            s->holdTranscription();
        else
            s->releaseTranscriptionLater();
    }
    if (session) {
        if (dictating) {
            auto pausing = session->pauseForDictation();
            co_await pausing;
        } else {
            auto resuming = session->resumeAfterDictation();
            co_await resuming;
        }
    }
}

// ---- The system and the recorder -------------------------------------------------------------------------------------

void MeetingCoordinator::systemWillSleep()
{
    QPointer<MeetingCoordinator> self(this);
    (void)[](QPointer<MeetingCoordinator> self) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto stopping = self->stop(MeetingCaptureJournal::StopReason::Sleep);
        co_await stopping;
    }(self);
}

void MeetingCoordinator::systemDidWake()
{
    disruptEndDetector(QStringLiteral("wake"));
    if (m_deps.refreshHolders)
        m_deps.refreshHolders();
}

void MeetingCoordinator::observeRecorderEvents(const std::shared_ptr<MeetingSession> &session)
{
    const quint64 generation = ++m_eventsGeneration;
    auto events = session->events();
    if (!events)
        return;
    (void)[](QPointer<MeetingCoordinator> self, quint64 generation, std::shared_ptr<AsyncStream<MeetingRecorder::Event>> events)
        -> QCoro::Task<void> {
        while (true) {
            auto next = events->next();
            const std::optional<MeetingRecorder::Event> event = co_await next;
            if (!event || !self || self->m_eventsGeneration != generation)
                co_return;
            self->handleRecorderEvent(*event);
        }
    }(QPointer<MeetingCoordinator>(this), generation, events);
}

void MeetingCoordinator::handleRecorderEvent(const MeetingRecorder::Event &event)
{
    using Kind = MeetingRecorder::Event::Kind;
    switch (event.kind) {
    case Kind::SystemSilentWhileOtherAudioPlays:
        if (event.seconds >= 20 && !m_systemAudioHeard && !m_systemAudioWarned) {
            m_systemAudioWarned = true;
            setOthersInaudible(true);
            present(MeetingNotice::of(NoticeKind::SystemAudioMissing));
        }
        break;
    case Kind::LowDiskSpace:
        // What was recorded is kept and processed once there is space again; the card says why
        // the notes stopped (the recorder checks the disk at once after a write fails).
        present(MeetingNotice::diskFull(m_snapshot ? m_snapshot->id : QUuid()));
        (void)stop(MeetingCaptureJournal::StopReason::LowDiskSpace);
        break;
    case Kind::WriteFailed:
        // The track has no writer until the next resume: the recording would go on recording
        // nothing. It stops, keeps what reached the disk, and the card says why (a full disk was
        // reported before this, by its own card).
        {
            MeetingNotice notice = MeetingNotice::of(NoticeKind::WriteFailed);
            notice.meetingID = m_snapshot ? m_snapshot->id : QUuid();
            present(std::move(notice));
        }
        (void)stop(MeetingCaptureJournal::StopReason::CaptureFailed);
        break;
    case Kind::MicrophoneUnavailable:
    case Kind::MicrophoneRestored:
    case Kind::SystemAudioUnavailable:
    case Kind::SystemAudioRestored:
        disruptEndDetector(event.kind == Kind::MicrophoneUnavailable  ? QStringLiteral("microphoneUnavailable")
                           : event.kind == Kind::MicrophoneRestored   ? QStringLiteral("microphoneRestored")
                           : event.kind == Kind::SystemAudioUnavailable ? QStringLiteral("systemAudioUnavailable")
                                                                        : QStringLiteral("systemAudioRestored"));
        requestCallScan();
        break;
    case Kind::SystemAudioConfirmed:
        m_systemAudioHeard = true;
        setOthersInaudible(false);
        if (m_deps.systemAudioConfirmed)
            m_deps.systemAudioConfirmed();
        if (m_notice && m_notice->kind == NoticeKind::SystemAudioMissing)
            setNotice(std::nullopt);
        if (m_notice && m_notice->kind == NoticeKind::SystemAudioCheck)
            setNotice(std::nullopt);
        break;
    }
}

} // namespace qh
