// The meeting player on the private sound server of scripts/test-env: its audio goes to the
// "speakers" sink, whose monitor the test records. A tone at 1.5 × keeps its pitch and takes two
// thirds of the time; the position follows what the speakers played; seeking, pausing and cue
// tracking through MeetingAudioPlayer; tones that step each second, heard from a second on at
// several speeds to their reported end; files and servers that fail.

#include "PlaybackFixture.h"

#include "core/Clock.h"
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "meetings/transcript/MeetingPlaybackEngine.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulsePlaybackOutput.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kRecordRate = 16000;

// The speakers' monitor as one channel of float at 16 kHz, read as it comes.
class MonitorRecording {
public:
    bool start()
    {
        const QString sink = qEnvironmentVariable("QUILLHAVEN_TEST_SPEAKERS", QStringLiteral("speakers"));
        m_process.start(QStringLiteral("parec"), {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                                                  QStringLiteral("--format=float32le"), QStringLiteral("--rate=16000"),
                                                  QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        return m_process.waitForStarted(5000);
    }
    ~MonitorRecording()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // What was recorded so far.
    std::vector<float> samples()
    {
        m_bytes += m_process.readAllStandardOutput();
        std::vector<float> out(size_t(m_bytes.size()) / sizeof(float));
        // An empty vector has no storage to copy into.
        if (!out.empty())
            std::memcpy(out.data(), m_bytes.constData(), out.size() * sizeof(float));
        return out;
    }
    size_t count() { return samples().size(); }

private:
    QProcess m_process;
    QByteArray m_bytes;
};

// The first sample at or after `from` louder than `level`.
std::optional<size_t> firstLoud(const std::vector<float> &samples, size_t from, float level)
{
    for (size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) > level)
            return i;
    return std::nullopt;
}

constexpr size_t kWindow = kRecordRate / 100;

// How many samples lie in 10 ms windows whose level is above `level`.
size_t loudSamples(const std::vector<float> &samples, double level)
{
    size_t loud = 0;
    for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow)
        loud += rms(samples.data() + at, kWindow) > level ? kWindow : 0;
    return loud;
}

// The longest run of 10 ms windows whose level is above `level`: its start and length in samples.
std::pair<size_t, size_t> longestLoudRun(const std::vector<float> &samples, double level)
{
    constexpr size_t window = kWindow;
    std::pair<size_t, size_t> best{0, 0};
    size_t runStart = 0;
    size_t runLength = 0;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        if (rms(samples.data() + at, window) > level) {
            if (runLength == 0)
                runStart = at;
            runLength += window;
            if (runLength > best.second)
                best = {runStart, runLength};
        } else {
            runLength = 0;
        }
    }
    return best;
}

PulsePlaybackOutput::Connect serverConnection()
{
    return [] { return PulseConnection::create(QStringLiteral("playback-test")); };
}

// Meeting audio whose tone steps up each second: second k holds kStepBase + k × kStepHz, so
// what the speakers play names the second of the file it came from.
constexpr int kStepSeconds = 13;
constexpr double kStepBase = 250;
constexpr double kStepHz = 100;

double stepFrequency(int second)
{
    return kStepBase + kStepHz * second;
}

std::vector<float> steppedTones(float level)
{
    std::vector<float> samples(size_t(kStepSeconds) * kRate);
    double phase = 0; // carried across the steps, so that no step clicks
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = level * float(std::sin(phase));
        phase += 2 * std::numbers::pi * stepFrequency(int(i / kRate)) / kRate;
    }
    return samples;
}

// 40 ms windows of the monitor: enough cycles of the lowest step to tell it from its neighbours.
constexpr size_t kStepWindow = kRecordRate / 25;

// The second whose tone a window holds; -1 for silence or a window across a step.
int heardSecond(const float *samples)
{
    if (rms(samples, kStepWindow) < 0.08)
        return -1;
    const double frequency = zeroCrossingFrequency(samples, kStepWindow, kRecordRate);
    const int second = int(std::lround((frequency - kStepBase) / kStepHz));
    if (second < 0 || second >= kStepSeconds || std::abs(frequency - stepFrequency(second)) > kStepHz * 0.35)
        return -1;
    return second;
}

