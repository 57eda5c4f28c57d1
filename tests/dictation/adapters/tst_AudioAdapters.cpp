// The microphone facts and the sample player behind the dictation controller's ports, over the
// private sound server of scripts/test-env (its "virtual_mic" is a remapped null-sink monitor).
#include "FakeRecorder.h"
#include "PulseTestSupport.h"
#include "../../meetings/SmallFilesystem.h"

#include "audio/AudioInputDevice.h"
#include "audio/RecordingController.h"
#include "dictation/adapters/AudioAdapters.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"
#include "platform/pulse/PulseSamplePlayer.h"
#include "platform/pulse/PulseSamplePlayerAdapter.h"
#include "platform/pulse/PulseSourceFormat.h"

#include <QDir>
#include <QRegularExpression>
#include <QtEndian>
#include <QTest>
#include <QThread>

using namespace qh;
using dictation::MicrophoneHardware;
using dictation::MicrophoneHardwareAdapter;

namespace {

// A lid whose answer the test sets. With `closed` left empty it reports an unknown state, as a
// source would that cannot tell.
class FixedLid final : public LidStateSource {
public:
    std::optional<bool> closed;
    std::optional<bool> readClamshellState() override { return closed; }
};

// The sample rate pactl reports for a source.
std::optional<double> pactlSourceRate(const QString &name)
{
    // Takes the digits directly before "Hz" in the format column, so "s16le 1ch 16000Hz" gives
    // 16000. Being static, the pattern is built once for all calls.
    static const QRegularExpression rate(QStringLiteral("(\\d+)Hz"));
    for (const QString &line : test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split('\n')) {
        const QStringList fields = line.split('\t');
        // The short list has tab-separated columns, with the name at index 1 and the sample format
        // at index 3. The size check comes first because the last line of the split output is
        // empty and has no such columns.
        if (fields.size() > 3 && fields[1] == name) {
            const QRegularExpressionMatch match = rate.match(fields[3]);
            if (match.hasMatch())
                return match.captured(1).toDouble();
        }
    }
    // Empty when no source has exactly this name or its format shows no rate. The caller has to
    // check for that before it compares.
    return std::nullopt;
}

// Builds a complete WAV file in memory with the given number of zero bytes as sound. Two bytes
// make a sample, so `bytes` should be even; 32000 bytes last one second.
QByteArray silentWav(quint32 bytes)
{
    QByteArray wav("RIFF");
    // WAV sizes are little-endian on every host, so the bytes are written through qToLittleEndian
    // rather than copied from memory.
    const auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk with
    // its header and 8 for the data header make 36, plus the samples. The 16 is the length of the
    // format fields that follow.
    wav += le32(36 + bytes) + "WAVEfmt " + le32(16);
    // The two pieces are 14 and 2 bytes long, together the 16 announced just before. A change to
    // the format must keep that length, or a reader looks for "data" in the wrong place.
    wav += QByteArray::fromHex("01000100803e0000007d00000200") + QByteArray::fromHex("1000"); // PCM, mono, 16 kHz, 16-bit
    wav += "data" + le32(bytes) + QByteArray(int(bytes), '\0');
    return wav;
}

} // namespace

// The tests share one server connection, made before the first of them runs; each builds its own
// providers and adapters on it, so no adapter state passes from one test to the next.
class tst_AudioAdapters : public QObject {
    Q_OBJECT

