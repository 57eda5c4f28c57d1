/*
 * Tests the audio player against a fake engine and a clock moved by hand, so that positions, cues
 * and the ends of stretches need no sound. The player gives the engine a start frame and a count,
 * and its position is the start of that stretch plus the frames the engine reports as played. The
 * tests set that number, advance the clock so that the cue is tracked, and call the stored
 * completions themselves, late where the case needs it.
 */
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "meetings/transcript/MeetingPlaybackEngine.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

// An engine that plays nothing: the test says how far the current stretch got and when it ends.
class FakeEngine final : public MeetingPlaybackEngine {
public:
    double sampleRate = 16000;
    qint64 frames = 600 * 16000; // ten minutes
    long openError = 0;          // non-zero: open fails
    long startError = 0;
    bool running = false;
    bool playing = false;
    float rate = 1;
    qint64 scheduledFrom = -1;
    qint64 scheduledFrames = 0;
    // Empty until the first stretch is scheduled, and back to 0 with each new one.
    std::optional<qint64> played;
    // Kept in the order of scheduling and not called by the fake itself: index 0 belongs to the
    // first play, index 1 to the next. A test can thus end a stretch after the player has left it.
    std::vector<std::function<void()>> completions;

    Outcome<Opened> open(const QString &) override
    {
        if (openError)
            return {std::nullopt, {openError}};
        return {Opened{sampleRate, frames}, {}};
    }
    void close() override {}
    void schedule(qint64 startFrame, qint64 count, std::function<void()> completion) override
    {
        scheduledFrom = startFrame;
        scheduledFrames = count;
        played = 0;
        completions.push_back(std::move(completion));
    }
    void play() override { playing = true; }
    // Leaves `played` and the completions alone, so a test can let the engine report more after it
    // was stopped.
    void stopPlayer() override { playing = false; }
    bool isRunning() const override { return running; }
    Outcome<bool> start() override
    {
        if (startError)
            return {std::nullopt, {startError}};
        running = true;
        return {true, {}};
    }
    void stop() override { running = false; }
    std::optional<qint64> playedFrames() const override { return played; }
    void setRate(float r) override { rate = r; }
};

} // namespace