// The heard steps in order: each second's tone with how many samples it was heard for and its
// longest unbroken stretch (for its pitch). Windows of one second split by a dropout count as
// one step; a lone window is the stream's onset or a step's edge misread, never a step.
struct HeardStep {
    int second = -1;
    size_t samples = 0;
    size_t steadyStart = 0;
    size_t steadySamples = 0;
    size_t end = 0; // the sample after its last window
};

std::vector<HeardStep> heardSteps(const std::vector<float> &recorded, size_t from)
{
    std::vector<HeardStep> runs;
    for (size_t at = from; at + kStepWindow <= recorded.size(); at += kStepWindow) {
        const int second = heardSecond(recorded.data() + at);
        if (second < 0)
            continue;
        if (!runs.empty() && runs.back().second == second && runs.back().end == at) {
            runs.back().samples += kStepWindow;
            runs.back().steadySamples += kStepWindow;
            runs.back().end += kStepWindow;
        } else {
            runs.push_back({second, kStepWindow, at, kStepWindow, at + kStepWindow});
        }
    }
    std::erase_if(runs, [](const HeardStep &run) { return run.samples < 2 * kStepWindow; });
    std::vector<HeardStep> steps;
    for (const HeardStep &run : runs) {
        if (steps.empty() || steps.back().second != run.second) {
            steps.push_back(run);
            continue;
        }
        HeardStep &step = steps.back();
        step.samples += run.samples;
        step.end = run.end;
        if (run.steadySamples > step.steadySamples) {
            step.steadyStart = run.steadyStart;
            step.steadySamples = run.steadySamples;
        }
    }
    return steps;
}

} // namespace

