// Two-track meeting capture against the private sound server of scripts/test-env: speech into
// the virtual microphone, a tone into "speakers", default-sink changes, a microphone that goes
// away, a recorder killed with SIGKILL, and one click heard on both tracks at once.

#include "PulseCaptureSupport.h"
#include "../../audio/PulseTestSupport.h"

#include "meetings/capture/MeetingCaptureRecovery.h"
#include "meetings/capture/MeetingClockMap.h"
#include "meetings/capture/MeetingRecorder.h"
#include "meetings/capture/MeetingTrackWriter.h"
#include "meetings/capture/MicrophoneStreamSource.h"
#include "meetings/capture/SystemAudioProbe.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"
#include "platform/pulse/PulseOutputMuter.h"
#include "platform/pulse/PulseSamplePlayer.h"
#include "platform/pulse/PulseSystemAudioSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <atomic>
#include <csignal>

using namespace qh;
using namespace qh::test;
using Journal = MeetingCaptureJournal;

namespace {

const QString kJfk = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");

struct Player {
    QProcess process;
    void play(const QString &device, const QString &file, QStringList extra = {})
    {
        process.start(QStringLiteral("paplay"), extra + QStringList{QStringLiteral("--device=") + device, file});
        QVERIFY(process.waitForStarted(5000));
    }
    ~Player()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// A module loaded for one test and unloaded afterwards.
struct Module {
    QString index;
    explicit Module(const QStringList &arguments) { index = pactlOutput(QStringList{QStringLiteral("load-module")} + arguments); }
    ~Module()
    {
        if (!index.isEmpty())
            pactlOutput({QStringLiteral("unload-module"), index});
    }
    void unload()
    {
        pactlOutput({QStringLiteral("unload-module"), index});
        index.clear();
    }
};

struct Capture {
    std::shared_ptr<PulseConnection> connection;
    std::shared_ptr<MicrophoneStreamSource> mic;
    std::shared_ptr<PulseSystemAudioSource> system;
    std::unique_ptr<MeetingRecorder> recorder;

    bool open(const QString &folder, std::function<std::optional<uint32_t>()> device)
    {
        if (!connect(QStringLiteral("capture-test")))
            return false;
        makeRecorder(folder, std::move(device), {});
        return true;
    }

    // As the application records a meeting: the chosen microphone, followed as devices come and go.
    bool openPreferring(const QString &folder, const QString &client, const QString &chosen, MeetingRecorder::Tuning tuning)
    {
        if (!connect(client))
            return false;
        auto hardware = std::make_shared<PulseInputSnapshotProvider>(connection);
        const auto index = sourceIndex(chosen);
        makeRecorder(folder,
                     MicrophoneStreamSource::preferring(index ? deviceIDFromPulseIndex(*index) : 0, [hardware] { return hardware->snapshot(); }),
                     std::move(tuning));
        mic->keepWatching(std::make_shared<PulseInputHardwareMonitor>(
            connection, [changed = mic->devicesChangedNotifier()](AudioInputHardwareChangeReason) { changed(); }));
        return true;
    }

private:
    bool connect(const QString &client)
    {
        auto made = PulseConnection::create(client);
        if (made)
            connection = *made;
        return bool(made);
    }

