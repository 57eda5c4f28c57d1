#pragma once

#include "shell/DictationState.h"
#include "shell/NoticeTiming.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "meetings/calendar/MeetingCalendarEvent.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/coordinator/MeetingNotice.h"
#include "meetings/coordinator/MeetingSession.h"
#include "meetings/detection/MeetingAudioSnapshot.h"
#include "meetings/detection/MeetingCallClosure.h"
#include "meetings/detection/MeetingCallObservation.h"
#include "meetings/detection/MeetingDetector.h"
#include "meetings/detection/MeetingEndDetector.h"
#include "meetings/records/MeetingRecord.h"
#include "meetings/speakers/MeetingManualSpeakerBinding.h"
#include "meetings/speakers/MeetingSpeakerEvidence.h"

#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class MeetingStore;
class MeetingProcessorPort;
struct MeetingSeriesKey;

// Readiness of the meeting speech models as the meetings setup sees it.
struct MeetingModelsGate {
    enum class Status { Missing, Downloading, Failed, Unknown, Ready };
    std::function<QCoro::Task<bool>()> isReady;
    std::function<bool()> isKnownReady;
    std::function<Status()> status;
    std::function<std::optional<qint64>()> downloadBytes; // the size while missing, when known
    std::function<void()> download;
    std::function<void()> openSetup;
};

// The one main-thread object that turns call detection into meeting recordings: it feeds the
// call detector and the end detector, shows the notice card, starts, pauses, resumes and stops
// the recording session, hands finished meetings to processing and pauses meeting
// transcription while the user dictates.
//
// Thread: main thread only. Its asynchronous operations are coroutines that re-check the
// coordinator's stamps (start attempt, scan generation, notice epoch, end-detector revision)
// after every await; detached work holds it through a QPointer. Deadlines are served by one
// delayed call of the clock, re-armed by rescheduleTimer().
class MeetingCoordinator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingCoordinator)