class tst_MeetingPlayback_pulse : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_keepAlive;

    QString meetingAudio(const QString &name, const std::vector<float> &microphone)
    {
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder);
        return writeMeetingAudio(folder, microphone, silence(double(microphone.size()) / kRate));
    }

    // Waits until the monitor has recorded `seconds` more than it had.
    static bool recordMore(MonitorRecording &recording, double seconds)
    {
        const size_t target = recording.count() + size_t(seconds * kRecordRate);
        return QTest::qWaitFor([&] { return recording.count() >= target; }, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || !qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_ENV_FAILED"))
            QFAIL(qPrintable(QStringLiteral("PulseAudio of scripts/test-env is needed: ") + qEnvironmentVariable("QUILLHAVEN_TEST_ENV_FAILED")));
        QVERIFY(m_dir.isValid());
        // Silence into the sink for the whole run: an idle null sink hands its monitor its first
        // block only after up to its full latency, which real devices never do.
        m_keepAlive = std::make_unique<QProcess>();
        m_keepAlive->start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=speakers"),
                                                     QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                                     QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"),
                                                     QStringLiteral("/dev/zero")});
        QVERIFY(m_keepAlive->waitForStarted(5000));
    }

    void cleanupTestCase()
    {
        if (m_keepAlive) {
            m_keepAlive->kill();
            m_keepAlive->waitForFinished(5000);
        }
    }

    void toneAtOneAndAHalfKeepsItsPitch()
    {
        // 440 Hz on the microphone track only: the mono mix plays it at half its level.
        const QString file = meetingAudio(QStringLiteral("tone"), tone(3, 440, 0.6f));
        QVERIFY(!file.isEmpty());
        auto engine = makeMeetingPlaybackEngine(serverConnection());
        MeetingAudioPlayer player(*engine, SystemClock::monotonic());
        player.load(file);
        QVERIFY(std::abs(player.duration() - 3.0) < 0.05);
        player.setRate(1.5f);

        MonitorRecording recording;
        QVERIFY(recording.start());
        QVERIFY(recordMore(recording, 0.2));
        const size_t before = recording.count();
        player.play(0);
        QVERIFY(player.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 30000);
        QCOMPARE(player.currentTime(), 0.0);
        QVERIFY(recordMore(recording, 0.5));

        std::vector<float> heard = recording.samples();
        heard.erase(heard.begin(), heard.begin() + qsizetype(before));
        // Counted window by window: a loaded machine may leave a gap where the stream ran dry.
        const double seconds = double(loudSamples(heard, 0.1)) / kRecordRate;
        const auto [start, length] = longestLoudRun(heard, 0.1);
        QVERIFY(length > size_t(kRecordRate / 2));
        QVERIFY2(std::abs(seconds - 2.0) < 0.12, qPrintable(QStringLiteral("tone heard for %1 s").arg(seconds)));
        const size_t edge = length / 8;
        const double frequency = zeroCrossingFrequency(heard.data() + start + edge, length - 2 * edge, kRecordRate);
        QVERIFY2(std::abs(frequency - 440) < 440 * 0.02, qPrintable(QStringLiteral("pitch %1 Hz").arg(frequency)));
        QVERIFY(std::abs(rms(heard.data() + start + edge, length - 2 * edge) - 0.3 / std::sqrt(2.0)) < 0.04);
    }

    void positionFollowsTheSpeakers()
    {
        // Clicks at 2 and 4 seconds, played from 1 second on at 1.5 ×: when the speakers have
        // played a click, the player's position is at that click, in the file's seconds.
        std::vector<float> audio = silence(5);
        addClick(audio, 2.0);
        addClick(audio, 4.0);
        const QString file = meetingAudio(QStringLiteral("clicks"), audio);
        QVERIFY(!file.isEmpty());
        auto engine = makeMeetingPlaybackEngine(serverConnection());
        MeetingAudioPlayer player(*engine, SystemClock::monotonic());
        player.load(file);
        player.setRate(1.5f);

        MonitorRecording recording;
        QVERIFY(recording.start());
        QVERIFY(recordMore(recording, 0.2));
        size_t from = recording.count();
        player.play(1.0);
        QVERIFY(player.currentTime() >= 1.0);
        for (const double click : {2.0, 4.0}) {
            std::optional<size_t> at;
            QTRY_VERIFY_WITH_TIMEOUT((at = firstLoud(recording.samples(), from, 0.2)).has_value(), 20000);
            const double position = player.currentTime();
            // Never behind what was heard; ahead only by the time the test took to notice.
            QVERIFY2(position > click - 0.15 && position < click + 0.5, qPrintable(QStringLiteral("click at %1 s heard at %2 s").arg(click).arg(position)));
            from = *at + kRecordRate / 10;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 20000);
    }

    void seekingPausingAndCues()
    {
        const QString file = meetingAudio(QStringLiteral("cues"), tone(8, 300, 0.3f));
        QVERIFY(!file.isEmpty());
        auto engine = makeMeetingPlaybackEngine(serverConnection());
        MeetingAudioPlayer player(*engine, SystemClock::monotonic());
        player.setCues({{QStringLiteral("a"), 1.0, 2.0}, {QStringLiteral("b"), 4.0, 4.6}, {QStringLiteral("c"), 6.0, 7.0}});
        player.load(file);
        QVERIFY(std::abs(player.duration() - 8.0) < 0.05);

        // Paused: the position is where the seek put it.
        player.seek(3.9);
        QCOMPARE(player.currentTime(), 3.9);
        QVERIFY(!player.playingCue());

        // Playing: the cues follow the heard position, and each one appears only once that
        // position reached its start.
        player.play();
        QVERIFY(player.currentTime() >= 3.9);
        double last = 3.9;
        for (const char *id : {"b", "", "c"}) {
            QTRY_COMPARE_WITH_TIMEOUT(player.playingCue().value_or(QString()), QString::fromLatin1(id), 20000);
            const double now = player.currentTime();
            QVERIFY(now >= last);
            last = now;
        }
        QVERIFY(last >= 6.0);

        // A seek while playing goes on from there at once.
        player.seek(1.5);
        QVERIFY(player.isPlaying());
        QCOMPARE(player.playingCue(), std::optional<QString>(QStringLiteral("a")));
        const double afterSeek = player.currentTime();
        QVERIFY(afterSeek >= 1.5 && afterSeek < 6.0);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1.8, 20000);

        // Paused, the position holds; playing again continues from it.
        player.pause();
        const double paused = player.currentTime();
        QVERIFY(paused > 1.8 && paused < 8.0);
        QVERIFY(!engine->isRunning());
        QVERIFY(!engine->playedFrames());
        QCOMPARE(player.currentTime(), paused);
        player.play();
        QVERIFY(player.currentTime() >= paused);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > paused + 0.3, 20000);

        // Played to the end: back at the start, paused.
        player.seek(7.7);
        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 20000);
        QCOMPARE(player.currentTime(), 0.0);
        QVERIFY(!player.playingCue());
    }

    // A file of tones that step up each second, played from a second on at a speed: the speakers
    // start on that second's tone, each step keeps its pitch and lasts a second of the file at
    // that speed; whenever a new step is heard the position names that second; the cue of each
    // second follows in order; and the end comes once the last step was heard whole.
    void steppedTonesFollowThePosition_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<float>("rate");
        QTest::newRow("from 10 s at 1x") << 10.0 << 1.0f;
        QTest::newRow("from 10 s at 2x") << 10.0 << 2.0f;
        QTest::newRow("from 3 s at 2x") << 3.0 << 2.0f;
        QTest::newRow("from 6.5 s at 1.25x") << 6.5 << 1.25f;
    }

    void steppedTonesFollowThePosition()
    {
        QFETCH(double, from);
        QFETCH(float, rate);
        const QString file = meetingAudio(QStringLiteral("steps"), steppedTones(0.6f));
        QVERIFY(!file.isEmpty());
        auto engine = makeMeetingPlaybackEngine(serverConnection());
        MeetingAudioPlayer player(*engine, SystemClock::monotonic());
        std::vector<MeetingAudioPlayer::Cue> cues;
        for (int k = 0; k < kStepSeconds; ++k)
            cues.push_back({QStringLiteral("s%1").arg(k), double(k), k + 0.9});
        player.setCues(cues);
        player.load(file);
        QVERIFY(std::abs(player.duration() - kStepSeconds) < 0.05);
        player.setRate(rate);
        QStringList cueTrail;
        connect(&player, &MeetingAudioPlayer::playingCueChanged, this,
                [&] { cueTrail << player.playingCue().value_or(QStringLiteral("none")); });
        QSignalSpy playing(&player, &MeetingAudioPlayer::isPlayingChanged);

        MonitorRecording recording;
        QVERIFY(recording.start());
        QVERIFY(recordMore(recording, 0.2));
        const size_t before = recording.count();
        const int first = int(from);
        player.play(from);
        QVERIFY(player.isPlaying());

        // While it plays: each time the monitor shows a new step, the position at that moment.
        struct Noticed {
            int second;
            double position;
        };
        std::vector<Noticed> noticed;
        int lastNoticed = -1;
        std::optional<size_t> endAt; // the recording's length when the end was reported
        // Through a std::function: a lambda of this class may not hold the local recorder type.
        const std::function<std::vector<float>()> heardSoFar = std::bind(&MonitorRecording::samples, &recording);
        const bool ended = QTest::qWaitFor(
            [&] {
                const std::vector<float> heard = heardSoFar();
                if (!player.isPlaying()) {
                    endAt = heard.size();
                    return true;
                }
                // Only the newest two windows: a step seen late (a stall) says nothing of now.
                if (heard.size() < before + 2 * kStepWindow)
                    return false;
                const size_t last = heard.size() - kStepWindow;
                const int newest = heardSecond(heard.data() + last);
                if (newest >= 0 && newest != lastNoticed && heardSecond(heard.data() + last - kStepWindow) == newest) {
                    lastNoticed = newest;
                    noticed.push_back({newest, player.currentTime()});
                }
                return false;
            },
            60000);
        QVERIFY2(ended, "the end was never reported");
        QVERIFY(recordMore(recording, 0.4));
        const std::vector<float> heard = recording.samples();

        // The end: reported once, back at the start without a cue.
        QCOMPARE(playing.size(), 2);
        QCOMPARE(player.currentTime(), 0.0);
        QVERIFY(!player.playingCue());

        // What was heard: every step from the first on, in order, each at its own pitch and
        // lasting one second of the file at this speed (the first one what is left of it).
        const std::vector<HeardStep> steps = heardSteps(heard, before);
        QStringList order;
        QStringList described; // for a failure's message: each step with its start and length
        for (const HeardStep &step : steps) {
            order << QString::number(step.second);
            described << QStringLiteral("%1 (at %2 s for %3 s)")
                             .arg(step.second)
                             .arg(double(step.steadyStart - before) / kRecordRate, 0, 'f', 2)
                             .arg(double(step.samples) / kRecordRate, 0, 'f', 2);
        }
        QStringList expected;
        for (int k = first; k < kStepSeconds; ++k)
            expected << QString::number(k);
        QVERIFY2(order == expected, qPrintable(described.join(QStringLiteral(", "))));
        for (const HeardStep &step : steps) {
            const double fileSeconds = (step.second == first ? first + 1 - from : 1.0);
            const double seconds = double(step.samples) / kRecordRate;
            QVERIFY2(std::abs(seconds - fileSeconds / rate) < 0.1,
                     qPrintable(QStringLiteral("second %1 heard for %2 s").arg(step.second).arg(seconds)));
            const size_t edge = step.steadySamples / 5;
            const double frequency =
                zeroCrossingFrequency(heard.data() + step.steadyStart + edge, step.steadySamples - 2 * edge, kRecordRate);
            QVERIFY2(std::abs(frequency - stepFrequency(step.second)) < stepFrequency(step.second) * 0.02,
                     qPrintable(QStringLiteral("second %1 heard at %2 Hz").arg(step.second).arg(frequency)));
        }
        // The end comes after the last step was heard, not while it still plays.
        QVERIFY(endAt);
        const HeardStep &lastStep = steps.back();
        QVERIFY2(*endAt + kRecordRate / 10 >= lastStep.end,
                 qPrintable(QStringLiteral("the end was reported %1 s before the last step ended")
                                .arg(double(lastStep.end - *endAt) / kRecordRate)));

        // The position when a step was first heard: in that second, never in an earlier one.
        QVERIFY(!noticed.empty());
        for (const Noticed &n : noticed)
            QVERIFY2(n.position >= n.second - 0.1 && n.position < n.second + 0.75,
                     qPrintable(QStringLiteral("second %1 heard at position %2").arg(n.second).arg(n.position)));

        // The cues: the first second's first, then later ones in order, the last second's last,
        // and none once it ended.
        QVERIFY2(cueTrail.size() >= 3, qPrintable(cueTrail.join(QLatin1Char(' '))));
        QCOMPARE(cueTrail.first(), QStringLiteral("s%1").arg(first));
        QCOMPARE(cueTrail.last(), QStringLiteral("none"));
        QCOMPARE(cueTrail.at(cueTrail.size() - 2), QStringLiteral("s%1").arg(kStepSeconds - 1));
        for (qsizetype i = 1; i + 1 < cueTrail.size(); ++i)
            QVERIFY2(cueTrail.at(i).mid(1).toInt() > cueTrail.at(i - 1).mid(1).toInt(), qPrintable(cueTrail.join(QLatin1Char(' '))));
    }

    void failures()
    {
        auto engine = makeMeetingPlaybackEngine(serverConnection());
        MeetingAudioPlayer player(*engine, SystemClock::monotonic());
        // A file that is not there or not audio loads nothing.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Audio load failed code=-\\d+$")));
        player.load(m_dir.filePath(QStringLiteral("missing/audio.m4a")));
        QCOMPARE(player.duration(), 0.0);
        const QString damaged = m_dir.filePath(QStringLiteral("damaged.m4a"));
        {
            QFile out(damaged);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(2048, '\x7f'));
        }
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Audio load failed code=-\\d+$")));
        player.load(damaged);
        QCOMPARE(player.duration(), 0.0);
        player.play(1);
        QVERIFY(!player.isPlaying());

        // Without a sound server the engine does not start: the player stays paused at 0.
        const QString file = meetingAudio(QStringLiteral("no-server"), tone(1, 440, 0.3f));
        QVERIFY(!file.isEmpty());
        auto offline = makeMeetingPlaybackEngine([] { return Result<std::shared_ptr<PulseConnection>>(Error{QStringLiteral("pulse_unavailable"), {}, {}}); });
        MeetingAudioPlayer silent(*offline, SystemClock::monotonic());
        silent.load(file);
        QVERIFY(silent.duration() > 0.9);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Audio engine start failed code=\\d+$")));
        silent.play(0.5);
        QVERIFY(!silent.isPlaying());
        QCOMPARE(silent.currentTime(), 0.0);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingPlayback_pulse)
#include "tst_MeetingPlayback_pulse.moc"
