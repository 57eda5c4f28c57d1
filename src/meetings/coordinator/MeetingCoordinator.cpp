/*
 * Runs a meeting recording from request to hand-over: a start creates the stored meeting and a
 * capture session, a stop ends the capture, and a detached finish waits for transcription before
 * it passes the meeting to the processor or removes it as empty. The work is coroutines that share
 * the coordinator's members, so after a suspension they check that the object still lives and,
 * where it matters, that the state still fits. A start is identified by an attempt id, and
 * clearing that id cancels it. While a start is under way the state can be Recording with no
 * session yet; stopping and cancelling depend on that difference.
 */
#include "meetings/coordinator/MeetingCoordinator.h"

#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "core/StoredJson.h"
#include "meetings/capture/MeetingCaptureRecovery.h"
#include "meetings/coordinator/CoordinatorLogging.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/processing/MeetingTrackTimeline.h"
#include "meetings/store/MeetingStore.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace qh {

using meetings::MeetingNotice;
using meetings::MeetingNoticeAction;
using NoticeKind = MeetingNotice::Kind;

namespace {

// In seconds, the upper bound on the configured maximum length: a setting of 20000 becomes 14400,
// while 3600 stays 3600.
constexpr double kMaximumLengthCap = 14400;
constexpr double kDiscardBelowSeconds = 10;
// A finished recording with 19 words still gets the started-by-mistake card; one with 20 does not.
constexpr int kMistakeBelowWords = 20;

} // namespace

// Runs a detached task and gives a future that ends with it, for callers that must wait for it.
QFuture<void> MeetingCoordinator::launch(QCoro::Task<void> task)
{
    // The promise is shared because both this function and the detached coroutine use it, and the
    // coroutine may outlive the call.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    (void)[](QCoro::Task<void> t, std::shared_ptr<QPromise<void>> p) -> QCoro::Task<void> {
        // The task and the promise come in as parameters, which are copied or moved into the
        // coroutine frame. Captures would be gone with the temporary lambda at the first
        // suspension.
        co_await t;
        p->finish();
    }(std::move(task), promise);
    return future;
}

// The call's application as the record keeps it: a known service by its own name, any other
// (a browser showing a page the catalogue does not know) by the name the desktop gives it.
std::optional<MeetingApp> MeetingCoordinator::applicationOf(const std::optional<MeetingCandidate> &candidate) const
{
    // A recording started by hand without a call has no application, and its record is created
    // without one.
    if (!candidate)
        return std::nullopt;
    MeetingApp app;
    app.bundleID = candidate->bundleID;
    if (const auto service = candidate->effectiveService()) {
        app.displayName = MeetingCatalog::displayName(*service);
        app.providerID = MeetingCatalog::rawValue(*service);
    } else {
        // The name lookup is optional. When it is missing, finds nothing or gives only blanks, the
        // bundle identifier stands in, so the display name does not come out blank through a
        // failed lookup. The provider id stays unset here.
        const std::optional<QString> name =
            m_deps.applicationName ? m_deps.applicationName(candidate->bundleID) : std::nullopt;
        app.displayName = name && !name->trimmed().isEmpty() ? name->trimmed() : candidate->bundleID;
    }
    return app;
}

double MeetingCoordinator::Snapshot::recordedSeconds(const QDateTime &now) const
{
    // Adds the stretches already closed by a pause to the one still running. With 90 s before the
    // pause and a resume 30.5 s ago the result is 120.5. While paused, recordingSince is empty and
    // the total stands still; a clock set back counts as 0 for the running stretch instead of
    // shortening the total.
    double total = recordedBeforePause;
    if (recordingSince)
        total += std::max(0.0, recordingSince->msecsTo(now) / 1000.0);
    return total;
}

QString MeetingCoordinator::stateName(State state)
{
    switch (state) {
    case State::Idle: return QStringLiteral("idle");
    case State::Recording: return QStringLiteral("recording");
    case State::Paused: return QStringLiteral("paused");
    case State::Finishing: return QStringLiteral("finishing");
    }
    // Reached just for a value outside the enumeration, since the switch returns for each named
    // state.
    return {};
}

