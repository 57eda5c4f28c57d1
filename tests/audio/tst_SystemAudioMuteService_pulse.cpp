#include "PulseTestSupport.h"

#include "audio/SystemAudioMuteService.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseOutputMuter.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

void run(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

bool sinkMuted(const QString &sink)
{
    return test::pactl({QStringLiteral("get-sink-mute"), sink}).contains(QStringLiteral("yes"));
}

bool speakersMuted()
{
    return sinkMuted(QStringLiteral("speakers"));
}

QString sinkIndex(const QString &name)
{
    for (const QString &line : test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split('\n')) {
        const QStringList fields = line.split('\t');
        if (fields.size() > 1 && fields[1] == name)
            return fields[0];
    }
    return {};
}

// tests/env/sound-server stop|start: the empty string when it did what it was asked.
QString soundServer(const QString &action)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/env/sound-server"), {action});
    if (!script.waitForFinished(30000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        return action + QStringLiteral(": ") + QString::fromUtf8(script.readAll());
    return {};
}

} // namespace

class TestSystemAudioMuteServicePulse : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<PulseConnection> m_connection;
    QProcess m_player;

    // Something plays on the speakers until it is stopped, however long the run takes (a
    // recording would end). The player of before may still be going, its server gone under it:
    // it is ended first, or the new one would not start.
    bool playOnSpeakers()
    {
        if (m_player.state() != QProcess::NotRunning) {
            m_player.kill();
            m_player.waitForFinished();
        }
        m_player.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=speakers"), QStringLiteral("/dev/zero")});
        return m_player.waitForStarted();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        auto connection = PulseConnection::create(QStringLiteral("Quillhaven tests"));
        QVERIFY(connection.ok());
        m_connection = *connection;
        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        test::pactl({QStringLiteral("set-sink-mute"), QStringLiteral("speakers"), QStringLiteral("0")});
        // Something must be playing for the service to act.
        QVERIFY(playOnSpeakers());
        QTRY_VERIFY(!test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).trimmed().isEmpty());
    }

    void cleanupTestCase()
    {
        m_player.kill();
        m_player.waitForFinished();
        test::pactl({QStringLiteral("set-sink-mute"), QStringLiteral("speakers"), QStringLiteral("0")});
    }

    void mutesTheSpeakersAndRestoresThem()
    {
        const QString journal = m_dir.filePath("AudioMute.json");
        SystemAudioMuteService service(std::make_shared<PulseOutputMuter>(m_connection), [] { return true; }, journal);
        run(service.muteForDictation());
        QVERIFY(speakersMuted());
        QVERIFY(QFile::exists(journal));
        run(service.restoreAfterDictation());
        QVERIFY(!speakersMuted());
        QVERIFY(!QFile::exists(journal));
    }

    void nextStartUndoesWhatACrashLeft()
    {
        const QString journal = m_dir.filePath("Crash/AudioMute.json");
        {
            auto crashed = std::make_unique<SystemAudioMuteService>(std::make_shared<PulseOutputMuter>(m_connection), [] { return true; }, journal);
            run(crashed->muteForDictation());
            QVERIFY(speakersMuted());
            // Gone without restoring: only the journal is left.
        }
        QVERIFY(QFile::exists(journal));
        QVERIFY(speakersMuted());

        SystemAudioMuteService next(std::make_shared<PulseOutputMuter>(m_connection), [] { return true; }, journal);
        run(next.undoLeftoverChange());
        QVERIFY(!speakersMuted());
        QVERIFY(!QFile::exists(journal));
    }

    // The sound server restarts during a dictation that muted the output; the new server lists
    // the sink under another index and, its device-restore module being loaded as on a desktop,
    // muted as the old one left it. Whether the dictation's end came after the server was back
    // or while it was away, the sink ends up unmuted, found by its name.
    void restoresBySinkNameAfterTheServerRestarted_data()
    {
        QTest::addColumn<bool>("whileAway");
        QTest::newRow("restored once the server is back") << false;
        QTest::newRow("restore while it is away, done when it is back") << true;
    }
    void restoresBySinkNameAfterTheServerRestarted()
    {
        QFETCH(bool, whileAway);
        const QStringList deviceRestore{QStringLiteral("load-module"), QStringLiteral("module-device-restore")};
        const QStringList headphones{QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=headphones"),
                                     QStringLiteral("sink_properties=device.description=Headphones")};
        QVERIFY(!test::pactl(deviceRestore).trimmed().isEmpty());
        // An index spent first, so that the restarted server numbers the sink differently.
        const QString spent = test::pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=spent")}).trimmed();
        test::pactl({QStringLiteral("unload-module"), spent});
        QVERIFY(!test::pactl(headphones).trimmed().isEmpty());
        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")});
        const QString before = sinkIndex(QStringLiteral("headphones"));
        QProcess player;
        player.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--device=headphones"), QStringLiteral("/dev/zero")});
        QVERIFY(player.waitForStarted());
        PulseOutputMuter probe(m_connection);
        QTRY_VERIFY(probe.isOutputActive(*probe.device(QStringLiteral("headphones")), QCoreApplication::applicationPid()) == true);

        const QString journal = m_dir.filePath(QStringLiteral("Restart%1/AudioMute.json").arg(int(whileAway)));
        SystemAudioMuteService service(std::make_shared<PulseOutputMuter>(m_connection), [] { return true; }, journal);
        run(service.muteForDictation());
        QVERIFY(sinkMuted(QStringLiteral("headphones")));

        QCOMPARE(soundServer(QStringLiteral("stop")), QString());
        player.waitForFinished();
        if (whileAway) {
            run(service.restoreAfterDictation());
            QVERIFY(service.session()); // kept for another try
        }
        QCOMPARE(soundServer(QStringLiteral("start")), QString());
        const QString restoreModule = test::pactl(deviceRestore).trimmed();
        QVERIFY(!restoreModule.isEmpty());
        const QString module = test::pactl(headphones).trimmed();
        QVERIFY(!module.isEmpty());
        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")});
        QVERIFY(sinkIndex(QStringLiteral("headphones")) != before);
        QTRY_VERIFY_WITH_TIMEOUT(probe.device(QStringLiteral("headphones")).has_value(), 10000);

        if (!whileAway)
            run(service.restoreAfterDictation());
        QTRY_VERIFY_WITH_TIMEOUT(!sinkMuted(QStringLiteral("headphones")), 10000);
        QTRY_VERIFY(!service.session());
        QVERIFY(!QFile::exists(journal));

        // The rest of the run plays on the speakers, as before.
        test::pactl({QStringLiteral("unload-module"), module});
        test::pactl({QStringLiteral("unload-module"), restoreModule});
        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        QVERIFY(playOnSpeakers());
        QTRY_VERIFY(!test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).trimmed().isEmpty());
    }

    void outputControlReadsTheDefaultSink()
    {
        PulseOutputMuter muter(m_connection);
        auto device = muter.defaultOutputDevice();
        QVERIFY(device.ok() && *device);
        QCOMPARE(muter.deviceUID(**device), QStringLiteral("speakers"));
        QCOMPARE(muter.device(QStringLiteral("speakers")), **device);
        QVERIFY(!muter.device(QStringLiteral("no-such-sink")));
        QVERIFY(!muter.device(QString()));
        QCOMPARE(muter.isOutputActive(**device, QCoreApplication::applicationPid()), true);
        // The process the check leaves out is the only one playing there: nothing else plays.
        QCOMPARE(muter.isOutputActive(**device, m_player.processId()), false);
        const OutputVolumes volumes = muter.outputVolumes(**device);
        QVERIFY(!volumes.empty());
        QVERIFY(!volumes.count(0));
        QVERIFY(muter.setOutputVolumes(volumes, **device).ok());
        // A volume the user raised past 100 % is put back as it was, not capped.
        test::pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("130%")});
        const auto cleanUp = qScopeGuard([] { test::pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("100%")}); });
        const OutputVolumes raised = muter.outputVolumes(**device);
        QVERIFY(!raised.empty() && raised.begin()->second > 1.25f);
        QVERIFY(muter.setOutputVolumes({{raised.begin()->first, 0.0f}}, **device).ok());
        QVERIFY(muter.setOutputVolumes(raised, **device).ok());
        QCOMPARE(muter.outputVolumes(**device), raised);
        auto bad = muter.setOutputVolumes({{1, 0.5f}, {7, 0.5f}}, **device);
        QVERIFY(!bad.ok());
        QCOMPARE(bad.error().description(), QStringLiteral("Setting output volume failed with status 2003332927."));
        QCOMPARE(muter.isMuted(99999).error().description(), QStringLiteral("PulseAudio property mute is unavailable on device 99999."));
    }

    // The app may start before the sound server answers (at login, or while it restarts): the
    // journal of a mute a crash left is kept while the server is away, not taken for a device
    // that is gone, and acted on once the server is back.
    void leftoverWaitsWhileTheSoundServerIsAway()
    {
        const QString journal = m_dir.filePath("Away/AudioMute.json");
        {
            SystemAudioMuteService crashed(std::make_shared<PulseOutputMuter>(m_connection), [] { return true; }, journal);
            run(crashed.muteForDictation());
            QVERIFY(speakersMuted());
        }
        QVERIFY(QFile::exists(journal));

        QCOMPARE(soundServer(QStringLiteral("stop")), QString());
        m_player.waitForFinished();
        SystemAudioMuteService next(std::make_shared<PulseOutputMuter>(m_connection), [] { return true; }, journal);
        run(next.undoLeftoverChange());
        QVERIFY(QFile::exists(journal));

        QCOMPARE(soundServer(QStringLiteral("start")), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journal), 10000);
        QVERIFY(!speakersMuted());

        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        QVERIFY(playOnSpeakers());
    }
};

QTEST_GUILESS_MAIN(TestSystemAudioMuteServicePulse)
#include "tst_SystemAudioMuteService_pulse.moc"