    void makeRecorder(const QString &folder, std::function<std::optional<uint32_t>()> device, MeetingRecorder::Tuning tuning)
    {
        mic = std::make_shared<MicrophoneStreamSource>(std::make_shared<PulseAudioRecorder>(connection), std::move(device));
        system = std::make_shared<PulseSystemAudioSource>(connection);
        recorder = std::make_unique<MeetingRecorder>(
            folder, true,
            MeetingRecorder::Dependencies::standard(
                mic, system, MeetingRecorder::Dependencies::otherAudioPlaying(std::make_shared<PulseOutputMuter>(connection))),
            std::move(tuning));
    }
};

// The server's own microphone unloaded for one test, loaded again (and the default again) after.
struct VirtualMicAway {
    QString arguments;
    VirtualMicAway()
    {
        for (const QString &line : pactlOutput({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}).split('\n')) {
            const QStringList fields = line.split('\t');
            if (fields.size() > 2 && fields[1] == QStringLiteral("module-remap-source") && fields[2].contains(QStringLiteral("source_name=virtual_mic "))) {
                arguments = fields[2];
                pactlOutput({QStringLiteral("unload-module"), fields[0]});
            }
        }
    }
    void back()
    {
        if (arguments.isEmpty())
            return;
        pactlOutput(QStringList{QStringLiteral("load-module"), QStringLiteral("module-remap-source")} + arguments.split(QLatin1Char(' ')));
        pactlOutput({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        arguments.clear();
    }
    ~VirtualMicAway() { back(); }
};

std::optional<uint32_t> virtualMic()
{
    const auto index = sourceIndex(qEnvironmentVariable("QUILLHAVEN_TEST_MIC_SOURCE", QStringLiteral("virtual_mic")));
    if (!index)
        return std::nullopt;
    return deviceIDFromPulseIndex(*index);
}

// The tenths of a second of a 16 kHz track that are heard and hold the frequency.
int windowsHearing(const std::vector<float> &samples, double frequency)
{
    int windows = 0;
    constexpr size_t window = 1600;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / window) >= 0.01 && toneShare(samples.data() + start, window, frequency) > 0.2)
            ++windows;
    }
    return windows;
}

} // namespace

class tst_MeetingCapture_pulse : public QObject {
    Q_OBJECT