MeetingCoordinator::MeetingCoordinator(Dependencies dependencies, Clock &clock, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_clock(clock),
      m_detector(MeetingDetector::Settings{}, MeetingDetector::Stats{})
{
    // The detector made in the initialiser list is a placeholder with default settings. It is
    // replaced here, once the dependencies are in place and can supply the user's settings and the
    // stored statistics.
    const Settings s = settings();
    MeetingDetector::Settings detectorSettings;
    detectorSettings.enabled = s.detectionEnabled;
    detectorSettings.whenDetected = s.whenDetected;
    m_detector = MeetingDetector(detectorSettings, m_deps.detectorStats ? m_deps.detectorStats() : MeetingDetector::Stats{});
}

MeetingCoordinator::~MeetingCoordinator()
{
    // Coroutines still suspended hold a QPointer to this object and find it null when they resume.
    // The recording activity is released here just when it is still held, so a stop that already
    // released it is not repeated.
    m_reminderCancel.cancel();
    m_timer.reset();
    m_pollTimer.reset();
    if (m_activityHeld && m_deps.holdRecordingActivity)
        m_deps.holdRecordingActivity(false);
}

QDateTime MeetingCoordinator::now() const
{
    return m_deps.now ? m_deps.now() : m_clock.wallNow();
}

double MeetingCoordinator::seconds(const QDateTime &date)
{
    return date.toMSecsSinceEpoch() / 1000.0;
}

MeetingCoordinator::Settings MeetingCoordinator::settings() const
{
    // Read anew on each call, so a long start sees a setting changed while it was suspended.
    // Without a provider the defaults apply.
    return m_deps.settings ? m_deps.settings() : Settings{};
}

bool MeetingCoordinator::modelsKnownReady() const
{
    // A missing gate, or one without this query, counts as ready, so detection is not held back
    // where no models check is installed.
    return !modelsGate || !modelsGate->isKnownReady || modelsGate->isKnownReady();
}

void MeetingCoordinator::setState(State state)
{
    // The setters share this pattern: an equal value is ignored, and the member is written before
    // the signal goes out, so a directly connected slot already reads the new value.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void MeetingCoordinator::setSnapshot(std::optional<Snapshot> snapshot)
{
    if (m_snapshot == snapshot)
        return;
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
}

void MeetingCoordinator::setWordsSoFar(int words)
{
    if (m_wordsSoFar == words)
        return;
    m_wordsSoFar = words;
    Q_EMIT wordsSoFarChanged();
}

void MeetingCoordinator::updateRecordedSeconds(std::optional<double> value)
{
    // No value, NaN and infinity all show as 0. The clamp to 1e9 keeps the conversion within int,
    // and truncation limits the signal to changes of a whole second: 59.2 followed by 59.9 emits
    // nothing new.
    int whole = 0;
    if (value && std::isfinite(*value))
        whole = static_cast<int>(std::clamp(*value, 0.0, 1e9));
    if (whole == m_recordedSeconds)
        return;
    m_recordedSeconds = whole;
    Q_EMIT recordedSecondsChanged();
}

void MeetingCoordinator::setOthersInaudible(bool value)
{
    if (m_othersInaudible == value)
        return;
    m_othersInaudible = value;
    Q_EMIT othersInaudibleChanged();
}

// ---- Starting ------------------------------------------------------------------------------

bool MeetingCoordinator::stillWanted(const QUuid &attempt, const std::optional<MeetingCandidate> &candidate,
                                     const StartSource &source) const
{
    // An empty optional equals no id, so resetting m_startAttemptID is enough to make a suspended
    // start give up at its next check. A newer attempt has another id and likewise ends the older
    // one.
    if (m_startAttemptID != attempt)
        return false;
    switch (source.kind) {
    case StartSource::Kind::Manual:
        return true;
    case StartSource::Kind::Automatic:
        return automaticStartStillWanted(candidate);
    case StartSource::Kind::ConfirmedCall:
        return candidate && isCurrentCall(*candidate);
    case StartSource::Kind::Join: {
        if (!candidate || !isCurrentCall(*candidate))
            return false;
        // The request must still be the one this start was made for, and it expires at the very
        // moment given in expires, not after it.
        if (!m_joinRequest || m_joinRequest->id != source.joinID || !(now() < m_joinRequest->expires))
            return false;
        // The match is worked out again from the current calls: a second fitting call that
        // appeared meanwhile makes it ambiguous and ends the start.
        const auto call = joinedCall(*m_joinRequest, currentCalls());
        return call && call->isSameMeeting(*candidate);
    }
    }
    return false;
}

std::optional<MeetingCandidate> MeetingCoordinator::joinedCall(const JoinRequest &request,
                                                               const QList<MeetingCandidate> &calls) const
{
    // Looks for the call that the join request brought about: same service, same code if the
    // request has one, and not among the calls that were there before. Exactly one must remain.
    // With two new calls of that service and no code to tell them apart the answer is none, so the
    // wrong call is not recorded.
    std::optional<MeetingCandidate> found;
    int matches = 0;
    for (const MeetingCandidate &call : calls) {
        if (call.effectiveService() != request.meeting.service)
            continue;
        if (request.meeting.code && call.code != request.meeting.code)
            continue;
        const bool prior = std::any_of(request.priorCalls.begin(), request.priorCalls.end(),
                                       [&](const MeetingCandidate &p) { return p.isSameMeeting(call); });
        if (prior)
            continue;
        ++matches;
        found = call;
    }
    return matches == 1 ? found : std::nullopt;
}

QCoro::Task<void> MeetingCoordinator::start(std::optional<MeetingCandidate> candidate,
                                            std::optional<MeetingCalendarEvent> event, StartSource source)
{
    // Both conditions are needed: during the models check the state is still Idle although an
    // attempt is already running.
    if (m_state != State::Idle || m_startAttemptID)
        co_return;
    QPointer<MeetingCoordinator> self(this);
    const QUuid attempt = QUuid::createUuid();
    m_startAttemptID = attempt;
    m_automaticStartPending = source.kind == StartSource::Kind::Automatic;

    bool failed = false;
    bool cancelled = false;
    QString failure;
    QString failureCode;
    bool failedForSpace = false;
    std::optional<QUuid> created;
    std::shared_ptr<MeetingSession> session;
    // Chosen before the store is asked, so that the record, the folder and the clean-up of a
    // cancelled start all use the same id.
    const QUuid meetingID = QUuid::createUuid();
    QDateTime startedAt;
    std::optional<MicrophoneHolder> holder;
    std::optional<QString> title;
    std::optional<MeetingApp> app;
    Settings s;

    // One pass that breaks out on the first failure; the failure path follows it.
    do {
        if (!stillWanted(attempt, candidate, source)) {
            cancelled = true;
            break;
        }
        // The check may suspend for a while. On return the object comes first, since stillWanted
        // reads members, and then whether the start is still wanted.
        if (modelsGate && modelsGate->isReady) {
            auto checking = modelsGate->isReady();
            const bool ready = co_await checking;
            if (!self)
                co_return;
            if (!stillWanted(attempt, candidate, source)) {
                cancelled = true;
                break;
            }
            // Missing models are neither a failure nor a cancellation: no record exists and the
            // state has not left Idle, so a notice and dropping the attempt are enough.
            if (!ready) {
                qCInfo(lcMeetingCoordinator) << "Meeting notes wait for the meeting models";
                presentModelsNotice();
                cleanUpStart(attempt, false);
                co_return;
            }
        } else if (!stillWanted(attempt, candidate, source)) {
            cancelled = true;
            break;
        }

        // Taken after the models check, so waiting for that check does not count towards the
        // meeting's length.
        startedAt = now();
        if (candidate) {
            for (const MicrophoneHolder &h : std::as_const(m_holders)) {
                if (h.bundleID == candidate->bundleID) {
                    holder = h;
                    break;
                }
            }
        }
        // Shown as recording before the store or the recorder has done anything. Until m_session
        // is set below, cancelPendingStart takes Recording without a session to mean a start under
        // way.
        setState(State::Recording);

        app = applicationOf(candidate);
        MeetingStore *store = m_deps.store;
        // The job captures copies, so it does not depend on this coroutine's frame or on the
        // coordinator while it runs.
        auto creating = store->run([meetingID, startedAt, app](MeetingStore &st) { return st.createMeeting(meetingID, startedAt, app); });
        Result<MeetingRecord> made = co_await creating;
        if (!self)
            co_return;
        if (!made) {
            failed = true;
            failure = made.error().message;
            failureCode = made.error().code;
            failedForSpace = isOutOfSpace(made.error());
            break;
        }
        // From here a record exists, and the failure path must deal with it: a cancelled start
        // removes it, a failed one keeps it and sends it to the processor.
        created = meetingID;
        if (!stillWanted(attempt, candidate, source)) {
            cancelled = true;
            break;
        }

        // The event names the meeting, else the call; the event's facts go in with its title.
        const std::optional<QString> callTitle = candidate ? candidate->title : std::nullopt;
        // A title made of blanks counts as none: an event called "  " leaves the call's title in
        // place.
        const QString eventTitle = event ? event->title.trimmed() : QString();
        title = !eventTitle.isEmpty() ? std::optional(eventTitle) : callTitle;
        if (event || (title && !title->trimmed().isEmpty())) {
            const std::optional<QString> fallback = callTitle ? std::optional(callTitle->trimmed()) : std::nullopt;
            auto titling = applyCalendarEvent(event, fallback, meetingID);
            (void)co_await titling;
            if (!self)
                co_return;
        }
        if (!stillWanted(attempt, candidate, source)) {
            cancelled = true;
            break;
        }

        s = settings();
        MeetingSession::Configuration configuration;
        configuration.folder = store->meetingFolder(meetingID);
        configuration.capturesSystemAudio = s.capturesSystemAudio;
        configuration.languages = s.languages;
        session = m_deps.makeSession(configuration, holder);
        // Set directly before the recorder starts. A cancellation from now on goes to Finishing
        // instead of Idle, because a recorder that may be running has to be stopped before another
        // start is let in.
        m_startingCaptureID = attempt;
        auto starting = session->start();
        Status started = co_await starting;
        if (!self)
            co_return;
        if (!started) {
            failed = true;
            failure = started.error().message;
            failureCode = started.error().code;
            failedForSpace = isOutOfSpace(started.error());
            // The session is stopped even though its start reported an error, and the stop's own
            // result is ignored: the first error is the one reported.
            auto stopping = session->stop(MeetingCaptureJournal::StopReason::User);
            (void)co_await stopping;
            if (!self)
                co_return;
            break;
        }
        auto reading = store->run([meetingID](MeetingStore &st) { return st.record(meetingID); });
        Result<MeetingRecord> readBack = co_await reading;
        if (!self)
            co_return;
        // The snapshot shows the title the store holds, which may differ from the one worked out
        // above. If the read fails the local title stays.
        if (readBack)
            title = readBack->title;
        // Last check before the commit. The recorder is running by now, so a cancelled start has
        // to stop it before the record is removed below.
        if (!stillWanted(attempt, candidate, source)) {
            cancelled = true;
            auto stopping = session->stop(MeetingCaptureJournal::StopReason::User);
            (void)co_await stopping;
            if (!self)
                co_return;
            break;
        }
    } while (false);

    if (failed || cancelled) {
        if (cancelled) {
            if (created) {
                MeetingStore *store = m_deps.store;
                const QUuid id = *created;
                auto removing = store->run([id](MeetingStore &st) { st.remove(id); });
                co_await removing;
                if (!self)
                    co_return;
            }
        } else {
            qCCritical(lcMeetingCoordinator).noquote() << QStringLiteral("Meeting notes did not start: %1").arg(failure);
        }
        // Skipped when cancelPendingStart caused the end: it has already cleared the id and set
        // the state, and a newer start may own both by now. It applies to failures and to calls
        // that ended or changed on their own.
        if (m_startAttemptID == attempt) {
            setState(State::Idle);
            setSnapshot(std::nullopt);
            if (cancelled && candidate)
                applyDetectorEffects(m_detector.handle(MeetingDetector::Event::startFailed(*candidate), seconds(now())));
        }
        if (failed && !created && failureCode == QLatin1String("file_write")) {
            // The disk refused the meeting's first file: nothing was recorded, but the press on
            // Take Notes is answered, the full disk with its own card.
            present(failedForSpace ? MeetingNotice::diskFull(QUuid()) : MeetingNotice::of(NoticeKind::WriteFailed));
        }
        if (failed && created) {
            // The meeting is kept, and finished like any recording the disk cut short: left as it
            // is, it would read "recording" until the next launch. A start the disk refused says so:
            // a full one with the full disk's card, as the recorder's own full disk shows.
            if (failureCode == QLatin1String("file_write")) {
                MeetingNotice notice = failedForSpace ? MeetingNotice::diskFull(*created) : MeetingNotice::of(NoticeKind::WriteFailed);
                notice.meetingID = *created;
                present(notice);
            }
            // No transcription queue is passed, because the session did not get as far as a
            // committed recording.
            m_deps.processor->enqueue(*created, nullptr);
        }
        // Passing true asks for a new look at the calls, since the attempt that occupied the
        // coordinator is gone.
        cleanUpStart(attempt, true);
        co_return;
    }

    // Commit, without suspending.
    // A card that said an earlier start could not begin is no longer so.
    if (m_notice && (m_notice->kind == NoticeKind::DiskFull || m_notice->kind == NoticeKind::WriteFailed) && m_notice->meetingID.isNull())
        setNotice(std::nullopt);
    // From here to the pause for dictation nothing suspends, so no other coroutine resumes between
    // these assignments and sees a session without its snapshot or end detector.
    m_startingCaptureID.reset();
    m_session = session;
    m_meetingHolder = holder;
    m_meetingCandidate = candidate;
    m_terminatedCall.reset();
    m_dismissedOtherCalls.clear();
    s = settings();
    const MeetingEndDetector::Source endSource = !candidate ? MeetingEndDetector::Source::Manual
        : candidate->kind == MeetingCatalog::Kind::Browser  ? MeetingEndDetector::Source::Browser
                                                            : MeetingEndDetector::Source::App;
    // The configured length is capped, and a recording made without a call ignores the
    // stop-when-call-ends setting, as it has no call whose end could stop it.
    m_endDetector.emplace(endSource, seconds(startedAt), std::min(s.maximumLength, kMaximumLengthCap),
                          candidate ? s.stopWhenCallEnds : false);
    ++m_scanGeneration;
    Snapshot snap;
    snap.id = meetingID;
    snap.startedAt = startedAt;
    snap.title = title;
    if (app) {
        snap.appName = app->displayName;
        snap.providerID = app->providerID;
    }
    // Taken from the session rather than from the settings read again above, which may have
    // changed since the session was configured.
    snap.capturesSystemAudio = session->configuration().capturesSystemAudio;
    snap.recordingSince = startedAt;
    // The event is this recording's before the snapshot tells anyone that it runs.
    setMeetingEvent(event);
    setSnapshot(snap);
    if (candidate) {
        const auto it = m_callObservations.constFind(candidate->bundleID);
        if (it != m_callObservations.cend()) {
            // Copied out of the container first, so the values stay valid even if tracking changes
            // the observations. The observation keeps its own time, not the time of the commit.
            const Observation o = *it;
            trackMeetingObservation(o.value, o.at);
        }
    }
    m_systemAudioWarned = false;
    m_systemAudioHeard = false;
    setOthersInaudible(false);
    m_startAttemptID.reset();
    m_automaticStartPending = false;
    // The flag records that the hold was taken; endCallTracking or the destructor gives it back,
    // whichever comes first.
    if (m_deps.holdRecordingActivity) {
        m_deps.holdRecordingActivity(true);
        m_activityHeld = true;
    }
    if (m_deps.setHoldersRecording)
        m_deps.setHoldersRecording(true);
    // The detector's whole answer: a recording, started by hand or not, resets the ignored offers
    // that would otherwise lead to "Stop suggesting notes?", and an offer or countdown still on
    // screen goes (the detector is done with the call, so nothing else would take it down).
    applyDetectorEffects(
        m_detector.handle(MeetingDetector::Event::of(MeetingDetector::Event::Kind::RecordingStarted), seconds(startedAt)));
    reconcileCalls();
    requestCallScan();

    // Without an event of its own the recording's event is looked up.
    if (!event)
        startRecordingCalendarLookup(meetingID, candidate, startedAt);
    {
        // The event's meeting page is the default, but a start by a join uses the page that was
        // joined, provided the request is still the same one.
        std::optional<MeetingCatalog::PageMatch> page = event ? event->meeting : std::nullopt;
        if (source.kind == StartSource::Kind::Join && m_joinRequest && m_joinRequest->id == source.joinID)
            page = m_joinRequest->meeting;
        startSpeakerCapture(meetingID, page);
    }
    if (snap.capturesSystemAudio && m_deps.isSystemAudioConfirmed && !m_deps.isSystemAudioConfirmed())
        present(MeetingNotice::of(NoticeKind::SystemAudioCheck));
    // Last: what the recorder reported while it started (a disk that refused the first segments)
    // may stop the recording at once, and its card is the one that stays.
    observeRecorderEvents(session);
    // A dictation may have begun while the recorder was starting, when there was no m_session to
    // pause, so it is applied to the new session now.
    if (m_dictating) {
        auto pausing = session->pauseForDictation();
        co_await pausing;
        if (!self)
            co_return;
    }
    rescheduleTimer();

    if (m_deps.meetingStarted) {
        MeetingStore *store = m_deps.store;
        // The hook gets the record as stored, title and event included. If it cannot be read the
        // hook is skipped and the recording goes on.
        auto reading = store->run([meetingID](MeetingStore &st) { return st.record(meetingID); });
        Result<MeetingRecord> record = co_await reading;
        if (!self)
            co_return;
        if (record) {
            auto telling = m_deps.meetingStarted(*record);
            co_await telling;
            if (!self)
                co_return;
        }
    }
    qCInfo(lcMeetingCoordinator).noquote()
        << QStringLiteral("Meeting notes started (%1)").arg(candidate ? QStringLiteral("detected") : QStringLiteral("by hand"));
    // Both ids are normally cleared by the commit already, so this changes nothing then; an id
    // belonging to a newer start does not match and stays.
    cleanUpStart(attempt, false);
}

void MeetingCoordinator::presentModelsNotice()
{
    // A gate that is absent or cannot report gives Unknown, which leads to the general notice
    // without a download size.
    const auto status = modelsGate && modelsGate->status ? modelsGate->status() : MeetingModelsGate::Status::Unknown;
    if (status == MeetingModelsGate::Status::Downloading) {
        present(MeetingNotice::of(NoticeKind::ModelsDownloading));
        return;
    }
    // The size is asked for just when the models are missing. That status can come from an
    // existing gate alone, so the pointer is valid when downloadBytes is read.
    MeetingNotice notice = MeetingNotice::modelsNeeded(
        status == MeetingModelsGate::Status::Missing && modelsGate->downloadBytes ? modelsGate->downloadBytes() : std::nullopt);
    notice.downloadFailed = status == MeetingModelsGate::Status::Failed;
    present(notice);
}

void MeetingCoordinator::cleanUpStart(const QUuid &attempt, bool failed)
{
    // Notes whether this attempt still owned anything. A late clean-up of an attempt that was
    // replaced finds neither id and must not start another scan.
    bool applied = false;
    if (m_startAttemptID == attempt) {
        m_startAttemptID.reset();
        m_automaticStartPending = false;
        applied = true;
    }
    if (m_startingCaptureID == attempt) {
        m_startingCaptureID.reset();
        // Completes what cancelPendingStart began: it left Finishing while the recorder was
        // starting, and by now that recorder has been stopped.
        if (!m_session && m_state == State::Finishing)
            setState(State::Idle);
        applied = true;
    }
    if (failed && applied) {
        reconcileCalls();
        requestCallScan();
        rescheduleTimer();
    }
}

// ---- Stopping and finishing -------------------------------------------------------------------

QCoro::Task<void> MeetingCoordinator::stop(MeetingCaptureJournal::StopReason reason)
{
    // Cancelling comes before the guard, so a stop during a start works too: the start loses its
    // id, and the guard then returns because no session exists. For a committed recording the
    // cancellation leaves the state alone.
    m_joinRequest.reset();
    cancelPendingStart();
    if ((m_state != State::Recording && m_state != State::Paused) || !m_session || !m_snapshot)
        co_return;
    QPointer<MeetingCoordinator> self(this);
    // Set before the first suspension, so a second stop that arrives meanwhile returns at the
    // guard above.
    setState(State::Finishing);
    const QUuid id = m_snapshot->id;
    std::shared_ptr<MeetingSession> session = m_session;
    auto [polling, evidence] = stopSpeakerCapture();
    // Processing reads the evidence: the finish hands the meeting over only after it is written.
    QFuture<void> evidenceWritten = launch(finishSpeakerCapture(polling, evidence, id));
    // Done before waiting for the recorder, so the end detector is gone and cannot ask for another
    // stop while this one runs.
    endCallTracking();
    auto stopping = session->stopCapture(reason);
    MeetingCaptureJournal journal = co_await stopping;
    if (!self)
        co_return;
    // The finish goes by why the recording stopped, also when the recorder could not save it.
    journal.stopReason = reason;
    // Registered before m_session is let go, so the meeting stays known: discard finds its session
    // here, and recovery leaves it alone.
    m_finishingSessions.insert(id, session);
    m_session.reset();
    setSnapshot(std::nullopt);
    updateRecordedSeconds(std::nullopt);
    // Idle is reached while the transcription may still be going, so a new recording can start
    // beside the finish of the old one. That is why the finishing maps are keyed by meeting.
    setState(State::Idle);
    reconcileCalls();
    requestCallScan();
    rescheduleTimer();
    m_finishingTasks.insert(id, launch(finishRecording(id, journal, session, evidenceWritten)));
}

QCoro::Task<void> MeetingCoordinator::finishRecording(QUuid id, MeetingCaptureJournal journal,
                                                      std::shared_ptr<MeetingSession> session, QFuture<void> evidenceWritten)
{
    // The store and processor pointers are copied out of the dependencies because the finish
    // carries on even if the coordinator goes away; self is tested at each later use.
    QPointer<MeetingCoordinator> self(this);
    MeetingStore *store = m_deps.store;
    MeetingProcessorPort *processor = m_deps.processor;
    // Called on each way out. An entry left behind would make recovery skip the meeting and keep
    // its session alive.
    const auto removeEntries = [self, id] {
        if (self) {
            self->m_finishingSessions.remove(id);
            self->m_finishingTasks.remove(id);
        }
    };
    // Must come first: the word count and the segment states read below are final only after the
    // transcription has ended.
    auto finishing = session->finishTranscription();
    co_await finishing;
    // Checked after each of the first two waits. A discarded meeting ends here without a card or
    // an enqueue; discard itself waits for this task.
    if (self && self->m_discardedMeetings.contains(id)) {
        removeEntries();
        co_return;
    }
    // The meeting's own timeline says how long it is: a track that never got audio (a source that
    // did not start) has a segment with no start time, which places nothing on it.
    const QString folder = store->meetingFolder(id);
    // The job ignores the store it is given and uses the store's queue just to work out the
    // duration, on copies of the journal and folder.
    auto timing = store->run([journal, folder](MeetingStore &) { return MeetingTrackTimeline(journal, folder).duration(); });
    const double duration = co_await timing;
    if (self && self->m_discardedMeetings.contains(id)) {
        removeEntries();
        co_return;
    }
    const int64_t words = session->transcribedWords();
    const auto records = session->orderedRecords();
    // A pending or failed segment may hold speech that has no text yet, so zero words then does
    // not mean that nothing was said.
    const bool unsettled = std::any_of(records.begin(), records.end(), [](const MeetingSegmentRecord &r) {
        return r.status == MeetingSegmentRecord::Status::Pending || r.status == MeetingSegmentRecord::Status::Failed;
    });
    // A recording the disk cut short (full, or refusing its writes) is kept whatever its length:
    // the user did not end it.
    const bool stoppedByDisk = journal.stopReason == MeetingCaptureJournal::StopReason::LowDiskSpace
                               || journal.stopReason == MeetingCaptureJournal::StopReason::CaptureFailed;
    // Nor is one beside which the user typed notes: they would go with it.
    const bool typed = self && self->holdsTypedNotes && self->holdsTypedNotes(id);
    // All five conditions must hold. Eight seconds without words, fully transcribed, ended by the
    // user and without notes is dropped; the same with one failed segment is kept, and so is a
    // recording of exactly 10 s.
    if (duration < kDiscardBelowSeconds && words == 0 && !unsettled && !stoppedByDisk && !typed) {
        // The notepad saves through the store's queue, and may have moved on to a new meeting with
        // this one's lines still on their way: asked again there, behind any write of them queued
        // before this removal, a file that has landed keeps the meeting after all.
        auto removing = store->run([id](MeetingStore &st) {
            if (st.holdsUserNotes(id))
                return false;
            st.remove(id);
            return true;
        });
        // True means the record was removed. False means notes had arrived after all, and the
        // meeting goes on to the processor like a longer one.
        if (co_await removing) {
            qCInfo(lcMeetingCoordinator).noquote() << LogEvent(QStringLiteral("meeting_discarded_empty"))
                                                          .add(QStringLiteral("meeting"), json::uuidText(id));
            if (self)
                Q_EMIT self->discarded(id);
            removeEntries();
            co_return;
        }
    }
    // Nor was it a mistake, and its card stays. A meeting kept for its typed notes is asked about
    // all the same: throwing them away is then the user's own choice.
    if (self && words < kMistakeBelowWords && !stoppedByDisk)
        self->present(MeetingNotice::startedByMistake(id));
    // The card above is shown before this wait, so a slow write does not delay it. An invalid
    // future stands for no write to wait for.
    if (evidenceWritten.isValid() && !evidenceWritten.isFinished())
        co_await evidenceWritten;
    // The session's queue is handed over with the meeting. The entries are dropped after this, so
    // recovery cannot find the meeting unclaimed in between and enqueue it a second time.
    processor->enqueue(id, session->queue());
    removeEntries();
}

QCoro::Task<void> MeetingCoordinator::discard(QUuid id)
{
    QPointer<MeetingCoordinator> self(this);
    if (const auto session = m_finishingSessions.value(id)) {
        // Marked before the queue is closed: closing may let finishTranscription return, and the
        // finish must find the mark when it resumes.
        m_discardedMeetings.insert(id);
        auto closing = session->closeQueue();
        co_await closing;
        if (!self)
            co_return;
        // Looked up again after the wait, as the finish may have ended and removed its entry. The
        // future is copied because the finish removes the stored one while it is being awaited.
        if (m_finishingTasks.contains(id)) {
            QFuture<void> task = m_finishingTasks.value(id);
            co_await task;
            if (!self)
                co_return;
        }
    }
    // Comes last on purpose. A finish that was past its last check when the mark was set still
    // enqueues the meeting, and this cancels it.
    auto cancelling = m_deps.processor->cancel(id);
    co_await cancelling;
}

QCoro::Task<void> MeetingCoordinator::cancelPendingWork()
{
    QPointer<MeetingCoordinator> self(this);
    // A copy of the keys, since the finishes that discard waits for remove their entries from the
    // map during the loop.
    const QList<QUuid> ids = m_finishingSessions.keys();
    for (const QUuid &id : ids) {
        auto discarding = discard(id);
        co_await discarding;
        if (!self)
            co_return;
    }
    // Also covers meetings that were enqueued without a finishing session, such as recovered ones.
    auto cancelling = m_deps.processor->cancelAll();
    co_await cancelling;
}

QCoro::Task<void> MeetingCoordinator::prepareForQuit()
{
    // Unlike stop, this saves the capture without transcribing or enqueueing. A meeting left
    // neither Ready nor ProcessingFailed is picked up by recoverInterruptedCaptures.
    m_joinRequest.reset();
    cancelPendingStart();
    if (!m_session)
        co_return;
    QPointer<MeetingCoordinator> self(this);
    // The local pointer keeps the session alive across the waits, whatever happens to the member.
    std::shared_ptr<MeetingSession> session = m_session;
    const std::optional<QUuid> id = m_snapshot ? std::optional<QUuid>(m_snapshot->id) : std::nullopt;
    auto [polling, evidence] = stopSpeakerCapture();
    endCallTracking();
    auto stopping = session->stop(MeetingCaptureJournal::StopReason::Quit);
    (void)co_await stopping;
    if (!self)
        co_return;
    if (id) {
        // Awaited here instead of launched, so the evidence is written before the caller regards
        // the quit as prepared.
        auto writing = finishSpeakerCapture(polling, evidence, *id);
        co_await writing;
        if (!self)
            co_return;
    }
    m_session.reset();
    setState(State::Idle);
}

void MeetingCoordinator::endCallTracking()
{
    // Shared by stop and prepareForQuit. The counters are raised, not reset, so that a number
    // taken before the stop no longer matches when a late answer compares it.
    m_callClosure = MeetingCallClosure{};
    ++m_calendarLookup;
    ++m_scanGeneration;
    ++m_eventsGeneration;
    m_endDetector.reset();
    m_meetingHolder.reset();
    m_meetingCandidate.reset();
    m_trackedCallObservation.reset();
    m_terminatedCall.reset();
    if (m_deps.setHoldersRecording)
        m_deps.setHoldersRecording(false);
    if (m_activityHeld) {
        // Cleared before the callback, so the destructor or a nested call does not release the
        // activity twice.
        m_activityHeld = false;
        if (m_deps.holdRecordingActivity)
            m_deps.holdRecordingActivity(false);
    }
    (void)m_detector.handle(MeetingDetector::Event::of(MeetingDetector::Event::Kind::RecordingStopped), seconds(now()));
    setWordsSoFar(0);
    setOthersInaudible(false);
}

// ---- Pausing ------------------------------------------------------------------------------------

QCoro::Task<void> MeetingCoordinator::pause()
{
    if (m_state != State::Recording || !m_session)
        co_return;
    // Set before the recorder is asked, so a second pause during the wait returns at the guard.
    setState(State::Paused);
    invalidateSpeakerObservation();
    const QDateTime at = now();
    if (m_snapshot) {
        Snapshot snap = *m_snapshot;
        // Must run before recordingSince is cleared, because the sum reads it: 60 s from before
        // plus 30 s running gives 90, and the reset then freezes the count there.
        snap.recordedBeforePause = snap.recordedSeconds(at);
        snap.recordingSince.reset();
        setSnapshot(snap);
    }
    // A stop during the wait clears m_session; this copy keeps the session alive until the pause
    // has ended.
    std::shared_ptr<MeetingSession> session = m_session;
    auto pausing = session->pauseRecording();
    co_await pausing;
}

QCoro::Task<void> MeetingCoordinator::resume()
{
    if (m_state != State::Paused || !m_session)
        co_return;
    QPointer<MeetingCoordinator> self(this);
    // Here the state changes after the recorder has answered, the reverse of pause, so a refused
    // resume leaves the meeting shown as paused.
    std::shared_ptr<MeetingSession> session = m_session;
    auto resuming = session->resumeRecording();
    Status resumed = co_await resuming;
    if (!self)
        co_return;
    // A stop that ran meanwhile leaves nothing to resume: the recorder refusing to resume a
    // stopped recording is no failure to report.
    if (m_state != State::Paused || m_session != session)
        co_return;
    if (!resumed) {
        qCCritical(lcMeetingCoordinator).noquote()
            << QStringLiteral("Meeting did not resume: %1").arg(resumed.error().message);
        rescheduleTimer();
        co_return;
    }
    setState(State::Recording);
    if (m_snapshot) {
        Snapshot snap = *m_snapshot;
        // Counting starts again from now, which leaves the pause out of the total;
        // recordedBeforePause keeps what came before.
        snap.recordingSince = now();
        setSnapshot(snap);
    }
    disruptEndDetector(QStringLiteral("resume"));
    reconcileCalls();
    rescheduleTimer();
}

// ---- Recovery -----------------------------------------------------------------------------------

QCoro::Task<void> MeetingCoordinator::recoverInterruptedCaptures()
{
    QPointer<MeetingCoordinator> self(this);
    MeetingStore *store = m_deps.store;
    auto loading = store->run([](MeetingStore &st) { return st.loadIndex(); });
    Result<MeetingStore::Index> index = co_await loading;
    // Without a readable index there is no list of meetings to work through, so nothing is
    // recovered in this run.
    if (!self || !index)
        co_return;
    QList<MeetingStore::IndexEntry> entries = index->values();
    // Oldest first; the identifier breaks ties so the order is stable between runs.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        // Comparing the times for inequality first keeps the ordering strict, as std::sort
        // requires.
        return a.startedAt != b.startedAt ? a.startedAt < b.startedAt : a.id.toString() < b.id.toString();
    });
    const QDateTime at = now();
    for (const auto &entry : std::as_const(entries)) {
        // Ready and failed meetings are settled. One in another phase was interrupted somewhere
        // between recording and processing and is taken up again.
        if (entry.phase == MeetingPhase::Ready || entry.phase == MeetingPhase::ProcessingFailed)
            continue;
        // Tested inside the loop, not once before it, because a recording may start or end while
        // an earlier entry is being recovered.
        if (m_snapshot && entry.id == m_snapshot->id)
            continue;
        if (m_finishingSessions.contains(entry.id))
            continue;
        const QString folder = store->meetingFolder(entry.id);
        auto recovering = store->run([folder, at](MeetingStore &) { return MeetingCaptureRecovery::recover(folder, at); });
        (void)co_await recovering;
        if (!self)
            co_return;
        // Enqueued whatever the recovery returned; there is no session left, hence no queue to
        // pass.
        m_deps.processor->enqueue(entry.id, nullptr);
    }
}

