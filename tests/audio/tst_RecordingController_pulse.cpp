/*
 * Records through a running sound server, from the virtual microphone to the finished WAV file.
 * One connection is opened up front and shared by the tests, so that step has to succeed before
 * they can run. The main test writes a speech excerpt to a file, plays it into the microphone with
 * an external player while the controller records, and compares loudness instead of single
 * samples, because the excerpt's position in the recording is not fixed. The others check what a
 * start logs and what a failed start leaves behind.
 */
#include "PulseTestSupport.h"

#include "audio/AudioRecorder.h"
#include "audio/PCM16WAVFile.h"
#include "audio/RecorderPCMWriter.h"
#include "audio/RecordingController.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseLogging.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <cmath>

using namespace qh;

namespace {

double rmsDecibels(const std::vector<float> &samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return 10 * std::log10(std::max(sum / std::max<size_t>(samples.size(), 1), 1e-12));
}

// The sound-server messages logged while it lives.
class PulseLogCapture {
public:
    PulseLogCapture()
    {
        // The lines are static because Qt takes a plain function pointer as handler, so the lambda
        // can capture nothing. Captures therefore share one list and must not overlap; clearing it
        // here drops what an earlier one collected.
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
            // Messages of other categories are not passed on to the previous handler, so they do
            // not show while a capture lives.
            if (QLatin1String(context.category) == QLatin1String(lcPulse().categoryName()))
                s_lines.append(message);
        });
    }
    ~PulseLogCapture() { qInstallMessageHandler(m_previous); }
    QString lineOf(const QString &event) const
    {
        // Gives the first matching line. The space after the event name keeps a longer name with
        // the same beginning from matching, and an empty string means that the event was not
        // logged.
        for (const QString &line : std::as_const(s_lines))
            if (line.startsWith(event + QLatin1Char(' ')))
                return line;
        return {};
    }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Runs an event loop until the task has ended and moves its result out. The result sits in an
// optional because T need not be default constructible.
template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor([&]() -> QCoro::Task<void> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}

} // namespace