class tst_MeetingAudioPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadingAndBounds()
    {
        FakeEngine engine;
        ManualClock clock;
        MeetingAudioPlayer player(engine, clock);
        player.load(QStringLiteral("audio.m4a"));
        QCOMPARE(player.duration(), 600.0);
        // Seeks are clamped to the file: 600 * 16000 frames at 16000 a second are 600 s, so 700
        // becomes 600, and -5 below becomes 0. Play at the very end does not start and puts the
        // position back to 0.
        player.seek(700);
        QCOMPARE(player.currentTime(), 600.0);
        player.play();
        QVERIFY(!player.isPlaying());
        QCOMPARE(player.currentTime(), 0.0);
        player.seek(-5);
        QCOMPARE(player.currentTime(), 0.0);

        engine.openError = 2;
        // Failures are logged as errors, with the platform's code.
        QTest::ignoreMessage(QtCriticalMsg, "Audio load failed code=2");
        // A failed load drops the earlier file: the duration is 0, play does nothing and a seek to
        // 30 is clamped to 0.
        player.load(QStringLiteral("missing.m4a"));
        QCOMPARE(player.duration(), 0.0);
        player.play(10);
        QVERIFY(!player.isPlaying());
        player.seek(30);
        QCOMPARE(player.currentTime(), 0.0);
    }

    void engineThatDoesNotStart()
    {
        FakeEngine engine;
        engine.startError = 5;
        ManualClock clock;
        MeetingAudioPlayer player(engine, clock);
        player.load(QStringLiteral("audio.m4a"));
        // Has to come before the call that logs the message. The test also fails if the message
        // does not appear.
        QTest::ignoreMessage(QtCriticalMsg, "Audio engine start failed code=5");
        player.play(12);
        QVERIFY(!player.isPlaying());
        // The requested position is not kept when the engine fails to start: 0, not 12.
        QCOMPARE(player.currentTime(), 0.0);
    }

    // Cue a runs from 10 to 14, still counts at 14.4 and no longer at 14.6. There is no such
    // margin before a start: 9.9 and 19.9 give no cue.
    void cues_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("cue");
        QTest::newRow("before") << 9.9 << "";
        QTest::newRow("inside first") << 12.0 << "a";
        QTest::newRow("tail of first") << 14.4 << "a";
        QTest::newRow("after tail") << 14.6 << "";
        QTest::newRow("gap") << 19.9 << "";
        QTest::newRow("second starts") << 20.0 << "b";
    }
    void cues()
    {
        QFETCH(double, at);
        QFETCH(QString, cue);
        FakeEngine engine;
        ManualClock clock;
        MeetingAudioPlayer player(engine, clock);
        // Cues can be looked up without a loaded file.
        player.setCues({{QStringLiteral("a"), 10, 14}, {QStringLiteral("b"), 20, 25}});
        QCOMPARE(player.cue(at).value_or(QString()), cue);
    }

    void pauseResumeAndTracking()
    {
        FakeEngine engine;
        ManualClock clock;
        MeetingAudioPlayer player(engine, clock);
        player.setCues({{QStringLiteral("a"), 40, 43}, {QStringLiteral("b"), 50, 55}});
        player.load(QStringLiteral("audio.m4a"));
        player.play(40);
        QVERIFY(player.isPlaying() && engine.running && engine.playing);
        QCOMPARE(engine.scheduledFrom, qint64(40 * 16000));
        QCOMPARE(player.playingCue(), std::optional<QString>(QStringLiteral("a")));

        // The stretch began at 40 s and 2.3 s of it have played, so the position is 42.3.
        engine.played = qint64(2.3 * 16000);
        QCOMPARE(player.currentTime(), 42.3);
        player.pause();
        QVERIFY(!player.isPlaying() && !engine.running);
        QCOMPARE(player.currentTime(), 42.3);
        // While paused the cue stays and tracking does not run.
        engine.played = qint64(20 * 16000);
        // If the engine's count were still read here, the position would be 60 s and cue a would
        // be gone.
        clock.advance(std::chrono::seconds(1));
        QCOMPARE(player.playingCue(), std::optional<QString>(QStringLiteral("a")));

        // Play without a time goes on from the paused position as a new stretch, starting at frame
        // 676800, and the fake's count begins again at 0.
        player.play();
        QCOMPARE(engine.scheduledFrom, qint64(42.3 * 16000));
        engine.played = qint64(8 * 16000); // now at 50.3
        // The cue follows the position on the clock's ticks, so the test has to let one interval
        // pass before b, from 50 to 55, can show.
        clock.advance(MeetingAudioPlayer::kCueInterval);
        QCOMPARE(player.playingCue(), std::optional<QString>(QStringLiteral("b")));
    }

    // The engine reports a stretch it stopped as ended too, after the pause that stopped it: the
    // position and the cue stay where the pause left them, and play resumes from there.
    void thePausedStretchsEndKeepsThePosition()
    {
        FakeEngine engine;
        ManualClock clock;
        MeetingAudioPlayer player(engine, clock);
        player.setCues({{QStringLiteral("a"), 40, 43}});
        player.load(QStringLiteral("audio.m4a"));
        player.play(40);
        engine.played = qint64(2.3 * 16000);
        player.pause();
        QCOMPARE(engine.completions.size(), size_t(1));
        engine.completions[0]();
        // Runs the event loop, so that anything the completion posted is handled before the
        // checks.
        QTest::qWait(20);
        QVERIFY(!player.isPlaying());
        QCOMPARE(player.currentTime(), 42.3);
        QCOMPARE(player.playingCue(), std::optional<QString>(QStringLiteral("a")));
        player.play();
        QCOMPARE(engine.scheduledFrom, qint64(42.3 * 16000));
    }

    void staleCompletionsAreIgnored()
    {
        FakeEngine engine;
        ManualClock clock;
        MeetingAudioPlayer player(engine, clock);
        player.load(QStringLiteral("audio.m4a"));
        player.play(5);
        player.pause();
        player.seek(100);
        player.play();
        // One completion for each play; the pause and the seek scheduled nothing.
        QCOMPARE(engine.completions.size(), size_t(2));
        engine.completions[0](); // the first stretch, stopped by the pause
        QTest::qWait(20);
        // The late end of the first stretch must not stop the second. With one second of the
        // second played, the position is 100 + 1.
        QVERIFY(player.isPlaying());
        engine.played = 16000;
        QCOMPARE(player.currentTime(), 101.0);
        // The current stretch playing out resets to the start.
        engine.completions[1]();
        // Waits because the end may reach the player only through the event loop.
        QTRY_VERIFY(!player.isPlaying());
        QCOMPARE(player.currentTime(), 0.0);
    }

    void rateAndReloading()
    {
        FakeEngine engine;
        ManualClock clock;
        MeetingAudioPlayer player(engine, clock);
        QSignalSpy rate(&player, &MeetingAudioPlayer::rateChanged);
        player.load(QStringLiteral("audio.m4a"));
        player.play(3);
        player.setRate(1.5f);
        QCOMPARE(player.rate(), 1.5f);
        QCOMPARE(engine.rate, 1.5f);
        QCOMPARE(rate.count(), 1);
        // Cues set during playback count from the next tick. The position is still 3, which lies
        // inside 0 to 10.
        player.setCues({{QStringLiteral("a"), 0, 10}});
        clock.advance(MeetingAudioPlayer::kCueInterval);
        QVERIFY(player.playingCue());

        // Changed behind the player's back, to prove that a load sends the player's rate to the
        // engine again.
        engine.rate = 1;
        player.load(QStringLiteral("other.m4a"));
        QVERIFY(!player.isPlaying());
        QVERIFY(!player.playingCue());
        QCOMPARE(player.currentTime(), 0.0);
        QCOMPARE(engine.rate, 1.5f);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingAudioPlayer)
#include "tst_MeetingAudioPlayer.moc"
