#include "audio/PCM16WAVFile.h"
#include "audio/CaptureRing.h"
#include "meetings/capture/MeetingRecorder.h"

#include "../SmallFilesystem.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

using namespace qh;
using Event = MeetingRecorder::Event;
using Journal = MeetingCaptureJournal;

namespace {

// A source whose start results are scripted; the test plays the capture thread through ring().
class FakeSource final : public MeetingAudioSource {
public:
    Status start(CaptureRing &ring) override
    {
        std::unique_lock lock(m_mutex);
        ++starts;
        // A held start is a reopen the sound server is slow to answer.
        if (m_holdStarts) {
            ++heldStarts;
            m_released.wait(lock, [this] { return !m_holdStarts; });
        }
        Status result;
        if (!m_results.empty()) {
            result = m_results.front();
            m_results.pop_front();
        }
        m_ring = result ? &ring : nullptr;
        return result;
    }
    void stop() override
    {
        std::lock_guard lock(m_mutex);
        ++stops;
        m_ring = nullptr;
    }
    void holdStarts()
    {
        std::lock_guard lock(m_mutex);
        m_holdStarts = true;
    }
    void releaseStarts()
    {
        {
            std::lock_guard lock(m_mutex);
            m_holdStarts = false;
        }
        m_released.notify_all();
    }
    void failNext(int times)
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < times; ++i)
            m_results.push_back(Error{QStringLiteral("fake_failure"), QStringLiteral("The fake device failed."), {}});
    }
    // Delivers a block as the capture thread would; false when not running.
    bool deliver(const std::vector<float> &samples, uint64_t host, double rate = 16000)
    {
        std::lock_guard lock(m_mutex);
        if (!m_ring)
            return false;
        m_ring->writeBlock(samples.data(), uint32_t(samples.size()), 1, host, 0, rate);
        return true;
    }
    bool running()
    {
        std::lock_guard lock(m_mutex);
        return m_ring != nullptr;
    }
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> heldStarts{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holdStarts = false;
    std::deque<Status> m_results;
    CaptureRing *m_ring = nullptr;
};

struct Rig {
    QTemporaryDir dir;
    std::shared_ptr<FakeSource> mic = std::make_shared<FakeSource>();
    std::shared_ptr<FakeSource> sys = std::make_shared<FakeSource>();
    std::shared_ptr<std::atomic<uint64_t>> clock = std::make_shared<std::atomic<uint64_t>>(1'000'000'000'000);
    std::shared_ptr<std::atomic<int>> otherAudio = std::make_shared<std::atomic<int>>(-1); // -1 unknown
    std::shared_ptr<std::atomic<int64_t>> disk = std::make_shared<std::atomic<int64_t>>(int64_t(1) << 40);
    std::vector<Event> seen;
    QString root = dir.path(); // where the meeting's folder goes

    std::unique_ptr<MeetingRecorder> make(bool system = true)
    {
        MeetingRecorder::Dependencies deps;
        deps.microphone = mic;
        deps.system = system ? std::static_pointer_cast<MeetingAudioSource>(sys) : nullptr;
        auto c = clock;
        deps.hostTimeNow = [c] { return c->load(); };
        deps.hostToNanos = [](uint64_t t) { return t; };
        auto o = otherAudio;
        deps.isOtherAudioPlaying = [o]() -> std::optional<bool> {
            const int v = o->load();
            return v < 0 ? std::nullopt : std::optional<bool>(v == 1);
        };
        auto k = disk;
        deps.availableDiskBytes = [k](const QString &) -> std::optional<int64_t> { return k->load(); };
        deps.now = [] { return QDateTime::currentDateTimeUtc(); };
        return std::make_unique<MeetingRecorder>(root + QStringLiteral("/meeting"), true, deps);
    }

    void advance(double seconds) { *clock += uint64_t(seconds * 1e9); }

    // Collects what the recorder reported so far.
    const std::vector<Event> &events(MeetingRecorder &r)
    {
        while (auto e = r.events()->tryNext())
            seen.push_back(*e);
        return seen;
    }
    int count(MeetingRecorder &r, Event::Kind kind)
    {
        int n = 0;
        for (const Event &e : events(r))
            n += e.kind == kind;
        return n;
    }
};

