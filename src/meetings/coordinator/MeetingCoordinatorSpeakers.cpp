// Speaker evidence while a call is recorded: the call application's active speaker is read every
// 0.7 s and kept as spans of known contacts, saved now and then and once more at the stop.
#include "meetings/coordinator/MeetingCoordinator.h"

#include "meetings/capture/CaptureTypes.h"
#include "meetings/speakers/MeetingSpeakerDirectory.h"
#include "meetings/speakers/MeetingTranscriptSave.h"
#include "meetings/store/MeetingStore.h"

#include <qcoro/qcorofuture.h>

namespace qh {

namespace {

// The wait starts after each pass has ended, so a slow read or a save stretches the real gap
// beyond 0.7 s.
constexpr auto kSpeakerPollInterval = std::chrono::milliseconds(700);
// A read that took longer than 600 ms is thrown away, since its midpoint would say too little
// about when the contact was speaking.
constexpr quint64 kLongestSpeakerReadNanos = 600'000'000;
constexpr auto kSpeakerSaveInterval = std::chrono::seconds(15);

static_assert(kMeetingServiceCount == MeetingCatalog::serviceCount, "the two service lists name the same services in one order");

// Converts by number alone. The assertion above compares just the counts, so a service inserted or
// moved in one enum must be placed the same way in the other, or calls would be attributed to the
// wrong service without a build error.
MeetingService speakerService(MeetingCatalog::Service service)
{
    return static_cast<MeetingService>(static_cast<int>(service));
}

MeetingSpeakerCall speakerCall(const MeetingCandidate &candidate)
{
    MeetingSpeakerCall call;
    call.bundleID = candidate.bundleID;
    call.service = speakerService(candidate.service);
    if (candidate.webProvider)
        call.webProvider = speakerService(*candidate.webProvider);
    call.code = candidate.code;
    call.mainPID = candidate.mainPID;
    call.contextID = candidate.contextID;
    call.confirmedActive = candidate.confirmedActive;
    call.episode = candidate.episode;
    if (candidate.surface)
        call.surface = MeetingSpeakerCall::Surface{candidate.surface->window, candidate.surface->tab};
    return call;
}

// Compares identity only: code, surface and confirmedActive may change between two looks at a call
// without making it another call.
bool sameCall(const MeetingSpeakerCall &a, const MeetingSpeakerCall &b)
{
    return a.contextID == b.contextID && a.mainPID == b.mainPID && a.episode == b.episode;
}

} // namespace

quint64 MeetingCoordinator::hostNanos() const
{
    return m_deps.hostNanos ? m_deps.hostNanos() : captureHostNanosNow();
}

// Raising the generation makes pollSpeakers drop a read that is still in flight, because it
// compares the number taken before the read with the one after it. Clearing the last reading keeps
// the next one from being joined to it.
void MeetingCoordinator::invalidateSpeakerObservation()
{
    ++m_speakerObservationGeneration;
    m_speakerCapture.last.reset();
}

void MeetingCoordinator::startSpeakerCapture(const QUuid &meetingID, const std::optional<MeetingCatalog::PageMatch> &event)
{
    if (!m_deps.speakerEvidence)
        return;
    // The earlier loop has to be cancelled before emplace below replaces its source, which is the
    // only handle for stopping it.
    if (m_speakerPollingCancel)
        m_speakerPollingCancel->cancel();
    m_speakerCapture = MeetingSpeakerCapture{};
    MeetingManualSpeakerBinding binding;
    // Notes the processes that were already using the microphone or playing sound at the start.
    // Holders with unknown activity or no process ID are left out, as nothing can be matched to
    // them later.
    for (const MicrophoneHolder &holder : std::as_const(m_holders)) {
        if (holder.activityIsKnown && (holder.isRunningInput || holder.isRunningOutput) && holder.mainPID)
            binding.initialHosts.insert(*holder.mainPID);
    }
    binding.initialDate = now();
    if (event)
        binding.event = MeetingManualSpeakerBinding::Event{speakerService(event->service), event->code};
    m_manualSpeakerBinding = binding;
    m_speakerPollingCancel.emplace();
    m_speakerPolling = launch(pollSpeakers(QPointer<MeetingCoordinator>(this), meetingID, m_speakerPollingCancel->token()));
}

// Takes the loop's future and the collected evidence out of the coordinator, leaving empty values
// for the next meeting. The pair is meant for finishSpeakerCapture, which waits for the loop
// before it writes.
std::pair<QFuture<void>, MeetingSpeakerEvidence> MeetingCoordinator::stopSpeakerCapture()
{
    invalidateSpeakerObservation();
    if (m_speakerPollingCancel)
        m_speakerPollingCancel->cancel();
    m_speakerPollingCancel.reset();
    QFuture<void> task = std::exchange(m_speakerPolling, QFuture<void>());
    m_manualSpeakerBinding = MeetingManualSpeakerBinding{};
    MeetingSpeakerEvidence evidence = std::exchange(m_speakerCapture, MeetingSpeakerCapture{}).evidence;
    return {task, evidence};
}

QCoro::Task<void> MeetingCoordinator::finishSpeakerCapture(QFuture<void> task, MeetingSpeakerEvidence evidence, QUuid meetingID)
{
    // The cancelled task ends at its next check; a periodic save in flight lands before the final one.
    if (task.isValid() && !task.isFinished())
        co_await task;
    // Without spans nothing is written, so a meeting with no recognised speaker costs no store
    // access.
    if (evidence.spans.empty())
        co_return;
    MeetingStore *store = m_deps.store;
    auto writing = store->run([evidence, meetingID](MeetingStore &st) { writeSpeakerEvidence(st, evidence, meetingID); });
    co_await writing;
}

// Decides whether a speaker may be read right now, and for which call; nullopt means no.
// pollSpeakers asks before and after each read, so every condition here must hold at both moments.
std::optional<MeetingSpeakerCall> MeetingCoordinator::speakerCandidate(const QUuid &meetingID)
{
    if (m_state != State::Recording || !m_snapshot || m_snapshot->id != meetingID)
        return std::nullopt;
    if (!m_snapshot->capturesSystemAudio || m_dictating || !m_lastAudio || !m_lastAudio->isComplete)
        return std::nullopt;
    if (m_terminatedCall)
        return std::nullopt;
    const QDateTime at = now();

    // A recording not tied to a detected call has no candidate to check, so the fresh observations
    // go to the manual binding, which picks the call from them and from what was noted at the
    // start.
    if (!m_meetingCandidate) {
        std::vector<MeetingSpeakerObservation> observations;
        for (auto it = m_callObservations.cbegin(); it != m_callObservations.cend(); ++it) {
            if (!fresh(it->at, at))
                continue;
            observations.push_back({speakerCall(it->value.candidate), it->value.state, it->value.isComplete,
                                    it->value.hasCompetingCall});
        }
        return m_manualSpeakerBinding.candidate(observations, at);
    }

    // From here on the recording belongs to a detected call, and its own observation must be
    // fresh, active, complete and without a rival.
    if (!m_trackedCallObservation || !fresh(m_trackedCallObservation->at, at))
        return std::nullopt;
    const MeetingCallObservation &tracked = m_trackedCallObservation->value;
    if (tracked.state != MeetingCallState::Active || !tracked.isComplete || tracked.hasCompetingCall)
        return std::nullopt;
    const MeetingCandidate &meeting = *m_meetingCandidate;
    // A missing context ID is refused first; otherwise two absent IDs would compare equal and pass
    // as a match.
    if (!tracked.contextID || meeting.contextID != tracked.contextID)
        return std::nullopt;
    if (meeting.mainPID != tracked.mainPID)
        return std::nullopt;
    const MeetingSpeakerCall call = speakerCall(meeting);
    if (!MeetingSpeakerDirectory::rosterApp(call))
        return std::nullopt;
    // Only the call application both records and plays: another player would blur whose turn it is.
    if (!meeting.mainPID || !m_lastAudio->outputHosts.contains(meeting.bundleID) || m_lastAudio->callProcessID() != meeting.mainPID)
        return std::nullopt;
    // A second confirmed call makes it unclear whose voice is heard, so no speaker is read while
    // one exists.
    const QList<MeetingCandidate> calls = currentCalls();
    for (const MeetingCandidate &other : calls) {
        if (other.confirmedActive && !other.isSameMeeting(meeting))
            return std::nullopt;
    }
    return call;
}

// Runs until cancelled, until the coordinator is gone or until another meeting is current. It
// holds the coordinator through a QPointer and tests it after a suspension, since the object may
// be destroyed while the loop waits.
QCoro::Task<void> MeetingCoordinator::pollSpeakers(QPointer<MeetingCoordinator> self, QUuid meetingID, CancellationToken cancel)
{
    if (!self)
        co_return;
    Clock &clock = self->m_clock;
    auto lastSave = clock.now();
    bool neverSaved = true;
    quint64 savedEnd = 0;
    const auto read = self->m_deps.speakerEvidence;

    for (;;) {
        if (cancel.isCancelled() || !self)
            co_return;
        if (!self->m_snapshot || self->m_snapshot->id != meetingID)
            co_return;
        // Taken before the candidate is chosen, so an invalidation at any point during the read
        // shows up as a different number.
        const quint64 generation = self->m_speakerObservationGeneration;
        const std::optional<MeetingSpeakerCall> call = self->speakerCandidate(meetingID);
        if (!call) {
            self->m_speakerCapture.last.reset();
        } else {
            const quint64 before = self->hostNanos();
            auto reading = read(*call, cancel);
            const std::optional<QUuid> contact = co_await reading;
            if (cancel.isCancelled() || !self)
                co_return;
            const quint64 after = self->hostNanos();
            if (!self->m_snapshot || self->m_snapshot->id != meetingID)
                co_return;
            // The state may have changed while the read was suspended, so the call is worked out
            // afresh instead of trusting the earlier answer.
            const auto still = self->speakerCandidate(meetingID);
            // The test after >= before must precede the subtraction, because unsigned values would
            // wrap to a huge span. A read from 1,000 ms to 1,200 ms passes and is recorded at
            // 1,100 ms; one from 1,000 ms to 1,700 ms is dropped.
            const bool current = self->m_speakerObservationGeneration == generation && still && sameCall(*still, *call)
                                 && after >= before && after - before <= kLongestSpeakerReadNanos;
            if (current)
                self->m_speakerCapture.record(contact, before + (after - before) / 2);
            else
                self->m_speakerCapture.last.reset();
        }

        const MeetingSpeakerEvidence &evidence = self->m_speakerCapture.evidence;
        // Saves at most every 15 s, and only if the last span's end has moved since the previous
        // save. neverSaved covers the first save, when savedEnd is still its starting 0 and stands
        // for no real end.
        if (clock.now() - lastSave >= kSpeakerSaveInterval && !evidence.spans.empty()
            && (neverSaved || evidence.spans.back().end != savedEnd)) {
            // A copy, because stopSpeakerCapture may empty the live evidence while the write is
            // pending.
            const MeetingSpeakerEvidence saving = evidence;
            MeetingStore *store = self->m_deps.store;
            auto writing = store->run([saving, meetingID](MeetingStore &st) { writeSpeakerEvidence(st, saving, meetingID); });
            co_await writing;
            lastSave = clock.now();
            neverSaved = false;
            // Read from the saved copy, so the mark matches what was written and not what the live
            // evidence holds by now.
            savedEnd = saving.spans.back().end;
            if (!self)
                co_return;
        }

        auto sleeping = clock.sleep(kSpeakerPollInterval, cancel);
        co_await sleeping;
    }
}

} // namespace qh