public:
    enum class State { Idle, Recording, Paused, Finishing };
    static QString stateName(State state);

    struct StartSource {
        enum class Kind { Join, Manual, ConfirmedCall, Automatic };
        Kind kind = Kind::Manual;
        QUuid joinID; // join
        bool operator==(const StartSource &) const = default;
        static StartSource of(Kind kind) { return {kind, {}}; }
        static StartSource join(const QUuid &id) { return {Kind::Join, id}; }
    };

    struct Snapshot {
        QUuid id;
        QDateTime startedAt;
        std::optional<QString> title;
        std::optional<QString> appName;
        std::optional<QString> providerID;
        bool capturesSystemAudio = true;
        double recordedBeforePause = 0;
        std::optional<QDateTime> recordingSince;
        bool operator==(const Snapshot &) const = default;
        double recordedSeconds(const QDateTime &now) const;
    };

    struct Settings {
        bool detectionEnabled = true;
        MeetingDetector::WhenDetected whenDetected = MeetingDetector::WhenDetected::Ask;
        bool stopWhenCallEnds = true;
        double maximumLength = 14400;
        QStringList languages;
        bool capturesSystemAudio = true;
        bool calendarEnabled = false;
        double reminderLead = 0;
        bool operator==(const Settings &) const = default;
    };

    struct JoinRequest {
        QUuid id;
        MeetingCatalog::PageMatch meeting;
        QDateTime expires;
        QList<MeetingCandidate> priorCalls;
        bool starting = false;
    };

    enum class NoticeHold { Pointer, Dictation };

    struct Dependencies {
        MeetingStore *store = nullptr;
        MeetingProcessorPort *processor = nullptr;
        // A new session for the configuration, recording the given call's process.
        std::function<std::shared_ptr<MeetingSession>(const MeetingSession::Configuration &,
                                                      const std::optional<MicrophoneHolder> &)> makeSession;
        std::function<Settings()> settings;
        std::function<MeetingDetector::Stats()> detectorStats;
        std::function<void(const MeetingDetector::Stats &)> saveDetectorStats;
        std::function<void()> turnOffSuggestions;
        std::function<void()> systemAudioConfirmed;
        std::function<bool()> isSystemAudioConfirmed;
        // Opens a link the user joins; only ever given https links. False when nothing on the
        // desktop could open it (no web browser).
        std::function<bool(const QUrl &)> openURL;
        // Puts text on the clipboard: the link of a join that no browser opened.
        std::function<void(const QString &)> copyText;
        std::function<bool()> introduction;
        std::function<void()> markIntroduced;
        std::function<QCoro::Task<void>(QUuid)> cancelNotes;
        std::function<QCoro::Task<void>(MeetingRecord)> meetingStarted;
        // The wall clock of every stamp; the clock's own wall time when unset.
        std::function<QDateTime()> now;
        std::function<std::optional<QString>()> frontmostCallApp;
        std::function<QCoro::Task<MeetingCallObservation>(MeetingCandidate, AXReadBudget)> observeCall;
        std::function<QList<MeetingCandidate>()> runningCallApplications;
        // The name the desktop shows for an application id (its desktop entry's); none when it
        // knows none. Names a call whose service the catalogue does not know; unset: the id.
        std::function<std::optional<QString>(const QString &)> applicationName;
        // Holds (true) or releases the system activity of a recording: keeps the session from
        // idling and gives a sleep time to stop the capture first.
        std::function<void(bool)> holdRecordingActivity;
        // Tells the holders monitor whether a recording runs.
        std::function<void(bool)> setHoldersRecording;
        std::function<void()> refreshHolders;
        // The contact the call application shows speaking now (none: nobody known); the token
        // is cancelled once the answer is no longer wanted. Unset: no speaker evidence is gathered.
        std::function<QCoro::Task<std::optional<QUuid>>(MeetingSpeakerCall, CancellationToken)> speakerEvidence;
        // The capture clock in nanoseconds, the time base of the evidence; the capture's own
        // host clock when unset.
        std::function<quint64()> hostNanos;
        // The calendar's events around an instant, for reminders; unset: no calendar is read.
        std::function<QCoro::Task<QList<MeetingCalendarEvent>>(QDateTime)> calendarEvents;
    };

    MeetingCoordinator(Dependencies dependencies, Clock &clock, QObject *parent = nullptr);
    ~MeetingCoordinator() override;

    // Published state.
    State state() const { return m_state; }
    const std::optional<Snapshot> &snapshot() const { return m_snapshot; }
    const std::optional<meetings::MeetingNotice> &notice() const { return m_notice; }
    const std::optional<NoticeTimeline> &noticeTimeline() const { return m_noticeTimeline; }
    int wordsSoFar() const { return m_wordsSoFar; }
    int recordedSeconds() const { return m_recordedSeconds; }
    bool callInProgress() const { return m_callInProgress; }
    bool othersInaudible() const { return m_othersInaudible; }
    const std::shared_ptr<MeetingSession> &session() const { return m_session; }
    const std::optional<MicrophoneHolder> &meetingHolder() const { return m_meetingHolder; }

    // Hooks installed by the feature. allowSystemAudioOverride is the cards' "Allow…": the
    // setup's system-audio check (unset: the card only closes).
    std::function<void()> allowSystemAudioOverride;
    std::optional<MeetingModelsGate> modelsGate;
    // The number of tasks still open from the previous meeting of a calendar series, before the
    // given start; 0 when unset.
    std::function<QCoro::Task<int>(MeetingSeriesKey, QDateTime)> openTasksLastTime;
    // Whether the user typed notes for the meeting, saved or not yet: a short recording in which
    // nothing was said is kept for them rather than thrown away. Unset: never.
    std::function<bool(const QUuid &)> holdsTypedNotes;

    // Starting, stopping, pausing. A start for a calendar event takes the event's title and
    // calendar facts (its series, so its folders, and its attendees) and is that event's
    // recording from the commit on; without one the event is looked up by the start time.
    QCoro::Task<void> start(std::optional<MeetingCandidate> candidate, std::optional<MeetingCalendarEvent> event,
                            StartSource source);
    QCoro::Task<void> stop(MeetingCaptureJournal::StopReason reason);
    QCoro::Task<void> pause();
    QCoro::Task<void> resume();
    QCoro::Task<void> discard(QUuid id);
    // Abandons every meeting still being finished and the processor's queued work.
    QCoro::Task<void> cancelPendingWork();
    QCoro::Task<void> prepareForQuit();
    QCoro::Task<void> recoverInterruptedCaptures();
    bool isFinishing(const QUuid &id) const { return m_finishingSessions.contains(id); }

    // Notices.
    QCoro::Task<void> handle(meetings::MeetingNoticeAction action);
    void present(const meetings::MeetingNotice &notice);
    void setNoticeHold(NoticeHold hold, bool active);
    void showNotesReady(const QUuid &meetingID, const std::optional<QString> &title);
    // The disk has room again for the meeting it cut short: that meeting's card "The disk is
    // full" leaves (another meeting's stays).
    void diskSpaceReturned(const QUuid &meetingID);

    // Settings and starts.
    void settingsChanged(std::optional<bool> modelsReady);
    void scheduleStart(const MeetingCandidate &candidate, StartSource source);
    void cancelPendingStart();

    // Calls.
    void holdersDidChange(const MeetingAudioSnapshot &snapshot);
    QList<MeetingCandidate> currentCalls() const;
    void requestCallScan();
    void startWatchingCallApps();
    void stopWatchingCallApps();
    void applicationActivated();
    void applicationTerminated(const QString &bundleID, qint32 pid);
    bool isCurrentCall(const MeetingCandidate &candidate) const;
    bool automaticStartStillWanted(const std::optional<MeetingCandidate> &candidate) const;
    QCoro::Task<bool> confirmCallEnded();
    double callPollInterval() const;
    void reconcileCalls();

    // The calendar event of a recording. calendarEvent(): the event of a call (none without a
    // candidate: the unlinked events) around an instant, while the calendar is used.
    QCoro::Task<std::optional<MeetingCalendarEvent>> calendarEvent(std::optional<MeetingCandidate> candidate, QDateTime at);
    // Looks the new recording's event up and, while it is still the recording, names the meeting
    // after it and stores its calendar facts; a later recording's lookup replaces it.
    void startRecordingCalendarLookup(QUuid meetingID, std::optional<MeetingCandidate> candidate, QDateTime startedAt);
    // Stores the event's facts (and the title they give) in the meeting's record.
    QCoro::Task<Result<MeetingRecord>> applyCalendarEvent(std::optional<MeetingCalendarEvent> event,
                                                          std::optional<QString> fallbackTitle, QUuid meetingID);
    // The record's side of it: a recording or paused record takes the event's facts as a whole;
    // the title follows unless the user typed one or an event gave one before.
    static void applyCalendarEvent(MeetingRecord &record, const std::optional<MeetingCalendarEvent> &event,
                                   const QString &eventTitle, const std::optional<QString> &title);
    // Whether the event is the one being recorded now.
    bool isRecording(const MeetingCalendarEvent &event) const;
    // The running snapshot's title, when the snapshot is this meeting's.
    void updateTitle(const std::optional<QString> &title, const QUuid &id);
    const std::optional<QString> &meetingEventID() const { return m_meetingEventID; }

    // Calendar reminders: a check every 30 s for the life of the coordinator, started once;
    // each event is reminded of at most once per run.
    void startReminders();
    bool remindersRunning() const { return m_remindersStarted; }
    QCoro::Task<void> checkReminders();

    // Dictation and the system.
    void setDictationPhase(DictationPhase phase);
    void systemWillSleep();
    void systemDidWake();

    // Speaker evidence of the recording: the call whose active speaker may be read now.
    std::optional<MeetingSpeakerCall> speakerCandidate(const QUuid &meetingID);
    const MeetingSpeakerCapture &speakerCapture() const { return m_speakerCapture; }
    quint64 speakerObservationGeneration() const { return m_speakerObservationGeneration; }

    // The timer: re-armed after every change that may move a deadline.
    void rescheduleTimer();
    void tick();

    // For tests: the detectors and a few stamps.
    const MeetingDetector &detector() const { return m_detector; }
    const std::optional<MeetingEndDetector> &endDetector() const { return m_endDetector; }
    const std::optional<JoinRequest> &joinRequest() const { return m_joinRequest; }
    const std::optional<MeetingCandidate> &meetingCandidate() const { return m_meetingCandidate; }
    quint64 scanGeneration() const { return m_scanGeneration; }
    bool isScanning() const { return m_scanning; }
    bool isDictating() const { return m_dictating; }
    std::optional<double> timerDelay() const { return m_timerDelay; }
    const QHash<QString, quint64> &callEpisodes() const { return m_callEpisodes; }
    const QSet<QUuid> &discardedMeetings() const { return m_discardedMeetings; }

