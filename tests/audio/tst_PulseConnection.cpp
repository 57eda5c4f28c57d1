// The sound server connection when its server goes away and comes back (restarting
// pipewire-pulse or PulseAudio is a common cure for Bluetooth trouble), and when it comes only
// after the application: every test runs a server of its own, stopped and started again the way
// a restart does, while the connection and its users stay.

#include "PulseTestSupport.h"

#include "audio/AudioInputManager.h"
#include "audio/PCM16WAVFile.h"
#include "audio/RecordingController.h"
#include "audio/SystemAudioMuteService.h"
#include "core/AppDefaults.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"
#include "platform/pulse/PulseOutputMuter.h"
#include "platform/pulse/PulseSamplePlayer.h"

#include <pulse/pulseaudio.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <csignal>
#include <atomic>
#include <thread>

using namespace qh;

namespace {

template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor([&]() -> QCoro::Task<void> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}

// `seconds` of 16-bit mono silence at 16 kHz, as a WAV file's bytes.
QByteArray silentWav(double seconds)
{
    const quint32 data = quint32(seconds * 16000) * 2;
    QByteArray out;
    const auto put32 = [&out](quint32 v) { out += char(v & 0xff), out += char(v >> 8 & 0xff), out += char(v >> 16 & 0xff), out += char(v >> 24); };
    const auto put16 = [&out](quint16 v) { out += char(v & 0xff), out += char(v >> 8); };
    out += "RIFF";
    put32(36 + data);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    out += "data";
    put32(data);
    out += QByteArray(qsizetype(data), '\0');
    return out;
}

std::optional<AudioInputDevice> byUID(const QList<AudioInputDevice> &devices, const QString &uid)
{
    for (const auto &d : devices) {
        if (d.uid == uid)
            return d;
    }
    return std::nullopt;
}

// What a subscriber hears, counted on the PulseAudio thread.
struct Notices {
    std::atomic<int> lost{0};
    std::atomic<int> back{0};
    std::atomic<int> events{0};

    std::shared_ptr<void> listen(PulseConnection &connection)
    {
        return connection.subscribe([this](int, int, uint32_t) { ++events; }, [this](bool up) { ++(up ? back : lost); });
    }
};

// Long enough for a connection's tries to reach a server that started again (its pause between
// tries grows to 5 s), on a loaded machine.
constexpr int kReconnectBoundMs = 20000;

} // namespace

