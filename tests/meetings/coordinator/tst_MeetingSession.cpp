#include "audio/StreamingVAD.h"
#include "audio/CaptureRing.h"
#include "meetings/coordinator/MeetingSession.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace qh;
using Journal = MeetingCaptureJournal;

namespace {

// A source that starts at once; its stop can be held, as a sound server slow to let a stream go.
class HeldSource final : public MeetingAudioSource {
public:
    Status start(CaptureRing &) override
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
        return {};
    }
    void stop() override
    {
        std::unique_lock lock(m_mutex);
        ++stopsEntered;
        m_released.wait(lock, [this] { return !m_holdStops; });
        m_running = false;
    }
    void holdStops()
    {
        std::lock_guard lock(m_mutex);
        m_holdStops = true;
    }
    void releaseStops()
    {
        {
            std::lock_guard lock(m_mutex);
            m_holdStops = false;
        }
        m_released.notify_all();
    }
    bool running()
    {
        std::lock_guard lock(m_mutex);
        return m_running;
    }
    std::atomic<int> stopsEntered{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holdStops = false;
    bool m_running = false;
};

// Runs a task to its end in the background; `done` says when.
void launch(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    (void)[](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), std::move(done));
}

} // namespace

// The real session over a recorder with scripted sources, a temporary folder and a manual clock.
class tst_MeetingSession : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::shared_ptr<HeldSource> m_mic;
    std::shared_ptr<HeldSource> m_sys;
    std::shared_ptr<MeetingSession> m_session;

    QString folder() const { return m_dir->filePath(QStringLiteral("meeting")); }

    std::optional<Journal::Stage> storedStage() const
    {
        const Journal::Read read = Journal::read(folder());
        return read.journal ? std::optional(read.journal->stage) : std::nullopt;
    }

    MeetingSession &make()
    {
        MeetingRecorder::Dependencies deps;
        deps.microphone = m_mic;
        deps.system = m_sys;
        deps.isOtherAudioPlaying = [] { return std::optional<bool>(); };
        deps.hostTimeNow = [] { return uint64_t(1'000'000'000'000); };
        deps.hostToNanos = [](uint64_t t) { return t; };
        deps.availableDiskBytes = [](const QString &) { return std::optional<int64_t>(int64_t(1) << 40); };
        deps.now = [] { return QDateTime::currentDateTimeUtc(); };
        MeetingSession::Configuration configuration;
        configuration.folder = folder();
        m_session = MeetingSession::make(configuration, std::move(deps), {},
                                         [] { return std::unique_ptr<StreamingVAD>(new EnergyStreamingVAD()); }, *m_clock);
        return *m_session;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<ManualClock>();
        m_mic = std::make_shared<HeldSource>();
        m_sys = std::make_shared<HeldSource>();
    }
    void cleanup()
    {
        m_mic->releaseStops();
        m_sys->releaseStops();
        if (m_session)
            (void)QCoro::waitFor(m_session->stop(Journal::StopReason::User));
        m_session.reset();
    }

    // A resume pressed while the pause still waits for the sound server to let the streams go
    // resumes once the pause is over: the recording goes on with both tracks written (run
    // together, the pause closed the segments the resume had opened, and the capture went on
    // into nothing while the journal said paused).
    void resumeWhileThePauseIsUnderWay()
    {
        MeetingSession &session = make();
        QVERIFY(QCoro::waitFor(session.start()));
        QCOMPARE(storedStage(), std::optional(Journal::Stage::Recording));

        m_mic->holdStops();
        auto paused = std::make_shared<bool>(false);
        launch(session.pauseRecording(), paused);
        QTRY_COMPARE(m_mic->stopsEntered.load(), 1);
        auto resumed = std::make_shared<bool>(false);
        auto resuming = [](MeetingSession &s, std::shared_ptr<bool> ok) -> QCoro::Task<void> {
            *ok = bool(co_await s.resumeRecording());
        };
        auto resumedOK = std::make_shared<bool>(false);
        launch(resuming(session, resumedOK), resumed);
        QCoreApplication::processEvents(); // the resume's first steps run while the pause is held
        m_mic->releaseStops();
        QTRY_VERIFY(*paused && *resumed);
        QVERIFY(*resumedOK);

        QCOMPARE(storedStage(), std::optional(Journal::Stage::Recording));
        QVERIFY(m_mic->running());
        QVERIFY(m_sys->running());
    }

    // A dictation's mask opens a quarter of a second before it began, never before the host
    // clock's origin.
    void maskOpensAMarginEarly_data()
    {
        QTest::addColumn<quint64>("now");
        QTest::addColumn<quint64>("start");
        QTest::newRow("well after the origin") << quint64(5'000'000'000) << quint64(4'750'000'000);
        QTest::newRow("exactly the margin after it") << quint64(250'000'000) << quint64(0);
        QTest::newRow("less than the margin after it") << quint64(100'000'000) << quint64(0);
    }
    void maskOpensAMarginEarly()
    {
        QFETCH(quint64, now);
        QFETCH(quint64, start);
        QCOMPARE(quint64(MeetingSession::maskStart(now, MeetingSession::Configuration{}.dictationMargin)), start);
    }

    // A resume that comes after the stop (asked for while the stop of a quit was under way)
    // opens nothing again: the microphone stays closed and the journal says stopped.
    void aStoppedRecordingIsNotResumed()
    {
        MeetingSession &session = make();
        QVERIFY(QCoro::waitFor(session.start()));
        QCoro::waitFor(session.pauseRecording());
        m_mic->holdStops();
        auto stopped = std::make_shared<bool>(false);
        launch([](MeetingSession &s) -> QCoro::Task<void> {
            (void)co_await s.stop(Journal::StopReason::Quit);
        }(session), stopped);
        const Status resumed = QCoro::waitFor([&]() -> QCoro::Task<Status> {
            m_mic->releaseStops();
            co_return co_await session.resumeRecording();
        }());
        QTRY_VERIFY(*stopped);
        QVERIFY(!resumed);
        QCOMPARE(storedStage(), std::optional(Journal::Stage::Stopped));
        QVERIFY(!m_mic->running());
        QVERIFY(!m_sys->running());
    }

    // The pause of dictation holds transcription until 1 s after the dictation ends; a second
    // dictation within that second calls the pending resumption off.
    void transcriptionWaitsForTheEndOfDictation()
    {
        MeetingSession &session = make();
        QVERIFY(QCoro::waitFor(session.start()));
        const std::shared_ptr<MeetingTranscriptionQueue> queue = session.queue();
        QVERIFY(!queue->isPaused());

        QCoro::waitFor(session.pauseForDictation());
        QVERIFY(queue->isPaused());
        QCoro::waitFor(session.resumeAfterDictation());
        m_clock->advance(std::chrono::milliseconds(900));
        QVERIFY(queue->isPaused());
        QCoro::waitFor(session.pauseForDictation());
        m_clock->advance(std::chrono::seconds(5));
        QVERIFY(queue->isPaused());
        QCoro::waitFor(session.resumeAfterDictation());
        m_clock->advance(std::chrono::milliseconds(999));
        QVERIFY(queue->isPaused());
        m_clock->advance(std::chrono::milliseconds(1));
        QVERIFY(!queue->isPaused());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSession)
#include "tst_MeetingSession.moc"