    // Silence played into both null sinks for the whole run: an idle null sink hands its monitor
    // its first block only after up to its full latency, which real devices never do.
    std::vector<std::unique_ptr<QProcess>> m_keepAlive;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || !qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_ENV_FAILED"))
            QFAIL(qPrintable(QStringLiteral("PulseAudio of scripts/test-env is needed: ") + qEnvironmentVariable("QUILLHAVEN_TEST_ENV_FAILED")));
        QVERIFY(QFile::exists(kJfk));
        pactlOutput({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        for (const char *sink : {"speakers", "mic_feed"}) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=") + QLatin1String(sink),
                                               QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                               QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"),
                                               QStringLiteral("/dev/zero")});
            QVERIFY(p->waitForStarted(5000));
            m_keepAlive.push_back(std::move(p));
        }
        QTest::qWait(2500);
    }

    void cleanupTestCase()
    {
        for (auto &p : m_keepAlive) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    void twoTracks()
    {
        QTemporaryDir dir;
        const QString tone = writeTone(dir.filePath(QStringLiteral("tone.wav")), 14, 1000, 0.3f);
        Capture capture;
        QVERIFY(capture.open(dir.filePath(QStringLiteral("meeting")), virtualMic));
        QVERIFY(QCoro::waitFor(capture.recorder->start()));
        Player speech;
        Player music;
        speech.play(qEnvironmentVariable("QUILLHAVEN_TEST_MIC_SINK", QStringLiteral("mic_feed")), kJfk);
        music.play(QStringLiteral("speakers"), tone);
        QVERIFY(speech.process.waitForFinished(30000));
        const Journal j = QCoro::waitFor(capture.recorder->stop(Journal::StopReason::User));

        QCOMPARE(j.segments.size(), size_t(2));
        QVERIFY(j.capturesSystemAudio);
        for (const auto &s : j.segments) {
            QVERIFY(s.closed);
            QVERIFY(s.startHostNanos > 0);
            QVERIFY2(s.frames > 16000 * 10, qPrintable(QString::number(s.frames)));
            const QString name = capture.recorder->folder() + QLatin1Char('/') + segmentName(s.track, s.index);
            QVERIFY(QFile::exists(name + QStringLiteral(".timing")));
            QVERIFY(MeetingTrackWriter::readTimingFile(name + QStringLiteral(".timing"))->size() >= 10);
        }
        QVERIFY(j.health.systemAudioConfirmed);
        QCOMPARE(Journal::read(capture.recorder->folder()).journal, std::optional<Journal>(j));

        const TrackMeasure mic = measureTrack(trackSamples(capture.recorder->folder() + QStringLiteral("/microphone-0001.wav")), 1000);
        const TrackMeasure sys = measureTrack(trackSamples(capture.recorder->folder() + QStringLiteral("/system-0001.wav")), 1000);
        qInfo("microphone: %d loud windows, %d tone; system: %d loud, %d tone", mic.loudWindows, mic.toneWindows, sys.loudWindows, sys.toneWindows);
        // The speech is on the microphone only, the tone on the system track only.
        QVERIFY(mic.loudWindows >= 40);
        QCOMPARE(mic.toneWindows, 0);
        QVERIFY(sys.loudWindows >= 100);
        QVERIFY(sys.toneWindows >= sys.loudWindows - 2);
    }

    void followsTheDefaultSink()
    {
        QTemporaryDir dir;
        Module second({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=speakers_b"),
                       QStringLiteral("sink_properties=device.description=Second_speakers"), QStringLiteral("rate=44100"),
                       QStringLiteral("channels=2")});
        QVERIFY(!second.index.isEmpty());
        const QString tone = writeTone(dir.filePath(QStringLiteral("tone.wav")), 8, 1000, 0.3f);
        Capture capture;
        QVERIFY(capture.open(dir.filePath(QStringLiteral("meeting")), virtualMic));
        QVERIFY(QCoro::waitFor(capture.recorder->start()));
        QCOMPARE(capture.system->currentSinkName(), QStringLiteral("speakers"));
        Player music;
        music.play(QStringLiteral("speakers_b"), tone);
        QTest::qWait(500);
        QVERIFY(capture.recorder->levels().system < -100); // the tone is not on the recorded sink yet
        QElapsedTimer moved;
        moved.start();
        pactlOutput({QStringLiteral("set-default-sink"), QStringLiteral("speakers_b")});
        QTRY_VERIFY_WITH_TIMEOUT(capture.recorder->levels().system > -30, 5000);
        const qint64 ms = moved.elapsed();
        qInfo("the system track heard the new default sink after %lld ms", ms);
        QVERIFY2(ms <= 2000, qPrintable(QString::number(ms)));
        QCOMPARE(capture.system->currentSinkName(), QStringLiteral("speakers_b"));
        QTest::qWait(1500);
        pactlOutput({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        // The sink going away moves the track back to the default one.
        second.unload();
        QTRY_COMPARE_WITH_TIMEOUT(capture.system->currentSinkName(), QStringLiteral("speakers"), 5000);
        const Journal j = QCoro::waitFor(capture.recorder->stop(Journal::StopReason::User));
        const std::vector<float> sys = trackSamples(capture.recorder->folder() + QStringLiteral("/system-0001.wav"));
        QVERIFY(measureTrack(sys, 1000).toneWindows >= 10);
        QCOMPARE(j.health.systemTapRebuilds, int64_t(0)); // it moved by itself
        QCOMPARE(j.segments.size(), size_t(2));
    }

    void removedMicrophoneRestarts()
    {
        QTemporaryDir dir;
        auto module = std::make_unique<Module>(QStringList{QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                                                           QStringLiteral("source_name=headset_mic")});
        QVERIFY(!module->index.isEmpty());
        // The picked microphone while it is there, else the default one.
        const auto device = []() -> std::optional<uint32_t> {
            if (const auto headset = sourceIndex(QStringLiteral("headset_mic")))
                return deviceIDFromPulseIndex(*headset);
            return virtualMic();
        };
        Capture capture;
        QVERIFY(capture.open(dir.filePath(QStringLiteral("meeting")), device));
        QVERIFY(QCoro::waitFor(capture.recorder->start()));
        QCOMPARE(capture.mic->currentDeviceID(), deviceIDFromPulseIndex(*sourceIndex(QStringLiteral("headset_mic"))));
        QTest::qWait(300);
        module.reset(); // the headset goes away
        QTRY_VERIFY_WITH_TIMEOUT(capture.mic->currentDeviceID() == *virtualMic(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(capture.recorder->onCapture([&] { return capture.recorder->journal(); })).health.microphoneRestarts >= 1, 5000);
        // Audio keeps coming from the default microphone.
        Player speech;
        speech.play(QStringLiteral("mic_feed"), kJfk);
        QTRY_VERIFY_WITH_TIMEOUT(capture.recorder->levels().microphone > -40, 10000);
        std::vector<MeetingRecorder::Event> events;
        while (auto e = capture.recorder->events()->tryNext())
            events.push_back(*e);
        // A first restart that works is no outage: nothing to tell the user.
        for (const auto &e : events)
            QVERIFY(e.kind != MeetingRecorder::Event::Kind::MicrophoneUnavailable);
        (void)QCoro::waitFor(capture.recorder->stop(Journal::StopReason::User));
    }

    // The chosen microphone unplugged with no other microphone left, then plugged back in: the
    // track never records the server's fallback (a monitor of an output, the other side once more),
    // says the microphone is missing meanwhile, takes the first microphone that comes, and goes
    // back to the chosen one as soon as it returns, long before any retry would have.
    void microphoneUnpluggedAndPluggedBackIn()
    {
        QTemporaryDir dir;
        const QStringList headsetModule{QStringLiteral("module-remap-source"), QStringLiteral("master=mic_feed.monitor"),
                                        QStringLiteral("source_name=headset_mic"), QStringLiteral("source_properties=device.description=Headset")};
        auto headset = std::make_unique<Module>(headsetModule);
        QVERIFY(!headset->index.isEmpty());
        const QString client = QStringLiteral("unplug-test");
        const QString stream = QStringLiteral("Dictation");
        MeetingRecorder::Tuning tuning;
        tuning.restartBackoff = {1, 600};
        Capture capture;
        QVERIFY(capture.openPreferring(dir.filePath(QStringLiteral("meeting")), client, QStringLiteral("headset_mic"), tuning));
        QVERIFY(QCoro::waitFor(capture.recorder->start()));
        QCOMPARE(recordingSourceOf(client, stream), QStringLiteral("headset_mic"));
        std::vector<MeetingRecorder::Event::Kind> events;
        const auto heard = [&](MeetingRecorder::Event::Kind kind) {
            while (auto e = capture.recorder->events()->tryNext())
                events.push_back(e->kind);
            return std::count(events.begin(), events.end(), kind);
        };

        // Every microphone goes; the server's default source is a monitor now.
        VirtualMicAway away;
        headset->unload();
        QTRY_VERIFY_WITH_TIMEOUT(heard(MeetingRecorder::Event::Kind::MicrophoneUnavailable) == 1, 5000);
        qInfo("the server's default source with no microphone: %s",
              qPrintable(pactlOutput({QStringLiteral("get-default-source")})));
        QCOMPARE(recordingSourceOf(client, stream), QString());
        QVERIFY(capture.recorder->levels().microphoneMissing);
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(capture.recorder->onCapture([&] { return capture.recorder->journal(); })).health.microphoneRestarts >= 2, 5000);
        QCOMPARE(recordingSourceOf(client, stream), QString());

        // A microphone comes: the track takes it.
        away.back();
        QTRY_COMPARE_WITH_TIMEOUT(recordingSourceOf(client, stream), QStringLiteral("virtual_mic"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(heard(MeetingRecorder::Event::Kind::MicrophoneRestored) == 1, 5000);
        QVERIFY(!capture.recorder->levels().microphoneMissing);

        // The chosen one is plugged back in, under a new index: it has its track back.
        Module again(headsetModule);
        QTRY_COMPARE_WITH_TIMEOUT(recordingSourceOf(client, stream), QStringLiteral("headset_mic"), 5000);
        const Journal j = QCoro::waitFor(capture.recorder->stop(Journal::StopReason::User));
        QVERIFY(j.segments.size() >= 2);
    }

    // A cue this process plays during a meeting (here through the sample player, as the
    // dictation cues do through the desktop's sound service) stays off the system track, which
    // goes on hearing the other side before and after it.
    void ownSoundsStayOffTheSystemTrack()
    {
        QTemporaryDir dir;
        const QString tone = writeTone(dir.filePath(QStringLiteral("tone.wav")), 6, 1000, 0.3f);
        const QString cue = writeTone(dir.filePath(QStringLiteral("cue.wav")), 1, 440, 0.5f);
        QFile cueFile(cue);
        QVERIFY(cueFile.open(QIODevice::ReadOnly));
        Capture capture;
        QVERIFY(capture.open(dir.filePath(QStringLiteral("meeting")), virtualMic));
        QVERIFY(QCoro::waitFor(capture.recorder->start()));
        Player music;
        music.play(QStringLiteral("speakers"), tone);
        QTRY_VERIFY_WITH_TIMEOUT(capture.recorder->levels().system > -30, 5000);
        PulseSamplePlayer own(capture.connection);
        QVERIFY(own.play(cueFile.readAll()));
        QTRY_VERIFY_WITH_TIMEOUT(!own.isPlaying(), 5000);
        QVERIFY(music.process.waitForFinished(15000));
        (void)QCoro::waitFor(capture.recorder->stop(Journal::StopReason::User));

        const std::vector<float> samples = trackSamples(capture.recorder->folder() + QStringLiteral("/system-0001.wav"));
        const int cueWindows = windowsHearing(samples, 440);
        const TrackMeasure others = measureTrack(samples, 1000);
        qInfo("system track: %d windows with the cue, %d with the other side's tone", cueWindows, others.toneWindows);
        QCOMPARE(cueWindows, 0);
        QVERIFY(others.toneWindows >= 30);
    }

    // A meeting played back while another records: for the seconds it plays, the system track
    // goes on hearing the other side, each application's stream heard alone, and none of ours.
    void otherSideIsHeardWhileOurOwnSoundPlays()
    {
        QTemporaryDir dir;
        const QString tone = writeTone(dir.filePath(QStringLiteral("tone.wav")), 8, 1000, 0.3f);
        const QString playback = writeTone(dir.filePath(QStringLiteral("playback.wav")), 3, 440, 0.5f);
        QFile playbackFile(playback);
        QVERIFY(playbackFile.open(QIODevice::ReadOnly));
        Capture capture;
        QVERIFY(capture.open(dir.filePath(QStringLiteral("meeting")), virtualMic));
        QVERIFY(QCoro::waitFor(capture.recorder->start()));
        Player music;
        music.play(QStringLiteral("speakers"), tone);
        QTRY_VERIFY_WITH_TIMEOUT(capture.recorder->levels().system > -30, 5000);
        QTest::qWait(1000);
        PulseSamplePlayer own(capture.connection);
        QVERIFY(own.play(playbackFile.readAll()));
        QTRY_VERIFY_WITH_TIMEOUT(!own.isPlaying(), 10000);
        QVERIFY(music.process.waitForFinished(15000));
        (void)QCoro::waitFor(capture.recorder->stop(Journal::StopReason::User));

        const std::vector<float> samples = trackSamples(capture.recorder->folder() + QStringLiteral("/system-0001.wav"));
        const int ownWindows = windowsHearing(samples, 440);
        const TrackMeasure others = measureTrack(samples, 1000);
        qInfo("system track: %d windows with our playback, %d with the other side's tone (of its 80)", ownWindows, others.toneWindows);
        QCOMPARE(ownWindows, 0);
        // Silence in place of the monitor for the 3 s of our playback left about 50; the streams
        // heard alone give 74 or more on free cores, and were seen to give 69 on two busy ones
        // (the hand-over to them waits for the sound server's scheduling).
        QVERIFY2(others.toneWindows >= 62, qPrintable(QString::number(others.toneWindows)));
    }

    void killedRecorderIsRecovered()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("meeting"));
        const QString tone = writeTone(dir.filePath(QStringLiteral("tone.wav")), 20, 440, 0.3f);
        Player speech;
        Player music;
        speech.play(QStringLiteral("mic_feed"), kJfk);
        music.play(QStringLiteral("speakers"), tone);
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QByteArray said;
        connect(&helper, &QProcess::readyReadStandardOutput, this, [&] { said += helper.readAllStandardOutput(); });
        helper.start(QStringLiteral(QUILLHAVEN_HELPER_PATH), {folder, QString::number(*virtualMic())});
        QVERIFY(helper.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(said.contains("recording"), 15000);
        QTest::qWait(2500);
        ::kill(pid_t(helper.processId()), SIGKILL);
        const uint64_t killed = captureHostNanosNow();
        QVERIFY(helper.waitForFinished(5000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        QCOMPARE(Journal::read(folder).journal->stage, Journal::Stage::Recording);
        auto recovered = MeetingCaptureRecovery::recover(folder, QDateTime::currentDateTimeUtc());
        QVERIFY(recovered && *recovered);
        const Journal &j = **recovered;
        QCOMPARE(j.stage, Journal::Stage::Interrupted);
        QCOMPARE(Journal::read(folder).journal->stage, Journal::Stage::Interrupted);
        QCOMPARE(j.segments.size(), size_t(2));
        for (const auto &s : j.segments) {
            QVERIFY(s.closed);
            const double recorded = double(s.frames) / 16000.0;
            const double lived = double(killed - s.startHostNanos) / 1e9;
            qInfo("%s: %.3f s on disk, %.3f s from its first sample to the kill", qPrintable(trackRawValue(s.track)), recorded, lived);
            QVERIFY2(std::abs(recorded - lived) <= 0.5, qPrintable(QStringLiteral("%1 vs %2").arg(recorded).arg(lived)));
            // The header now says what the file holds.
            const QString wav = folder + QLatin1Char('/') + segmentName(s.track, s.index) + QStringLiteral(".wav");
            QFile file(wav);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray header = file.read(44);
            uint32_t dataBytes = 0;
            for (int i = 0; i < 4; ++i)
                dataBytes |= uint32_t(uint8_t(header[40 + i])) << (8 * i);
            QCOMPARE(int64_t(dataBytes), 2 * s.frames);
            QCOMPARE(file.size(), 44 + 2 * s.frames);
        }
    }

    // The sound server restarts under the system track: the source hears that the connection is
    // back and opens its stream on the new server's default sink by itself, with no restart from
    // a recorder. (A question about the default sink that the old server left unanswered must
    // not hold it back.)
    void systemTrackComesBackWithTheServer()
    {
        QTemporaryDir dir;
        PrivateSoundServer server(dir.filePath(QStringLiteral("server")));
        server.serve();
        QCOMPARE(server.start(), QString());
        // Something plays on the server's speakers, as on a desktop.
        const auto playZeros = [&](QProcess &player) {
            player.start(QStringLiteral("pacat"), {QStringLiteral("--server=") + server.address(), QStringLiteral("--playback"),
                                                  QStringLiteral("--device=speakers"), QStringLiteral("--format=s16le"),
                                                  QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                                                  QStringLiteral("--latency-msec=20"), QStringLiteral("/dev/zero")});
            return player.waitForStarted(5000);
        };
        QProcess before;
        QVERIFY(playZeros(before));
        auto connection = PulseConnection::create(QStringLiteral("capture-test"));
        QVERIFY(connection);
        PulseSystemAudioSource source(*connection);
        CaptureRing ring;
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^System audio tap started \\(\\d+ Hz, \\d+ channels\\)$")));
        QVERIFY(source.start(ring));
        QTRY_VERIFY_WITH_TIMEOUT(ring.lastCallback() != 0, 10000);

        server.stop();
        before.waitForFinished(5000);
        QCOMPARE(server.start(), QString());
        const uint64_t lastBlock = ring.lastCallback();
        QProcess after;
        QVERIFY(playZeros(after));
        QTRY_VERIFY_WITH_TIMEOUT(ring.lastCallback() > lastBlock, 20000);
        QCOMPARE(source.currentSinkName(), QStringLiteral("speakers"));
        source.stop();
        after.kill();
        after.waitForFinished(5000);
    }

    void probeHearsSystemAudio()
    {
        auto connection = PulseConnection::create(QStringLiteral("probe-test"));
        QVERIFY(connection);
        auto source = std::make_shared<PulseSystemAudioSource>(*connection);
        SystemAudioProbeSettings settings;
        settings.timeout = 10;
        const auto heard = QCoro::waitFor(probeSystemAudio(settings, source, [] { playProbeChime(probeChimePath()); }));
        QCOMPARE(heard, SystemAudioProbeResult::Heard);
        settings.timeout = 0;
        QCOMPARE(QCoro::waitFor(probeSystemAudio(settings, source, {})), SystemAudioProbeResult::Silent);
    }

    // On a desktop without the sound theme the probe plays its own tone, and still hears it.
    void probeHearsSystemAudioWithoutTheSoundTheme()
    {
        QTemporaryDir cache;
        QVERIFY(cache.isValid());
        const QByteArray was = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        auto connection = PulseConnection::create(QStringLiteral("probe-test"));
        QVERIFY(connection);
        auto source = std::make_shared<PulseSystemAudioSource>(*connection);
        SystemAudioProbeSettings settings;
        settings.timeout = 10;
        const QString missing = cache.filePath(QStringLiteral("no-theme/audio-volume-change.oga"));
        const auto heard = QCoro::waitFor(probeSystemAudio(settings, source, [missing] { playProbeChime(probeChimeFile(missing)); }));
        qputenv("XDG_CACHE_HOME", was);
        QCOMPARE(heard, SystemAudioProbeResult::Heard);
    }

    // A block's time is the capture time of its first sample: its last sample was captured before
    // the block could be read, never after.
    void dictationBlocksCarryTheirCaptureTime()
    {
        struct Probe final : CaptureBlockSink {
            struct Block {
                uint64_t host;
                uint32_t frames;
                double rate;
                uint64_t readAt;
            };
            std::array<Block, 4096> blocks{};
            std::atomic<size_t> count{0};
            void writeBlock(const float *, uint32_t frames, uint32_t, uint64_t host, double, double rate) noexcept override
            {
                const size_t i = count.load(std::memory_order_relaxed);
                if (i < blocks.size()) {
                    blocks[i] = {host, frames, rate, captureHostNanosNow()};
                    count.store(i + 1, std::memory_order_release);
                }
            }
        } probe;
        auto connection = PulseConnection::create(QStringLiteral("stamp-test"));
        QVERIFY(connection);
        PulseAudioRecorder recorder(*connection);
        QVERIFY(recorder.startRecording(*virtualMic(), std::nullopt, &probe));
        QTRY_VERIFY_WITH_TIMEOUT(probe.count.load() >= 50, 10000);
        (void)recorder.stopRecording();
        const size_t n = probe.count.load();
        // Read time less the block's end: about 0 for a capture time, minus the block's length (some
        // 20 ms) for a read time. The server's latency figures jitter by a few milliseconds, more on a
        // busy machine, so the bounds lie halfway between the two.
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const auto &b = probe.blocks[i];
            const double margin = (double(b.readAt) - double(b.host)) / 1e6 - double(b.frames) / b.rate * 1e3;
            QVERIFY2(margin > -10, qPrintable(QStringLiteral("block %1 ends %2 ms after it was read").arg(i).arg(-margin)));
            sum += margin;
        }
        qInfo("blocks were read %.1f ms after their last sample was captured, on average", sum / double(n));
        QVERIFY(sum / double(n) > -10);
    }

    void clickAlignsOnBothTracks()
    {
        QTemporaryDir dir;
        Module both({QStringLiteral("module-combine-sink"), QStringLiteral("sink_name=both"), QStringLiteral("slaves=mic_feed,speakers")});
        QVERIFY(!both.index.isEmpty());
        const QString click = writeClick(dir.filePath(QStringLiteral("click.wav")), 1.0, 1.0);
        Capture capture;
        QVERIFY(capture.open(dir.filePath(QStringLiteral("meeting")), virtualMic));
        QVERIFY(QCoro::waitFor(capture.recorder->start()));
        QTest::qWait(500);
        Player player;
        player.play(QStringLiteral("both"), click);
        QVERIFY(player.process.waitForFinished(10000));
        QTest::qWait(500);
        const Journal j = QCoro::waitFor(capture.recorder->stop(Journal::StopReason::User));
        double times[2] = {0, 0};
        for (const auto &s : j.segments) {
            const QString name = capture.recorder->folder() + QLatin1Char('/') + segmentName(s.track, s.index);
            const std::vector<float> samples = trackSamples(name + QStringLiteral(".wav"));
            int64_t at = -1;
            for (size_t i = 0; i < samples.size(); ++i) {
                if (std::fabs(samples[i]) > 0.2f) {
                    at = int64_t(i);
                    break;
                }
            }
            QVERIFY2(at >= 0, qPrintable(trackRawValue(s.track)));
            const MeetingClockMap map(*MeetingTrackWriter::readTimingFile(name + QStringLiteral(".timing")), 0, 480000, 16000, 5e6);
            times[s.track == MeetingTrack::Microphone ? 0 : 1] = map.hostNanos(at);
        }
        const double difference = (times[0] - times[1]) / 1e6;
        qInfo("the click reached the microphone track %.2f ms after the system track", difference);
        QVERIFY2(std::abs(difference) <= 20, qPrintable(QString::number(difference)));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingCapture_pulse)
#include "tst_MeetingCapture_pulse.moc"