class TestRecordingControllerPulse : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Set once in initTestCase; Qt Test runs no test function when that step fails, so the tests
    // use it without a check.
    std::shared_ptr<PulseConnection> m_connection;

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        auto connection = PulseConnection::create(QStringLiteral("Quillhaven tests"));
        // The conditional keeps error() from being asked of a successful result when the message
        // text is built.
        QVERIFY2(connection.ok(), qPrintable(connection.ok() ? QString() : connection.error().detail));
        m_connection = *connection;
    }

    void recordsSpeechFromTheVirtualMicrophone()
    {
        // Three seconds of speech from the middle of the sample, played into the microphone.
        const QString source = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
        auto excerpt = PCM16WAVFile::readSamples(source, 16000, 4 * 16000);
        QVERIFY(excerpt.ok());
        const QString excerptPath = m_dir.filePath("excerpt.wav");
        {
            RecorderPCMWriter writer;
            QVERIFY(writer.open(excerptPath, 16000, 4096).ok());
            // Feeds blocks of at most 4096 frames, the size given to open(); the last one holds
            // what remains. A block is 256 ms of sound but is followed by a wait of only 40 ms, so
            // the file is written faster than real time.
            for (size_t at = 0; at < excerpt->size(); at += 4096) {
                const auto n = uint32_t(std::min<size_t>(4096, excerpt->size() - at));
                QCOMPARE(writer.write(excerpt->data() + at, n, 1), 0);
                QTest::qWait(40); // let the writer thread drain its ring
            }
            QCOMPARE(writer.finish(excerptPath).sampleCount, qint64(excerpt->size()));
        }

        const auto mic = test::sourceDeviceID(QStringLiteral("virtual_mic"));
        QVERIFY2(mic, "the test environment's virtual_mic source is missing");

        const QString recordings = m_dir.filePath("Recordings");
        RecordingController controller(std::make_unique<PulseAudioRecorder>(m_connection), recordings, nullptr, nullptr);
        // Attached before the start so that no level change of this recording is missed.
        QSignalSpy levels(controller.audioMeterModel(), &AudioMeterModel::levelChanged);
        auto started = await(controller.startRecording(*mic));
        QVERIFY2(started.ok(), qPrintable(started.ok() ? QString() : started.error().detail));
        QVERIFY(controller.isRecording());
        QCOMPARE(QFileInfo(*started).dir().absolutePath(), QDir(recordings).absolutePath());
        QVERIFY(QFileInfo(*started).fileName().endsWith(".wav"));

        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_feed"), excerptPath});
        // Blocks without running this thread's event loop. Level changes that are queued to this
        // thread meanwhile are delivered only by the waiting check below, which is why that check
        // retries.
        QVERIFY(player.waitForFinished(15000));
        QCOMPARE(player.exitCode(), 0);
        QTRY_VERIFY(std::any_of(levels.cbegin(), levels.cend(), [](const QList<QVariant> &args) {
            return args.at(0).value<AudioMeterLevel>().averagePower > 0.2;
        }));
        QVERIFY(controller.signalModel()->hasHeardSignal());
        // Gives the end of the played sound time to pass through the server and into the recording
        // before it is stopped.
        QTest::qWait(300);

        const auto artifact = await(controller.stopRecording());
        QVERIFY(!controller.isRecording());
        QVERIFY(artifact);
        QCOMPARE(artifact->fileURL, *started);
        QVERIFY(!artifact->captureIssue);

        auto header = PCM16WAVFile::readHeader(artifact->fileURL);
        QVERIFY(header.ok());
        QCOMPARE(header->sampleRate, 16000u);
        QCOMPARE(header->sampleCount, artifact->sampleCount);
        // The recording spans the whole excerpt plus the time around it, not much more.
        QVERIFY2(artifact->duration >= 2.9 && artifact->duration < 6.0, qPrintable(QString::number(artifact->duration)));

        // Its loudest three seconds are as loud as the excerpt.
        auto recorded = PCM16WAVFile::readSamples(artifact->fileURL, 0, artifact->sampleCount);
        QVERIFY(recorded.ok());
        // Lies below the -120 dB floor of rmsDecibels, so the first window replaces it. A
        // recording of fewer than 48000 samples has no window, and the comparison then fails.
        double best = -200;
        // Slides a window of three seconds in steps of 0.1 s, because the moment at which playback
        // began inside the recording is unknown. The silence before and after would lower an
        // average over the whole file.
        for (int64_t at = 0; at + 48000 <= artifact->sampleCount; at += 1600)
            best = std::max(best, rmsDecibels(std::vector<float>(recorded->begin() + at, recorded->begin() + at + 48000)));
        const double expected = rmsDecibels(*excerpt);
        QVERIFY2(std::abs(best - expected) < 2.0, qPrintable(QStringLiteral("%1 vs %2").arg(best).arg(expected)));
        // Stopping must also put the meter back to its default level, or it would keep showing the
        // last sound heard.
        QCOMPARE(controller.audioMeterModel()->level(), AudioMeterLevel{});
    }

    // A recording's start tells which microphone it records and how that one is attached, and
    // the buffer the server granted: the virtual microphone has no hardware and no bus.
    void startLogsTheMicrophoneAndItsBuffer()
    {
        const auto mic = test::sourceDeviceID(QStringLiteral("virtual_mic"));
        QVERIFY2(mic, "the test environment's virtual_mic source is missing");
        // Must exist before the recorder starts, since the lines checked below are logged by the
        // start.
        PulseLogCapture log;
        PulseAudioRecorder recorder(m_connection);
        QVERIFY(recorder.startRecording(*mic, std::nullopt).ok());
        (void)recorder.stopRecording();
        const QString device = log.lineOf(QStringLiteral("recording_device"));
        QVERIFY2(device.contains(QLatin1String("transport=Virtual")), qPrintable(device));
        QVERIFY2(device.contains(QLatin1String("name=")) && device.contains(QLatin1String("manufacturer=Unknown")),
                 qPrintable(device));
        const QString buffer = log.lineOf(QStringLiteral("recording_buffer"));
        QVERIFY2(buffer.contains(QLatin1String("frames=")) && buffer.contains(QLatin1String("latency_ms=")),
                 qPrintable(buffer));

        // The microphone's own format beside the file's, and the conversion when the rates differ.
        const QString format = log.lineOf(QStringLiteral("recording_format"));
        QVERIFY2(format.contains(QLatin1String("file_rate=16000")) && format.contains(QLatin1String("file_channels=1"))
                     && format.contains(QLatin1String("file_bits=16")),
                 qPrintable(format));
        const QRegularExpressionMatch native =
            QRegularExpression(QStringLiteral("device_rate=(\\d+)")).match(format);
        QVERIFY2(native.hasMatch() && format.contains(QLatin1String("device_channels=")), qPrintable(format));
        const QString converting = log.lineOf(QStringLiteral("recording_converting"));
        // At 16000 Hz there is nothing to convert, so the line must be absent. With a microphone
        // at 48000 Hz, for example, the line has to name from_hz=48000 and to_hz=16000. The branch
        // follows the logged rate, so the test does not depend on how the server is set up.
        if (native.captured(1) == QLatin1String("16000"))
            QVERIFY2(converting.isEmpty(), qPrintable(converting));
        else
            QVERIFY2(converting.contains(QStringLiteral("from_hz=%1").arg(native.captured(1)))
                         && converting.contains(QLatin1String("to_hz=16000")),
                     qPrintable(converting));
    }

    void startFailureLeavesNoFile()
    {
        const QString recordings = m_dir.filePath("Failing");
        RecordingController controller(std::make_unique<PulseAudioRecorder>(m_connection), recordings, nullptr, nullptr);
        // An ID that no source is expected to have: the recorder itself refuses it, and the
        // controller puts its own words before the recorder's text.
        auto started = await(controller.startRecording(99999));
        QVERIFY(!started.ok());
        QCOMPARE(started.error().detail, QStringLiteral("Recording failed to start. Audio device is no longer available"));
        QVERIFY(!controller.isRecording());
        QVERIFY(QDir(recordings).entryList(QDir::Files).isEmpty());

        // Zero stands for no microphone and gets an error code of its own.
        auto none = await(controller.startRecording(0));
        QCOMPARE(none.error().code, QStringLiteral("recording_missing_input"));
        QVERIFY(!await(controller.stopRecording()));
    }
};

QTEST_GUILESS_MAIN(TestRecordingControllerPulse)
#include "tst_RecordingController_pulse.moc"