// ---- Settings and scheduled starts ---------------------------------------------------------------

void MeetingCoordinator::settingsChanged(std::optional<bool> modelsReady)
{
    const Settings s = settings();
    // The caller may pass a readiness it has just learned, which takes precedence over the gate's
    // own answer.
    const bool ready = modelsReady.value_or(modelsKnownReady());
    // A pending automatic start rests on detection being on, on the choice to start by itself and
    // on ready models. If one of them is gone the start is withdrawn; starts by hand are left
    // alone.
    if (m_automaticStartPending
        && !(s.detectionEnabled && s.whenDetected == MeetingDetector::WhenDetected::Start && ready))
        cancelPendingStart();
    ++m_scanGeneration;
    // Detection needs the setting and ready models. Without the models it still runs during the
    // introduction, as long as nothing was ever recorded: a first call can then be noticed before
    // the download, while a user with earlier recordings gets no detection until the models are
    // ready.
    bool enabled = false;
    if (!s.detectionEnabled)
        enabled = false;
    else if (ready)
        enabled = true;
    else
        enabled = m_deps.introduction && m_deps.introduction() && !m_detector.stats().everRecorded;
    MeetingDetector::Settings detectorSettings;
    detectorSettings.enabled = enabled;
    detectorSettings.whenDetected = s.whenDetected;
    applyDetectorEffects(m_detector.apply(detectorSettings, seconds(now())));
    // Reaches a recording that is already running, whose end detector took this setting at its
    // start.
    feedEndDetector(MeetingEndDetector::Event::updateStopWhenCallEnds(s.stopWhenCallEnds));
    reconcileCalls();
    requestCallScan();
    rescheduleTimer();
}

