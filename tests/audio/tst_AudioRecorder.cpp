/*
 * Drives the recorder through a fake device that delivers blocks by hand, so frame counts, meters
 * and failures can be checked exactly. A start picks one of three outputs: a file, optionally with
 * a live tap, a caller's ring, or meters alone. Blocks then pass through deliver(), and
 * stopRecording() returns an artifact for the first two and nothing for the third. One test lets a
 * real write fail by lowering the process's file-size limit.
 */
#include "FakeRecorder.h"

#include "audio/AudioRecorder.h"
#include "audio/PCM16WAVFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <vector>

using namespace qh;

namespace {

// Counts frames and blocks and drops the samples, so it can stand in for a ring of any size.
class CountingSink final : public CaptureBlockSink {
public:
    uint64_t frames = 0;
    int blocks = 0;
    void writeBlock(const float *, uint32_t frameCount, uint32_t, uint64_t, double, double) noexcept override
    {
        frames += frameCount;
        ++blocks;
    }
};

class FakeTap final : public LiveAudioTap {
public:
    CountingSink sink;
    int stopped = 0;
    CaptureBlockSink &ring() override { return sink; }
    void markStopped() override { ++stopped; }
};

} // namespace

class TestAudioRecorder : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void deviceZeroAndUnavailableDevice()
    {
        FakeRecorder recorder;
        Status status = recorder.startRecording(0, m_dir.filePath("a.wav"));
        // Device 0 is refused before anything is opened. The next start fails in opening device 3
        // and reports a different code.
        QCOMPARE(status.error().detail, QStringLiteral("Failed to set input device: 0"));
        QVERIFY(!recorder.open);
        recorder.openError = AudioRecorderError{AudioRecorderError::Code::DeviceNotAvailable, 0};
        status = recorder.startRecording(3, m_dir.filePath("a.wav"));
        QCOMPARE(status.error().code, QStringLiteral("recorder_device_unavailable"));
        QVERIFY(!recorder.isRecording());
        QVERIFY(!recorder.stopRecording()); // idle: nothing
    }

    void sliceNeverBelowMinimum_data()
    {
        QTest::addColumn<uint>("negotiated");
        QTest::addColumn<uint>("effective");
        // A negotiated slice below 4096 frames is raised to 4096, and a larger one is kept as it
        // is.
        QTest::newRow("2048") << 2048u << 4096u;
        QTest::newRow("8192") << 8192u << 8192u;
    }

    void sliceNeverBelowMinimum()
    {
        QFETCH(uint, negotiated);
        QFETCH(uint, effective);
        FakeRecorder recorder;
        recorder.slice = negotiated;
        QVERIFY(recorder.startRecording(1, std::nullopt).ok());
        QCOMPARE(recorder.maximumFramesPerSlice(), effective);
    }

    void fileModeWithLiveTap()
    {
        const QString path = m_dir.filePath("tap.wav");
        FakeRecorder recorder;
        FakeTap tap;
        // A null ring together with a path selects file mode, and the tap receives the same blocks
        // beside the file.
        QVERIFY(recorder.startRecording(7, path, nullptr, &tap).ok());
        QCOMPARE(recorder.currentDeviceID(), 7u);
        QCOMPARE(recorder.deliver(std::vector<float>(160, 0.25f)), 0);
        QCOMPARE(recorder.deliver(std::vector<float>(160, -0.25f)), 0);
        // 8192 frames exceed the 4096 this recording accepts, so the block is refused whole and
        // noted as the capture issue.
        QCOMPARE(recorder.deliverOversized(8192), AudioRecorder::kTooManyFramesStatus);
        QCOMPARE(recorder.failRender(-3), -3); // a second problem does not replace the first
        QCOMPARE(recorder.deliver(std::vector<float>(160, 0.25f)), 0);
        // A constant magnitude of 0.25 has an RMS of 20·log10(0.25), about -12 dB.
        QVERIFY(recorder.meterLevels().rmsDecibels > -13 && recorder.meterLevels().rmsDecibels < -11);
        QVERIFY(recorder.hasHeardSignal());
        const auto artifact = recorder.stopRecording();
        QVERIFY(artifact);
        QCOMPARE(artifact->fileURL, path);
        // Three accepted blocks of 160 frames make 480. The two failures add nothing and do not
        // end the recording.
        QCOMPARE(artifact->sampleCount, qint64(480));
        QCOMPARE(artifact->captureIssue, RecordingCaptureIssue::inputBufferOverflow(8192, 4096));
        QCOMPARE(tap.sink.frames, uint64_t(480)); // exactly what reached the file
        QCOMPARE(tap.stopped, 1);
        // Stopping resets the meters to -160, a different value from the -120 that digital silence
        // shows while recording.
        QCOMPARE(recorder.meterLevels().peakDecibels, -160.0f);
        QCOMPARE(recorder.currentDeviceID(), 0u);
    }

    void streamModeWritesNoFile()
    {
        const QString path = m_dir.filePath("stream.wav");
        FakeRecorder recorder;
        recorder.channels = 2;
        CountingSink ring;
        QVERIFY(recorder.startRecording(2, path, &ring).ok());
        // 320 interleaved stereo values are 160 frames, and the ring counts frames.
        QCOMPARE(recorder.deliver(std::vector<float>(320, 0.1f)), 0);
        const auto artifact = recorder.stopRecording();
        QCOMPARE(ring.frames, uint64_t(160));
        // A path was passed as well, but the ring takes precedence and no sample is counted for a
        // file.
        QCOMPARE(artifact->sampleCount, qint64(0));
    }

    void digitalSilence()
    {
        FakeRecorder recorder;
        // Neither a path nor a ring: the recorder just feeds its meters.
        QVERIFY(recorder.startRecording(1, std::nullopt).ok());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(recorder.deliver(std::vector<float>(512, 0.0f)), 0);
        QVERIFY(!recorder.hasHeardSignal());
        QCOMPARE(recorder.silentFrameCount(), uint64_t(1536));
        QCOMPARE(recorder.meterLevels().peakDecibels, -120.0f);
        QCOMPARE(recorder.meterLevels().rmsDecibels, -120.0f);
        QCOMPARE(recorder.takeLoudestRMS(), 0.0f);
        std::vector<float> blip(512, 0.0f);
        // One non-zero sample ends the silence for the whole block. The 411 zeros after it are not
        // counted, so the silent count returns to 0.
        blip[100] = 0.5f;
        QCOMPARE(recorder.deliver(blip), 0);
        QVERIFY(recorder.hasHeardSignal());
        QCOMPARE(recorder.silentFrameCount(), uint64_t(0));
        QVERIFY(recorder.takeLoudestRMS() > 0);
        QCOMPARE(recorder.takeLoudestRMS(), 0.0f); // taken
        QVERIFY(!recorder.stopRecording()); // meters only: no artifact
    }

    // The file stops growing (a full disk, here a file-size limit): the writer's failure comes
    // back on a later block, which is dropped and kept from the live tap, and the recording goes on.
    void diskFailureComesBackOnALaterBlock()
    {
        const QString path = m_dir.filePath("full.wav");
        FakeRecorder recorder;
        FakeTap tap;
        QVERIFY(recorder.startRecording(1, path, nullptr, &tap).ok());

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Lowering the soft limit alone keeps the hard one, so the old value can be set again
        // without privileges.
        limited.rlim_cur = 44 + 2 * 1600; // the header and a tenth of a second
        // The limit holds for the whole process. A failing QCOMPARE returns from the function at
        // once, so the results are collected first and compared after the limit is restored.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);

        uint64_t accepted = 0;
        int32_t failure = 0;
        // The count bounds the loop at 2000 blocks, in case no failure comes back.
        for (int block = 0; block < 2000 && failure == 0; ++block) {
            failure = recorder.deliver(std::vector<float>(160, 0.25f));
            if (failure == 0)
                accepted += 160;
            QTest::qWait(2); // the writer thread drains its ring meanwhile
        }
        const auto artifact = recorder.stopRecording();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        QCOMPARE(failure, -EFBIG);
        QCOMPARE(tap.sink.frames, accepted); // not the dropped block
        QVERIFY(artifact);
        QCOMPARE(artifact->captureIssue, RecordingCaptureIssue::writeFailed(-EFBIG));
        // The file holds the 1600 samples that fit under the limit. The tap may have more, since
        // blocks are accepted until the writer's failure is noticed.
        QCOMPARE(artifact->sampleCount, qint64(1600));
    }

    void failedWriterOpenLeavesRecorderIdle()
    {
        FakeRecorder recorder;
        const Status status = recorder.startRecording(1, m_dir.filePath("missing/dir/x.wav"));
        QVERIFY(!status.ok());
        // The text after the prefix is left unchecked, and the device must not stay open behind a
        // failed file.
        QVERIFY(status.error().detail.startsWith(QStringLiteral("Failed to create audio file: ")));
        QVERIFY(!recorder.isRecording());
        QVERIFY(!recorder.open);
    }
};

QTEST_GUILESS_MAIN(TestAudioRecorder)
#include "tst_AudioRecorder.moc"