Q_SIGNALS:
    void stateChanged();
    void snapshotChanged();
    void noticeChanged();
    void wordsSoFarChanged();
    void recordedSecondsChanged();
    void callInProgressChanged();
    void othersInaudibleChanged();
    // The calendar event of the recording became known or went (see isRecording()).
    void meetingEventChanged();
    // A meeting the user or the finish step discarded.
    void discarded(const QUuid &id);

private:
    struct Observation {
        MeetingCallObservation value;
        QDateTime at;
    };
    class StartCancelled;

    QDateTime now() const;
    static double seconds(const QDateTime &date);
    std::optional<MeetingApp> applicationOf(const std::optional<MeetingCandidate> &candidate) const;
    void setState(State state);
    void setSnapshot(std::optional<Snapshot> snapshot);
    void setNotice(std::optional<meetings::MeetingNotice> notice);
    void setWordsSoFar(int words);
    void updateRecordedSeconds(std::optional<double> seconds);
    void setOthersInaudible(bool value);
    void restartNoticeTimeline(const QDateTime &at);
    bool modelsKnownReady() const;
    // The card that says what the models lack: their download running, stopped, or still due.
    void presentModelsNotice();
    Settings settings() const;

    void applyDetectorEffects(const MeetingDetector::Effects &effects);
    void applyEndDetectorEffects(const MeetingEndDetector::Effects &effects);
    void feedEndDetector(const MeetingEndDetector::Event &event);
    // A disruption of the capture (a resume, a wake, a recorder's lost or returning source), logged with its cause.
    void disruptEndDetector(const QString &cause);
    QCoro::Task<void> carryOutStop(std::optional<QUuid> meetingID, std::optional<quint64> revision, bool maximumLength);

    bool stillWanted(const QUuid &attempt, const std::optional<MeetingCandidate> &candidate, const StartSource &source) const;
    std::optional<MeetingCandidate> joinedCall(const JoinRequest &request, const QList<MeetingCandidate> &calls) const;
    void cleanUpStart(const QUuid &attempt, bool failed);
    void endCallTracking();
    QCoro::Task<void> finishRecording(QUuid id, MeetingCaptureJournal journal, std::shared_ptr<MeetingSession> session,
                                      QFuture<void> evidenceWritten);
    void observeRecorderEvents(const std::shared_ptr<MeetingSession> &session);
    void handleRecorderEvent(const MeetingRecorder::Event &event);

    static QFuture<void> launch(QCoro::Task<void> task);
    void startSpeakerCapture(const QUuid &meetingID, const std::optional<MeetingCatalog::PageMatch> &event);
    std::pair<QFuture<void>, MeetingSpeakerEvidence> stopSpeakerCapture();
    QCoro::Task<void> finishSpeakerCapture(QFuture<void> task, MeetingSpeakerEvidence evidence, QUuid meetingID);
    static QCoro::Task<void> pollSpeakers(QPointer<MeetingCoordinator> self, QUuid meetingID, CancellationToken cancel);
    // Drops a reading in flight and cuts the running span.
    void invalidateSpeakerObservation();
    quint64 hostNanos() const;

    bool calendarLookupCurrent(quint64 lookup, const QUuid &meetingID) const;
    void setMeetingEvent(const std::optional<MeetingCalendarEvent> &event);
    void adoptCalendarEvent(const MeetingCalendarEvent &event, const MeetingRecord &updated);
    static QCoro::Task<void> recordingCalendarLookup(QPointer<MeetingCoordinator> self, quint64 lookup, QUuid meetingID,
                                                     std::optional<MeetingCandidate> candidate, QDateTime startedAt);
    static QCoro::Task<void> reminderLoop(QPointer<MeetingCoordinator> self, CancellationToken token);
    static QCoro::Task<void> refreshReminderNotice(QPointer<MeetingCoordinator> self, meetings::MeetingNotice notice,
                                                   quint64 generation, CancellationToken token);

    QCoro::Task<void> runCallScan(QList<MeetingCandidate> candidates, quint64 generation, quint64 number);
    // Resumes once the scan under way, if any, has ended.
    QCoro::Task<void> scanEnded();
    void recordCallObservation(const MeetingCallObservation &observation);
    void trackMeetingObservation(const MeetingCallObservation &observation, const QDateTime &at);
    void rememberProvider(const MeetingCandidate &candidate);
    void refreshOfferTitle(const std::optional<MeetingCandidate> &candidate);
    static QCoro::Task<void> refreshNoticeTitle(QPointer<MeetingCoordinator> self, MeetingCandidate candidate, QUuid request,
                                                meetings::MeetingNotice shown);
    static QCoro::Task<void> saveProvider(QPointer<MeetingCoordinator> self, QUuid meetingID, QString bundleID,
                                          MeetingCatalog::Service service);
    void scheduleCallPoll();
    bool fresh(const QDateTime &at, const QDateTime &now) const;
    static bool sameCallSurface(const MeetingCallSurface &surface, const MeetingCandidate &candidate);
    MeetingCandidate baseCandidate(const MicrophoneHolder &holder) const;
    QCoro::Task<void> updateDictation(bool dictating, QList<std::shared_ptr<MeetingSession>> finishing,
                                      std::shared_ptr<MeetingSession> session);

    Dependencies m_deps;
    Clock &m_clock;

    State m_state = State::Idle;
    std::optional<Snapshot> m_snapshot;
    std::optional<meetings::MeetingNotice> m_notice;
    std::optional<NoticeTimeline> m_noticeTimeline;
    int m_wordsSoFar = 0;
    int m_recordedSeconds = 0;
    bool m_callInProgress = false;
    bool m_othersInaudible = false;

    MeetingDetector m_detector;
    std::optional<MeetingEndDetector> m_endDetector;
    bool m_updatingNoticeTitle = false;
    std::optional<QUuid> m_offerRequestID;
    MeetingCallClosure m_callClosure;
    std::shared_ptr<MeetingSession> m_session;
    std::optional<QUuid> m_startAttemptID;
    std::optional<QUuid> m_startingCaptureID;
    bool m_automaticStartPending = false;
    std::shared_ptr<bool> m_scheduledStart; // the pending scheduled start's cancel flag
    QHash<QUuid, std::shared_ptr<MeetingSession>> m_finishingSessions;
    QHash<QUuid, QFuture<void>> m_finishingTasks;
    QFuture<void> m_dictationUpdate;
    std::optional<MicrophoneHolder> m_meetingHolder;
    QList<MicrophoneHolder> m_holders;
    std::optional<MeetingAudioSnapshot> m_lastAudio;
    bool m_detectionRunning = false;
    bool m_scanning = false;
    std::shared_ptr<bool> m_scanCancel;
    QList<std::shared_ptr<QPromise<void>>> m_scanWaiters;
    bool m_scanAgain = false;
    quint64 m_scanGeneration = 0;
    // Scans are numbered as they start; the number of the last that read the recorded call.
    quint64 m_scansStarted = 0;
    quint64 m_scansFinished = 0;
    quint64 m_trackedScan = 0;
    int m_scanOffset = 0;
    QHash<QString, Observation> m_callObservations;
    std::optional<Observation> m_trackedCallObservation;
    quint64 m_trackedObservationRevision = 0;
    QHash<QString, quint64> m_callEpisodes;
    QSet<QString> m_endedCallEpisodes;
    std::optional<MeetingCandidate> m_meetingCandidate;
    std::optional<MeetingCandidate> m_terminatedCall;
    QSet<QString> m_dismissedOtherCalls;
    std::shared_ptr<void> m_timer;
    std::optional<double> m_timerDelay;
    std::shared_ptr<void> m_pollTimer;
    quint64 m_eventsGeneration = 0;
    bool m_activityHeld = false;
    bool m_dictating = false;
    std::optional<QDateTime> m_noticeShownAt;
    QSet<NoticeHold> m_noticeHolds;
    std::optional<std::tuple<QUuid, std::optional<QString>, QDateTime>> m_pendingNotesReady;
    QSet<QUuid> m_discardedMeetings;
    std::optional<JoinRequest> m_joinRequest;
    qint64 m_noticeEpoch = 0;
    bool m_systemAudioWarned = false;
    bool m_systemAudioHeard = false;
    std::optional<QUuid> m_savingProviderFor;
    MeetingSpeakerCapture m_speakerCapture;
    std::optional<CancellationSource> m_speakerPollingCancel;
    QFuture<void> m_speakerPolling;
    quint64 m_speakerObservationGeneration = 0;
    MeetingManualSpeakerBinding m_manualSpeakerBinding;
    // The recording's calendar lookup (its generation: a newer lookup or the call's end
    // supersedes it) and the event of the current recording with its planned times.
    quint64 m_calendarLookup = 0;
    std::optional<QString> m_meetingEventID;
    std::optional<std::pair<QDateTime, QDateTime>> m_meetingEventTimes;
    bool m_remindersStarted = false;
    QSet<QString> m_remindedEvents;
    quint64 m_reminderRefreshGeneration = 0;
    // Ends the reminder loop and the card's refresh with the coordinator.
    CancellationSource m_reminderCancel;
};

} // namespace qh