bool mapsLibrary(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

Journal journalOf(MeetingRecorder &r)
{
    return QCoro::waitFor(r.onCapture([&r] { return r.journal(); }));
}

} // namespace

class tst_MeetingRecorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutSystemSourceOneChannel()
    {
        Rig rig;
        auto recorder = rig.make(false);
        QCOMPARE(recorder->channelCount(), 1);
        QCOMPARE(recorder->journal().capturesSystemAudio, false);
    }

    void recordsBothTracksOnTheHostClock()
    {
        Rig rig;
        auto recorder = rig.make();
        QVERIFY(QCoro::waitFor(recorder->start()));
        QCOMPARE(journalOf(*recorder).stage, Journal::Stage::Recording);
        const uint64_t t0 = rig.clock->load();
        std::vector<float> tone(1600, 0.5f);
        for (int i = 0; i < 10; ++i) {
            QVERIFY(rig.mic->deliver(tone, t0 + uint64_t(i) * 100'000'000));
            // The system track at its own rate: 4800 frames of 48 kHz are 100 ms too.
            QVERIFY(rig.sys->deliver(std::vector<float>(4800, 0.25f), t0 + uint64_t(i) * 100'000'000, 48000));
        }
        QTRY_VERIFY(recorder->levels().microphone > -7 && recorder->levels().system > -13);
        QTRY_COMPARE(rig.count(*recorder, Event::Kind::SystemAudioConfirmed), 1);
        // The system track's resampler holds libswresample while it records (made on the capture
        // queue as its first block is written, which may come after the level); the stop closes it.
        QTRY_VERIFY(mapsLibrary("libswresample"));
        const Journal j = QCoro::waitFor(recorder->stop(Journal::StopReason::User));
        QVERIFY(!mapsLibrary("libswresample"));
        QVERIFY(!mapsLibrary("libavutil"));
        QCOMPARE(j.stage, Journal::Stage::Stopped);
        QCOMPARE(j.stopReason, std::optional(Journal::StopReason::User));
        QCOMPARE(j.segments.size(), size_t(2));
        QCOMPARE(j.segments[0].frames, int64_t(16000));
        QCOMPARE(j.segments[0].startHostNanos, t0);
        QVERIFY(std::abs(j.segments[1].frames - 16000) < 64);
        QCOMPARE(j.segments[1].startHostNanos, t0);
        QVERIFY(j.health.systemAudioConfirmed);
        QCOMPARE(Journal::read(recorder->folder()).journal, std::optional<Journal>(j));
        QCOMPARE(QFile(recorder->folder() + QStringLiteral("/microphone-0001.wav")).size(), 44 + 32000);
        QVERIFY(recorder->events()->isFinished());
    }

    void microphoneFailsThenRecovers()
    {
        Rig rig;
        rig.mic->failNext(1);
        auto recorder = rig.make();
        QVERIFY(QCoro::waitFor(recorder->start()));
        Journal j = journalOf(*recorder);
        QCOMPARE(j.segments.size(), size_t(2)); // both first segments open
        QCOMPARE(rig.count(*recorder, Event::Kind::MicrophoneUnavailable), 1);
        QVERIFY(!rig.mic->running());
        // Not before the first back-off step (1 s).
        QTest::qWait(100);
        QCOMPARE(rig.mic->starts.load(), 1);
        rig.advance(1.0);
        QTRY_VERIFY(rig.mic->running());
        QTRY_COMPARE(rig.count(*recorder, Event::Kind::MicrophoneRestored), 1);
        QCOMPARE(journalOf(*recorder).health.microphoneRestarts, int64_t(1));
        (void)QCoro::waitFor(recorder->stop(Journal::StopReason::User));
    }

    void bothSourcesFailing()
    {
        Rig rig;
        rig.mic->failNext(1);
        rig.sys->failNext(1);
        auto recorder = rig.make();
        const Status started = QCoro::waitFor(recorder->start());
        QVERIFY(!started);
        QCOMPARE(started.error().code, QStringLiteral("fake_failure"));
        const Journal j = *Journal::read(recorder->folder()).journal;
        QCOMPARE(j.stage, Journal::Stage::Stopped);
        QCOMPARE(j.stopReason, std::optional(Journal::StopReason::CaptureFailed));
        QCOMPARE(j.segments.size(), size_t(2));
        for (const auto &s : j.segments) {
            QVERIFY(s.closed);
            QCOMPARE(s.frames, int64_t(0));
        }
        QVERIFY(recorder->events()->isFinished());
    }

    void restartBackOffReportsOnce()
    {
        Rig rig;
        auto recorder = rig.make(false);
        QVERIFY(QCoro::waitFor(recorder->start()));
        rig.mic->failNext(4);
        // Silence from the microphone for more than a second: a restart, which fails.
        rig.advance(1.1);
        QTRY_COMPARE(rig.count(*recorder, Event::Kind::MicrophoneUnavailable), 1);
        QTRY_COMPARE(rig.mic->starts.load(), 2);
        // Back-off 1, 2, 5, 10 s after each failure; no new events while it stays down.
        const double steps[] = {1, 2, 5};
        for (const double step : steps) {
            const int before = rig.mic->starts.load();
            rig.advance(step - 0.05);
            QTest::qWait(120);
            QCOMPARE(rig.mic->starts.load(), before);
            rig.advance(0.05);
            QTRY_COMPARE(rig.mic->starts.load(), before + 1);
        }
        QCOMPARE(rig.count(*recorder, Event::Kind::MicrophoneUnavailable), 1);
        // The fifth attempt succeeds after 10 s.
        rig.advance(10);
        QTRY_COMPARE(rig.count(*recorder, Event::Kind::MicrophoneRestored), 1);
        QTRY_VERIFY(rig.mic->running());
        QCOMPARE(journalOf(*recorder).health.microphoneRestarts, int64_t(5));
        (void)QCoro::waitFor(recorder->stop(Journal::StopReason::User));
    }

    void stopWhileTrackReopens_data()
    {
        QTest::addColumn<bool>("hung");
        QTest::newRow("the reopen still waits for the server") << true;
        QTest::newRow("the reopen failed, the next not yet due") << false;
    }

    // A stop while a stalled microphone is reopened ends the recording at once with every sample
    // drained so far, and the source stays down afterwards.
    void stopWhileTrackReopens()
    {
        QFETCH(bool, hung);
        Rig rig;
        auto recorder = rig.make(false);
        const auto release = qScopeGuard([&rig] { rig.mic->releaseStarts(); });
        QVERIFY(QCoro::waitFor(recorder->start()));
        const uint64_t t0 = rig.clock->load();
        QVERIFY(rig.mic->deliver(std::vector<float>(16000, 0.5f), t0));
        QTRY_VERIFY(recorder->levels().microphone > -7);
        QVERIFY(rig.mic->deliver(std::vector<float>(8000, 0.5f), t0 + 1'000'000'000));
        // Drained before the clock moves on, so that only the stall after it counts.
        QCoro::waitFor(recorder->onCapture([&recorder] { recorder->tick(); }));
        if (hung)
            rig.mic->holdStarts();
        else
            rig.mic->failNext(1);
        rig.advance(1.1);
        if (hung)
            QTRY_COMPARE(rig.mic->heldStarts.load(), 1);
        else
            QTRY_COMPARE(rig.count(*recorder, Event::Kind::MicrophoneUnavailable), 1);

        std::optional<Journal> stopped;
        auto stopping = [](MeetingRecorder *r, std::optional<Journal> *out) -> QCoro::Task<void> {
            auto task = r->stop(Journal::StopReason::User);
            *out = co_await task;
        }(recorder.get(), &stopped);
        QTRY_VERIFY(stopped.has_value());
        QCOMPARE(stopped->stage, Journal::Stage::Stopped);
        QCOMPARE(stopped->stopReason, std::optional(Journal::StopReason::User));
        QCOMPARE(stopped->segments.size(), size_t(1));
        QVERIFY(stopped->segments[0].closed);
        QCOMPARE(stopped->segments[0].frames, int64_t(24000));
        QCOMPARE(Journal::read(recorder->folder()).journal, std::optional<Journal>(*stopped));
        QVERIFY(recorder->events()->isFinished());

        // The reopen that answers late is stopped again; nothing of it reaches the journal.
        rig.mic->releaseStarts();
        QTRY_COMPARE(rig.mic->stops.load(), 2);
        QVERIFY(!rig.mic->running());
        QCOMPARE(journalOf(*recorder), *stopped);
        QCOMPARE(rig.count(*recorder, Event::Kind::MicrophoneRestored), 0);
    }

    void systemZerosWhileOthersPlay()
    {
        Rig rig;
        *rig.otherAudio = 1;
        auto recorder = rig.make();
        QVERIFY(QCoro::waitFor(recorder->start()));
        const std::vector<float> zeros(16000, 0.0f);
        const std::vector<float> voice(16000, 0.1f);
        // 10.5 s of zeros on the system track, with the microphone alive.
        for (int i = 0; i < 21; ++i) {
            const uint64_t t = rig.clock->load();
            QVERIFY(rig.sys->deliver(std::vector<float>(8000, 0.0f), t));
            QVERIFY(rig.mic->deliver(std::vector<float>(8000, 0.1f), t));
            rig.advance(0.5);
            // Drained at the moved clock before the next block, as the periodic drain would.
            QCoro::waitFor(recorder->onCapture([&recorder] { recorder->tick(); }));
            QTRY_VERIFY(recorder->levels().system == -160.0f);
        }
        QTRY_COMPARE(rig.count(*recorder, Event::Kind::SystemSilentWhileOtherAudioPlays), 1);
        QTRY_VERIFY(journalOf(*recorder).health.systemTapRebuilds >= 1);
        QVERIFY(journalOf(*recorder).health.systemSilentWhilePlayingSeconds >= 10);
        QCOMPARE(rig.count(*recorder, Event::Kind::SystemAudioConfirmed), 0);
        (void)QCoro::waitFor(recorder->stop(Journal::StopReason::User));
    }

    // A tap that stays silent after its rebuild is rebuilt again only after a longer stretch
    // (10 s, then 30 s more), not every 10 s.
    void systemZeroRebuildsBackOff()
    {
        Rig rig;
        *rig.otherAudio = 1;
        auto recorder = rig.make();
        QVERIFY(QCoro::waitFor(recorder->start()));
        const auto rebuilds = [&] { return journalOf(*recorder).health.systemTapRebuilds; };
        // Half-second blocks of silence on the system track, with the microphone alive; a
        // rebuild in flight is waited out before the next block.
        const auto silence = [&](int blocks) {
            for (int i = 0; i < blocks; ++i) {
                QTRY_VERIFY(rig.sys->running() && rig.mic->running());
                const uint64_t t = rig.clock->load();
                QVERIFY(rig.sys->deliver(std::vector<float>(8000, 0.0f), t));
                QVERIFY(rig.mic->deliver(std::vector<float>(8000, 0.1f), t));
                rig.advance(0.5);
                QCoro::waitFor(recorder->onCapture([&recorder] { recorder->tick(); }));
            }
        };
        silence(20);
        QTRY_COMPARE(rebuilds(), int64_t(1));
        silence(50); // 25 s more: below the second step
        QCOMPARE(rebuilds(), int64_t(1));
        silence(12); // 31 s since the first rebuild
        QTRY_COMPARE(rebuilds(), int64_t(2));
        // A minute of real sound on the tap starts the ladder again: the next rebuild comes after
        // 10 s of zeros, not the 60 s of the third step.
        for (int i = 0; i < 120; ++i) {
            QTRY_VERIFY(rig.sys->running() && rig.mic->running());
            const uint64_t t = rig.clock->load();
            QVERIFY(rig.sys->deliver(std::vector<float>(8000, 0.1f), t));
            QVERIFY(rig.mic->deliver(std::vector<float>(8000, 0.1f), t));
            rig.advance(0.5);
            QCoro::waitFor(recorder->onCapture([&recorder] { recorder->tick(); }));
        }
        QCOMPARE(rebuilds(), int64_t(2));
        silence(21);
        QTRY_COMPARE(rebuilds(), int64_t(3));
        (void)QCoro::waitFor(recorder->stop(Journal::StopReason::User));
    }

    // A clock gap of more than a minute inside one drain: the stamps before it end the segment,
    // and the stamps from it on, with their own samples, open the next one in the same drain.
    void aLongGapInsideADrainOpensTheNextSegment()
    {
        Rig rig;
        auto recorder = rig.make(false);
        QVERIFY(QCoro::waitFor(recorder->start()));
        const uint64_t t0 = rig.clock->load();
        // Delivered and drained on the capture queue, so that no periodic drain splits them.
        QCoro::waitFor(recorder->onCapture([&] {
            for (uint64_t i = 0; i < 3; ++i)
                (void)rig.mic->deliver(std::vector<float>(1600, 0.25f), t0 + i * 100'000'000);
            for (uint64_t i = 0; i < 2; ++i)
                (void)rig.mic->deliver(std::vector<float>(1600, 0.5f), t0 + 61'300'000'000 + i * 100'000'000);
            recorder->tick();
        }));
        const Journal j = QCoro::waitFor(recorder->stop(Journal::StopReason::User));
        QCOMPARE(j.segments.size(), size_t(2));
        QCOMPARE(j.segments[0].index, int64_t(1));
        QCOMPARE(j.segments[0].frames, int64_t(4800));
        QVERIFY(j.segments[0].closed);
        QCOMPARE(j.segments[1].index, int64_t(2));
        QCOMPARE(j.segments[1].frames, int64_t(3200));
        QCOMPARE(j.segments[1].startHostNanos, t0 + 61'300'000'000);
        QFile second(recorder->folder() + QStringLiteral("/microphone-0002.wav"));
        QVERIFY(second.open(QIODevice::ReadOnly));
        const QByteArray wav = second.readAll();
        QCOMPARE(wav.mid(44, 2).toHex(), QByteArray("ff3f")); // the first sample after the gap
        QCOMPARE(wav.mid(44 + 2 * 3199, 2).toHex(), QByteArray("ff3f"));
    }

    void lowDiskSpaceOnce()
    {
        Rig rig;
        *rig.disk = 200LL * 1024 * 1024;
        auto recorder = rig.make(false);
        QVERIFY(QCoro::waitFor(recorder->start()));
        QTRY_COMPARE(rig.count(*recorder, Event::Kind::LowDiskSpace), 1);
        QCOMPARE(rig.events(*recorder).front().bytes, 200LL * 1024 * 1024);
        *rig.disk = 100;
        rig.advance(61);
        QTest::qWait(100);
        QCOMPARE(rig.count(*recorder, Event::Kind::LowDiskSpace), 1);
        (void)QCoro::waitFor(recorder->stop(Journal::StopReason::LowDiskSpace));
    }

    // A track that can no longer be written has the disk looked at straight away: a full disk
    // stops the notes now, not at the next minute's check, and is reported before the failed
    // write it explains (which on its own ends the notes with another card).
    void writeFailureLooksAtTheDiskAtOnce()
    {
        qh::test::SmallFilesystem disk(1024 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        Rig rig;
        rig.root = disk.path();
        auto recorder = rig.make(false);
        QVERIFY(QCoro::waitFor(recorder->start()));
        const uint64_t t0 = rig.clock->load();
        const std::vector<float> tone(1600, 0.5f);
        // A tick has measured the sound, so it has had its look at the disk too.
        QVERIFY(rig.mic->deliver(tone, t0));
        QTRY_VERIFY(recorder->levels().microphone > -7);
        QVERIFY(disk.fill());
        *rig.disk = 0;
        uint64_t block = 1;
        // Another 100 ms of sound at each look until the writer gives up.
        QTRY_VERIFY_WITH_TIMEOUT((rig.mic->deliver(tone, t0 + block++ * 100'000'000),
                                  rig.count(*recorder, Event::Kind::WriteFailed) > 0),
                                 30000);
        QCOMPARE(rig.count(*recorder, Event::Kind::LowDiskSpace), 1);
        const auto &seen = rig.events(*recorder);
        const auto first = [&](Event::Kind kind) {
            return std::find_if(seen.begin(), seen.end(), [&](const Event &e) { return e.kind == kind; }) - seen.begin();
        };
        QVERIFY(first(Event::Kind::LowDiskSpace) < first(Event::Kind::WriteFailed));
        disk.free();
        (void)QCoro::waitFor(recorder->stop(Journal::StopReason::LowDiskSpace));
    }

    // The journal change the full disk refused (the frames that reached the cut segment) is
    // written again once there is room, while the recording goes on.
    void aRefusedJournalIsWrittenAgainOnceThereIsRoom()
    {
        qh::test::SmallFilesystem disk(1024 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        Rig rig;
        rig.root = disk.path();
        auto recorder = rig.make(false);
        QVERIFY(QCoro::waitFor(recorder->start()));
        const uint64_t t0 = rig.clock->load();
        const std::vector<float> tone(1600, 0.5f);
        QVERIFY(rig.mic->deliver(tone, t0));
        QTRY_VERIFY(recorder->levels().microphone > -7);
        QVERIFY(disk.fill());
        uint64_t block = 1;
        QTRY_VERIFY_WITH_TIMEOUT((rig.mic->deliver(tone, t0 + block++ * 100'000'000),
                                  rig.count(*recorder, Event::Kind::WriteFailed) > 0),
                                 30000);
        const Journal held = journalOf(*recorder);
        const auto wav = PCM16WAVFile::readHeader(recorder->folder() + QStringLiteral("/microphone-0001.wav"));
        QVERIFY(wav && wav->sampleCount > 0);
        QCOMPARE(held.segments.front().frames, wav->sampleCount);
        // The disk kept the journal of the segment's start.
        QCOMPARE(Journal::read(recorder->folder()).journal->segments.front().frames, int64_t(0));

        disk.free();
        rig.advance(2);
        // The cut segment's frames reach the disk. The silent two seconds also restart the
        // microphone, whose new segment a loaded machine may write before this looks: the cut
        // segment is what counts, not the journal as a whole.
        const auto cutSegment = [&] {
            const auto journal = Journal::read(recorder->folder()).journal;
            return journal && !journal->segments.empty() ? std::optional(journal->segments.front()) : std::nullopt;
        };
        QTRY_COMPARE(cutSegment(), std::optional(held.segments.front()));
        (void)QCoro::waitFor(recorder->stop(Journal::StopReason::LowDiskSpace));
    }

    void pauseResumeAndMasks()
    {
        Rig rig;
        auto recorder = rig.make();
        QVERIFY(QCoro::waitFor(recorder->start()));
        const uint64_t t0 = rig.clock->load();
        QVERIFY(rig.mic->deliver(std::vector<float>(16000, 0.5f), t0));
        QTRY_VERIFY(recorder->levels().microphone > -7);
        // A mask begun half a second back silences what was written since.
        QCoro::waitFor(recorder->onCapture([&] { recorder->beginMask(MeetingTrack::Microphone, t0 + 500'000'000); }));
        QCoro::waitFor(recorder->onCapture([&] { recorder->beginMask(MeetingTrack::Microphone, t0 + 900'000'000); }));
        QCoro::waitFor(recorder->pause());
        Journal j = journalOf(*recorder);
        QCOMPARE(j.stage, Journal::Stage::Paused);
        QCOMPARE(j.masks.size(), size_t(1));
        QCOMPARE(j.masks[0].startFrame, int64_t(8000));
        QVERIFY(!j.masks[0].endFrame); // open across the pause
        for (const auto &s : j.segments)
            QVERIFY(s.closed);
        QVERIFY(!rig.mic->running());

        QVERIFY(QCoro::waitFor(recorder->resume()));
        j = journalOf(*recorder);
        QCOMPARE(j.stage, Journal::Stage::Recording);
        QCOMPARE(j.segments.size(), size_t(4));
        QCOMPARE(j.segments[2].index, int64_t(2));
        QCOMPARE(j.segments[3].index, int64_t(2));
        QCOMPARE(j.masks.size(), size_t(2));
        QCOMPARE(j.masks[1].segment, int64_t(2));
        QCOMPARE(j.masks[1].startFrame, int64_t(0));
        const uint64_t t1 = rig.clock->load() + 2'000'000'000;
        QVERIFY(rig.mic->deliver(std::vector<float>(16000, 0.5f), t1));
        QTRY_VERIFY(QFile(recorder->folder() + QStringLiteral("/microphone-0002.wav")).size() == 44 + 32000);
        QCoro::waitFor(recorder->onCapture([&] { recorder->endMask(MeetingTrack::Microphone, t1 + 250'000'000); }));
        j = journalOf(*recorder);
        QCOMPARE(j.masks[1].endFrame, std::optional<int64_t>(4000));
        (void)QCoro::waitFor(recorder->stop(Journal::StopReason::User));

        QFile first(recorder->folder() + QStringLiteral("/microphone-0001.wav"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray wav = first.readAll();
        QCOMPARE(wav.mid(44 + 2 * 7999, 2).toHex(), QByteArray("ff3f"));
        QCOMPARE(wav.mid(44 + 2 * 8000, 2).toHex(), QByteArray("0000"));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingRecorder)
#include "tst_MeetingRecorder.moc"
