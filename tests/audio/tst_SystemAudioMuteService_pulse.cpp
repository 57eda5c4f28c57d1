#include "PulseTestSupport.h"

#include "audio/SystemAudioMuteService.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseOutputMuter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

void run(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

bool speakersMuted()
{
    return test::pactl({QStringLiteral("get-sink-mute"), QStringLiteral("speakers")}).contains(QStringLiteral("yes"));
}

} // namespace

class TestSystemAudioMuteServicePulse : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<PulseConnection> m_connection;
    QProcess m_player;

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
        m_player.start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav")});
        QVERIFY(m_player.waitForStarted());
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
        const OutputVolumes volumes = muter.outputVolumes(**device);
        QVERIFY(!volumes.empty());
        QVERIFY(!volumes.count(0));
        QVERIFY(muter.setOutputVolumes(volumes, **device).ok());
        auto bad = muter.setOutputVolumes({{1, 0.5f}, {7, 0.5f}}, **device);
        QVERIFY(!bad.ok());
        QCOMPARE(bad.error().description(), QStringLiteral("Setting output volume failed with status 2003332927."));
        QCOMPARE(muter.isMuted(99999).error().description(), QStringLiteral("PulseAudio property mute is unavailable on device 99999."));
    }
};

QTEST_GUILESS_MAIN(TestSystemAudioMuteServicePulse)
#include "tst_SystemAudioMuteService_pulse.moc"
