#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/records/MeetingFolders.h"
#include "meetings/speakers/MeetingSpeakerEvidence.h"
#include "meetings/store/MeetingStore.h"
#ifdef QUILLHAVEN_STANDIN_CALL
#include "platform/atspi/AtspiActiveSpeakerReader.h"
#include "platform/atspi/AtspiSpeakerTree.h"
#include "core/StoredJson.h"

#include "../speakers/StandinCallWindow.h"
#endif

#include <QtTest>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

using namespace qh;
using meetings::MeetingNotice;
using meetings::MeetingNoticeAction;
using NoticeKind = MeetingNotice::Kind;
using Reason = MeetingCaptureJournal::StopReason;

namespace {

// A session that records nothing: it logs what the coordinator asks and answers as scripted.
class FakeSession final : public MeetingSession {
public:
    struct Script {
        Status startResult;
        double seconds = 30;
        int64_t words = 30;
        std::vector<MeetingSegmentRecord::Status> records;
        Status resumeResult;
        // The recorder's resume waits for resumeReleased.
        std::shared_ptr<QPromise<void>> resumeReleased;
        bool holdFinish = false;
        // The recorder's start waits for startReleased.
        std::shared_ptr<QPromise<void>> startReleased;
        // The system track's segment was opened but its source never started: no start time, no frames.
        bool systemNeverStarted = false;
    };

    FakeSession(Configuration configuration, Script script) : m_configuration(std::move(configuration)), script(std::move(script))
    {
        m_finish = std::make_shared<QPromise<void>>();
        m_finish->start();
        if (!this->script.holdFinish)
            m_finish->finish();
    }

    const Configuration &configuration() const override { return m_configuration; }
    QCoro::Task<Status> start() override
    {
        log << QStringLiteral("start");
        if (const std::shared_ptr<QPromise<void>> released = script.startReleased) {
            QFuture<void> go = released->future();
            co_await go;
        }
        co_return script.startResult;
    }
    QCoro::Task<void> pauseForDictation() override
    {
        log << QStringLiteral("pauseForDictation");
        co_return;
    }
    QCoro::Task<void> resumeAfterDictation() override
    {
        log << QStringLiteral("resumeAfterDictation");
        co_return;
    }
    QCoro::Task<MeetingCaptureJournal> stop(Reason reason) override
    {
        log << QStringLiteral("stop");
        stoppedWith = reason;
        co_return journal();
    }
    QCoro::Task<MeetingCaptureJournal> stopCapture(Reason reason) override
    {
        log << QStringLiteral("stopCapture");
        stoppedWith = reason;
        co_return journal();
    }
    QCoro::Task<void> finishTranscription() override
    {
        QFuture<void> done = m_finish->future();
        co_await done;
    }
    QCoro::Task<void> closeQueue() override
    {
        log << QStringLiteral("closeQueue");
        if (!m_finish->future().isFinished())
            m_finish->finish();
        co_return;
    }
    QCoro::Task<void> pauseRecording() override
    {
        log << QStringLiteral("pauseRecording");
        co_return;
    }
    QCoro::Task<Status> resumeRecording() override
    {
        log << QStringLiteral("resumeRecording");
        if (const std::shared_ptr<QPromise<void>> released = script.resumeReleased) {
            QFuture<void> go = released->future();
            co_await go;
        }
        co_return script.resumeResult;
    }
    void holdTranscription() override { log << QStringLiteral("hold"); }
    void releaseTranscriptionLater() override { log << QStringLiteral("release"); }
    std::optional<double> secondsSinceLastSpeech() const override { return 0.0; }
    int64_t transcribedWords() const override { return script.words; }
    std::vector<MeetingSegmentRecord> orderedRecords() const override
    {
        std::vector<MeetingSegmentRecord> list;
        for (auto status : script.records) {
            MeetingSegmentRecord r;
            r.status = status;
            list.push_back(r);
        }
        return list;
    }
    std::shared_ptr<AsyncStream<MeetingRecorder::Event>> events() const override { return m_events; }
    std::optional<MeetingRecorder::Levels> levels() const override { return std::nullopt; }
    std::shared_ptr<MeetingTranscriptionQueue> queue() const override { return {}; }

    MeetingCaptureJournal journal() const
    {
        MeetingCaptureJournal j;
        MeetingCaptureJournal::Segment s;
        s.startHostNanos = 5'000'000'000;
        s.frames = static_cast<int64_t>(script.seconds * 16000);
        j.segments.push_back(s);
        if (script.systemNeverStarted) {
            MeetingCaptureJournal::Segment system;
            system.track = MeetingTrack::System;
            j.segments.push_back(system);
        }
        return j;
    }
    void finish() { m_finish->finish(); }

    Configuration m_configuration;
    Script script;
    QStringList log;
    std::optional<Reason> stoppedWith;
    std::shared_ptr<AsyncStream<MeetingRecorder::Event>> m_events = std::make_shared<AsyncStream<MeetingRecorder::Event>>();
    std::shared_ptr<QPromise<void>> m_finish;
};

MicrophoneHolder zoomHolder(bool recording = true, qint32 pid = 4242)
{
    MicrophoneHolder h;
    h.bundleID = QStringLiteral("zoom");
    h.app = {MeetingCatalog::Kind::Conferencing, MeetingCatalog::Service::Zoom};
    h.pid = pid;
    h.mainPID = pid;
    h.isRunningInput = recording;
    h.isRunningOutput = recording;
    return h;
}

// An event of the calendar, minutes from `base`, as the store gives it.
CalendarItem calendarItem(const QString &id, const QDateTime &base, int fromMinute, int toMinute,
                          const std::optional<QString> &link = std::nullopt)
{
    CalendarItem item;
    item.identifier = id;
    item.title = id;
    item.start = base.addSecs(fromMinute * 60);
    item.end = base.addSecs(toMinute * 60);
    if (link)
        item.url = QUrl(*link);
    return item;
}

// "" none (a start by hand), "zoom:123456789" an application with its meeting code, "browser>meet" a
// browser showing a meeting page.
std::optional<MeetingCandidate> callOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    MeetingCandidate c;
    if (text.startsWith(QLatin1String("browser>"))) {
        c.bundleID = QStringLiteral("firefox");
        c.service = MeetingCatalog::Service::Browser;
        c.kind = MeetingCatalog::Kind::Browser;
        c.webProvider = MeetingCatalog::Service::Meet;
        return c;
    }
    const QStringList parts = text.split(u':');
    c.bundleID = QStringLiteral("zoom");
    c.service = MeetingCatalog::Service::Zoom;
    c.kind = MeetingCatalog::Kind::Conferencing;
    if (parts.size() > 1)
        c.code = parts.at(1);
    return c;
}

} // namespace

Q_DECLARE_METATYPE(QList<qh::CalendarItem>)
Q_DECLARE_METATYPE(qh::MeetingModelsGate::Status)
Q_DECLARE_METATYPE(qh::MeetingRecorder::Event::Kind)
Q_DECLARE_METATYPE(qh::Error)
Q_DECLARE_METATYPE(qh::MeetingCaptureJournal::StopReason)
Q_DECLARE_METATYPE(qh::meetings::MeetingNotice::Kind)
Q_DECLARE_METATYPE(std::optional<qh::meetings::MeetingNotice::Kind>)