class tst_PulseConnection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<test::PrivateSoundServer> m_server;

    std::shared_ptr<PulseConnection> connect(PulseConnection::IfNoServer ifNoServer = PulseConnection::IfNoServer::Fail)
    {
        auto made = PulseConnection::create(QStringLiteral("Quillhaven tests"), ifNoServer);
        return made.ok() ? *made : nullptr;
    }

    std::optional<uint32_t> serverSource(const QString &name) const
    {
        const QStringList lines = m_server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split('\n');
        for (const QString &line : lines) {
            const QStringList fields = line.split('\t');
            if (fields.size() > 1 && fields[1] == name)
                return deviceIDFromPulseIndex(fields[0].toUInt());
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<test::PrivateSoundServer>(m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction())));
        m_server->serve();
        QCOMPARE(m_server->start(), QString());
    }

    void cleanup() { m_server.reset(); }

    // Twice over: the second restart must find the connection as the first left it.
    void comesBackEachTimeTheServerRestarts()
    {
        const auto connection = connect();
        QVERIFY(connection);
        Notices notices;
        const auto subscription = notices.listen(*connection);
        PulseInputSnapshotProvider inputs(connection);
        for (int round = 1; round <= 2; ++round) {
            m_server->stop();
            QTRY_COMPARE(notices.lost.load(), round);
            QVERIFY(!connection->isConnected());
            // Between servers there is nothing to list, and nothing waits on a dead context.
            QVERIFY(inputs.snapshot().availableDevices.isEmpty());

            QCOMPARE(m_server->start(), QString());
            QTRY_VERIFY_WITH_TIMEOUT(connection->isConnected(), kReconnectBoundMs);
            QTRY_COMPARE(notices.back.load(), round);
            QVERIFY(byUID(inputs.snapshot().availableDevices, QStringLiteral("virtual_mic")));
            // Subscribed again: the new server's changes are heard.
            const int before = notices.events.load();
            QVERIFY(!m_server->pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                      QStringLiteral("sink_name=probe%1").arg(round)})
                         .trimmed()
                         .isEmpty());
            QTRY_VERIFY(notices.events.load() > before);
        }
        QCOMPARE(notices.lost.load(), 2);
    }

    // A server that starts after the application: asked to wait, the connection is handed out
    // without it and finds it once it is there; asked not to, there is none.
    void findsAServerThatComesLate()
    {
        m_server->stop();
        QVERIFY(!connect(PulseConnection::IfNoServer::Fail));
        const auto connection = connect(PulseConnection::IfNoServer::KeepTrying);
        QVERIFY(connection);
        QVERIFY(!connection->isConnected());
        Notices notices;
        const auto subscription = notices.listen(*connection);
        PulseInputSnapshotProvider inputs(connection);
        QVERIFY(inputs.snapshot().availableDevices.isEmpty());

        QCOMPARE(m_server->start(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(connection->isConnected(), kReconnectBoundMs);
        QTRY_COMPARE(notices.back.load(), 1);
        QCOMPARE(notices.lost.load(), 0);
        QCOMPARE(inputs.snapshot().defaultInputDeviceID, serverSource(QStringLiteral("virtual_mic")));
    }

    // A question still unanswered when the server goes is a failed one, not an empty answer.
    void questionLeftUnansweredFails()
    {
        const auto connection = connect();
        QVERIFY(connection);
        const qint64 daemon = m_server->pid();
        QVERIFY(daemon > 0);
        // Stopped, the server reads nothing; killed, its socket closes.
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
        std::thread killer([daemon] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(pid_t(daemon), SIGKILL);
        });
        int listed = 0;
        bool answered = true;
        {
            PulseInfoList<pa_source_info> sources(*connection, [&](const pa_source_info &) { ++listed; });
            PulseConnection::Lock lock(*connection);
            answered = connection->waitFor(pa_context_get_source_info_list(connection->context(), sources.callback, &sources));
        }
        killer.join();
        QVERIFY(!answered);
        QCOMPARE(listed, 0);
    }

    // A server that stops answering but keeps its socket open holds no one waiting for good:
    // the question fails, its callback never runs, and once the server answers again so does
    // the connection.
    void questionToAStalledServerFails()
    {
        const auto connection = connect();
        QVERIFY(connection);
        const qint64 daemon = m_server->pid();
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
        const auto resume = qScopeGuard([daemon] { ::kill(pid_t(daemon), SIGCONT); });
        int listed = 0;
        bool answered = true;
        {
            PulseInfoList<pa_source_info> sources(*connection, [&](const pa_source_info &) { ++listed; });
            PulseConnection::Lock lock(*connection);
            answered = connection->waitFor(pa_context_get_source_info_list(connection->context(), sources.callback, &sources));
            // The context has no error of its own: the caller's report says why it failed.
            QCOMPARE(connection->lastError(), int(PA_ERR_TIMEOUT));
        }
        QVERIFY(!answered);
        QCOMPARE(listed, 0);

        QCOMPARE(::kill(pid_t(daemon), SIGCONT), 0);
        PulseInputSnapshotProvider inputs(connection);
        QTRY_COMPARE_WITH_TIMEOUT(inputs.snapshot().defaultInputDeviceID, serverSource(QStringLiteral("virtual_mic")), kReconnectBoundMs);
        QVERIFY(connection->isConnected());
        QCOMPARE(listed, 0);
    }

    // The microphone list and the default microphone are asked in one exchange: a stalled server
    // costs the snapshot (read on the interface's thread) one wait, not one for each question.
    void aStalledServerHoldsTheSnapshotForOneWait()
    {
        const auto connection = connect();
        QVERIFY(connection);
        PulseInputSnapshotProvider inputs(connection);
        QVERIFY(inputs.snapshot().defaultInputDeviceID);
        const qint64 daemon = m_server->pid();
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
        const auto resume = qScopeGuard([daemon] { ::kill(pid_t(daemon), SIGCONT); });
        const QRegularExpression unanswered(QStringLiteral("^sound_server_no_answer"));
        QTest::ignoreMessage(QtWarningMsg, unanswered);
        QTest::failOnWarning(unanswered);
        const AudioInputHardwareSnapshot stalled = inputs.snapshot();
        QVERIFY(stalled.availableDevices.isEmpty());
        QVERIFY(stalled.knownDeviceIDsByUID.isEmpty());
        QVERIFY(!stalled.defaultInputDeviceID);
        QVERIFY(!stalled.answered); // not "no microphones": the manager keeps what it last heard
    }

    // A new stream is a question too: the sample player, on the interface's thread, gives up on a
    // stalled server as a question does rather than holding the interface until it runs again.
    void aStreamAskedOfAStalledServerFails()
    {
        const auto connection = connect();
        QVERIFY(connection);
        PulseSamplePlayer player(connection);
        const qint64 daemon = m_server->pid();
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
        const auto resume = qScopeGuard([daemon] { ::kill(pid_t(daemon), SIGCONT); });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^sound_server_no_answer")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^sample_stream_failed")));
        const Result<double> played = player.play(silentWav(0.2));
        QVERIFY(!played.ok());
        QCOMPARE(played.error().code, QStringLiteral("sample_playback_failed"));
        QVERIFY(!player.isPlaying());

        // The server that runs again plays the next one.
        QCOMPARE(::kill(pid_t(daemon), SIGCONT), 0);
        QTRY_VERIFY_WITH_TIMEOUT(player.play(silentWav(0.2)).ok(), kReconnectBoundMs);
        player.stop();
    }

    // A change (a mute, a volume) asked of a stalled server is not given up on as a question is:
    // the server still makes it once it runs again, and a caller told that it failed would leave
    // the speakers muted with nothing to undo it. The server wakes past the questions' 5 s.
    void aChangeAskedOfAStalledServerWaitsForItsAnswer()
    {
        const auto connection = connect();
        QVERIFY(connection);
        const qint64 daemon = m_server->pid();
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
        const auto resume = qScopeGuard([daemon] { ::kill(pid_t(daemon), SIGCONT); });
        std::thread waker([daemon] {
            std::this_thread::sleep_for(std::chrono::seconds(7));
            ::kill(pid_t(daemon), SIGCONT);
        });
        struct Ack {
            const PulseConnection *connection;
            int success = -1;
        } ack{connection.get()};
        bool answered = false;
        {
            PulseConnection::Lock lock(*connection);
            answered = connection->waitFor(pa_context_set_sink_mute_by_name(
                                               connection->context(), "speakers", 1,
                                               [](pa_context *, int success, void *userdata) {
                                                   auto *a = static_cast<Ack *>(userdata);
                                                   a->success = success;
                                                   a->connection->signal();
                                               },
                                               &ack),
                                           PulseConnection::Wait::Change);
        }
        waker.join();
        QVERIFY(answered);
        QCOMPARE(ack.success, 1);
        QCOMPARE(m_server->pactl({QStringLiteral("get-sink-mute"), QStringLiteral("speakers")}).trimmed(), QStringLiteral("Mute: yes"));
    }

    // A mute that a crash left behind, found at the next start while the server keeps its socket
    // open but answers nothing: the sink it names is not known to be gone, so the journal stays
    // and the mute is undone once the server answers again.
    void leftoverMuteOutlastsAStalledServer()
    {
        const auto connection = connect();
        QVERIFY(connection);
        QProcess player;
        player.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=speakers"), QStringLiteral("/dev/zero")});
        QVERIFY(player.waitForStarted());
        const auto stopPlayer = qScopeGuard([&player] {
            player.kill();
            player.waitForFinished();
        });
        PulseOutputMuter probe(connection);
        QTRY_COMPARE(probe.isOutputActive(*probe.device(QStringLiteral("speakers")), QCoreApplication::applicationPid()), std::optional<bool>(true));
        const QString journal = m_dir.filePath(QStringLiteral("Stalled/AudioMute.json"));
        {
            SystemAudioMuteService crashed(std::make_shared<PulseOutputMuter>(connection), [] { return true; }, journal);
            QCoro::waitFor(crashed.muteForDictation());
        }
        const auto muted = [this] { return m_server->pactl({QStringLiteral("get-sink-mute"), QStringLiteral("speakers")}).trimmed(); };
        QCOMPARE(muted(), QStringLiteral("Mute: yes"));
        QVERIFY(QFile::exists(journal));

        const qint64 daemon = m_server->pid();
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
        auto resume = qScopeGuard([daemon] { ::kill(pid_t(daemon), SIGCONT); });
        SystemAudioMuteService next(std::make_shared<PulseOutputMuter>(connection), [] { return true; }, journal);
        QCoro::waitFor(next.undoLeftoverChange());
        QVERIFY(QFile::exists(journal));

        resume.dismiss();
        QCOMPARE(::kill(pid_t(daemon), SIGCONT), 0);
        SystemAudioMuteService later(std::make_shared<PulseOutputMuter>(connection), [] { return true; }, journal);
        QCoro::waitFor(later.undoLeftoverChange());
        QCOMPARE(muted(), QStringLiteral("Mute: no"));
        QVERIFY(!QFile::exists(journal));
    }

    // Whether the speakers' mute can be set, asked of a stalled server, is not answered "no": the
    // mute service would turn the volume down instead, or skip for want of controls.
    void muteSettableAskedOfAStalledServerFails()
    {
        const auto connection = connect();
        QVERIFY(connection);
        PulseOutputMuter muter(connection);
        const auto device = muter.defaultOutputDevice();
        QVERIFY(device.ok() && *device);
        const auto before = muter.isMuteSettable(**device);
        QVERIFY(before.ok() && *before);
        const qint64 daemon = m_server->pid();
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
        const auto resume = qScopeGuard([daemon] { ::kill(pid_t(daemon), SIGCONT); });
        const auto settable = muter.isMuteSettable(**device);
        QVERIFY(!settable.ok());
        QCOMPARE(settable.error().description(),
                 QStringLiteral("Checking output mute settable state failed with status %1.").arg(-int(PA_ERR_TIMEOUT)));
    }

    // Reading or setting the speakers' mute or volume, asked of a stalled server, fails as a
    // question that went unanswered: the log must not say the sink has no mute switch or channel.
    void muteAskedOfAStalledServerFails_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("operation");
        QTest::newRow("read") << "isMuted" << "Reading output mute state";
        QTest::newRow("mute") << "mute" << "Checking output mute settable state";
        QTest::newRow("restore") << "unmute" << "Checking output mute settable state";
        QTest::newRow("volume") << "volume" << "Setting output volume";
    }
    void muteAskedOfAStalledServerFails()
    {
        QFETCH(QString, call);
        QFETCH(QString, operation);
        const auto connection = connect();
        QVERIFY(connection);
        PulseOutputMuter muter(connection);
        const auto device = muter.defaultOutputDevice();
        QVERIFY(device.ok() && *device);
        const qint64 daemon = m_server->pid();
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
        const auto resume = qScopeGuard([daemon] { ::kill(pid_t(daemon), SIGCONT); });
        std::optional<OutputMuteError> error;
        if (call == QLatin1String("isMuted")) {
            if (const auto read = muter.isMuted(**device); !read.ok())
                error = read.error();
        } else if (call == QLatin1String("volume")) {
            if (const auto set = muter.setOutputVolumes({{1, 0.5f}}, **device); !set.ok())
                error = set.error();
        } else if (const auto set = muter.setMuted(call == QLatin1String("mute"), **device); !set.ok()) {
            error = set.error();
        }
        QVERIFY(error);
        QCOMPARE(error->description(), QStringLiteral("%1 failed with status %2.").arg(operation).arg(-int(PA_ERR_TIMEOUT)));
    }

    // The microphone list empties with the server and fills again with the next one's sources;
    // the microphone the user chose is chosen again by its name.
    void microphoneListFollowsTheServer()
    {
        const auto connection = connect();
        QVERIFY(connection);
        PulseInputSnapshotProvider provider(connection);
        AppDefaults defaults(m_dir.filePath(QStringLiteral("inputs.conf")), QStringLiteral("org.quillhaven.Tests"));
        AudioInputManager manager(defaults, QStringLiteral("org.quillhaven.Tests"), provider, [connection](auto handler) {
            return std::make_unique<PulseInputHardwareMonitor>(connection, handler);
        });
        const auto mic = byUID(manager.availableDevices(), QStringLiteral("virtual_mic"));
        QVERIFY(mic);
        manager.selectDevice(mic->id);

        m_server->stop();
        QTRY_VERIFY(manager.availableDevices().isEmpty());
        QCOMPARE(manager.selectedDeviceID(), std::nullopt);
        QCOMPARE(manager.selectionMode(), AudioInputManager::SelectionMode::ExplicitDevice);

        QCOMPARE(m_server->start(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(byUID(manager.availableDevices(), QStringLiteral("virtual_mic")), kReconnectBoundMs);
        QCOMPARE(manager.selectedDeviceID(), serverSource(QStringLiteral("virtual_mic")));
        QCOMPARE(manager.preferredExplicitDeviceUID(), QStringLiteral("virtual_mic"));
    }

    // A recording under way when the server goes keeps what it captured, and the next one
    // records from the server that came back.
    void recordingKeepsWhatItCapturedAndTheNextOneRecords()
    {
        const auto connection = connect();
        QVERIFY(connection);
        RecordingController controller(std::make_unique<PulseAudioRecorder>(connection), m_dir.filePath(QStringLiteral("Recordings")),
                                       nullptr, nullptr);
        auto started = await(controller.startRecording(*serverSource(QStringLiteral("virtual_mic"))));
        QVERIFY2(started.ok(), qPrintable(started.ok() ? QString() : started.error().detail));
        // The null sink's monitor hands out silence at its own pace.
        QTRY_VERIFY(QFileInfo(*started).size() > 44 + 16000);

        m_server->stop();
        QTest::qWait(300);
        const auto artifact = await(controller.stopRecording());
        QVERIFY(artifact);
        QVERIFY2(artifact->duration >= 0.5, qPrintable(QString::number(artifact->duration)));
        const auto header = PCM16WAVFile::readHeader(artifact->fileURL);
        QVERIFY(header.ok());
        QCOMPARE(header->sampleCount, artifact->sampleCount);

        QCOMPARE(m_server->start(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(connection->isConnected(), kReconnectBoundMs);
        auto next = await(controller.startRecording(*serverSource(QStringLiteral("virtual_mic"))));
        QVERIFY2(next.ok(), qPrintable(next.ok() ? QString() : next.error().detail));
        QTRY_VERIFY(QFileInfo(*next).size() > 44 + 16000);
        QVERIFY(await(controller.stopRecording()));
    }
};

QTEST_GUILESS_MAIN(tst_PulseConnection)
#include "tst_PulseConnection.moc"