void MeetingCoordinator::scheduleStart(const MeetingCandidate &candidate, StartSource source)
{
    if (m_state != State::Idle)
        return;
    // A start by hand, a confirmed call or a join in progress keeps its place; a pending automatic
    // one gives way to the new request.
    if (m_startAttemptID && !m_automaticStartPending)
        return;
    if (m_scheduledStart || m_startAttemptID)
        cancelPendingStart();
    // Has to follow the cancellation above, which clears this flag.
    m_automaticStartPending = source.kind == StartSource::Kind::Automatic;
    // The flag is shared by the member, the queued call and the coroutine. Its value tells them
    // that the start was cancelled, and the pointer's identity tells whether m_scheduledStart
    // still belongs to this request.
    auto cancelled = std::make_shared<bool>(false);
    m_scheduledStart = cancelled;
    QPointer<MeetingCoordinator> self(this);
    // After the current work on the main thread, as a task of its own.
    QMetaObject::invokeMethod(this, [self, cancelled, candidate, source] {
        if (!self || *cancelled)
            return;
        (void)[](QPointer<MeetingCoordinator> self, std::shared_ptr<bool> cancelled, MeetingCandidate candidate,
                 StartSource source) -> QCoro::Task<void> {
            // Tested again because other events may have run between queueing and this call, and
            // one of them may have begun a recording.
            if (self->m_state == State::Idle && !self->m_startAttemptID) {
                auto starting = self->start(candidate, std::nullopt, source);
                co_await starting;
                if (!self || *cancelled)
                    co_return;
                // The request is used up once its start has ended, successful or not. A newer
                // request has another id and is left in place.
                if (source.kind == StartSource::Kind::Join && self->m_joinRequest && self->m_joinRequest->id == source.joinID)
                    self->m_joinRequest.reset();
                // start returns in the same way after a failure, so the state shows whether it
                // worked. The system audio card is not replaced, as it asks the user to check
                // something.
                if (source.kind == StartSource::Kind::Automatic && self->m_state == State::Recording
                    && !(self->m_notice && self->m_notice->kind == NoticeKind::SystemAudioCheck))
                    self->present(MeetingNotice::of(NoticeKind::AutoStarted));
            }
            // Cleared just when it is still this request's flag; a later request may have put its
            // own there.
            if (self && !*cancelled && self->m_scheduledStart == cancelled)
                self->m_scheduledStart.reset();
        }(self, cancelled, candidate, source);
    }, Qt::QueuedConnection);
}

void MeetingCoordinator::cancelPendingStart()
{
    // Stops a request that is still queued, and tells a coroutine already running to leave out its
    // follow-up steps.
    if (m_scheduledStart) {
        *m_scheduledStart = true;
        m_scheduledStart.reset();
    }
    m_automaticStartPending = false;
    if (!m_startAttemptID)
        return;
    // The running start learns of this at its next stillWanted check and then cleans up its own
    // record and recorder.
    m_startAttemptID.reset();
    // With a session the recording is committed and is ended by stop. In a state other than
    // Recording the start had changed nothing visible yet.
    if (m_session || m_state != State::Recording)
        return;
    // If the recorder is being started, Finishing keeps new starts out until cleanUpStart sets
    // Idle. Before that point no recorder runs, and Idle can be shown at once.
    setState(m_startingCaptureID ? State::Finishing : State::Idle);
}

} // namespace qh

#include "moc_MeetingCoordinator.cpp"