class tst_MeetingCoordinator : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<DeferredMeetingProcessor> m_processor;
    std::unique_ptr<MeetingCoordinator> m_coordinator;
    FakeSession::Script m_script;
    std::shared_ptr<FakeSession> m_session;
    MeetingCoordinator::Settings m_settings;
    MeetingCallState m_callState = MeetingCallState::Active;
    int m_observations = 0;
    // Every candidate read, in order, and the seconds each read was given.
    QList<MeetingCandidate> m_reads;
    QList<double> m_budgets;
    QList<QUrl> m_opened;
    bool m_activity = false;
    std::optional<QString> m_contextID;
    // The call's window as readings show it, if any.
    std::optional<MeetingCallSurface> m_surface;
    // The meeting page a reading of a browser recognises, if any.
    std::optional<MeetingCatalog::Service> m_pageService;
    // The meeting code a reading finds, if any.
    std::optional<QString> m_callCode;
    // The speaker reader: how long a read takes on the host clock and whom it names.
    bool m_readsSpeakers = false;
    double m_readSeconds = 0.1;
    QUuid m_speaker = QUuid::createUuid();
    int m_speakerReads = 0;
    quint64 m_hostOffset = 0;
    // A real speaker reader in place of the scripted one.
    std::function<QCoro::Task<std::optional<QUuid>>(MeetingSpeakerCall, CancellationToken)> m_speakerEvidence;
    // The calendar of the reminders.
    std::optional<QList<MeetingCalendarEvent>> m_events;
    int m_calendarReads = 0;
    // Holds the calendar's answer until finished; and each record the library was given.
    std::shared_ptr<QPromise<void>> m_calendarHold;
    QList<MeetingRecord> m_started;
    // Whether the desktop has a web browser to open links with, and what was copied.
    bool m_hasBrowser = true;
    QStringList m_copied;
    // The prompt statistics kept between launches.
    MeetingDetector::Stats m_stats;
    std::optional<MeetingDetector::Stats> m_savedStats;
    // How often the microphone holders were asked for again.
    int m_holderRefreshes = 0;
    // The desktop's names of applications, by id.
    QHash<QString, QString> m_appNames;
    // How long a reading of a call takes on the clock.
    double m_callReadSeconds = 0;
    bool m_callComplete = true; // whether the fake reading of a call read all it needed
    // Once set, a candidate not yet tied to a window reads the application's other window (its
    // home), in which no call shows; while the gate is set, such a reading waits for it.
    std::optional<QString> m_homeContextID;
    std::shared_ptr<QPromise<void>> m_homeReadGate;
    // The first-time introduction of meeting notes: still due, and how often it was marked shown.
    bool m_introductionDue = false;
    int m_introduced = 0;
    // Whether the other side was ever heard on this computer, and how often a recording said so.
    bool m_systemAudioKnown = true;
    int m_systemAudioConfirmations = 0;
    // Call applications running without holding audio.
    QList<MeetingCandidate> m_runningApps;
    // How far the coordinator's wall clock runs ahead of the test clock: a deadline passed
    // without its timer having fired.
    qint64 m_wallAheadMs = 0;

    // The fixture's store, processor and settings, for a coordinator that only scans calls.
    MeetingCoordinator::Dependencies scanDependencies()
    {
        MeetingCoordinator::Dependencies deps;
        deps.store = m_store.get();
        deps.processor = m_processor.get();
        deps.settings = [this] { return m_settings; };
        return deps;
    }

    static MeetingCandidate zoomCall()
    {
        MeetingCandidate zoom;
        zoom.bundleID = QStringLiteral("zoom");
        zoom.kind = MeetingCatalog::Kind::Conferencing;
        zoom.service = MeetingCatalog::Service::Zoom;
        zoom.mainPID = 4242;
        return zoom;
    }

    MeetingCoordinator &make()
    {
        MeetingCoordinator::Dependencies deps;
        deps.now = [this] { return m_clock->wallNow().addMSecs(m_wallAheadMs); };
        deps.store = m_store.get();
        deps.processor = m_processor.get();
        deps.makeSession = [this](const MeetingSession::Configuration &c, const std::optional<MicrophoneHolder> &) {
            m_session = std::make_shared<FakeSession>(c, m_script);
            return std::shared_ptr<MeetingSession>(m_session);
        };
        deps.settings = [this] { return m_settings; };
        deps.isSystemAudioConfirmed = [this] { return m_systemAudioKnown; };
        deps.systemAudioConfirmed = [this] { ++m_systemAudioConfirmations; };
        deps.runningCallApplications = [this] { return m_runningApps; };
        deps.openURL = [this](const QUrl &url) {
            m_opened << url;
            return m_hasBrowser;
        };
        deps.copyText = [this](const QString &text) { m_copied << text; };
        deps.holdRecordingActivity = [this](bool on) { m_activity = on; };
        deps.refreshHolders = [this] { ++m_holderRefreshes; };
        deps.applicationName = [this](const QString &id) -> std::optional<QString> {
            return m_appNames.contains(id) ? std::optional(m_appNames.value(id)) : std::nullopt;
        };
        deps.observeCall = [this](MeetingCandidate candidate, AXReadBudget budget) -> QCoro::Task<MeetingCallObservation> {
            ++m_observations;
            m_reads << candidate;
            m_budgets << std::chrono::duration<double>(budget.deadline - m_clock->now()).count();
            const bool home = m_homeContextID && !candidate.contextID;
            if (m_callReadSeconds > 0) {
                auto reading = m_clock->sleep(std::chrono::milliseconds(qint64(m_callReadSeconds * 1000)));
                co_await reading;
            }
            if (const std::shared_ptr<QPromise<void>> gate = home ? m_homeReadGate : nullptr) {
                QFuture<void> released = gate->future();
                co_await released;
            }
            MeetingCallObservation o;
            o.candidate = candidate;
            o.state = home ? MeetingCallState::Unknown : m_callState;
            o.isComplete = m_callComplete;
            o.mainPID = candidate.mainPID;
            o.contextID = home ? m_homeContextID : m_contextID;
            o.candidate.contextID = o.contextID;
            if (m_surface)
                o.candidate.surface = m_surface;
            if (o.candidate.kind == MeetingCatalog::Kind::Browser)
                o.candidate.webProvider = m_pageService;
            if (m_callCode)
                o.candidate.code = m_callCode;
            co_return o;
        };
        deps.hostNanos = [this] { return quint64(m_clock->now().count()) + m_hostOffset; };
        if (m_readsSpeakers)
            deps.speakerEvidence = [this](MeetingSpeakerCall, CancellationToken) -> QCoro::Task<std::optional<QUuid>> {
                ++m_speakerReads;
                m_hostOffset += quint64(m_readSeconds * 1e9);
                co_return m_speaker;
            };
        if (m_speakerEvidence)
            deps.speakerEvidence = m_speakerEvidence;
        if (m_events)
            deps.calendarEvents = [this](QDateTime) -> QCoro::Task<QList<MeetingCalendarEvent>> {
                ++m_calendarReads;
                if (std::shared_ptr<QPromise<void>> hold = m_calendarHold) {
                    QFuture<void> released = hold->future();
                    co_await released;
                }
                co_return QList<MeetingCalendarEvent>(*m_events); // a copy: co_return moves from what it is given
            };
        deps.meetingStarted = [this](MeetingRecord record) -> QCoro::Task<void> {
            m_started << record;
            co_return;
        };
        deps.detectorStats = [this] { return m_stats; };
        deps.saveDetectorStats = [this](const MeetingDetector::Stats &stats) { m_savedStats = stats; };
        deps.introduction = [this] { return m_introductionDue; };
        deps.markIntroduced = [this] {
            ++m_introduced;
            m_introductionDue = false;
        };
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), *m_clock);
        return *m_coordinator;
    }

    // Moves time on in small steps, letting queued work and the store's replies run.
    void advance(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.1) {
            m_clock->advance(std::chrono::milliseconds(100));
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

    // Watching on, a call application takes the microphone, and up to 10 s for the card.
    void detectACall(MeetingCoordinator &c)
    {
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        for (int i = 0; i < 100 && !c.notice(); ++i)
            advance(0.1);
    }

    QUuid startByHand(MeetingCoordinator &c)
    {
        (void)c.start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        [&] { QTRY_VERIFY(c.snapshot().has_value()); }();
        return c.snapshot() ? c.snapshot()->id : QUuid();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<ManualClock>();
        m_store = std::make_unique<MeetingStore>(m_dir->path(), *m_clock);
        m_processor = std::make_unique<DeferredMeetingProcessor>();
        m_script = {};
        m_settings = {};
        m_callState = MeetingCallState::Active;
        m_observations = 0;
        m_reads.clear();
        m_budgets.clear();
        m_opened.clear();
        m_hasBrowser = true;
        m_copied.clear();
        m_activity = false;
        m_contextID.reset();
        m_surface.reset();
        m_pageService.reset();
        m_callCode.reset();
        m_readsSpeakers = false;
        m_readSeconds = 0.1;
        m_speakerReads = 0;
        m_hostOffset = 0;
        m_speakerEvidence = nullptr;
        m_events.reset();
        m_calendarReads = 0;
        m_calendarHold.reset();
        m_started.clear();
        m_stats = {};
        m_savedStats.reset();
        m_holderRefreshes = 0;
        m_appNames.clear();
        m_callReadSeconds = 0;
        m_callComplete = true;
        m_homeContextID.reset();
        m_homeReadGate.reset();
        m_introductionDue = false;
        m_introduced = 0;
        m_systemAudioKnown = true;
        m_systemAudioConfirmations = 0;
        m_runningApps.clear();
        m_wallAheadMs = 0;
    }
    void cleanup()
    {
        // A recording stopped at a test's end is still being finished: its hand-over waits on the
        // store's replies and must land while the store and the processor still exist.
        for (int i = 0; i < 5 && m_store; ++i) {
            m_store->sync([](MeetingStore &) {});
            QCoreApplication::processEvents();
        }
        m_coordinator.reset();
        m_session.reset();
        m_store.reset();
    }

    void startsIdle()
    {
        MeetingCoordinator &c = make();
        QCOMPARE(c.state(), MeetingCoordinator::State::Idle);
        QVERIFY(!c.snapshot() && !c.notice() && !c.session() && !c.endDetector() && !c.joinRequest());
        QCOMPARE(c.wordsSoFar(), 0);
        QCOMPARE(c.recordedSeconds(), 0);
    }

    void manualStartRecordsAndCounts()
    {
        MeetingCoordinator &c = make();
        const QUuid id = startByHand(c);
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
        QVERIFY(QFileInfo::exists(m_store->meetingFolder(id)));
        QCOMPARE(m_session->configuration().folder, m_store->meetingFolder(id));
        QVERIFY(c.endDetector());
        QCOMPARE(c.endDetector()->source(), MeetingEndDetector::Source::Manual);
        QVERIFY(!c.endDetector()->stopsWhenCallEnds());
        QVERIFY(m_activity);
        advance(3.05);
        QCOMPARE(c.recordedSeconds(), 3);
        QCOMPARE(c.wordsSoFar(), 30);
        // A second start while recording changes nothing.
        (void)c.start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        QCOMPARE(c.snapshot()->id, id);
    }

    void pauseKeepsRecordedTime()
    {
        MeetingCoordinator &c = make();
        startByHand(c);
        advance(2.05);
        (void)c.pause();
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Paused);
        advance(5);
        QCOMPARE(c.recordedSeconds(), 2);
        (void)c.resume();
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Recording);
        advance(1.05);
        QCOMPARE(c.recordedSeconds(), 3);
        QCOMPARE(m_session->log.filter(QStringLiteral("Recording")), QStringList({"pauseRecording", "resumeRecording"}));
    }

    void failedResumeStaysPaused()
    {
        m_script.resumeResult = Error{QStringLiteral("write_failed"), QStringLiteral("capture.json cannot be written"), {}};
        MeetingCoordinator &c = make();
        startByHand(c);
        (void)c.pause();
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Paused);
        QTest::ignoreMessage(QtCriticalMsg, "Meeting did not resume: capture.json cannot be written");
        (void)c.resume();
        QTRY_COMPARE(m_session->log.count(QStringLiteral("resumeRecording")), 1);
        QCOMPARE(c.state(), MeetingCoordinator::State::Paused);
    }

    // The user stops while the recorder is still being resumed: the recorder then refuses to
    // resume a stopped recording, and that is no failure to log.
    void stopDuringResumeLeavesItIdle()
    {
        m_script.resumeReleased = std::make_shared<QPromise<void>>();
        m_script.resumeReleased->start();
        m_script.resumeResult = Error{QStringLiteral("recording_stopped"), QStringLiteral("The recording has stopped."), {}};
        MeetingCoordinator &c = make();
        startByHand(c);
        (void)c.pause();
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Paused);
        auto resuming = c.resume();
        QTRY_COMPARE(m_session->log.count(QStringLiteral("resumeRecording")), 1);
        (void)c.stop(Reason::User);
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        static QStringList critical;
        critical.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtCriticalMsg)
                critical << text;
        });
        m_script.resumeReleased->finish();
        QCoro::waitFor(std::move(resuming));
        qInstallMessageHandler(previous);
        QCOMPARE(critical, QStringList());
        QCOMPARE(c.state(), MeetingCoordinator::State::Idle);
    }

    // What the finish does with a stopped recording: delete it, keep it with a question, or hand it over.
    void finishing_data()
    {
        using S = MeetingSegmentRecord::Status;
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("words");
        QTest::addColumn<QList<S>>("records");
        QTest::addColumn<bool>("systemNeverStarted");
        // The user typed notes beside the recording.
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("mistake");
        QTest::newRow("6 s of silence is deleted")
            << 6.0 << 0 << QList<S>{S::Dropped} << false << false << true << false;
        QTest::newRow("6 s of silence without system audio is deleted")
            << 6.0 << 0 << QList<S>{} << true << false << true << false;
        QTest::newRow("6 s with a failed segment is kept")
            << 6.0 << 0 << QList<S>{S::Failed} << false << false << false << true;
        QTest::newRow("10 s without words is kept") << 10.0 << 0 << QList<S>{} << false << false << false << true;
        QTest::newRow("just under 10 s without words is deleted")
            << 9.99 << 0 << QList<S>{} << false << false << true << false;
        QTest::newRow("15 s without words is kept") << 15.0 << 0 << QList<S>{} << false << false << false << true;
        QTest::newRow("19 words ask whether it was a mistake")
            << 40.0 << 19 << QList<S>{S::Done} << false << false << false << true;
        QTest::newRow("20 words are a meeting") << 40.0 << 20 << QList<S>{S::Done} << false << false << false << false;
        // Deleting it would take the notes unasked; the card asks, and Discard is the user's choice.
        QTest::newRow("6 s of silence with typed notes is kept and asked about")
            << 6.0 << 0 << QList<S>{S::Dropped} << false << true << false << true;
        QTest::newRow("19 words with typed notes ask whether it was a mistake")
            << 40.0 << 19 << QList<S>{S::Done} << false << true << false << true;
    }
    void finishing()
    {
        QFETCH(double, seconds);
        QFETCH(int, words);
        QFETCH(QList<MeetingSegmentRecord::Status>, records);
        QFETCH(bool, systemNeverStarted);
        QFETCH(bool, typed);
        QFETCH(bool, deleted);
        QFETCH(bool, mistake);
        m_script.systemNeverStarted = systemNeverStarted;
        m_script.seconds = seconds;
        m_script.words = words;
        m_script.records = {records.begin(), records.end()};
        MeetingCoordinator &c = make();
        QSignalSpy discarded(&c, &MeetingCoordinator::discarded);
        const QUuid id = startByHand(c);
        // Notes typed for another meeting keep nothing.
        c.holdsTypedNotes = [typed, id](const QUuid &meeting) { return meeting == (typed ? id : QUuid::createUuid()); };
        (void)c.stop(Reason::User);
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        QVERIFY(!c.snapshot());
        QCOMPARE(c.recordedSeconds(), 0);
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(Reason::User));
        QTRY_VERIFY(!c.isFinishing(id));
        QCOMPARE(QFileInfo::exists(m_store->meetingFolder(id)), !deleted);
        QCOMPARE(discarded.count(), deleted ? 1 : 0);
        QCOMPARE(m_processor->handedOver().contains(id), !deleted);
        QCOMPARE(c.notice().has_value() && c.notice()->kind == NoticeKind::StartedByMistake, mistake);
        QVERIFY(!m_activity);
    }

    // The notepad saves through the store's queue and may move on to the next meeting with this
    // one's last lines still on their way: a check on the main thread sees neither the lines nor
    // the file, and the removal queued behind the write must not take them.
    void notesStillOnTheirWayKeepAShortMeeting()
    {
        m_script.seconds = 6.0;
        m_script.words = 0;
        m_script.records = {MeetingSegmentRecord::Status::Dropped};
        MeetingCoordinator &c = make();
        QSignalSpy discarded(&c, &MeetingCoordinator::discarded);
        const QUuid id = startByHand(c);
        MeetingStore *store = m_store.get();
        std::vector<QCoro::Task<Status>> writes;
        c.holdsTypedNotes = [store, id, &writes](const QUuid &meeting) {
            if (meeting == id && writes.empty()) {
                const auto notes = meetingjson::Json::parse(R"([{"id":"n1","text":"Ask about the budget"}])");
                writes.push_back(store->run([notes, id](MeetingStore &s) { return s.writeFile(notes, QStringLiteral("user-notes.json"), id); }));
            }
            return false;
        };
        (void)c.stop(Reason::User);
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        QTRY_VERIFY(!c.isFinishing(id));
        QCOMPARE(writes.size(), size_t(1));
        QVERIFY2(QFileInfo::exists(m_store->meetingFile(id, QStringLiteral("user-notes.json"))), "the typed notes went with the meeting");
        QCOMPARE(discarded.count(), 0);
        QVERIFY(m_processor->handedOver().contains(id));
        // Kept for its notes, it is still asked about: Discard is the user's choice.
        QVERIFY(c.notice() && c.notice()->kind == NoticeKind::StartedByMistake);
    }

    void discardWhileFinishing()
    {
        m_script.holdFinish = true;
        MeetingCoordinator &c = make();
        QSignalSpy discarded(&c, &MeetingCoordinator::discarded);
        const QUuid id = startByHand(c);
        (void)c.stop(Reason::User);
        QTRY_VERIFY(c.isFinishing(id));
        (void)c.handle(MeetingNoticeAction::forMeeting(MeetingNoticeAction::Kind::Discard, id));
        QTRY_VERIFY(!c.isFinishing(id));
        QVERIFY(m_session->log.contains(QStringLiteral("closeQueue")));
        QVERIFY(!m_processor->handedOver().contains(id));
        QTRY_VERIFY(!QFileInfo::exists(m_store->meetingFolder(id)));
        // The library hears of it once the files are gone.
        QTRY_COMPARE(discarded.count(), 1);
        QCOMPARE(discarded.first().first().value<QUuid>(), id);
    }

    // Joining with notes while notes are already being taken only opens the link.
    void aJoinWhileRecordingOnlyOpensTheLink()
    {
        MeetingCoordinator &c = make();
        startByHand(c);
        const QUrl link(QStringLiteral("https://zoom.us/j/123456789"));
        (void)c.handle(MeetingNoticeAction::join(link, true));
        QCOMPARE(m_opened, QList<QUrl>{link});
        QVERIFY(!c.joinRequest());
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
    }

    // A stop with nothing recorded still drops a join that waits for its call.
    void aStopWithNothingRecordedDropsTheJoinRequest()
    {
        MeetingCoordinator &c = make();
        (void)c.handle(MeetingNoticeAction::join(QUrl(QStringLiteral("https://zoom.us/j/123456789")), true));
        QVERIFY(c.joinRequest());
        (void)c.stop(Reason::User);
        QVERIFY(!c.joinRequest());
        QCOMPARE(c.state(), MeetingCoordinator::State::Idle);
    }

    void failedSessionStartKeepsTheMeeting_data()
    {
        QTest::addColumn<Error>("error");
        QTest::addColumn<bool>("card");
        QTest::addColumn<NoticeKind>("kind");
        QTest::newRow("folder gone") << Error{QStringLiteral("no_folder"), QStringLiteral("the folder is gone"), {}} << false
                                     << NoticeKind::WriteFailed;
        QTest::newRow("write refused")
            << Error{QStringLiteral("file_write"), QStringLiteral("The file could not be saved."), QStringLiteral("create: No space left on device")}
            << true << NoticeKind::WriteFailed;
        QTest::newRow("write refused, disk failing")
            << Error{QStringLiteral("file_write"), QStringLiteral("The file could not be saved."), QStringLiteral("write: Input/output error"), EIO}
            << true << NoticeKind::WriteFailed;
        QTest::newRow("write refused, disk full")
            << Error{QStringLiteral("file_write"), QStringLiteral("The file could not be saved."), QStringLiteral("write: No space left on device"), ENOSPC}
            << true << NoticeKind::DiskFull;
        QTest::newRow("folder refused, quota used up")
            << Error{QStringLiteral("file_write"), QStringLiteral("The file could not be saved."), QStringLiteral("mkdir: Disk quota exceeded"), EDQUOT}
            << true << NoticeKind::DiskFull;
    }

    // The kept meeting is finished like a recording the disk cut short rather than left reading
    // "recording" until the next launch, and a start the disk refused says so on its card.
    void failedSessionStartKeepsTheMeeting()
    {
        QFETCH(Error, error);
        QFETCH(bool, card);
        QFETCH(NoticeKind, kind);
        m_script.startResult = error;
        MeetingCoordinator &c = make();
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("Meeting notes did not start: ") + error.message));
        (void)c.start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        QTRY_VERIFY(m_session && m_session->stoppedWith);
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        QVERIFY(!c.snapshot());
        auto ids = m_store->sync([](MeetingStore &s) { return s.allMeetingIDs(); });
        QVERIFY(ids);
        QCOMPARE(ids->size(), 1);
        const QUuid id = *ids->cbegin();
        QTRY_VERIFY(m_processor->handedOver().contains(id));
        QCOMPARE(c.notice().has_value(), card);
        if (card) {
            QCOMPARE(c.notice()->kind, kind);
            QCOMPARE(c.notice()->meetingID, id);
            // Either card leaves once what the start kept is finished, space being back.
            c.diskSpaceReturned(id);
            QVERIFY(!c.notice());
        }
    }

    // A stop while the session is still starting abandons the start: the session stops, the
    // meeting made for it goes, and the coordinator is idle again, ready for the next start.
    void stopWhileTheSessionStarts()
    {
        m_script.startReleased = std::make_shared<QPromise<void>>();
        m_script.startReleased->start();
        MeetingCoordinator &c = make();
        (void)c.start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        QTRY_VERIFY(m_session && m_session->log.contains(QStringLiteral("start")));
        const QString folder = m_session->configuration().folder;
        QVERIFY(QFileInfo::exists(folder));
        (void)c.stop(Reason::User);
        QCOMPARE(c.state(), MeetingCoordinator::State::Finishing);
        m_script.startReleased->finish();
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(Reason::User));
        QTRY_VERIFY(!QFileInfo::exists(folder));
        QVERIFY(!c.snapshot() && !c.session());
        QVERIFY(m_processor->handedOver().isEmpty());
        m_script.startReleased.reset();
        startByHand(c);
    }

    void modelsNotReadyCreateNothing()
    {
        MeetingCoordinator &c = make();
        MeetingModelsGate gate;
        gate.isReady = []() -> QCoro::Task<bool> { co_return false; };
        gate.isKnownReady = [] { return false; };
        gate.status = [] { return MeetingModelsGate::Status::Downloading; };
        c.modelsGate = gate;
        (void)c.start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        QTRY_VERIFY(c.notice().has_value());
        QCOMPARE(c.notice()->kind, NoticeKind::ModelsDownloading);
        QCOMPARE(c.state(), MeetingCoordinator::State::Idle);
        QVERIFY(!m_session);
        // A later start is accepted.
        c.modelsGate.reset();
        startByHand(c);
    }

    // A detected call with "start" counts down, starts by itself and stops when the call ends.
    void automaticStartAndCallEnd()
    {
        m_settings.whenDetected = MeetingDetector::WhenDetected::Start;
        m_contextID = QStringLiteral("4242:17:17"); // the call's own window
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        QVERIFY(c.callInProgress());
        advance(3);
        QVERIFY(c.notice().has_value());
        QCOMPARE(c.notice()->kind, NoticeKind::Countdown);
        advance(11);
        QTRY_VERIFY(c.snapshot().has_value());
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
        QVERIFY(c.meetingCandidate());
        QCOMPARE(c.meetingCandidate()->bundleID, QStringLiteral("zoom"));
        QCOMPARE(c.snapshot()->appName, std::optional<QString>(QStringLiteral("Zoom")));
        // The card comes once the start has finished, a few store replies after the snapshot.
        QTRY_VERIFY(c.notice() && c.notice()->kind == NoticeKind::AutoStarted);
        QCOMPARE(c.endDetector()->source(), MeetingEndDetector::Source::App);

        // The call application reports the end: finishing card, then the stop after confirmation.
        m_callState = MeetingCallState::Ended;
        QElapsedTimer wall;
        wall.start();
        while (c.state() != MeetingCoordinator::State::Idle && wall.elapsed() < 20000)
            advance(0.5);
        QCOMPARE(c.state(), MeetingCoordinator::State::Idle);
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(Reason::CallEnded));
    }

    // An automatic start that finds the first-recording check on screen leaves it there: the
    // check asks something of the user, "started automatically" only tells.
    void anAutomaticStartKeepsTheSystemAudioCheck()
    {
        m_settings.whenDetected = MeetingDetector::WhenDetected::Start;
        m_contextID = QStringLiteral("4242:17:17");
        m_systemAudioKnown = false;
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        advance(14);
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Recording);
        QTRY_VERIFY(c.notice() && c.notice()->kind == NoticeKind::SystemAudioCheck);
        advance(1);
        QVERIFY(c.notice() && c.notice()->kind == NoticeKind::SystemAudioCheck);
    }

    // A start by hand asked for while an automatic start of the call going on is still
    // scheduled replaces it: only what the user asked for records, and no "started
    // automatically" card says otherwise.
    void aStartByHandReplacesAPendingAutomaticStart()
    {
        using Source = MeetingCoordinator::StartSource;
        m_settings.whenDetected = MeetingDetector::WhenDetected::Start;
        m_contextID = QStringLiteral("4242:17:17");
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        advance(0.5);
        const QList<MeetingCandidate> calls = c.currentCalls();
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls.first().confirmedActive);
        QVERIFY(c.automaticStartStillWanted(calls.first()));
        c.scheduleStart(calls.first(), Source::of(Source::Kind::Automatic));
        c.scheduleStart(*callOf(QStringLiteral("zoom:222222222")), Source::of(Source::Kind::Manual));
        QTRY_VERIFY(c.snapshot().has_value());
        advance(1);
        QVERIFY(c.meetingCandidate());
        QCOMPARE(c.meetingCandidate()->code, std::optional<QString>(QStringLiteral("222222222")));
        QCOMPARE(m_started.size(), 1);
        QVERIFY(!(c.notice() && c.notice()->kind == NoticeKind::AutoStarted));
    }

    // "Later" snoozes only an offer that asks; "Cancel" only a countdown; "Take Notes" answers only
    // an offer on screen: any other card stays as it is.
    void offerActionsAnswerOnlyTheirCard_data()
    {
        QTest::addColumn<bool>("countsDown");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("detectorAfter"); // -1: unchanged
        QTest::addColumn<bool>("cardStays");
        using A = meetings::MeetingNoticeAction::Kind;
        using D = MeetingDetector::State::Kind;
        QTest::newRow("later on an offer") << false << int(A::Later) << int(D::Snoozed) << false;
        QTest::newRow("later on a countdown") << true << int(A::Later) << -1 << true;
        QTest::newRow("cancel on a countdown") << true << int(A::CancelCountdown) << int(D::Dormant) << false;
        QTest::newRow("cancel on an offer") << false << int(A::CancelCountdown) << -1 << true;
    }
    void offerActionsAnswerOnlyTheirCard()
    {
        QFETCH(bool, countsDown);
        QFETCH(int, action);
        QFETCH(int, detectorAfter);
        QFETCH(bool, cardStays);
        m_settings.whenDetected = countsDown ? MeetingDetector::WhenDetected::Start : MeetingDetector::WhenDetected::Ask;
        m_contextID = QStringLiteral("4242:17:17");
        MeetingCoordinator &c = make();
        detectACall(c);
        QVERIFY(c.notice());
        const NoticeKind card = c.notice()->kind;
        QCOMPARE(card, countsDown ? NoticeKind::Countdown : NoticeKind::Detected);
        const MeetingDetector::State before = c.detector().state();
        const double at = double(m_clock->wallNow().toMSecsSinceEpoch()) / 1000.0;
        (void)c.handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind(action)));
        QCOMPARE(bool(c.notice() && c.notice()->kind == card), cardStays);
        if (detectorAfter < 0) {
            QCOMPARE(c.detector().state(), before);
        } else {
            QCOMPARE(int(c.detector().state().kind), detectorAfter);
            if (detectorAfter == int(MeetingDetector::State::Kind::Snoozed)) {
                QCOMPARE(c.detector().state().candidate, before.candidate);
                QCOMPARE(c.detector().state().until - at, 120.0);
            }
        }
        QCOMPARE(c.state(), MeetingCoordinator::State::Idle);
    }

    // Meeting detection turned off (or set to ask) while an automatic start still waits for the
    // models check: the start is given up before anything records, and the call is offered no
    // more. Settings that still start notes by themselves keep the start.
    void aWaitingAutomaticStartFollowsTheSettings_data()
    {
        QTest::addColumn<bool>("detectionEnabled");
        QTest::addColumn<int>("whenDetected");
        QTest::addColumn<bool>("records");
        QTest::newRow("detection turned off") << false << int(MeetingDetector::WhenDetected::Start) << false;
        QTest::newRow("set to ask") << true << int(MeetingDetector::WhenDetected::Ask) << false;
        QTest::newRow("unchanged") << true << int(MeetingDetector::WhenDetected::Start) << true;
    }
    void aWaitingAutomaticStartFollowsTheSettings()
    {
        QFETCH(bool, detectionEnabled);
        QFETCH(int, whenDetected);
        QFETCH(bool, records);
        m_settings.whenDetected = MeetingDetector::WhenDetected::Start;
        m_contextID = QStringLiteral("4242:17:17");
        MeetingCoordinator &c = make();
        auto check = std::make_shared<QPromise<bool>>();
        check->start();
        int checks = 0;
        MeetingModelsGate gate;
        gate.isKnownReady = [] { return true; };
        gate.isReady = [check, &checks]() -> QCoro::Task<bool> {
            ++checks;
            QFuture<bool> answered = check->future();
            co_return co_await answered;
        };
        c.modelsGate = gate;
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        advance(14);
        QTRY_COMPARE(checks, 1); // the countdown ran out: the start waits for the models
        m_settings.detectionEnabled = detectionEnabled;
        m_settings.whenDetected = MeetingDetector::WhenDetected(whenDetected);
        c.settingsChanged(std::nullopt);
        check->addResult(true);
        check->finish();
        advance(1);
        if (records) {
            QTRY_VERIFY(m_session);
            QTRY_VERIFY(c.snapshot());
            QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
            return;
        }
        QCOMPARE(c.state(), MeetingCoordinator::State::Idle);
        QVERIFY(!m_session);
        QVERIFY(!c.snapshot());
        advance(20);
        QVERIFY(!m_session);
        QVERIFY(!(c.notice() && c.notice()->kind == NoticeKind::Countdown));
    }

    // An end read from a desktop call that no reading has tied to a window of its own cannot be
    // told from another call's end in that application: it is no end, and the notes go on.
    void anEndedReadingWithoutAContextIsNoEnd()
    {
        m_settings.whenDetected = MeetingDetector::WhenDetected::Start;
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        advance(14);
        QTRY_VERIFY(c.snapshot().has_value());
        QTRY_VERIFY(c.meetingCandidate());
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
        QVERIFY2(!c.meetingCandidate()->contextID, qPrintable(c.meetingCandidate()->contextID.value_or(QString())));
        m_callState = MeetingCallState::Ended;
        advance(30);
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
        QVERIFY(!(c.notice() && c.notice()->kind == NoticeKind::Finishing));
    }

    void terminatedApplicationEndsTheCall()
    {
        m_settings.whenDetected = MeetingDetector::WhenDetected::Start;
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        advance(14);
        QTRY_VERIFY(c.snapshot().has_value());
        const quint64 episode = c.callEpisodes().value(QStringLiteral("zoom"));
        c.applicationTerminated(QStringLiteral("zoom"), 4242);
        QCOMPARE(c.callEpisodes().value(QStringLiteral("zoom")), episode); // the recorded call keeps its episode
        QElapsedTimer wall;
        wall.start();
        while (c.state() != MeetingCoordinator::State::Idle && wall.elapsed() < 20000)
            advance(0.5);
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(Reason::CallEnded));
    }

    // Scans until a reading confirms a current call, and the scan is over.
    bool readsConfirmedCall(MeetingCoordinator &c)
    {
        const auto confirmed = [&c] {
            const QList<MeetingCandidate> calls = c.currentCalls();
            return std::any_of(calls.cbegin(), calls.cend(), [](const MeetingCandidate &call) { return call.confirmedActive; });
        };
        for (int i = 0; i < 50 && (c.isScanning() || !confirmed()); ++i) {
            if (!c.isScanning())
                c.requestCallScan();
            advance(0.1);
        }
        return !c.isScanning() && confirmed();
    }

    // Whether a candidate is still one of the current calls: the same application, episode and
    // process; its service, and its code when it has one; a code only on the current call's side
    // still matches.
    void isCurrentCallMatchesTheCall_data()
    {
        QTest::addColumn<std::optional<QString>>("readCode");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("current");
        const std::optional<QString> code = QStringLiteral("abc-defg-hij");
        const std::optional<QString> none;
        QTest::newRow("the call as read") << code << "" << true;
        QTest::newRow("candidate without the call's code") << code << "no code" << true;
        QTest::newRow("candidate with another code") << code << "other code" << false;
        QTest::newRow("candidate with a code the call lacks") << none << "other code" << false;
        QTest::newRow("a later episode") << code << "episode" << false;
        QTest::newRow("another main process") << code << "pid" << false;
        QTest::newRow("another service") << code << "service" << false;
        QTest::newRow("another application") << code << "bundle" << false;
    }
    void isCurrentCallMatchesTheCall()
    {
        QFETCH(std::optional<QString>, readCode);
        QFETCH(QString, change);
        QFETCH(bool, current);
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        m_callCode = readCode;
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        QVERIFY(readsConfirmedCall(c));
        const QList<MeetingCandidate> calls = c.currentCalls();
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls.first().confirmedActive);
        QCOMPARE(calls.first().code, readCode);

        MeetingCandidate candidate = calls.first();
        if (change == QLatin1String("no code"))
            candidate.code.reset();
        else if (change == QLatin1String("other code"))
            candidate.code = QStringLiteral("xyz-wxyz-xyz");
        else if (change == QLatin1String("episode"))
            candidate.episode += 1;
        else if (change == QLatin1String("pid"))
            candidate.mainPID = 9999;
        else if (change == QLatin1String("service"))
            candidate.service = MeetingCatalog::Service::Teams;
        else if (change == QLatin1String("bundle"))
            candidate.bundleID = QStringLiteral("teams");
        QCOMPARE(c.isCurrentCall(candidate), current);
    }

    // A browser runs an installed web application under "<browser>.app.<name>": its end, in the
    // browser's main process, ends the browser's call, which makes the next one a new episode.
    void aWebApplicationsEndEndsItsBrowsersCall_data()
    {
        QTest::addColumn<QString>("terminated");
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<quint64>("episodesAdded");
        QTest::newRow("the browser") << "chrome" << 5151 << quint64(1);
        QTest::newRow("its web application") << "chrome.app.meet" << 5151 << quint64(1);
        QTest::newRow("a web application of another process") << "chrome.app.meet" << 6161 << quint64(0);
        QTest::newRow("an application whose name merely begins alike") << "chrome.apps" << 5151 << quint64(0);
        QTest::newRow("another browser") << "chromium" << 5151 << quint64(0);
    }
    void aWebApplicationsEndEndsItsBrowsersCall()
    {
        QFETCH(QString, terminated);
        QFETCH(qint32, pid);
        QFETCH(quint64, episodesAdded);
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        m_pageService = MeetingCatalog::Service::Meet;
        MicrophoneHolder browser;
        browser.bundleID = QStringLiteral("chrome");
        browser.app = {MeetingCatalog::Kind::Browser, MeetingCatalog::Service::Browser};
        browser.pid = 5151;
        browser.mainPID = 5151;
        browser.isRunningInput = browser.isRunningOutput = true;
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {browser};
        c.holdersDidChange(audio);
        QVERIFY(readsConfirmedCall(c));
        const quint64 episode = c.callEpisodes().value(QStringLiteral("chrome"), 0);
        c.applicationTerminated(terminated, pid);
        QCOMPARE(c.callEpisodes().value(QStringLiteral("chrome"), 0), episode + episodesAdded);
    }

    // A reading that says the recorded call ended counts only when the read was complete: one
    // cut short (a time-out, a failed accessibility call) tells the end detector nothing.
    void onlyACompleteReadingEndsTheCall_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("complete reading") << true;
        QTest::newRow("reading cut short") << false;
    }
    void onlyACompleteReadingEndsTheCall()
    {
        QFETCH(bool, complete);
        MeetingCoordinator &c = recordDetectedCall();
        m_callComplete = complete;
        m_callState = MeetingCallState::Ended;
        bool heardEnded = false;
        for (int i = 0; i < 40 && !heardEnded; ++i) {
            advance(0.25);
            heardEnded = c.endDetector() && c.endDetector()->callState() == MeetingCallState::Ended;
        }
        QCOMPARE(heardEnded, complete);
        if (!complete)
            QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
    }

    // A detected Zoom call in its own window, the only application that plays.
    MeetingCoordinator &recordDetectedCall(QSet<QString> outputHosts = {QStringLiteral("zoom")}, qint32 pid = 4242,
                                           const QString &contextID = QStringLiteral("4242:17:17"))
    {
        m_settings.whenDetected = MeetingDetector::WhenDetected::Start;
        m_contextID = contextID;
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder(true, pid)};
        audio.outputHosts = outputHosts;
        c.holdersDidChange(audio);
        advance(14);
        [&] { QTRY_VERIFY(c.snapshot().has_value()); }();
        return c;
    }

    // The calls going on now: an application that records is a call unless a fresh reading says
    // it shows no call; one that only plays is a call only once a fresh reading confirms it.
    void currentCallsFromHoldersAndReadings_data()
    {
        QTest::addColumn<bool>("records");
        QTest::addColumn<MeetingCallState>("read");
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("confirmed");
        using S = MeetingCallState;
        QTest::newRow("records, read as nothing known") << true << S::Unknown << 0.0 << true << false;
        QTest::newRow("records, in the call") << true << S::Active << 0.0 << true << true;
        QTest::newRow("records, on the pre-join screen") << true << S::NotJoined << 0.0 << false << false;
        QTest::newRow("records, the call ended") << true << S::Ended << 0.0 << false << false;
        QTest::newRow("records, pre-join screen read 7 s ago") << true << S::NotJoined << 7.0 << true << false;
        QTest::newRow("plays only, read as nothing known") << false << S::Unknown << 0.0 << false << false;
        QTest::newRow("plays only, in the call") << false << S::Active << 0.0 << true << true;
        QTest::newRow("plays only, in the call read 7 s ago") << false << S::Active << 7.0 << false << false;
    }
    void currentCallsFromHoldersAndReadings()
    {
        QFETCH(bool, records);
        QFETCH(MeetingCallState, read);
        QFETCH(double, age);
        QFETCH(bool, listed);
        QFETCH(bool, confirmed);
        m_callState = read;
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MicrophoneHolder zoom = zoomHolder(records);
        zoom.isRunningOutput = true;
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoom};
        c.holdersDidChange(audio);
        advance(0.2);
        QVERIFY(m_observations > 0);
        c.stopWatchingCallApps();
        advance(age);
        const QList<MeetingCandidate> calls = c.currentCalls();
        QCOMPARE(calls.size(), listed ? 1 : 0);
        if (listed) {
            QCOMPARE(calls.first().bundleID, QStringLiteral("zoom"));
            QCOMPARE(calls.first().confirmedActive, confirmed);
        }
    }

    // A call is in progress while a call application records or a reading confirms a call; an
    // application of another kind that records (a voice recorder) is no call by itself.
    void callInProgressFromTheHolders_data()
    {
        QTest::addColumn<bool>("callApplication");
        QTest::addColumn<MeetingCallState>("read");
        QTest::addColumn<bool>("inProgress");
        using S = MeetingCallState;
        QTest::newRow("call application records") << true << S::Unknown << true;
        QTest::newRow("another kind records") << false << S::Unknown << false;
        QTest::newRow("another kind, a call confirmed") << false << S::Active << true;
    }
    void callInProgressFromTheHolders()
    {
        QFETCH(bool, callApplication);
        QFETCH(MeetingCallState, read);
        QFETCH(bool, inProgress);
        m_callState = read;
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MicrophoneHolder holder = zoomHolder();
        if (!callApplication) {
            holder.bundleID = QStringLiteral("voice-recorder");
            holder.app = {MeetingCatalog::Kind::Other, MeetingCatalog::Service::Unknown};
        }
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {holder};
        c.holdersDidChange(audio);
        advance(0.2);
        QVERIFY(m_observations > 0);
        QCOMPARE(c.callInProgress(), inProgress);
    }

    // An application that takes a new main process has begun a new call, unless it is the one
    // recorded: that call keeps its episode.
    void aNewProcessIsANewCallButForTheRecordedOne()
    {
        MeetingCoordinator &c = recordDetectedCall();
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
        const auto teams = [](qint32 pid) {
            MicrophoneHolder h = zoomHolder(true, pid);
            h.bundleID = QStringLiteral("teams");
            h.app = {MeetingCatalog::Kind::Conferencing, MeetingCatalog::Service::Teams};
            return h;
        };
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.outputHosts = {QStringLiteral("zoom")};
        audio.holders = {zoomHolder(), teams(5151)};
        c.holdersDidChange(audio);
        const quint64 zoomEpisode = c.callEpisodes().value(QStringLiteral("zoom"), 0);
        const quint64 teamsEpisode = c.callEpisodes().value(QStringLiteral("teams"), 0);
        audio.holders = {zoomHolder(true, 4343), teams(6161)};
        c.holdersDidChange(audio);
        QCOMPARE(c.callEpisodes().value(QStringLiteral("zoom"), 0), zoomEpisode);
        QCOMPARE(c.callEpisodes().value(QStringLiteral("teams"), 0), teamsEpisode + 1);
    }

    // While a call is recorded, another application's confirmed call is offered on its card, but
    // only over no card (the started card stays); once the user keeps going, that call is not
    // offered again, while the same application's next call is.
    void anotherCallIsOfferedOncePerCall()
    {
        MeetingCoordinator &c = recordDetectedCall();
        QTRY_VERIFY(c.notice() && c.notice()->kind == NoticeKind::AutoStarted);
        MicrophoneHolder teams = zoomHolder(true, 5151);
        teams.bundleID = QStringLiteral("teams");
        teams.app = {MeetingCatalog::Kind::Conferencing, MeetingCatalog::Service::Teams};
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.outputHosts = {QStringLiteral("zoom")};
        const auto report = [&](QList<MicrophoneHolder> holders) {
            audio.holders = holders;
            c.holdersDidChange(audio);
        };
        const auto offered = [&] {
            return c.notice() && c.notice()->kind == NoticeKind::DifferentCall && c.notice()->candidate
                && c.notice()->candidate->bundleID == QStringLiteral("teams");
        };
        const auto advanceUntilOffered = [&](int steps) {
            for (int i = 0; i < steps && !offered(); ++i)
                advance(0.1);
            return offered();
        };
        report({zoomHolder(), teams});
        advance(1);
        QCOMPARE(c.notice()->kind, NoticeKind::AutoStarted);
        QVERIFY(advanceUntilOffered(100));
        const quint64 episode = c.notice()->candidate->episode;
        (void)c.handle(MeetingNoticeAction::of(MeetingNoticeAction::Kind::KeepGoing));
        QVERIFY(!c.notice());
        QVERIFY(!advanceUntilOffered(60));

        report({zoomHolder()});
        advance(2);
        report({zoomHolder(), teams});
        QVERIFY(advanceUntilOffered(60));
        QVERIFY(c.notice()->candidate->episode > episode);
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
    }

    // The recorded call's application quitting ends that call: another call going on is not
    // offered as a different call then, since the notes are about to finish by themselves.
    void noOtherCallIsOfferedAsTheRecordedCallEnds()
    {
        MeetingCoordinator &c = recordDetectedCall();
        // A card that never runs out keeps the other call from being offered while it is read.
        c.present(MeetingNotice::of(NoticeKind::SystemAudioMissing));
        MicrophoneHolder teams = zoomHolder(true, 5151);
        teams.bundleID = QStringLiteral("teams");
        teams.app = {MeetingCatalog::Kind::Conferencing, MeetingCatalog::Service::Teams};
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.outputHosts = {QStringLiteral("zoom")};
        audio.holders = {zoomHolder(), teams};
        c.holdersDidChange(audio);
        const auto teamsConfirmed = [&] {
            const QList<MeetingCandidate> calls = c.currentCalls();
            return std::any_of(calls.begin(), calls.end(), [](const MeetingCandidate &call) {
                return call.bundleID == QLatin1String("teams") && call.confirmedActive;
            });
        };
        for (int i = 0; i < 100 && !teamsConfirmed(); ++i)
            advance(0.1);
        QVERIFY(teamsConfirmed());
        QCOMPARE(c.notice()->kind, NoticeKind::SystemAudioMissing);
        (void)c.handle(MeetingNoticeAction::of(MeetingNoticeAction::Kind::Dismiss));
        QVERIFY(!c.notice());
        c.applicationTerminated(QStringLiteral("zoom"), 4242);
        QCOMPARE(c.endDetector()->callState(), MeetingCallState::Ended);
        QVERIFY(!(c.notice() && c.notice()->kind == NoticeKind::DifferentCall));
    }

    // While a call is recorded, a reading of another surface of its application that shows no
    // call going on says nothing of the recorded call and is passed over; one that shows a call
    // is taken as that application's reading.
    void anotherSurfaceOfTheRecordedApplication_data()
    {
        QTest::addColumn<MeetingCallState>("read");
        QTest::addColumn<QString>("listedContext");
        QTest::newRow("on its pre-join screen") << MeetingCallState::NotJoined << QStringLiteral("4242:17:17");
        QTest::newRow("in a call") << MeetingCallState::Active << QStringLiteral("4242:18:18");
    }
    void anotherSurfaceOfTheRecordedApplication()
    {
        QFETCH(MeetingCallState, read);
        QFETCH(QString, listedContext);
        MeetingCoordinator &c = recordDetectedCall();
        QTRY_VERIFY(!c.isScanning());
        m_contextID = QStringLiteral("4242:18:18");
        m_callState = read;
        c.requestCallScan();
        QTRY_VERIFY(!c.isScanning());
        std::optional<MeetingCandidate> zoom;
        for (const MeetingCandidate &call : c.currentCalls())
            if (call.bundleID == QLatin1String("zoom"))
                zoom = call;
        QVERIFY(zoom && zoom->confirmedActive);
        QCOMPARE(zoom->contextID.value_or(QString()), listedContext);
    }

    // "Finish and start new" acts only for the other call while it is still on: a card that
    // outlived its call stops nothing, starts nothing and stays for the user to dismiss.
    void finishAndStartNewNeedsTheCallStillOn()
    {
        MeetingCoordinator &c = make();
        const QUuid id = startByHand(c);
        MeetingCandidate gone;
        gone.bundleID = QStringLiteral("teams");
        gone.kind = MeetingCatalog::Kind::Conferencing;
        gone.service = MeetingCatalog::Service::Teams;
        gone.confirmedActive = true;
        c.present(MeetingNotice::differentCall(gone, std::nullopt));
        (void)c.handle(MeetingNoticeAction::finishAndStartNew(gone));
        QVERIFY(c.notice() && c.notice()->kind == NoticeKind::DifferentCall);
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
        QCOMPARE(c.snapshot()->id, id);
        QVERIFY(!m_session->stoppedWith);
    }

    // The call's end is confirmed by a reading of its window taken after the countdown ran
    // out: a scan under way when it ran out, which had read the call's window before, does not
    // count, nor does a reading dropped because the microphone holders changed meanwhile; the
    // confirmation waits for a reading that does. The notes stop with the call, and the
    // finishing card shows once (where countdowns and scans kept step, a confirmation that
    // counted the scan under way failed each time and the card stood until the notes were
    // stopped by hand).
    void theCallsEndIsConfirmedByALaterReading_data()
    {
        QTest::addColumn<bool>("holdersReport");
        QTest::newRow("a scan under way") << false;
        QTest::newRow("the holders change meanwhile") << true;
    }
    void theCallsEndIsConfirmedByALaterReading()
    {
        QFETCH(bool, holdersReport);
        MeetingCoordinator &c = recordDetectedCall();
        m_callReadSeconds = 0.1;
        m_homeContextID = QStringLiteral("4242:9:9");
        m_callState = MeetingCallState::Ended;
        int finishingCards = 0;
        bool wasFinishing = false;
        const auto step = [&] {
            const bool finishing = c.notice() && c.notice()->kind == NoticeKind::Finishing;
            finishingCards += finishing && !wasFinishing;
            wasFinishing = finishing;
            advance(0.1);
        };
        const auto waitFor = [&](const std::function<bool()> &done) {
            for (int i = 0; i < 200 && !done(); ++i)
                step();
            return done();
        };
        QVERIFY(waitFor([&] { return c.endDetector()->step().kind == MeetingEndDetector::Step::Kind::Finishing; }));
        // The next scan reads the call's window, then stays on the application's other window
        // until the countdown has run out and its stop waits for the confirmation.
        m_homeReadGate = std::make_shared<QPromise<void>>();
        m_homeReadGate->start();
        QVERIFY(waitFor([&] { return c.endDetector()->awaitingEndConfirmation(); }));
        QVERIFY(c.isScanning());
        if (holdersReport) {
            // The call application lets go of the microphone.
            MeetingAudioSnapshot audio;
            audio.isComplete = true;
            audio.outputHosts = {QStringLiteral("zoom")};
            c.holdersDidChange(audio);
        }
        m_homeReadGate->finish();
        m_homeReadGate.reset();
        QVERIFY(waitFor([&] { return c.state() == MeetingCoordinator::State::Idle; }));
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(Reason::CallEnded));
        QCOMPARE(finishingCards, 1);
        QVERIFY(!c.notice() || c.notice()->kind != NoticeKind::Finishing);
    }

    // A call-ended stop is carried out only once the end is confirmed. Unconfirmed (here the
    // setting to stop with the call went off without the end detector hearing of it) the notes
    // go on, and the end detector is told the call's state is unknown: it does not keep the call
    // as ended, so the next reading of the ended call counts down afresh.
    void anUnconfirmedCallEndStopsNothing()
    {
        MeetingCoordinator &c = recordDetectedCall();
        m_callState = MeetingCallState::Ended;
        int finishingCards = 0;
        bool wasFinishing = false;
        for (int i = 0; i < 300 && finishingCards < 2; ++i) {
            const bool finishing = c.notice() && c.notice()->kind == NoticeKind::Finishing;
            finishingCards += finishing && !wasFinishing;
            wasFinishing = finishing;
            if (finishing)
                m_settings.stopWhenCallEnds = false;
            advance(0.1);
        }
        QCOMPARE(finishingCards, 2);
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
        QVERIFY(!m_session->stoppedWith);
    }

    // A microphone that goes or comes back is a disruption and nothing more: 10 s of quiet and a
    // fresh reading of the calls. A call that cannot be confirmed is asked about 30 s after it
    // was first unconfirmed (or once the quiet is over, when that is later), whether the
    // microphone is back or not; a call that reads active again is asked nothing.
    void aMicrophoneThatGoesIsADisruption_data()
    {
        QTest::addColumn<double>("unconfirmedBefore"); // the call read unknown that long before the loss
        QTest::addColumn<double>("backAfter");         // < 0: the microphone never comes back
        QTest::addColumn<bool>("readsActiveAgain");
        QTest::addColumn<double>("askedAfter");        // seconds after the loss; < 0: never asked
        QTest::newRow("never back: asked 30 s after the call went unconfirmed") << 0.0 << -1.0 << false << 30.0;
        QTest::newRow("lost while unconfirmed: asked once the quiet is over") << 25.0 << -1.0 << false << 10.0;
        QTest::newRow("back, still unconfirmed: the period counts from before") << 0.0 << 10.0 << false << 30.0;
        QTest::newRow("back, the call reads active: nothing asked") << 0.0 << 10.0 << true << -1.0;
    }
    void aMicrophoneThatGoesIsADisruption()
    {
        QFETCH(double, unconfirmedBefore);
        QFETCH(double, backAfter);
        QFETCH(bool, readsActiveAgain);
        QFETCH(double, askedAfter);
        MeetingCoordinator &c = recordDetectedCall();
        advance(20);
        const auto send = [&](MeetingRecorder::Event::Kind kind) {
            MeetingRecorder::Event e;
            e.kind = kind;
            e.track = MeetingTrack::Microphone;
            m_session->m_events->yield(e);
        };
        const auto asked = [&] { return c.notice() && c.notice()->kind == NoticeKind::UncertainEnd; };
        m_callState = MeetingCallState::Unknown;
        if (unconfirmedBefore > 0) {
            for (int i = 0; i < 50 && !c.endDetector()->missingSignalsSince(); ++i)
                advance(0.1);
            QVERIFY(c.endDetector()->missingSignalsSince());
            advance(unconfirmedBefore);
            QVERIFY(!asked());
        }
        send(MeetingRecorder::Event::Kind::MicrophoneUnavailable);
        double elapsed = 0;
        std::optional<double> askedAt;
        for (; elapsed < 90 && !askedAt; elapsed += 0.1) {
            if (backAfter >= 0 && qAbs(elapsed - backAfter) < 0.05) {
                if (readsActiveAgain)
                    m_callState = MeetingCallState::Active;
                send(MeetingRecorder::Event::Kind::MicrophoneRestored);
            }
            advance(0.1);
            if (asked())
                askedAt = elapsed;
        }
        if (askedAfter < 0) {
            QVERIFY2(!askedAt, qPrintable(QStringLiteral("asked %1 s after the loss").arg(askedAt.value_or(0))));
        } else {
            QVERIFY2(askedAt, "never asked");
            QVERIFY2(qAbs(*askedAt - askedAfter) < 1.5,
                     qPrintable(QStringLiteral("asked %1 s after the loss, not %2 s").arg(*askedAt).arg(askedAfter)));
            QCOMPARE(c.notice()->reason, MeetingEndUncertainty::MissingSignals);
        }
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
    }

    // A reading that saw less of the call's surroundings keeps the window known so far when it
    // shows that window, even under a new page identity.
    void incompleteReadingKeepsTheKnownWindow()
    {
        MeetingCallSurface known;
        known.window = QStringLiteral("w17");
        known.windows = {QStringLiteral("w17"), QStringLiteral("w9")};
        known.complete = true;
        m_surface = known;
        MeetingCoordinator &c = recordDetectedCall();
        QTRY_VERIFY(c.meetingCandidate() && c.meetingCandidate()->surface == known);
        const QUuid id = c.snapshot()->id;

        MeetingCallSurface partial;
        partial.window = known.window;
        partial.windows = {known.window};
        m_surface = partial;
        m_contextID = QStringLiteral("4242:17:18");
        QElapsedTimer wall;
        wall.start();
        while (c.meetingCandidate()->contextID != m_contextID && wall.elapsed() < 20000)
            advance(0.5);
        QCOMPARE(c.meetingCandidate()->contextID, m_contextID);
        QCOMPARE(c.meetingCandidate()->surface, std::optional(known));
        QCOMPARE(c.snapshot()->id, id);
    }

    // Every reading of the recorded call's application that is not a clean, complete, active one
    // of the same page ends the speaker tracking, also one the call tracking then leaves aside.
    void speakerTrackingResetsOnEveryUncleanReading_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("contextID");
        QTest::addColumn<bool>("reset");
        QTest::newRow("clean reading of the call") << int(MeetingCallState::Active) << QStringLiteral("4242:17:17") << false;
        QTest::newRow("unknown, no page named") << int(MeetingCallState::Unknown) << QString() << true;
        QTest::newRow("another page, active") << int(MeetingCallState::Active) << QStringLiteral("4242:17:99") << true;
    }
    void speakerTrackingResetsOnEveryUncleanReading()
    {
        QFETCH(int, state);
        QFETCH(QString, contextID);
        QFETCH(bool, reset);
        MeetingCoordinator &c = recordDetectedCall();
        advance(2);
        const quint64 generation = c.speakerObservationGeneration();
        m_callState = MeetingCallState(state);
        m_contextID = contextID.isEmpty() ? std::nullopt : std::optional(contextID);
        const int observations = m_observations;
        for (int step = 0; step < 60 && m_observations < observations + 2; ++step)
            advance(0.5);
        QVERIFY(m_observations >= observations + 2);
        QCOMPARE(c.speakerObservationGeneration() != generation, reset);
    }

    // Unidentified players coming or going change whose voice the call plays: the speaker
    // tracking starts again, even when nothing else of the report changed.
    void unidentifiedOutputResetsSpeakerTracking()
    {
        const QSet<QString> players{QStringLiteral("zoom"), QStringLiteral("org.mozilla.firefox")};
        MeetingCoordinator &c = recordDetectedCall(players);
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder(true, 4242)};
        audio.outputHosts = players;
        c.holdersDidChange(audio);
        const quint64 generation = c.speakerObservationGeneration();
        c.holdersDidChange(audio);
        QCOMPARE(c.speakerObservationGeneration(), generation);
        audio.hasUnidentifiedOutput = true;
        c.holdersDidChange(audio);
        QVERIFY(c.speakerObservationGeneration() != generation);
    }

    static std::optional<MeetingSpeakerEvidence> storedEvidence(MeetingStore &store, const QUuid &id)
    {
        return store.sync([&](MeetingStore &s) { return s.readFileAs<MeetingSpeakerEvidence>(QStringLiteral("speaker-evidence.json"), id); });
    }

    void speakerReadsThatCount_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::addColumn<double>("readSeconds");
        QTest::addColumn<bool>("systemAudio");
        QTest::addColumn<bool>("otherPlayer");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("quick read") << true << 0.5 << true << false << true;
        QTest::newRow("read over 0.6 s") << true << 0.65 << true << false << false;
        QTest::newRow("no reader") << false << 0.1 << true << false << false;
        QTest::newRow("no system audio") << true << 0.1 << false << false << false;
        QTest::newRow("another player") << true << 0.1 << true << true << false;
    }
    // Only a quick read of the one call that both records and plays makes evidence.
    void speakerReadsThatCount()
    {
        QFETCH(bool, reader);
        QFETCH(double, readSeconds);
        QFETCH(bool, systemAudio);
        QFETCH(bool, otherPlayer);
        QFETCH(bool, recorded);
        m_readsSpeakers = reader;
        m_readSeconds = readSeconds;
        m_settings.capturesSystemAudio = systemAudio;
        QSet<QString> players{QStringLiteral("zoom")};
        if (otherPlayer)
            players << QStringLiteral("org.mozilla.firefox");
        MeetingCoordinator &c = recordDetectedCall(players);
        advance(5);
        QCOMPARE(!c.speakerCapture().evidence.spans.empty(), recorded);
        if (recorded) {
            // Recorded at the middle of each read.
            const auto &span = c.speakerCapture().evidence.spans.front();
            QCOMPARE(span.contact, m_speaker);
            QVERIFY(span.end > span.start);
        }
        const QUuid id = c.snapshot()->id;
        (void)c.stop(Reason::User);
        QTRY_VERIFY(m_processor->handedOver().contains(id));
        QCOMPARE(storedEvidence(*m_store, id).has_value(), recorded);
    }

    // Evidence is saved every 15 s while the call runs and in full at the stop, before the
    // meeting is handed over; dictation and pauses cut the reads.
    void speakerEvidenceIsSavedAndComplete()
    {
        m_readsSpeakers = true;
        MeetingCoordinator &c = recordDetectedCall();
        const QUuid id = c.snapshot()->id;
        advance(16);
        QTRY_VERIFY(storedEvidence(*m_store, id).has_value());
        const auto periodic = storedEvidence(*m_store, id);

        c.setDictationPhase(DictationPhase::Recording);
        const int reads = m_speakerReads;
        advance(3);
        QCOMPARE(m_speakerReads, reads);
        QVERIFY(!c.speakerCandidate(id));
        c.setDictationPhase(DictationPhase::Idle);
        advance(3);
        QVERIFY(m_speakerReads > reads);

        const auto atStop = c.speakerCapture().evidence;
        (void)c.stop(Reason::User);
        QTRY_VERIFY(m_processor->handedOver().contains(id));
        const auto final = storedEvidence(*m_store, id);
        QVERIFY(final.has_value());
        QCOMPARE(*final, atStop);
        QVERIFY(final->spans.back().end > periodic->spans.back().end);
        QVERIFY(final->spans.size() >= 2); // dictation cut the span
        QCOMPARE(c.speakerCapture().evidence.spans.size(), size_t(0));
    }

    // The application's reader over a stand-in call window on the accessibility bus: its readings
    // become the meeting's saved evidence, naming the contact the window shows speaking.
    void speakerEvidenceFromACallWindow()
    {
#ifndef QUILLHAVEN_STANDIN_CALL
        QSKIP("built without the AT-SPI speaker reader");
#else
        const QUuid ann = QUuid::createUuid();
        QProcess window;
        const qint32 pid = test::startStandinCall(window, {QStringLiteral("--app-id"), QStringLiteral("zoom"), QStringLiteral("--tile"),
                                                           QStringLiteral("Ann Lee:active"), QStringLiteral("--tile"), QStringLiteral("Bob Stone")});
        QVERIFY2(pid > 0, "the stand-in call window did not start");
        const std::optional<MeetingSpeakerDirectory> contacts =
            MeetingSpeakerDirectory({{ann, QStringLiteral("Ann Lee"), std::nullopt}, {QUuid::createUuid(), QStringLiteral("Bob Stone"), std::nullopt}});
        AtspiSpeakerTree tree;
        const std::optional<QString> context = test::standinCallContext(tree, pid);
        QVERIFY2(context, "the stand-in call window is not on the accessibility bus");

        AtspiActiveSpeakerReader reader([contacts]() -> QCoro::Task<std::optional<MeetingSpeakerDirectory>> { co_return contacts; },
                                        [pid](qint32 asked) { return asked == pid ? QStringList{QStringLiteral("zoom")} : QStringList(); });
        int inFlight = 0;
        int named = 0;
        auto *inFlightCount = &inFlight;
        auto *namedCount = &named;
        m_speakerEvidence = [&reader, inFlightCount, namedCount, ann](MeetingSpeakerCall call,
                                                                      CancellationToken cancel) -> QCoro::Task<std::optional<QUuid>> {
            ++*inFlightCount;
            auto reading = reader.read(std::move(call), std::move(cancel));
            const std::optional<QUuid> contact = co_await reading;
            --*inFlightCount;
            if (contact == ann)
                ++*namedCount;
            co_return contact;
        };
        MeetingCoordinator &c = recordDetectedCall({QStringLiteral("zoom")}, pid, *context);
        const QUuid id = c.snapshot()->id;
        // The manual clock stands still while a read runs, so that no read looks too slow to count.
        QVERIFY2(QTest::qWaitFor([&] {
            if (inFlight == 0)
                m_clock->advance(std::chrono::milliseconds(100));
            QCoreApplication::processEvents();
            return named >= 3 && inFlight == 0;
        }, 90000), qPrintable(QString::number(named)));
        const auto gathered = c.speakerCapture().evidence;
        QVERIFY(!gathered.spans.empty());
        (void)c.stop(Reason::User);
        QTRY_VERIFY_WITH_TIMEOUT(m_processor->handedOver().contains(id), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(inFlight, 0, 30000);
        const auto saved = storedEvidence(*m_store, id);
        QVERIFY(saved.has_value());
        QVERIFY(!saved->spans.empty());
        for (const auto &span : saved->spans)
            QCOMPARE(span.contact, ann);
        m_coordinator.reset();
        window.kill();
        window.waitForFinished(5000);
#endif
    }

    void pollInterval()
    {
        MeetingCoordinator &c = make();
        QCOMPARE(c.callPollInterval(), 5.0);
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        QCOMPARE(c.callPollInterval(), 1.0);
    }

    // A scan overtaken by a change of the world drops its readings.
    void staleScanIsDropped()
    {
        QList<std::shared_ptr<QPromise<void>>> gates;
        for (int i = 0; i < 2; ++i) {
            gates << std::make_shared<QPromise<void>>();
            gates.last()->start();
        }
        auto reads = std::make_shared<int>(0);
        MeetingCoordinator::Dependencies deps = scanDependencies();
        deps.runningCallApplications = [] { return QList<MeetingCandidate>{zoomCall()}; };
        deps.observeCall = [gates, reads](MeetingCandidate candidate, AXReadBudget) -> QCoro::Task<MeetingCallObservation> {
            QFuture<void> wait = gates.value(std::min(*reads, 1))->future();
            ++*reads;
            co_await wait;
            MeetingCallObservation o;
            o.candidate = candidate;
            o.state = MeetingCallState::Active;
            o.isComplete = true;
            co_return o;
        };
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), *m_clock);
        MeetingCoordinator &d = *m_coordinator;
        d.settingsChanged(true);
        d.startWatchingCallApps();
        QVERIFY(d.isScanning());
        d.applicationTerminated(QStringLiteral("zoom"), 4242); // nothing matches, but the scan is overtaken
        gates[0]->finish();
        // The scan asked again is under way; the overtaken reading was not kept.
        QTRY_COMPARE(*reads, 2);
        QVERIFY(d.currentCalls().isEmpty());
        gates[1]->finish();
        QTRY_VERIFY(!d.currentCalls().isEmpty());
    }

    // A call that ended and came back is a new episode; a late reading of the old episode (its
    // "ended" read before the call came back) changes nothing of the new one.
    void aReadingOfAnEarlierEpisodeIsIgnored()
    {
        auto state = std::make_shared<MeetingCallState>(MeetingCallState::Active);
        auto episode = std::make_shared<std::optional<quint64>>();
        MeetingCoordinator::Dependencies deps = scanDependencies();
        deps.runningCallApplications = [] { return QList<MeetingCandidate>{zoomCall()}; };
        deps.observeCall = [state, episode](MeetingCandidate candidate, AXReadBudget) -> QCoro::Task<MeetingCallObservation> {
            MeetingCallObservation o;
            o.candidate = candidate;
            if (*episode)
                o.candidate.episode = **episode;
            o.state = *state;
            o.isComplete = true;
            co_return o;
        };
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), *m_clock);
        MeetingCoordinator &d = *m_coordinator;
        d.settingsChanged(true);
        d.startWatchingCallApps();
        const auto scan = [&](MeetingCallState read) {
            *state = read;
            QTRY_VERIFY(!d.isScanning());
            d.requestCallScan();
            QTRY_VERIFY(!d.isScanning());
        };
        scan(MeetingCallState::Active);
        scan(MeetingCallState::Ended);
        scan(MeetingCallState::Active);
        QCOMPARE(d.callEpisodes().value(QStringLiteral("zoom")), quint64(1));
        const auto theCall = [&]() -> std::optional<MeetingCandidate> {
            for (const MeetingCandidate &c : d.currentCalls())
                if (c.bundleID == QLatin1String("zoom"))
                    return c;
            return std::nullopt;
        };
        QVERIFY(theCall() && theCall()->confirmedActive && theCall()->episode == 1);

        *episode = quint64(0);
        scan(MeetingCallState::Ended);
        QVERIFY(theCall() && theCall()->confirmedActive && theCall()->episode == 1);
        // The next reading of the call as it is now is taken.
        *episode = quint64(1);
        scan(MeetingCallState::Ended);
        QVERIFY(!(theCall() && theCall()->confirmedActive));
    }

    // A call read as ended, or back on its pre-join screen, ends the application's episode; read
    // active again while nothing is recorded, it is the next episode. An incomplete reading ends
    // nothing.
    void anEndedEpisodeIsRenewedByTheNextCall_data()
    {
        QTest::addColumn<MeetingCallState>("read");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<quint64>("episode");
        using S = MeetingCallState;
        QTest::newRow("ended") << S::Ended << true << quint64(1);
        QTest::newRow("back on the pre-join screen") << S::NotJoined << true << quint64(1);
        QTest::newRow("ended, read incompletely") << S::Ended << false << quint64(0);
        QTest::newRow("pre-join screen, read incompletely") << S::NotJoined << false << quint64(0);
        QTest::newRow("nothing known") << S::Unknown << true << quint64(0);
    }
    void anEndedEpisodeIsRenewedByTheNextCall()
    {
        QFETCH(MeetingCallState, read);
        QFETCH(bool, complete);
        QFETCH(quint64, episode);
        auto state = std::make_shared<MeetingCallState>(MeetingCallState::Active);
        auto whole = std::make_shared<bool>(true);
        MeetingCoordinator::Dependencies deps = scanDependencies();
        deps.runningCallApplications = [] { return QList<MeetingCandidate>{zoomCall()}; };
        deps.observeCall = [state, whole](MeetingCandidate candidate, AXReadBudget) -> QCoro::Task<MeetingCallObservation> {
            MeetingCallObservation o;
            o.candidate = candidate;
            o.state = *state;
            o.isComplete = *whole;
            co_return o;
        };
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), *m_clock);
        MeetingCoordinator &d = *m_coordinator;
        d.settingsChanged(true);
        d.startWatchingCallApps();
        const auto scan = [&](MeetingCallState reading, bool readWhole) {
            *state = reading;
            *whole = readWhole;
            QTRY_VERIFY(!d.isScanning());
            d.requestCallScan();
            QTRY_VERIFY(!d.isScanning());
        };
        scan(MeetingCallState::Active, true);
        scan(read, complete);
        scan(MeetingCallState::Active, true);
        QCOMPARE(d.callEpisodes().value(QStringLiteral("zoom"), 0), episode);
    }

    // Consecutive scans start with the next application in bundle order, so a slow first
    // application cannot keep the others from ever being read first; the frontmost call
    // application, when there is one, goes first all the same.
    void scansTakeTheApplicationsInTurn_data()
    {
        QTest::addColumn<QString>("frontmost");
        QTest::addColumn<QStringList>("firstReads");
        QTest::newRow("in turn") << QString() << QStringList{"a.call", "b.call", "c.call", "a.call"};
        QTest::newRow("frontmost first") << QStringLiteral("c.call") << QStringList{"c.call", "c.call", "c.call", "c.call"};
    }
    void scansTakeTheApplicationsInTurn()
    {
        QFETCH(QString, frontmost);
        QFETCH(QStringList, firstReads);
        auto reads = std::make_shared<QStringList>();
        MeetingCoordinator::Dependencies deps = scanDependencies();
        deps.runningCallApplications = [] {
            QList<MeetingCandidate> apps;
            for (const char *id : {"c.call", "a.call", "b.call"}) {
                MeetingCandidate app;
                app.bundleID = QString::fromLatin1(id);
                app.kind = MeetingCatalog::Kind::Conferencing;
                app.service = MeetingCatalog::Service::Zoom;
                apps << app;
            }
            return apps;
        };
        if (!frontmost.isEmpty())
            deps.frontmostCallApp = [frontmost]() -> std::optional<QString> { return frontmost; };
        deps.observeCall = [reads](MeetingCandidate candidate, AXReadBudget) -> QCoro::Task<MeetingCallObservation> {
            *reads << candidate.bundleID;
            MeetingCallObservation o;
            o.candidate = candidate;
            o.state = MeetingCallState::NotJoined;
            o.isComplete = true;
            co_return o;
        };
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), *m_clock);
        MeetingCoordinator &d = *m_coordinator;
        d.settingsChanged(true);
        d.startWatchingCallApps();
        QStringList firsts;
        for (int scan = 0; scan < firstReads.size(); ++scan) {
            if (scan > 0)
                d.requestCallScan();
            QTRY_VERIFY(!d.isScanning());
            QCOMPARE(reads->size(), 3 * (scan + 1)); // every application is read in each scan
            firsts << reads->at(3 * scan);
        }
        QCOMPARE(firsts, firstReads);
    }

    // A scan reads for about a second in all: a lone application may take all of it, each of
    // several at most 0.45 s, and an application the second has no time left for waits for the
    // next scan.
    void aScanSharesItsSecond_data()
    {
        QTest::addColumn<int>("applications");
        QTest::addColumn<double>("readSeconds");
        QTest::addColumn<QList<double>>("budgets");
        QTest::newRow("one application") << 1 << 0.0 << QList<double>{1.0};
        QTest::newRow("two applications") << 2 << 0.0 << QList<double>{0.45, 0.45};
        QTest::newRow("slow reads, the last gets what is left") << 3 << 0.4 << QList<double>{0.45, 0.45, 0.2};
        QTest::newRow("slower reads, no time for the last") << 3 << 0.5 << QList<double>{0.45, 0.45};
    }
    void aScanSharesItsSecond()
    {
        QFETCH(int, applications);
        QFETCH(double, readSeconds);
        QFETCH(QList<double>, budgets);
        for (int i = 0; i < applications; ++i) {
            MeetingCandidate app;
            app.bundleID = QStringLiteral("app%1.call").arg(i);
            app.kind = MeetingCatalog::Kind::Conferencing;
            app.service = MeetingCatalog::Service::Zoom;
            m_runningApps << app;
        }
        m_callReadSeconds = readSeconds;
        m_callState = MeetingCallState::NotJoined;
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        advance(applications * readSeconds + 0.3); // the poll's next scan comes a second after
        QVERIFY(!c.isScanning());
        QCOMPARE(m_budgets.size(), budgets.size());
        for (qsizetype i = 0; i < budgets.size(); ++i)
            QVERIFY2(std::abs(m_budgets[i] - budgets[i]) < 0.002, qPrintable(QString::number(m_budgets[i])));
    }

    // While a browser meeting is recorded, each scan reads its page first and the browser's other
    // pages again last, after the other applications.
    void aRecordedBrowserPageIsReadFirstAndTheBrowserAgainLast()
    {
        m_contextID = QStringLiteral("tab-7");
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        MicrophoneHolder browser;
        browser.bundleID = QStringLiteral("firefox");
        browser.app = {MeetingCatalog::Kind::Browser, MeetingCatalog::Service::Browser};
        browser.pid = 5151;
        browser.mainPID = 5151;
        browser.isRunningInput = browser.isRunningOutput = true;
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {browser, zoomHolder(false)};
        c.holdersDidChange(audio);
        MeetingCandidate page;
        page.bundleID = browser.bundleID;
        page.service = MeetingCatalog::Service::Browser;
        page.kind = MeetingCatalog::Kind::Browser;
        page.mainPID = browser.mainPID;
        page.contextID = m_contextID;
        page.episode = c.callEpisodes().value(page.bundleID);
        (void)c.start(page, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        QTRY_VERIFY(c.snapshot().has_value());
        QTRY_VERIFY(!c.isScanning());
        m_reads.clear();
        c.requestCallScan();
        QTRY_VERIFY(!c.isScanning());
        QCOMPARE(m_reads.size(), 3);
        QCOMPARE(m_reads.first().bundleID, QStringLiteral("firefox"));
        QCOMPARE(m_reads.first().contextID, m_contextID);
        QCOMPARE(m_reads.at(1).bundleID, QStringLiteral("zoom"));
        QCOMPARE(m_reads.last().bundleID, QStringLiteral("firefox"));
        QVERIFY(!m_reads.last().contextID);
    }

    void cancelPendingWorkAbandonsFinishing()
    {
        MeetingCoordinator &c = make();
        m_script.seconds = 60;
        m_script.words = 200;
        m_script.records = {MeetingSegmentRecord::Status::Done};
        const QUuid queued = startByHand(c);
        (void)c.stop(Reason::User);
        QTRY_VERIFY(m_processor->handedOver().contains(queued));
        m_script.holdFinish = true;
        const QUuid finishing = startByHand(c);
        (void)c.stop(Reason::User);
        QTRY_VERIFY(c.isFinishing(finishing));
        bool done = false;
        [](MeetingCoordinator &c, bool &done) -> QCoro::Task<void> {
            co_await c.cancelPendingWork();
            done = true;
        }(c, done);
        QTRY_VERIFY(done);
        QVERIFY(!c.isFinishing(finishing));
        QVERIFY(m_session->log.contains(QStringLiteral("closeQueue")));
        QVERIFY(m_processor->handedOver().isEmpty());
    }

    // The event a call belongs to: around the time (five minutes either side), the call's own
    // meeting first, then its service's, then events without a link; the nearest start wins.
    // All-day, cancelled and declined events never count: the calendar leaves them out.
    void calendarEventOfACall_data()
    {
        QTest::addColumn<QList<CalendarItem>>("items");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("atMinute");
        QTest::addColumn<QString>("expected");
        const QDateTime b(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
        const QString zoom123 = QStringLiteral("https://zoom.us/j/123456789");
        const QString zoom999 = QStringLiteral("https://zoom.us/j/999999999");
        const QString meet = QStringLiteral("https://meet.google.com/abc-defg-hij");
        using L = QList<CalendarItem>;
        QTest::newRow("around the start") << L{calendarItem("a", b, 0, 60)} << "" << 20 << "a";
        QTest::newRow("starting within five minutes") << L{calendarItem("a", b, 5, 30)} << "" << 0 << "a";
        QTest::newRow("starting in six minutes") << L{calendarItem("a", b, 6, 30)} << "" << 0 << "";
        QTest::newRow("ended five minutes ago") << L{calendarItem("a", b, -60, -5)} << "" << 0 << "a";
        QTest::newRow("ended six minutes ago") << L{calendarItem("a", b, -60, -6)} << "" << 0 << "";
        QTest::newRow("nearest start of two overlapping") << L{calendarItem("a", b, -30, 60), calendarItem("b", b, 0, 30)} << ""
                                                          << 2 << "b";
        QTest::newRow("a tie goes to the calendar's first") << L{calendarItem("a", b, -10, 30), calendarItem("b", b, 10, 40)}
                                                            << "" << 0 << "a";
        CalendarItem allDay = calendarItem("a", b, -600, 840);
        allDay.allDay = true;
        QTest::newRow("all-day skipped") << L{allDay} << "" << 0 << "";
        CalendarItem cancelled = calendarItem("a", b, 0, 30);
        cancelled.cancelled = true;
        QTest::newRow("cancelled skipped") << L{cancelled} << "" << 0 << "";
        CalendarItem declined = calendarItem("a", b, 0, 30);
        declined.attendees = QList<CalendarParticipant>{
            {std::nullopt, QStringLiteral("mailto:me@example.com"), true, CalendarParticipant::Type::Person, ParticipantStatus::Declined}};
        QTest::newRow("declined skipped, the next taken") << L{declined, calendarItem("b", b, -20, 30)} << "" << 0 << "b";
        QTest::newRow("the call's code before a nearer event")
            << L{calendarItem("a", b, 0, 30, zoom999), calendarItem("b", b, -20, 30, zoom123)} << "zoom:123456789" << 0 << "b";
        QTest::newRow("the service's event before an unlinked one")
            << L{calendarItem("a", b, 0, 30), calendarItem("b", b, -20, 30, zoom999)} << "zoom" << 0 << "b";
        QTest::newRow("another code of the service is not the call's")
            << L{calendarItem("a", b, 0, 30, zoom999)} << "zoom:123456789" << 0 << "";
        QTest::newRow("another service's meeting is not the call's") << L{calendarItem("a", b, 0, 30, meet)} << "zoom:123456789" << 0
                                                                     << "";
        QTest::newRow("a browser's page matches by the page's service")
            << L{calendarItem("a", b, 0, 30), calendarItem("b", b, -20, 30, meet)} << "browser>meet" << 0 << "b";
        QTest::newRow("by hand: only events without a link") << L{calendarItem("a", b, 0, 30, zoom123), calendarItem("b", b, -20, 30)}
                                                             << "" << 0 << "b";
    }

    void calendarEventOfACall()
    {
        QFETCH(QList<CalendarItem>, items);
        QFETCH(QString, call);
        QFETCH(int, atMinute);
        QFETCH(QString, expected);
        QList<MeetingCalendarEvent> events;
        for (const CalendarItem &item : items)
            if (auto e = MeetingCalendar::meetingEvent(item))
                events << *e;
        m_events = events;
        m_settings.calendarEnabled = true;
        MeetingCoordinator &c = make();
        const QDateTime at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()).addSecs(atMinute * 60);
        const auto found = QCoro::waitFor(c.calendarEvent(callOf(call), at));
        QCOMPARE(found ? found->identifier : QString(), expected);
        // With the calendar off nothing is read.
        m_settings.calendarEnabled = false;
        QVERIFY(!QCoro::waitFor(c.calendarEvent(callOf(call), at)));
        QCOMPARE(m_calendarReads, 1);
    }

    // A recording started during an event takes its title and facts, in the record and on show,
    // and the library is told again with them; the event is the one recorded until the stop.
    void recordingIsNamedAfterItsEvent()
    {
        const QDateTime now = m_clock->wallNow();
        MeetingCalendarEvent review{QStringLiteral("review-7"), QStringLiteral("  Design review\n"), now.addSecs(-120),
                                    now.addSecs(1680), std::nullopt, std::nullopt, 4, QStringLiteral("series-2"),
                                    QStringLiteral("work.ics"), true};
        m_events = QList<MeetingCalendarEvent>{review};
        m_settings.calendarEnabled = true;
        MeetingCoordinator &c = make();
        const QUuid id = startByHand(c);
        QTRY_COMPARE(c.snapshot()->title, std::optional<QString>(QStringLiteral("Design review")));
        const auto record = m_store->sync([&](MeetingStore &st) { return st.record(id); });
        QVERIFY(record);
        QCOMPARE(record->title, std::optional<QString>(QStringLiteral("Design review")));
        QCOMPARE(record->titleSource, MeetingTitleSource::Calendar);
        QCOMPARE(record->calendarTitle, std::optional<QString>(QStringLiteral("Design review")));
        QCOMPARE(record->calendarEventID, std::optional<QString>(QStringLiteral("review-7")));
        QCOMPARE(record->calendarAttendeeCount, std::optional<qint64>(4));
        QCOMPARE(record->calendarSeriesID, std::optional<QString>(QStringLiteral("series-2")));
        QCOMPARE(record->calendarID, std::optional<QString>(QStringLiteral("work.ics")));
        QCOMPARE(record->calendarRecurring, std::optional<bool>(true));
        QCOMPARE(record->calendarEventStart, std::optional<QDateTime>(review.start));
        QTRY_VERIFY(!m_started.isEmpty() && m_started.last().calendarSeriesID == review.seriesID);

        QVERIFY(c.isRecording(review));
        MeetingCalendarEvent other = review;
        other.identifier = QStringLiteral("lunch");
        QVERIFY(!c.isRecording(other));
        MeetingCalendarEvent moved = review;
        moved.start = review.end.addSecs(60);
        moved.end = moved.start.addSecs(600);
        QVERIFY(!c.isRecording(moved)); // another occurrence of the series, later
        (void)c.stop(Reason::User);
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        QVERIFY(!c.isRecording(review));

        // An event whose end lies before its start is recorded as its start alone.
        MeetingCalendarEvent reversed = review;
        reversed.identifier = QStringLiteral("reversed");
        reversed.start = m_clock->wallNow().addSecs(60);
        reversed.end = reversed.start.addSecs(-120);
        m_events = QList<MeetingCalendarEvent>{reversed};
        startByHand(c);
        QTRY_COMPARE(c.meetingEventID(), std::optional<QString>(QStringLiteral("reversed")));
        QVERIFY(c.isRecording(reversed));
        MeetingCalendarEvent sameStart = reversed;
        sameStart.end = reversed.start;
        QVERIFY(c.isRecording(sameStart));
    }

    // "Take Notes" for one of two overlapping events: the notes are that event's (title, facts,
    // folders by its series), known as its recording from the first snapshot on, with no lookup
    // by the start time, which would pick the other.
    void startForAnEventTakesThatEvent()
    {
        const QDateTime now = m_clock->wallNow();
        const MeetingCalendarEvent standup{QStringLiteral("standup-1"), QStringLiteral("Standup"), now.addSecs(-300),
                                           now.addSecs(600), std::nullopt, std::nullopt, 6, QStringLiteral("standups"),
                                           QStringLiteral("team.ics"), true};
        const MeetingCalendarEvent review{QStringLiteral("review-7"), QStringLiteral("  Design review\n"), now.addSecs(-60),
                                          now.addSecs(1800), std::nullopt, std::nullopt, 3, QStringLiteral("reviews"),
                                          QStringLiteral("work.ics"), false};
        m_events = QList<MeetingCalendarEvent>{standup, review};
        m_settings.calendarEnabled = true;
        MeetingCoordinator &c = make();
        bool eventKnownAtSnapshot = false;
        connect(&c, &MeetingCoordinator::snapshotChanged, this, [&] {
            if (c.snapshot())
                eventKnownAtSnapshot = c.isRecording(review);
        });
        (void)c.start(std::nullopt, review, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        QTRY_VERIFY(c.snapshot().has_value());
        QVERIFY(eventKnownAtSnapshot);
        QCOMPARE(c.snapshot()->title, std::optional<QString>(QStringLiteral("Design review")));
        QVERIFY(c.isRecording(review));
        QVERIFY(!c.isRecording(standup));
        const QUuid id = c.snapshot()->id;
        const auto record = m_store->sync([&](MeetingStore &st) { return st.record(id); });
        QVERIFY(record);
        QCOMPARE(record->titleSource, MeetingTitleSource::Calendar);
        QCOMPARE(record->calendarEventID, std::optional<QString>(review.identifier));
        QCOMPARE(record->calendarAttendeeCount, std::optional<qint64>(3));
        QCOMPARE(record->calendarSeriesID, review.seriesID);
        QTRY_VERIFY(!m_started.isEmpty());
        QCOMPARE(m_started.last().calendarSeriesID, review.seriesID);
        advance(1);
        QCOMPARE(m_calendarReads, 0);
        QCOMPARE(c.meetingEventID(), std::optional<QString>(review.identifier));
    }

    // Every recording counts as recorded in the prompt statistics, one started by hand too: its
    // ignored offers start again from zero, so "Stop suggesting notes?" never follows meetings
    // the user did record.
    void aStartByHandCountsAsRecorded()
    {
        m_stats.consecutiveIgnores = 2;
        m_stats.consecutiveDismissals = 1;
        MeetingCoordinator &c = make();
        startByHand(c);
        QVERIFY(m_savedStats.has_value());
        QVERIFY(m_savedStats->everRecorded);
        QCOMPARE(m_savedStats->consecutiveIgnores, 0);
        QCOMPARE(m_savedStats->consecutiveDismissals, 0);
    }

    // Notes started by hand while the call's offer or countdown is on screen: the card goes with
    // the offer. Left up, it answers nothing (its buttons and its close reach a detector that is
    // done with the call) and nothing would ever take it down.
    void aStartByHandWithdrawsTheOfferOnScreen_data()
    {
        QTest::addColumn<bool>("countsDown");
        QTest::newRow("offer") << false;
        QTest::newRow("countdown") << true;
    }
    void aStartByHandWithdrawsTheOfferOnScreen()
    {
        QFETCH(bool, countsDown);
        m_settings.whenDetected = countsDown ? MeetingDetector::WhenDetected::Start : MeetingDetector::WhenDetected::Ask;
        m_contextID = QStringLiteral("4242:17:17");
        MeetingCoordinator &c = make();
        detectACall(c);
        QVERIFY(c.notice());
        const NoticeKind card = countsDown ? NoticeKind::Countdown : NoticeKind::Detected;
        QCOMPARE(c.notice()->kind, card);
        startByHand(c);
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
        QVERIFY(!(c.notice() && c.notice()->kind == card));
        // The recording is told to the feature once the coordinator's start has run on.
        QTRY_COMPARE(m_started.size(), 1);
    }

    // "Join + Start" while the models can't take notes (offline, their download stopped) opens the
    // link and says what is missing, instead of doing nothing the user can see.
    void joinAndStartWithoutTheModelsSaysWhy_data()
    {
        QTest::addColumn<MeetingModelsGate::Status>("status");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("downloadFailed");
        QTest::newRow("download stopped") << MeetingModelsGate::Status::Failed << int(NoticeKind::ModelsNeeded) << true;
        QTest::newRow("never downloaded") << MeetingModelsGate::Status::Missing << int(NoticeKind::ModelsNeeded) << false;
        QTest::newRow("downloading") << MeetingModelsGate::Status::Downloading << int(NoticeKind::ModelsDownloading) << false;
    }
    void joinAndStartWithoutTheModelsSaysWhy()
    {
        QFETCH(MeetingModelsGate::Status, status);
        QFETCH(int, kind);
        QFETCH(bool, downloadFailed);
        MeetingCoordinator &c = make();
        MeetingModelsGate gate;
        gate.isReady = []() -> QCoro::Task<bool> { co_return false; };
        gate.isKnownReady = [] { return false; };
        gate.status = [status] { return status; };
        gate.downloadBytes = [] { return std::optional<qint64>(640'000'000); };
        c.modelsGate = gate;
        const QUrl link(QStringLiteral("https://zoom.us/j/123456789"));
        (void)c.handle(MeetingNoticeAction::join(link, true));
        QCOMPARE(m_opened, QList<QUrl>{link});
        QVERIFY(!c.joinRequest());
        QVERIFY(c.notice().has_value());
        QCOMPARE(int(c.notice()->kind), kind);
        QCOMPARE(c.notice()->downloadFailed, downloadFailed);
        // Joining without notes asks for nothing.
        c.present(MeetingNotice::of(NoticeKind::AutoStarted));
        (void)c.handle(MeetingNoticeAction::join(link, false));
        QVERIFY(!c.notice());
    }

    // The event arrives after the recording was stopped: it changes nothing.
    void lateEventChangesNothing()
    {
        const QDateTime now = m_clock->wallNow();
        m_events = QList<MeetingCalendarEvent>{{QStringLiteral("standup"), QStringLiteral("Standup"), now, now.addSecs(900),
                                                std::nullopt, std::nullopt, 3, std::nullopt, std::nullopt, false}};
        m_settings.calendarEnabled = true;
        m_calendarHold = std::make_shared<QPromise<void>>();
        m_calendarHold->start();
        MeetingCoordinator &c = make();
        const QUuid id = startByHand(c);
        QTRY_COMPARE(m_calendarReads, 1);
        (void)c.stop(Reason::User);
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        m_calendarHold->finish();
        advance(1);
        const auto record = m_store->sync([&](MeetingStore &st) { return st.record(id); });
        QVERIFY(record);
        QVERIFY(!record->calendarEventID);
        QVERIFY(record->title != std::optional<QString>(QStringLiteral("Standup")));
        QVERIFY(!c.meetingEventID());
    }

    // An offer card for a call takes the title of the call's calendar event when the calendar
    // answers, in its place in the countdown; an answer after the card went changes nothing.
    // A first call for a user who never recorded introduces meeting notes, once, instead of
    // offering the call; without the speech models it invites to the setup instead, and for a user
    // who has recorded before it shows nothing. A countdown introduces nothing.
    void firstCallIntroducesMeetingNotes_data()
    {
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<bool>("modelsReady");
        QTest::addColumn<bool>("due");
        QTest::addColumn<bool>("everRecorded");
        QTest::addColumn<std::optional<NoticeKind>>("expected");
        QTest::addColumn<int>("introduced");
        const auto kind = [](NoticeKind k) { return std::optional<NoticeKind>(k); };
        QTest::newRow("first call") << false << true << true << false << kind(NoticeKind::Introduction) << 1;
        QTest::newRow("recorded before") << false << true << true << true << kind(NoticeKind::Detected) << 0;
        QTest::newRow("introduced already") << false << true << false << false << kind(NoticeKind::Detected) << 0;
        QTest::newRow("no models, first call") << false << false << true << false << kind(NoticeKind::SetupInvitation) << 1;
        QTest::newRow("no models, recorded before") << false << false << true << true << std::optional<NoticeKind>() << 0;
        QTest::newRow("no models, introduced already") << false << false << false << false << std::optional<NoticeKind>() << 0;
        QTest::newRow("countdown, first call") << true << true << true << false << kind(NoticeKind::Countdown) << 0;
        QTest::newRow("countdown, no models") << true << false << true << false << kind(NoticeKind::SetupInvitation) << 1;
    }

    void firstCallIntroducesMeetingNotes()
    {
        QFETCH(bool, countdown);
        QFETCH(bool, modelsReady);
        QFETCH(bool, due);
        QFETCH(bool, everRecorded);
        QFETCH(std::optional<NoticeKind>, expected);
        QFETCH(int, introduced);
        m_introductionDue = due;
        m_stats.everRecorded = everRecorded;
        m_settings.whenDetected = countdown ? MeetingDetector::WhenDetected::Start : MeetingDetector::WhenDetected::Ask;
        MeetingCoordinator &c = make();
        MeetingModelsGate gate;
        gate.isKnownReady = [modelsReady] { return modelsReady; };
        c.modelsGate = gate;
        detectACall(c);
        QCOMPARE(c.notice() ? std::optional<NoticeKind>(c.notice()->kind) : std::nullopt, expected);
        QCOMPARE(m_introduced, introduced);
        QVERIFY(!c.snapshot()); // nothing records on its own
    }

    // Until the meeting models are ready, calls are watched for only while the introduction can
    // still be offered: to someone who never recorded a meeting. No readiness given and no gate
    // to ask count as ready.
    void detectionWaitsForTheModels_data()
    {
        QTest::addColumn<int>("modelsReady"); // 1 ready, 0 not ready, -1 not given (and no gate)
        QTest::addColumn<bool>("due");
        QTest::addColumn<bool>("everRecorded");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<std::optional<NoticeKind>>("expected");
        const auto kind = [](NoticeKind k) { return std::optional<NoticeKind>(k); };
        QTest::newRow("introduction still due") << 0 << true << false << true << kind(NoticeKind::SetupInvitation);
        QTest::newRow("recorded before") << 0 << true << true << false << std::optional<NoticeKind>();
        QTest::newRow("introduced already") << 0 << false << false << false << std::optional<NoticeKind>();
        QTest::newRow("models ready") << 1 << false << true << true << kind(NoticeKind::Detected);
        QTest::newRow("readiness not given, no gate") << -1 << false << true << true << kind(NoticeKind::Detected);
    }
    void detectionWaitsForTheModels()
    {
        QFETCH(int, modelsReady);
        QFETCH(bool, due);
        QFETCH(bool, everRecorded);
        QFETCH(bool, enabled);
        QFETCH(std::optional<NoticeKind>, expected);
        m_introductionDue = due;
        m_stats.everRecorded = everRecorded;
        MeetingCoordinator &c = make();
        if (modelsReady >= 0) {
            MeetingModelsGate gate;
            gate.isKnownReady = [modelsReady] { return modelsReady == 1; };
            c.modelsGate = gate;
        }
        c.settingsChanged(modelsReady >= 0 ? std::optional<bool>(modelsReady == 1) : std::nullopt);
        QCOMPARE(c.detector().settings().enabled, enabled);
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder()};
        c.holdersDidChange(audio);
        for (int i = 0; i < 100 && !c.notice(); ++i)
            advance(0.1);
        QCOMPARE(c.notice() ? std::optional<NoticeKind>(c.notice()->kind) : std::nullopt, expected);
        // The invitation once shown is not due again, and the detector stands down with it.
        if (expected == NoticeKind::SetupInvitation) {
            QCOMPARE(m_introduced, 1);
            QVERIFY(!c.detector().settings().enabled);
        }
    }

    // A countdown that runs out once the meeting models are gone (their readiness not yet
    // reported) starts nothing: notes on their own need the models.
    void anAutomaticStartWaitsForTheModels()
    {
        m_settings.whenDetected = MeetingDetector::WhenDetected::Start;
        m_contextID = QStringLiteral("4242:17:17"); // the call's own window
        MeetingCoordinator &c = make();
        bool ready = true;
        MeetingModelsGate gate;
        gate.isKnownReady = [&ready] { return ready; };
        c.modelsGate = gate;
        detectACall(c);
        QVERIFY(c.notice() && c.notice()->kind == NoticeKind::Countdown);
        ready = false;
        advance(20);
        QCOMPARE(c.state(), MeetingCoordinator::State::Idle);
        QVERIFY(!c.snapshot());
        QVERIFY(m_started.isEmpty());
    }

    void offerCardTakesItsEventTitle_data()
    {
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<bool>("calendarOn");
        QTest::addColumn<bool>("dismissFirst");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("pointerOnIt");
        QTest::newRow("prompt") << false << true << false << "Weekly sync" << false;
        QTest::newRow("countdown") << true << true << false << "Weekly sync" << false;
        QTest::newRow("calendar off") << false << false << false << "" << false;
        QTest::newRow("dismissed before the answer") << false << true << true << "" << false;
        QTest::newRow("pointer resting on the card") << false << true << false << "Weekly sync" << true;
    }

    void offerCardTakesItsEventTitle()
    {
        QFETCH(bool, countdown);
        QFETCH(bool, calendarOn);
        QFETCH(bool, dismissFirst);
        QFETCH(QString, expected);
        QFETCH(bool, pointerOnIt);
        const QDateTime now = m_clock->wallNow();
        m_events = QList<MeetingCalendarEvent>{{QStringLiteral("sync"), QStringLiteral(" Weekly sync\n"), now.addSecs(-60),
                                                now.addSecs(1800), std::nullopt, std::nullopt, 5, std::nullopt, std::nullopt, false}};
        m_settings.calendarEnabled = calendarOn;
        m_settings.whenDetected = countdown ? MeetingDetector::WhenDetected::Start : MeetingDetector::WhenDetected::Ask;
        m_calendarHold = std::make_shared<QPromise<void>>();
        m_calendarHold->start();
        MeetingCoordinator &c = make();
        detectACall(c);
        QVERIFY(c.notice().has_value());
        const MeetingNotice shown = *c.notice();
        QCOMPARE(shown.kind, countdown ? NoticeKind::Countdown : NoticeKind::Detected);
        QVERIFY(!shown.title);
        if (pointerOnIt)
            c.setNoticeHold(MeetingCoordinator::NoticeHold::Pointer, true);
        const NoticeTimeline timeline = *c.noticeTimeline();
        if (dismissFirst) {
            (void)c.handle(MeetingNoticeAction::of(MeetingNoticeAction::Kind::NotNow));
            QTRY_VERIFY(!c.notice());
        }
        m_calendarHold->finish();
        advance(0.3);
        QCOMPARE(m_calendarReads, calendarOn ? 1 : 0);
        if (dismissFirst) {
            QVERIFY(!c.notice());
            return;
        }
        QVERIFY(c.notice().has_value());
        QCOMPARE(c.notice()->title.value_or(QString()), expected);
        MeetingNotice renamed = shown;
        renamed.title = c.notice()->title;
        QCOMPARE(*c.notice(), renamed); // the same card: kind, service, seconds
        QCOMPARE(c.noticeTimeline()->epoch, timeline.epoch);
        QCOMPARE(c.noticeTimeline()->startDate, timeline.startDate);
        QCOMPARE(c.noticeTimeline()->pausedProgress.has_value(), pointerOnIt); // the new title keeps the hold
    }

    // A recording of a meeting page not yet recognised at the start takes the page's service
    // from the first reading that names it, in the record, the index and on show; a reading
    // that names none writes nothing, and neither does one of a call whose record names another
    // application.
    void providerFromTheFirstReadingThatNamesIt_data()
    {
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<QString>("desktopName");
        QTest::addColumn<bool>("recordNamesAnotherApp");
        QTest::newRow("page recognised") << true << QStringLiteral("Firefox") << false;
        QTest::newRow("page unknown") << false << QStringLiteral("Firefox") << false;
        QTest::newRow("page unknown, no desktop entry") << false << QString() << false;
        QTest::newRow("page recognised, record of another application") << true << QStringLiteral("Firefox") << true;
    }

    // Until its page is recognised a browser call is named after the browser, as the desktop
    // names it (else by its id); the first reading that names the service names it after that.
    void providerFromTheFirstReadingThatNamesIt()
    {
        QFETCH(bool, recognised);
        QFETCH(QString, desktopName);
        QFETCH(bool, recordNamesAnotherApp);
        if (!desktopName.isEmpty())
            m_appNames.insert(QStringLiteral("firefox"), desktopName);
        m_settings.detectionEnabled = false;
        MeetingCoordinator &c = make();
        c.startWatchingCallApps();
        MicrophoneHolder browser;
        browser.bundleID = QStringLiteral("firefox");
        browser.app = {MeetingCatalog::Kind::Browser, MeetingCatalog::Service::Browser};
        browser.pid = 5151;
        browser.mainPID = 5151;
        browser.isRunningInput = browser.isRunningOutput = true;
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {browser};
        c.holdersDidChange(audio);
        MeetingCandidate page;
        page.bundleID = browser.bundleID;
        page.service = MeetingCatalog::Service::Browser;
        page.kind = MeetingCatalog::Kind::Browser;
        page.mainPID = browser.mainPID;
        page.episode = c.callEpisodes().value(page.bundleID);
        (void)c.start(page, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        QTRY_VERIFY(c.snapshot().has_value());
        const QUuid id = c.snapshot()->id;
        QVERIFY(!c.snapshot()->providerID);
        const auto started = m_store->sync([&](MeetingStore &st) { return st.record(id); });
        QVERIFY(started && started->app);
        const QString before = started->app->displayName;
        QCOMPARE(before, desktopName.isEmpty() ? QStringLiteral("firefox") : desktopName);
        QCOMPARE(c.snapshot()->appName, std::optional<QString>(before));
        if (recordNamesAnotherApp) {
            MeetingRecord other = *started;
            other.app->bundleID = QStringLiteral("chromium");
            QVERIFY(m_store->sync([&](MeetingStore &st) { return bool(st.writeRecord(id, other)); }));
        }

        if (recognised)
            m_pageService = MeetingCatalog::Service::Meet;
        const int reads = m_observations;
        advance(3);
        QVERIFY(m_observations > reads);
        const auto record = m_store->sync([&](MeetingStore &st) { return st.record(id); });
        QVERIFY(record && record->app);
        const auto entry = m_store->sync([&](MeetingStore &st) { return st.loadIndex(); });
        QVERIFY(entry && entry->contains(id));
        if (!recognised || recordNamesAnotherApp) {
            QVERIFY(!c.snapshot()->providerID);
            QVERIFY(!record->app->providerID);
            QCOMPARE(record->app->displayName, before);
            return;
        }
        const QString raw = MeetingCatalog::rawValue(MeetingCatalog::Service::Meet);
        const QString name = MeetingCatalog::displayName(MeetingCatalog::Service::Meet);
        QCOMPARE(record->app->providerID, std::optional<QString>(raw));
        QCOMPARE(record->app->displayName, name);
        QCOMPARE(entry->value(id).providerID, std::optional<QString>(raw));
        QTRY_COMPARE(c.snapshot()->providerID, std::optional<QString>(raw));
        QCOMPARE(c.snapshot()->appName, std::optional<QString>(name));
    }

    // The stored meeting's side: the facts as a whole, the title by its source.
    void eventFactsInTheRecord_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("sourceBefore");
        QTest::addColumn<QString>("titleBefore");
        QTest::addColumn<QString>("eventTitle");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("calendarTitle");
        QTest::addColumn<bool>("facts");
        const int recording = int(MeetingPhase::Recording), paused = int(MeetingPhase::Paused);
        const int none = int(MeetingTitleSource::None), detected = int(MeetingTitleSource::Detected);
        const int calendar = int(MeetingTitleSource::Calendar), user = int(MeetingTitleSource::User);
        QTest::newRow("the event names a detected call") << recording << detected << "Zoom call" << " Standup " << "Zoom call"
                                                         << "Standup" << calendar << "Standup" << true;
        QTest::newRow("a blank event title: the call's title") << recording << none << "" << "   " << "Zoom call" << "Zoom call"
                                                               << detected << "" << true;
        QTest::newRow("no title at all keeps the title") << paused << none << "" << "\n" << "" << "" << none << "" << true;
        QTest::newRow("a typed title stays") << recording << user << "My notes" << "Standup" << "" << "My notes" << user
                                             << "Standup" << true;
        QTest::newRow("an earlier event's title stays") << paused << calendar << "Planning" << "Standup" << "" << "Planning"
                                                        << calendar << "Standup" << true;
        QTest::newRow("a processed meeting is left alone") << int(MeetingPhase::Processing) << detected << "Zoom call"
                                                           << "Standup" << "" << "Zoom call" << detected << "" << false;
    }

    void eventFactsInTheRecord()
    {
        QFETCH(int, phase);
        QFETCH(int, sourceBefore);
        QFETCH(QString, titleBefore);
        QFETCH(QString, eventTitle);
        QFETCH(QString, fallback);
        QFETCH(QString, title);
        QFETCH(int, source);
        QFETCH(QString, calendarTitle);
        QFETCH(bool, facts);
        const auto text = [](const QString &t) { return t.isEmpty() ? std::nullopt : std::optional(t); };
        MeetingCoordinator &c = make();
        const QUuid id = QUuid::createUuid();
        const QDateTime now = m_clock->wallNow();
        QVERIFY(m_store->sync([&](MeetingStore &st) -> Status {
            auto made = st.createMeeting(id, now, std::nullopt);
            if (!made)
                return made.error();
            MeetingRecord r = *made;
            r.phase = MeetingPhase(phase);
            r.title = text(titleBefore);
            r.titleSource = MeetingTitleSource(sourceBefore);
            r.calendarEventID = QStringLiteral("an-earlier-event");
            return st.writeRecord(id, r);
        }));
        const MeetingCalendarEvent event{QStringLiteral("standup"), eventTitle, now, now.addSecs(900), std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
        std::optional<Result<MeetingRecord>> applied;
        QCoro::waitFor([&]() -> QCoro::Task<void> { applied = co_await c.applyCalendarEvent(event, text(fallback), id); }());
        QVERIFY(applied && *applied);
        const MeetingRecord *updated = &**applied;
        QCOMPARE(updated->title, text(title));
        QCOMPARE(int(updated->titleSource), source);
        QCOMPARE(updated->calendarTitle, text(calendarTitle));
        QCOMPARE(updated->calendarEventID, std::optional<QString>(facts ? QStringLiteral("standup") : QStringLiteral("an-earlier-event")));
        // Absent facts of the event are stored as absent, not kept from before.
        QCOMPARE(updated->calendarAttendeeCount, std::nullopt);
        const auto stored = m_store->sync([&](MeetingStore &st) { return st.record(id); });
        QVERIFY(stored);
        QCOMPARE(*stored, *updated);
    }

    void calendarReminder()
    {
        const QDateTime now = m_clock->wallNow();
        MeetingCalendarEvent standup{QStringLiteral("standup-1"), QStringLiteral("Standup"), now.addSecs(200), now.addSecs(1100),
                                     QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")), std::nullopt, std::nullopt,
                                     QStringLiteral("series-9"), QStringLiteral("work"), true};
        MeetingCalendarEvent noLink = standup;
        noLink.identifier = QStringLiteral("lunch");
        noLink.link.reset();
        MeetingCalendarEvent review = standup;
        review.identifier = QStringLiteral("review");
        review.title = QStringLiteral("Review");
        m_events = QList<MeetingCalendarEvent>{noLink, standup, review};
        m_settings.calendarEnabled = true;
        m_settings.reminderLead = 300;
        MeetingCoordinator &c = make();
        c.modelsGate = MeetingModelsGate{};
        c.modelsGate->isKnownReady = [] { return false; };
        QList<MeetingSeriesKey> asked;
        c.openTasksLastTime = [&asked](MeetingSeriesKey key, QDateTime) -> QCoro::Task<int> {
            asked << key;
            co_return 3;
        };
        c.startReminders();
        c.startReminders();
        QTRY_VERIFY(c.notice().has_value());
        QCOMPARE(m_calendarReads, 1);
        QCOMPARE(c.notice()->kind, NoticeKind::CalendarReminder);
        QCOMPARE(c.notice()->title, std::optional<QString>(QStringLiteral("Standup")));
        QCOMPARE(c.notice()->link, standup.link);
        QCOMPARE(c.notice()->startsAt, standup.start);
        QCOMPARE(c.notice()->openTasks, 3);
        QVERIFY(!c.notice()->takesNotes);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first(), (MeetingSeriesKey{QStringLiteral("series-9"), QStringLiteral("standup-1"), QStringLiteral("work"),
                                                  QStringLiteral("Standup")}));

        // The card is refreshed in place: its timeline keeps running and it ends after 60 s.
        QSignalSpy changes(&c, &MeetingCoordinator::noticeChanged);
        const qint64 epoch = c.noticeTimeline()->epoch;
        advance(16);
        QVERIFY(changes.count() >= 1);
        QCOMPARE(c.noticeTimeline()->epoch, epoch);
        // One card per check: the second due event waits for the card to go and the next check.
        advance(75);
        QVERIFY(c.notice().has_value() && c.notice()->title == std::optional<QString>(QStringLiteral("Review")));
        QCOMPARE(asked.size(), 2);
        // Each event only once.
        (void)c.handle(MeetingNoticeAction::of(MeetingNoticeAction::Kind::Dismiss));
        advance(65);
        QVERIFY(!c.notice().has_value());
        QCOMPARE(asked.size(), 2);
    }

    void remindersStandAside_data()
    {
        QTest::addColumn<double>("lead");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("cardWhileCounting");
        QTest::addColumn<int>("reads");
        QTest::newRow("reminders off: no calendar read") << 0.0 << false << false << 0;
        QTest::newRow("recording") << 300.0 << true << false << 0;
        QTest::newRow("another card came while its open tasks were counted") << 300.0 << false << true << 1;
    }
    void remindersStandAside()
    {
        QFETCH(double, lead);
        QFETCH(bool, recording);
        QFETCH(bool, cardWhileCounting);
        QFETCH(int, reads);
        const QDateTime now = m_clock->wallNow();
        m_events = QList<MeetingCalendarEvent>{{QStringLiteral("e"), QStringLiteral("Sync"), now.addSecs(60), now.addSecs(600),
                                                QUrl(QStringLiteral("https://zoom.us/j/123")), std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt, false}};
        m_settings.calendarEnabled = true;
        m_settings.reminderLead = lead;
        MeetingCoordinator &c = make();
        if (recording) {
            startByHand(c);
            // The recording's own event is looked up once; the reminders read nothing after it.
            QTRY_COMPARE(m_calendarReads, 1);
            m_calendarReads = 0;
        }
        if (cardWhileCounting)
            c.openTasksLastTime = [&c](MeetingSeriesKey, QDateTime) -> QCoro::Task<int> {
                c.present(MeetingNotice::notesReady(QUuid::createUuid(), std::nullopt));
                co_return 0;
            };
        c.startReminders();
        advance(1);
        QCOMPARE(m_calendarReads, reads);
        QVERIFY(!c.notice() || c.notice()->kind != NoticeKind::CalendarReminder);
        // An event passed over for a card is not reminded of later.
        advance(40);
        QCOMPARE(m_calendarReads, reads * 2);
        QVERIFY(!c.notice() || c.notice()->kind != NoticeKind::CalendarReminder);
    }

    // One timer serves every deadline: none while idle with nothing due, the card's expiry
    // while one is shown, and at least one tick a second while recording.
    void theTimerServesTheEarliestDeadline()
    {
        MeetingCoordinator &c = make();
        c.rescheduleTimer();
        QVERIFY(!c.timerDelay());
        c.present(MeetingNotice::notesReady(QUuid::createUuid(), std::nullopt));
        QVERIFY(c.timerDelay() && std::abs(*c.timerDelay() - 10) < 0.01);
        advance(10.2);
        QVERIFY(!c.notice());
        QVERIFY(!c.timerDelay());
        startByHand(c);
        QVERIFY(c.timerDelay() && *c.timerDelay() <= 1.0);
    }

    // A deadline already behind is served after a short floor, never at once.
    void aPassedDeadlineWaitsTheFloor()
    {
        MeetingCoordinator &c = make();
        c.present(MeetingNotice::notesReady(QUuid::createUuid(), std::nullopt));
        m_wallAheadMs = 11'000;
        c.rescheduleTimer();
        QVERIFY(c.timerDelay());
        QCOMPARE(*c.timerDelay(), 0.05);
    }

    // A card with no time of its own is held at its end; one shown again while held waits at its start.
    void aHeldCardFreezesItsRing()
    {
        MeetingCoordinator &c = make();
        c.present(MeetingNotice::uncertainEnd(MeetingEndUncertainty::Silence));
        QCOMPARE(c.noticeTimeline()->duration, 0.0);
        c.setNoticeHold(MeetingCoordinator::NoticeHold::Pointer, true);
        QCOMPARE(c.noticeTimeline()->pausedProgress, std::optional<double>(1.0));
        c.present(MeetingNotice::notesReady(QUuid::createUuid(), std::nullopt));
        c.setNoticeHold(MeetingCoordinator::NoticeHold::Dictation, true);
        c.present(MeetingNotice::notesReady(QUuid::createUuid(), std::nullopt));
        QCOMPARE(c.noticeTimeline()->pausedProgress, std::optional<double>(0.0));
    }

    // A notes-ready card that waited ten minutes or more for the slot is not shown.
    void aStaleNotesReadyIsDropped()
    {
        MeetingCoordinator &c = make();
        c.present(MeetingNotice::differentCall(*callOf(QStringLiteral("zoom:1")), std::nullopt));
        c.showNotesReady(QUuid::createUuid(), std::nullopt);
        m_clock->advance(std::chrono::seconds(600));
        (void)c.handle(MeetingNoticeAction::of(MeetingNoticeAction::Kind::Keep));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!c.notice());
    }

    // A pre-join screen seen in the last 6 s keeps the poll quick.
    void aPreJoinScreenKeepsThePollQuick()
    {
        m_callState = MeetingCallState::NotJoined;
        MeetingCoordinator &c = make();
        c.startWatchingCallApps();
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder(false)};
        c.holdersDidChange(audio);
        QTRY_VERIFY(m_observations > 0 && !c.isScanning());
        c.stopWatchingCallApps();
        QCOMPARE(c.callPollInterval(), 1.0);
        m_clock->advance(std::chrono::seconds(6));
        QCOMPARE(c.callPollInterval(), 1.0);
        m_clock->advance(std::chrono::seconds(1));
        QCOMPARE(c.callPollInterval(), 5.0);
    }

    // While idle, the detector hears of the first confirmed call it has not declined; with every
    // call declined it still hears of the first.
    void theIdleHolderPassesOverADeclinedCall()
    {
        MeetingCoordinator &c = make();
        detectACall(c);
        QVERIFY(c.notice());
        (void)c.handle(MeetingNoticeAction::of(MeetingNoticeAction::Kind::NotNow));
        QVERIFY(!c.detector().declined().isEmpty());
        c.reconcileCalls();
        QVERIFY(c.detector().lastHolder() && c.detector().lastHolder()->bundleID == QLatin1String("zoom"));
        MicrophoneHolder teams = zoomHolder(true, 5151);
        teams.bundleID = QStringLiteral("zz.teams"); // sorts after the declined call
        teams.app = {MeetingCatalog::Kind::Conferencing, MeetingCatalog::Service::Teams};
        MeetingAudioSnapshot audio;
        audio.isComplete = true;
        audio.holders = {zoomHolder(), teams};
        c.holdersDidChange(audio);
        QTRY_VERIFY(c.detector().lastHolder() && c.detector().lastHolder()->bundleID == QLatin1String("zz.teams")
                    && c.detector().lastHolder()->confirmedActive);
    }

    void noticeExpiryAndHolds()
    {
        MeetingCoordinator &c = make();
        c.present(MeetingNotice::notesReady(QUuid::createUuid(), QStringLiteral("Standup")));
        QCOMPARE(c.noticeTimeline()->duration, 10.0);
        const qint64 epoch = c.noticeTimeline()->epoch;
        advance(5);
        c.setNoticeHold(MeetingCoordinator::NoticeHold::Pointer, true);
        QVERIFY(c.noticeTimeline()->pausedProgress.has_value());
        QVERIFY(std::abs(*c.noticeTimeline()->pausedProgress - 0.5) < 0.05);
        advance(30);
        QVERIFY(c.notice().has_value()); // held: no expiry
        c.setNoticeHold(MeetingCoordinator::NoticeHold::Pointer, false);
        QVERIFY(c.noticeTimeline()->epoch > epoch);
        QVERIFY(!c.noticeTimeline()->pausedProgress);
        advance(9.5);
        QVERIFY(c.notice().has_value()); // the full duration starts again
        advance(1);
        QVERIFY(!c.notice().has_value());
        QVERIFY(!c.noticeTimeline().has_value());
    }

    // The card shown again as the same card keeps the pointer resting on it: a title read composed
    // and read decomposed (call windows and calendar servers give either) is the same title.
    void theSameCardAgainKeepsItsHold_data()
    {
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("held");
        QTest::newRow("the same text") << QStringLiteral("R\u00E9union") << true;
        QTest::newRow("the same title decomposed") << QStringLiteral("Re\u0301union") << true;
        QTest::newRow("another title") << QStringLiteral("Reunion") << false;
    }
    void theSameCardAgainKeepsItsHold()
    {
        QFETCH(QString, again);
        QFETCH(bool, held);
        MeetingCoordinator &c = make();
        const QUuid id = QUuid::createUuid();
        c.present(MeetingNotice::notesReady(id, QStringLiteral("R\u00E9union")));
        c.setNoticeHold(MeetingCoordinator::NoticeHold::Pointer, true);
        c.present(MeetingNotice::notesReady(id, again));
        QCOMPARE(c.noticeTimeline()->pausedProgress.has_value(), held);
        advance(11);
        QCOMPARE(c.notice().has_value(), held);
    }

    void notesReadyWaitsForTheSlot()
    {
        MeetingCoordinator &c = make();
        c.present(MeetingNotice::of(NoticeKind::OfferTurnOff));
        const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
        c.showNotesReady(first, std::nullopt);
        c.showNotesReady(second, std::nullopt);
        (void)c.handle(MeetingNoticeAction::of(MeetingNoticeAction::Kind::KeepSuggestions));
        QTRY_VERIFY(c.notice().has_value());
        QCOMPARE(c.notice()->kind, NoticeKind::NotesReady);
        QCOMPARE(c.notice()->meetingID, second);
    }

    // A join no web browser could open says so on a card, which hands the link over to copy;
    // notes stay armed for the call the user then opens by hand.
    void joinWithoutABrowserOffersTheLink()
    {
        m_hasBrowser = false;
        MeetingCoordinator &c = make();
        const QUrl link(QStringLiteral("https://zoom.us/j/123456789"));
        (void)c.handle(MeetingNoticeAction::join(link, true));
        QCOMPARE(m_opened, QList<QUrl>{link});
        QVERIFY(c.notice().has_value());
        QCOMPARE(c.notice()->kind, NoticeKind::LinkNotOpened);
        QCOMPARE(c.notice()->link, std::optional<QUrl>(link));
        QVERIFY(c.joinRequest());
        (void)c.handle(MeetingNoticeAction::copyLink(link));
        QCOMPARE(m_copied, QStringList{link.toString()});
        QVERIFY(!c.notice());
        QVERIFY(c.joinRequest());
    }

    // Join opens only https links to a meeting page the catalogue knows, and waits for that call
    // to take notes; any other link is not opened.
    // With suggestions off and nothing recording, a join waiting for its call reads only the
    // browsers and the applications of the meeting's own service, and stops reading once the
    // request has expired.
    void aJoinAloneScansItsServiceAndBrowsers()
    {
        m_settings.detectionEnabled = false;
        const auto app = [](const QString &id, MeetingCatalog::Kind kind, MeetingCatalog::Service service) {
            MeetingCandidate c;
            c.bundleID = id;
            c.kind = kind;
            c.service = service;
            return c;
        };
        m_runningApps = {app(QStringLiteral("teams"), MeetingCatalog::Kind::Conferencing, MeetingCatalog::Service::Teams),
                         app(QStringLiteral("firefox"), MeetingCatalog::Kind::Browser, MeetingCatalog::Service::Browser),
                         app(QStringLiteral("zoom"), MeetingCatalog::Kind::Conferencing, MeetingCatalog::Service::Zoom)};
        MeetingCoordinator &c = make();
        c.settingsChanged(true);
        c.startWatchingCallApps();
        advance(6);
        QVERIFY(m_reads.isEmpty()); // nothing wanted: nothing read
        (void)c.handle(MeetingNoticeAction::join(QUrl(QStringLiteral("https://zoom.us/j/123456789")), true));
        QVERIFY(c.joinRequest());
        advance(3);
        QSet<QString> read;
        for (const MeetingCandidate &candidate : std::as_const(m_reads))
            read.insert(candidate.bundleID);
        QCOMPARE(read, (QSet<QString>{QStringLiteral("firefox"), QStringLiteral("zoom")}));
        advance(300);
        QVERIFY(!c.joinRequest());
        const qsizetype before = m_reads.size();
        advance(10);
        QCOMPARE(m_reads.size(), before);
    }

    void joinOpensOnlyHttpsLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("armed");
        QTest::newRow("plain web scheme") << QStringLiteral("http://zoom.us/j/123456789") << false << false;
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false << false;
        QTest::newRow("desktop entry") << QStringLiteral("file:///usr/share/applications/zoom.desktop") << false << false;
        QTest::newRow("another program") << QStringLiteral("zoommtg://zoom.us/join?confno=123456789") << false << false;
        QTest::newRow("not a meeting page") << QStringLiteral("https://example.com/") << false << false;
        QTest::newRow("a page on a meeting service's site") << QStringLiteral("https://zoom.us/pricing") << false << false;
        QTest::newRow("meeting page") << QStringLiteral("https://zoom.us/j/123456789") << true << true;
        // Schemes are case-insensitive: a calendar that writes the secure scheme in capitals
        // still gives a secure link, which opens like any other.
        QTest::newRow("secure scheme in capitals") << QStringLiteral("HTTPS://zoom.us/j/123456789") << true << true;
    }
    void joinOpensOnlyHttpsLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QFETCH(bool, armed);
        MeetingCoordinator &c = make();
        c.present(MeetingNotice::of(NoticeKind::AutoStarted));
        (void)c.handle(MeetingNoticeAction::join(QUrl(link), true));
        QVERIFY(!c.notice());
        QCOMPARE(m_opened, opened ? QList<QUrl>{QUrl(link)} : QList<QUrl>{});
        QCOMPARE(c.joinRequest().has_value(), armed);
    }

    // Dictation pauses transcription everywhere, in the order the phases changed.
    void dictationOrdering()
    {
        MeetingCoordinator &c = make();
        startByHand(c);
        c.setDictationPhase(DictationPhase::Recording);
        c.setDictationPhase(DictationPhase::Transcribing); // still dictating: nothing new
        c.setDictationPhase(DictationPhase::Enhancing);
        c.setDictationPhase(DictationPhase::Recording);
        QTRY_COMPARE(m_session->log.filter(QStringLiteral("Dictation")),
                     QStringList({"pauseForDictation", "resumeAfterDictation", "pauseForDictation"}));
        QVERIFY(m_processor->isPausedForDictation());
        QVERIFY(c.isDictating());
        c.setDictationPhase(DictationPhase::Idle);
        QTRY_VERIFY(!m_processor->isPausedForDictation());
    }

    // The user dictates while speaking and while the words are transcribed; enhancing them is
    // no dictation for the meetings.
    void whichPhasesAreDictation_data()
    {
        QTest::addColumn<DictationPhase>("phase");
        QTest::addColumn<bool>("dictating");
        QTest::newRow("recording") << DictationPhase::Recording << true;
        QTest::newRow("transcribing") << DictationPhase::Transcribing << true;
        QTest::newRow("enhancing") << DictationPhase::Enhancing << false;
        QTest::newRow("idle") << DictationPhase::Idle << false;
    }
    void whichPhasesAreDictation()
    {
        QFETCH(DictationPhase, phase);
        QFETCH(bool, dictating);
        MeetingCoordinator &c = make();
        startByHand(c);
        c.setDictationPhase(DictationPhase::Recording);
        c.setDictationPhase(phase);
        QCOMPARE(c.isDictating(), dictating);
        QTRY_COMPARE(m_session->log.filter(QStringLiteral("Dictation")),
                     dictating ? QStringList({"pauseForDictation"}) : QStringList({"pauseForDictation", "resumeAfterDictation"}));
        QTRY_COMPARE(m_processor->isPausedForDictation(), dictating);
    }

    // A meeting still being transcribed after its stop holds its transcription while the user
    // dictates, as the recording and the processor do; nothing records, so nothing is masked.
    void dictationHoldsAFinishingMeeting()
    {
        m_script.holdFinish = true;
        MeetingCoordinator &c = make();
        const QUuid id = startByHand(c);
        (void)c.stop(Reason::User);
        QTRY_VERIFY(c.isFinishing(id));
        const std::shared_ptr<FakeSession> finishing = m_session;
        c.setDictationPhase(DictationPhase::Recording);
        QTRY_VERIFY(m_processor->isPausedForDictation());
        c.setDictationPhase(DictationPhase::Idle);
        QTRY_VERIFY(!m_processor->isPausedForDictation());
        QCOMPARE(finishing->log.filter(QRegularExpression(QStringLiteral("^(hold|release|.*Dictation)$"))),
                 QStringList({"hold", "release"}));
        finishing->finish();
        QTRY_VERIFY(!c.isFinishing(id));
    }

    void startDuringDictationPausesTheSession()
    {
        MeetingCoordinator &c = make();
        c.setDictationPhase(DictationPhase::Recording);
        startByHand(c);
        QTRY_COMPARE(m_session->log.count(QStringLiteral("pauseForDictation")), 1);
    }

    // A card on screen waits while the user dictates: its time runs on only after dictation, and
    // then in full.
    void dictationHoldsTheCardOnScreen()
    {
        MeetingCoordinator &c = make();
        c.present(MeetingNotice::notesReady(QUuid::createUuid(), QStringLiteral("Standup")));
        advance(5);
        c.setDictationPhase(DictationPhase::Recording);
        QVERIFY(c.noticeTimeline()->pausedProgress.has_value());
        advance(30);
        QVERIFY(c.notice().has_value());
        c.setDictationPhase(DictationPhase::Enhancing); // enhancing is no dictation for the meetings
        QVERIFY(!c.noticeTimeline()->pausedProgress);
        advance(9.5);
        QVERIFY(c.notice().has_value());
        advance(1);
        QVERIFY(!c.notice().has_value());
    }

    void sleepStopsWithItsReason()
    {
        MeetingCoordinator &c = make();
        startByHand(c);
        c.systemWillSleep();
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(Reason::Sleep));
    }

    // Waking reads the holders again; during a recording it is a disruption: the end of the
    // call being finished is taken back (its card goes, its pending stop is dropped).
    void wakeTakesBackTheEndOfTheCall()
    {
        {
            MeetingCoordinator &idle = make();
            idle.systemDidWake();
            QCOMPARE(m_holderRefreshes, 1);
            QVERIFY(!idle.notice() && !idle.endDetector());
        }
        MeetingCoordinator &c = recordDetectedCall();
        m_callState = MeetingCallState::Ended;
        QElapsedTimer wall;
        wall.start();
        while (!(c.notice() && c.notice()->kind == NoticeKind::Finishing) && wall.elapsed() < 20000)
            advance(0.1);
        QVERIFY(c.notice() && c.notice()->kind == NoticeKind::Finishing);
        QCOMPARE(c.endDetector()->step().kind, MeetingEndDetector::Step::Kind::Finishing);
        const quint64 revision = c.endDetector()->revision();
        const int refreshes = m_holderRefreshes;
        c.systemDidWake();
        QCOMPARE(m_holderRefreshes, refreshes + 1);
        QVERIFY(!c.notice());
        QCOMPARE(c.endDetector()->step().kind, MeetingEndDetector::Step::Kind::Running);
        QVERIFY(c.endDetector()->revision() > revision);
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
    }

    // When the end of the call is taken back, the end detector hides its own card only: a card
    // that replaced the finishing one meanwhile stays.
    void takingTheEndBackLeavesOtherCards_data()
    {
        QTest::addColumn<NoticeKind>("kind");
        QTest::newRow("notes ready") << NoticeKind::NotesReady;
        QTest::newRow("models needed") << NoticeKind::ModelsNeeded;
        QTest::newRow("system audio missing") << NoticeKind::SystemAudioMissing;
    }
    void takingTheEndBackLeavesOtherCards()
    {
        QFETCH(NoticeKind, kind);
        MeetingCoordinator &c = recordDetectedCall();
        m_callState = MeetingCallState::Ended;
        QElapsedTimer wall;
        wall.start();
        while (!(c.notice() && c.notice()->kind == NoticeKind::Finishing) && wall.elapsed() < 20000)
            advance(0.1);
        QCOMPARE(c.endDetector()->step().kind, MeetingEndDetector::Step::Kind::Finishing);
        c.present(MeetingNotice::of(kind));
        c.systemDidWake();
        QCOMPARE(c.endDetector()->step().kind, MeetingEndDetector::Step::Kind::Running);
        QVERIFY(c.notice());
        QCOMPARE(c.notice()->kind, kind);
    }

    // The card's holds are one: a second hold taken, or one of two let go, tells neither detector
    // nor the card's ring anything (a hold told to the end detector would take back a decided end).
    void aSecondHoldChangesNothing()
    {
        MeetingCoordinator &c = recordDetectedCall();
        c.present(MeetingNotice::of(NoticeKind::HourlyCheckIn));
        c.setNoticeHold(MeetingCoordinator::NoticeHold::Pointer, true);
        advance(5);
        QVERIFY(c.noticeTimeline() && c.noticeTimeline()->pausedProgress);
        const quint64 revision = c.endDetector()->revision();
        const qint64 epoch = c.noticeTimeline()->epoch;
        const double progress = *c.noticeTimeline()->pausedProgress;
        c.setNoticeHold(MeetingCoordinator::NoticeHold::Dictation, true);
        QCOMPARE(c.endDetector()->revision(), revision);
        c.setNoticeHold(MeetingCoordinator::NoticeHold::Pointer, false);
        QCOMPARE(c.endDetector()->revision(), revision);
        QVERIFY(c.noticeTimeline());
        QCOMPARE(c.noticeTimeline()->epoch, epoch);
        QCOMPARE(c.noticeTimeline()->pausedProgress, std::optional<double>(progress));
    }

    // A stop the end detector decided is carried out later, in a task of its own; an event that
    // moves the detector on before that task runs (here the wake) makes the decision stale, and
    // the recording goes on.
    void aStopOvertakenBeforeItRunsIsDropped()
    {
        MeetingCoordinator &c = recordDetectedCall();
        m_callState = MeetingCallState::Ended;
        QElapsedTimer wall;
        wall.start();
        while (!(c.notice() && c.notice()->kind == NoticeKind::Finishing) && wall.elapsed() < 20000)
            advance(0.1);
        QVERIFY(c.notice() && c.notice()->kind == NoticeKind::Finishing);
        // The card's time runs out with no turn of the event loop: the stop is decided and its
        // task waits in the queue.
        while (c.endDetector()->step().kind == MeetingEndDetector::Step::Kind::Finishing && wall.elapsed() < 20000)
            m_clock->advance(std::chrono::milliseconds(100));
        QCOMPARE(c.endDetector()->step().kind, MeetingEndDetector::Step::Kind::Running);
        c.systemDidWake();
        advance(1);
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
        QVERIFY(!m_session->stoppedWith);
    }

    // The call that was being finished when the user paused is taken back by the resume.
    void resumeIsADisruption()
    {
        MeetingCoordinator &c = recordDetectedCall();
        m_callState = MeetingCallState::Ended;
        QElapsedTimer wall;
        wall.start();
        while (!(c.notice() && c.notice()->kind == NoticeKind::Finishing) && wall.elapsed() < 20000)
            advance(0.1);
        QVERIFY(c.notice() && c.notice()->kind == NoticeKind::Finishing);
        (void)c.pause();
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Paused);
        QCOMPARE(c.endDetector()->step().kind, MeetingEndDetector::Step::Kind::Finishing);
        (void)c.resume();
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Recording);
        QCOMPARE(c.endDetector()->step().kind, MeetingEndDetector::Step::Kind::Running);
        QVERIFY(!c.notice());
    }

    // "Add time" on the length warning lengthens the recording's limit by half an hour.
    void addTimeLengthensTheLimit()
    {
        m_settings.maximumLength = 3600;
        MeetingCoordinator &c = recordDetectedCall();
        QVERIFY(c.endDetector());
        const double before = c.endDetector()->maximumLength();
        c.present(MeetingNotice::maximumLengthWarning(60));
        (void)c.handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::AddTime));
        QVERIFY(!c.notice());
        QCOMPARE(before, 3600.0);
        QCOMPARE(c.endDetector()->maximumLength(), 5400.0);
    }

    // Dismissing the "finishing" card only takes the card away: the end detector is not told,
    // and the notes still end when the card's time is up.
    void dismissingTheFinishingCardLetsTheNotesEnd()
    {
        MeetingCoordinator &c = recordDetectedCall();
        m_callState = MeetingCallState::Ended;
        QElapsedTimer wall;
        wall.start();
        while (!(c.notice() && c.notice()->kind == NoticeKind::Finishing) && wall.elapsed() < 20000)
            advance(0.1);
        QVERIFY(c.notice() && c.notice()->kind == NoticeKind::Finishing);
        const quint64 revision = c.endDetector()->revision();
        (void)c.handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::Dismiss));
        QVERIFY(!c.notice());
        QCOMPARE(c.endDetector()->step().kind, MeetingEndDetector::Step::Kind::Finishing);
        QCOMPARE(c.endDetector()->revision(), revision);
        wall.restart();
        while (c.state() != MeetingCoordinator::State::Idle && wall.elapsed() < 20000)
            advance(0.5);
        QCOMPARE(c.state(), MeetingCoordinator::State::Idle);
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(Reason::CallEnded));
    }

    void recorderEvents()
    {
        MeetingCoordinator &c = make();
        startByHand(c);
        const auto send = [&](MeetingRecorder::Event::Kind kind, double seconds = 0) {
            MeetingRecorder::Event e;
            e.kind = kind;
            e.seconds = seconds;
            m_session->m_events->yield(e);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        send(MeetingRecorder::Event::Kind::SystemSilentWhileOtherAudioPlays, 19.9);
        QVERIFY(!c.othersInaudible());
        send(MeetingRecorder::Event::Kind::SystemSilentWhileOtherAudioPlays, 20);
        QTRY_VERIFY(c.othersInaudible());
        QCOMPARE(c.notice()->kind, NoticeKind::SystemAudioMissing);
        send(MeetingRecorder::Event::Kind::SystemAudioConfirmed);
        QTRY_VERIFY(!c.othersInaudible());
        QVERIFY(!c.notice());
        send(MeetingRecorder::Event::Kind::LowDiskSpace, 0);
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(Reason::LowDiskSpace));
    }

    // The other side unheard while other audio plays is said once per recording, never once it
    // was heard; hearing it takes back the warning and the first-recording check, no other card.
    void silenceWarnsOncePerRecording()
    {
        m_systemAudioKnown = false;
        MeetingCoordinator &c = make();
        const auto send = [&](MeetingRecorder::Event::Kind kind, double seconds = 0) {
            MeetingRecorder::Event e;
            e.kind = kind;
            e.seconds = seconds;
            m_session->m_events->yield(e);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        const auto noticeKind = [&] { return c.notice() ? std::optional(c.notice()->kind) : std::nullopt; };
        using Silent = MeetingRecorder::Event;
        startByHand(c);
        QTRY_COMPARE(noticeKind(), std::optional(NoticeKind::SystemAudioCheck));
        send(Silent::Kind::SystemSilentWhileOtherAudioPlays, 20);
        QTRY_COMPARE(noticeKind(), std::optional(NoticeKind::SystemAudioMissing));
        QVERIFY(c.othersInaudible());
        (void)c.handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::Dismiss));
        QVERIFY(!c.notice());
        send(Silent::Kind::SystemSilentWhileOtherAudioPlays, 40);
        QVERIFY(!c.notice()); // said once in this recording
        send(Silent::Kind::SystemAudioConfirmed);
        QVERIFY(!c.othersInaudible());
        QCOMPARE(m_systemAudioConfirmations, 1);
        send(Silent::Kind::SystemSilentWhileOtherAudioPlays, 60);
        QVERIFY(!c.notice());
        QVERIFY(!c.othersInaudible());
        (void)c.handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::Stop));
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);

        // The next recording: warned again; hearing the other side clears the check card too.
        startByHand(c);
        QTRY_COMPARE(noticeKind(), std::optional(NoticeKind::SystemAudioCheck));
        send(Silent::Kind::SystemAudioConfirmed);
        QVERIFY(!c.notice());
        (void)c.handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::Stop));
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        startByHand(c);
        send(Silent::Kind::SystemSilentWhileOtherAudioPlays, 19.9);
        QVERIFY(!c.othersInaudible());
        send(Silent::Kind::SystemSilentWhileOtherAudioPlays, 20);
        QTRY_COMPARE(noticeKind(), std::optional(NoticeKind::SystemAudioMissing));
        QVERIFY(c.othersInaudible());
    }

    void diskStopsWithItsCard_data()
    {
        QTest::addColumn<MeetingRecorder::Event::Kind>("event");
        QTest::addColumn<Reason>("reason");
        QTest::addColumn<NoticeKind>("card");
        QTest::newRow("full") << MeetingRecorder::Event::Kind::LowDiskSpace << Reason::LowDiskSpace << NoticeKind::DiskFull;
        // A track whose write failed has no writer until the next resume: recording on would
        // record nothing while the user believes it goes on.
        QTest::newRow("write refused") << MeetingRecorder::Event::Kind::WriteFailed << Reason::CaptureFailed << NoticeKind::WriteFailed;
    }
    // The disk filling or refusing the recording's writes ends the notes with a card that says
    // so; the recording is kept for processing however short and silent, no "Started by
    // mistake?" card takes the card's place, and it leaves once what was kept is finished.
    void diskStopsWithItsCard()
    {
        QFETCH(MeetingRecorder::Event::Kind, event);
        QFETCH(Reason, reason);
        QFETCH(NoticeKind, card);
        m_script.seconds = 4;
        m_script.words = 0;
        MeetingCoordinator &c = make();
        const QUuid id = startByHand(c);
        MeetingRecorder::Event refused;
        refused.kind = event;
        m_session->m_events->yield(refused);
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(reason));
        QTRY_VERIFY(!c.isFinishing(id));
        QVERIFY(m_processor->handedOver().contains(id));
        QVERIFY(QFileInfo::exists(m_store->meetingFolder(id)));
        QVERIFY(c.notice());
        QCOMPARE(c.notice()->kind, card);
        QCOMPARE(c.notice()->meetingID, id);
        QVERIFY(!c.notice()->duration());
        // Only what was kept of this meeting being finished takes the card away.
        c.diskSpaceReturned(QUuid::createUuid());
        QVERIFY(c.notice() && c.notice()->kind == card);
        c.diskSpaceReturned(id);
        QVERIFY(!c.notice());
    }

    void quitLeavesTheMeetingForTheNextLaunch()
    {
        MeetingCoordinator &c = make();
        const QUuid id = startByHand(c);
        (void)c.prepareForQuit();
        QTRY_COMPARE(c.state(), MeetingCoordinator::State::Idle);
        QCOMPARE(m_session->stoppedWith, std::optional<Reason>(Reason::Quit));
        QVERIFY(!m_processor->handedOver().contains(id));
        // The next launch hands it over.
        m_coordinator.reset();
        DeferredMeetingProcessor next;
        MeetingCoordinator::Dependencies deps;
        deps.store = m_store.get();
        deps.processor = &next;
        MeetingCoordinator relaunched(std::move(deps), *m_clock);
        (void)relaunched.recoverInterruptedCaptures();
        QTRY_COMPARE(next.handedOver(), QList<QUuid>{id});
    }

    // Every meeting still recording, paused, processing or interrupted is handed over, oldest
    // first; a ready one and one whose processing failed (left for the user's retry) are not.
    void recoveryIsOldestFirst()
    {
        using P = MeetingPhase;
        const QList<std::pair<int, P>> meetings{{11, P::Recording},       {8, P::Ready},
                                                {9, P::Processing},       {12, P::Paused},
                                                {7, P::ProcessingFailed}, {10, P::Interrupted}};
        QHash<int, QUuid> ids;
        for (const auto &[hour, phase] : meetings) {
            const QUuid id = QUuid::createUuid();
            const QDateTime at(QDate(2026, 3, 2), QTime(hour, 0), Qt::UTC);
            auto made = m_store->sync([&](MeetingStore &s) { return s.createMeeting(id, at, std::nullopt); });
            QVERIFY(made);
            MeetingRecord record = *made;
            record.phase = phase;
            QVERIFY(m_store->sync([&](MeetingStore &s) { return s.writeRecord(id, record); }));
            ids.insert(hour, id);
        }
        MeetingCoordinator &c = make();
        QCoro::waitFor(c.recoverInterruptedCaptures());
        QCOMPARE(m_processor->handedOver(), (QList<QUuid>{ids[9], ids[10], ids[11], ids[12]}));
    }

    // The meeting being recorded is in the index as recording too; it is the recorder's, so
    // recovery neither repairs its capture nor hands it to processing.
    void recoveryLeavesTheLiveRecordingAlone()
    {
        const QUuid old = QUuid::createUuid();
        auto made = m_store->sync([&](MeetingStore &s) {
            return s.createMeeting(old, QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC), std::nullopt);
        });
        QVERIFY(made);
        MeetingCoordinator &c = make();
        const QUuid live = startByHand(c);
        QVERIFY(!live.isNull());
        QCoro::waitFor(c.recoverInterruptedCaptures());
        QCOMPARE(m_processor->handedOver(), QList<QUuid>{old});
        QCOMPARE(c.state(), MeetingCoordinator::State::Recording);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingCoordinator)
#include "tst_MeetingCoordinator.moc"