    std::shared_ptr<PulseConnection> m_connection;

private Q_SLOTS:
    // Qt Test runs this once, before the other slots. If it fails none of them runs, so they can
    // use m_connection without checking it.
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        auto connection = PulseConnection::create(QStringLiteral("Quillhaven tests"));
        QVERIFY(connection.ok());
        m_connection = *connection;
    }

    // The test environment's microphone: virtual (no bus, no hardware), at the rate the server
    // gives it. A monitor source and no device are no microphone.
    void factsOfTheVirtualMicrophone()
    {
        PulseInputSnapshotProvider inputs(m_connection);
        PulseSourceFormat formats(m_connection);
        MicrophoneHardwareAdapter hardware(inputs, nullptr, &formats);
        const std::optional<uint32_t> mic = test::sourceDeviceID(QStringLiteral("virtual_mic"));
        QVERIFY(mic);
        QCOMPARE(hardware.transport(*mic), std::optional(MicrophoneHardware::Transport::Virtual));
        const std::optional<double> rate = pactlSourceRate(QStringLiteral("virtual_mic"));
        // Checked before the comparison, because two empty optionals would compare equal and the
        // test would pass without any rate having been read.
        QVERIFY(rate);
        QCOMPARE(hardware.nominalSampleRate(*mic), rate);

        const std::optional<uint32_t> monitor = test::sourceDeviceID(QStringLiteral("speakers.monitor"));
        QVERIFY(monitor);
        QCOMPARE(hardware.transport(*monitor), std::nullopt);
        QCOMPARE(hardware.transport(0), std::nullopt);
        QCOMPARE(hardware.nominalSampleRate(0), std::nullopt);
        // An id far from the microphone's, so the lookup finds no source and must answer empty
        // rather than with another device's rate.
        QCOMPARE(hardware.nominalSampleRate(*mic + 1000), std::nullopt); // not there

        // Without the sound server's formats the rate is unknown, never guessed.
        MicrophoneHardwareAdapter withoutFormats(inputs, nullptr, nullptr);
        QCOMPARE(withoutFormats.nominalSampleRate(*mic), std::nullopt);
    }

    // The sound server's and logind's reads run on the adapter's own thread; the caller goes on
    // on its own thread once they have answered.
    void readsRunOffTheCallersThread()
    {
        PulseInputSnapshotProvider inputs(m_connection);
        PulseSourceFormat formats(m_connection);
        FixedLid lid;
        // Set to closed so that the expected answer differs from the Unknown that the result
        // variable starts with; only a real read can produce it.
        lid.closed = true;
        MicrophoneHardwareAdapter hardware(inputs, &lid, &formats);
        const uint32_t mic = *test::sourceDeviceID(QStringLiteral("virtual_mic"));
        QThread *readOn = nullptr;
        QThread *resumedOn = nullptr;
        std::optional<MicrophoneHardware::Transport> transport;
        MicrophoneHardware::Lid closed = MicrophoneHardware::Lid::Unknown;
        // waitFor runs the event loop until the coroutine has ended. That keeps the lambda and the
        // locals it captures by reference alive through the suspension, and lets the coroutine
        // resume on this thread.
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            co_await hardware.runReads([&] {
                readOn = QThread::currentThread();
                transport = hardware.transport(mic);
                closed = hardware.lidState();
            });
            resumedOn = QThread::currentThread();
        }());
        // The null check proves that the reads ran at all; a pointer that was never set would also
        // differ from the main thread.
        QVERIFY(readOn && readOn != QCoreApplication::instance()->thread());
        QCOMPARE(resumedOn, QCoreApplication::instance()->thread());
        QCOMPARE(transport, std::optional(MicrophoneHardware::Transport::Virtual));
        QCOMPARE(closed, MicrophoneHardware::Lid::Closed);
    }

    // Readings are ints because a bool column could not hold the third case, unknown. The last two
    // rows expect the same answer by different ways: a source that gives no value, and no source
    // at all.
    void lidState_data()
    {
        QTest::addColumn<bool>("hasSource");
        QTest::addColumn<int>("reading"); // -1 unknown, 0 open, 1 closed
        QTest::addColumn<int>("lid");
        QTest::newRow("closed") << true << 1 << int(MicrophoneHardware::Lid::Closed);
        QTest::newRow("open") << true << 0 << int(MicrophoneHardware::Lid::Open);
        QTest::newRow("logind does not know") << true << -1 << int(MicrophoneHardware::Lid::Unknown);
        QTest::newRow("no logind") << false << -1 << int(MicrophoneHardware::Lid::Unknown);
    }
    void lidState()
    {
        QFETCH(bool, hasSource);
        QFETCH(int, reading);
        QFETCH(int, lid);
        PulseInputSnapshotProvider inputs(m_connection);
        FixedLid source;
        // A negative reading leaves the optional empty; 0 becomes false (open) and 1 becomes true
        // (closed).
        if (reading >= 0)
            source.closed = reading == 1;
        MicrophoneHardwareAdapter hardware(inputs, hasSource ? &source : nullptr, nullptr);
        QCOMPARE(int(hardware.lidState()), lid);
    }

    // A dictation the full disk refused says that the disk is full, not that the microphone
    // failed; once there is room the same microphone records.
    void aFullDiskIsNotTheMicrophone()
    {
        // The disk is kept to 256 KiB so that filling it is quick.
        test::SmallFilesystem disk(256 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small disk needs root");
        const QString folder = disk.path() + QStringLiteral("/Recordings");
        // The folder is made while there is still room, so what the full disk later refuses is the
        // recording and not the folder.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(disk.fill());
        RecordingController recordings(std::make_unique<FakeRecorder>(), folder, nullptr, nullptr);
        dictation::RecordingControllerRecorder recorder(recordings);
        // Runs one start to its end. The coroutine itself returns nothing, so it puts the result
        // into the optional, which is filled by the time waitFor returns.
        const auto start = [&] {
            std::optional<Result<QString, dictation::RecorderError>> started;
            QCoro::waitFor([&]() -> QCoro::Task<void> { started.emplace(co_await recorder.startRecording(4, nullptr)); }());
            return std::move(*started);
        };
        const Result<QString, dictation::RecorderError> refused = start();
        QVERIFY(!refused);
        QCOMPARE(refused.error().userFacing().message,
                 QStringLiteral("The disk is full, so the recording couldn\u2019t start. Free up space and try again."));
        QVERIFY(!recordings.isRecording());
        // A refused start must leave nothing behind: no running recording, and no empty or
        // half-written file in the folder.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        disk.free();
        // The same recorder and controller are used again, which shows that the refusal did not
        // leave them stuck.
        QVERIFY(start());
        QVERIFY(QCoro::waitFor(recorder.stopRecording()));
    }

    // The length comes from the sound data: 16000 bytes at 2 bytes a sample are 8000 samples,
    // which at 16 kHz last 500 ms. play() returns while the sound is still going, so isPlaying()
    // can be checked and stop() has something to end. Bytes that are no WAV file give no length.
    void samplePlayerGivesTheLength()
    {
        PulseSamplePlayer player(m_connection);
        PulseSamplePlayerAdapter adapter(player);
        QCOMPARE(adapter.play(silentWav(16000)), std::optional<Duration>(std::chrono::milliseconds(500)));
        QVERIFY(player.isPlaying());
        adapter.stop();
        QVERIFY(!player.isPlaying());
        QCOMPARE(adapter.play(QByteArray("no audio")), std::nullopt);
    }
};

// The guiless main creates a QCoreApplication, which the coroutines' event loop and the thread
// comparison need. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(tst_AudioAdapters)
#include "tst_AudioAdapters.moc"
