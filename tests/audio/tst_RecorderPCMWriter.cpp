#include "audio/PCM16WAVFile.h"
#include "audio/RecorderPCMWriter.h"
#include "core/BackgroundPool.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <vector>

#include <sys/resource.h>

using namespace qh;

class TestRecorderPCMWriter : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void monoMixAndFormat()
    {
        const QString path = m_dir.filePath("stereo.wav");
        RecorderPCMWriter writer;
        QVERIFY(writer.open(path, 16000, 4096).ok());
        // Stereo frames (0.5, -0.5) average to 0, (0.5, 0.3) to 0.4.
        std::vector<float> block;
        for (int i = 0; i < 100; ++i) {
            block.push_back(0.5f);
            block.push_back(i % 2 ? -0.5f : 0.3f);
        }
        QCOMPARE(writer.write(block.data(), 100, 2), 0);
        QCOMPARE(writer.fallbackWrittenFrameCount(), qint64(100));
        const RecordingArtifact artifact = writer.finish(path);
        QCOMPARE(artifact.fileURL, path);
        QCOMPARE(artifact.sampleCount, qint64(100));
        QCOMPARE(artifact.duration, 100 / 16000.0);
        QVERIFY(!artifact.captureIssue);
        auto samples = PCM16WAVFile::readSamples(path, 0, 2);
        QVERIFY(samples.ok());
        QVERIFY(qAbs(samples->at(0) - 0.4f) < 1e-3f);
        QVERIFY(qAbs(samples->at(1)) < 1e-3f);
        auto header = PCM16WAVFile::readHeader(path);
        QCOMPARE(header->sampleRate, 16000u);
        QCOMPARE(header->dataOffset, qint64(44));
        QCOMPARE(QFileInfo(path).size(), qint64(44 + 200));
    }

    void estimate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("frames");
        QTest::addColumn<qint64>("perCall");
        QTest::newRow("16 kHz") << 16000.0 << 512 << qint64(512);
        QTest::newRow("48 kHz, 480 frames") << 48000.0 << 480 << qint64(160);
        QTest::newRow("44.1 kHz truncates per call") << 44100.0 << 512 << qint64(185);
        QTest::newRow("unknown rate") << 0.0 << 512 << qint64(512);
    }

    void estimate()
    {
        QFETCH(double, rate);
        QFETCH(int, frames);
        QFETCH(qint64, perCall);
        QCOMPARE(RecorderPCMWriter::outputFrameEstimate(frames, rate), perCall);
    }

    void resamplesToSixteenKilohertz()
    {
        const QString path = m_dir.filePath("48k.wav");
        RecorderPCMWriter writer;
        QVERIFY(writer.open(path, 48000, 4096).ok());
        std::vector<float> block(480);
        for (int call = 0; call < 100; ++call) { // one second of a 440 Hz tone
            for (int i = 0; i < 480; ++i)
                block[i] = 0.5f * std::sin(2 * M_PI * 440 * (call * 480 + i) / 48000.0);
            QCOMPARE(writer.write(block.data(), 480, 1), 0);
        }
        const RecordingArtifact artifact = writer.finish(path);
        QVERIFY(qAbs(artifact.sampleCount - 16000) <= 2);
        auto samples = PCM16WAVFile::readSamples(path, 0, artifact.sampleCount);
        double sum = 0;
        for (float s : *samples)
            sum += s * s;
        QVERIFY(qAbs(std::sqrt(sum / samples->size()) - 0.5 / std::sqrt(2.0)) < 0.01);
    }

    void emptyRecordingAndClosedWriter()
    {
        const QString path = m_dir.filePath("empty.wav");
        RecorderPCMWriter writer;
        float s = 0;
        QCOMPARE(writer.write(&s, 1, 1), -50); // closed
        QVERIFY(writer.open(path, 16000, 4096).ok());
        QCOMPARE(writer.write(&s, 0, 1), 0);
        QCOMPARE(writer.write(&s, 1, 0), -50);
        const RecordingArtifact artifact = writer.finish(path);
        QCOMPARE(artifact.sampleCount, qint64(0));
        QCOMPARE(artifact.duration, 0.0);
        QVERIFY(!artifact.captureIssue);
        QCOMPARE(writer.close(), 0); // a second close changes nothing
        QCOMPARE(writer.write(&s, 1, 1), -50);
    }

    void replacesExistingFile()
    {
        const QString path = m_dir.filePath("existing.wav");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'z'));
        f.close();
        RecorderPCMWriter writer;
        QVERIFY(writer.open(path, 16000, 4096).ok());
        QCOMPARE(writer.finish(path).sampleCount, qint64(0));
        QCOMPARE(QFileInfo(path).size(), qint64(44));
    }

    // The flush after the header runs on the background pool: each file is whole as soon as
    // finish() returns and its descriptor is let go once the flush is done, however the writer ends.
    void filesAreLetGoAfterTheirFlush()
    {
        const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
        backgroundPool().waitForDone();
        const qsizetype before = openFiles();
        std::vector<float> block(160, 0.25f);
        for (int i = 0; i < 3; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("flushed-%1.wav").arg(i));
            RecorderPCMWriter writer;
            QVERIFY(writer.open(path, 16000, 4096).ok());
            QCOMPARE(writer.write(block.data(), 160, 1), 0);
            if (i == 0) {
                QCOMPARE(writer.finish(path).sampleCount, qint64(160));
                QCOMPARE(PCM16WAVFile::readHeader(path)->sampleCount, qint64(160));
            } else if (i == 1) {
                QCOMPARE(writer.close(), 0);
            } // the third ends with its writer
        }
        backgroundPool().waitForDone();
        QCOMPARE(openFiles(), before);
    }

    void openFailsWhenFileCannotBeCreated()
    {
        RecorderPCMWriter writer;
        const Status status = writer.open(m_dir.filePath("no/such/folder/x.wav"), 16000, 4096);
        QVERIFY(!status.ok());
        QVERIFY(status.error().detail.startsWith("Failed to create audio file: -"));
    }

    void estimateStandsInWhenFileIsGone()
    {
        const QString path = m_dir.filePath("gone.wav");
        RecorderPCMWriter writer;
        QVERIFY(writer.open(path, 16000, 4096).ok());
        std::vector<float> block(320, 0.1f);
        QCOMPARE(writer.write(block.data(), 320, 1), 0);
        QFile::remove(path);
        const RecordingArtifact artifact = writer.finish(path);
        QCOMPARE(artifact.sampleCount, qint64(320));
    }

    // A disk that fills takes part of a block, an odd number of bytes among them, and refuses the
    // rest. Once it has room again the recording goes on: what follows must start on a sample,
    // not one byte into one, or everything after the failure reads back as noise.
    void recordingGoesOnAlignedAfterTheDiskRefusedPartOfABlock()
    {
        const QString path = m_dir.filePath("filled.wav");
        RecorderPCMWriter writer;
        QVERIFY(writer.open(path, 16000, 4096).ok());

        // The file size limit stands in for the full disk: a write that crosses it is cut short
        // there, the next one fails with EFBIG (its signal ignored).
        struct rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit full = saved;
        full.rlim_cur = 44 + 1001;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);

        const std::vector<float> lost(1000, 0.5f);
        QCOMPARE(writer.write(lost.data(), 1000, 1), 0);
        // The writer's thread tells of the refused block at a later write; the probes are
        // silence and fail as well while the disk stays full.
        const float silence = 0.0f;
        bool refused = false;
        QTRY_VERIFY((refused = refused || writer.write(&silence, 1, 1) != 0)); // re-evaluated: once told stays told

        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, previousHandler);
        const std::vector<float> kept(800, 0.25f);
        // The first write after a failure may be the one that hears of a probe's failure.
        int32_t status = writer.write(kept.data(), 800, 1);
        if (status != 0)
            status = writer.write(kept.data(), 800, 1);
        QCOMPARE(status, 0);
        const RecordingArtifact artifact = writer.finish(path);

        QVERIFY(artifact.captureIssue);
        QCOMPARE(artifact.captureIssue->kind, RecordingCaptureIssue::Kind::WriteFailed);
        QCOMPARE(artifact.captureIssue->status, -EFBIG);
        const auto header = PCM16WAVFile::readHeader(path);
        QVERIFY(header.ok());
        const auto samples = PCM16WAVFile::readSamples(path, 0, header->sampleCount);
        QVERIFY(samples.ok());
        // Only probes that the disk took once it had room may come between.
        // What the full disk took of the refused block stays, to its last whole sample (1001
        // bytes: 500 samples); the rest of it is dropped.
        QVERIFY(samples->size() >= 500 + kept.size());
        const float half = float(std::lrintf(0.5f * 32767.0f)) / 32767.0f;
        const float quarter = float(std::lrintf(0.25f * 32767.0f)) / 32767.0f;
        const size_t firstKept = samples->size() - kept.size();
        for (size_t i = 0; i < samples->size(); ++i)
            QCOMPARE(samples->at(i), i < 500 ? half : i < firstKept ? 0.0f : quarter);
        QCOMPARE(artifact.sampleCount, qint64(samples->size()));
        // The header's data size is the data the file holds.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), qsizetype(44 + 2 * samples->size()));
        const auto dataSize = quint32(quint8(bytes[40])) | quint32(quint8(bytes[41])) << 8 | quint32(quint8(bytes[42])) << 16
                              | quint32(quint8(bytes[43])) << 24;
        QCOMPARE(dataSize, quint32(2 * samples->size()));
    }

    void issueTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("overflow") << RecordingCaptureIssue::inputBufferOverflow(8192, 4096).diagnosticText()
                                  << "input-buffer-overflow requestedFrames=8192 maximumFramesPerSlice=4096";
        QTest::newRow("render") << RecordingCaptureIssue::renderFailed(-3).diagnosticText() << "render-failed status=-3";
        QTest::newRow("write") << RecordingCaptureIssue::writeFailed(-28).diagnosticText() << "write-failed status=-28";
        QTest::newRow("status error") << AudioRecorderError{AudioRecorderError::Code::FailedToSetDevice, -5}.errorDescription()
                                      << "Failed to set input device: -5";
        QTest::newRow("plain error") << AudioRecorderError{AudioRecorderError::Code::DeviceNotAvailable, 0}.errorDescription()
                                     << "Audio device is no longer available";
    }

    void issueTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void artifactEquality()
    {
        const RecordingArtifact a("x.wav", 10, 0.5, RecordingCaptureIssue::writeFailed(1));
        QCOMPARE(a, RecordingArtifact("x.wav", 10, 0.5, RecordingCaptureIssue::writeFailed(1)));
        QVERIFY(!(a == RecordingArtifact("x.wav", 10, 0.5, RecordingCaptureIssue::writeFailed(2))));
        QVERIFY(!(a == RecordingArtifact("x.wav", 10, 0.5)));
        const RecordingArtifact nan("x.wav", 10, std::nan(""));
        QVERIFY(!(nan == nan));
        QCOMPARE(RecordingArtifact("x.wav", -4, -1).sampleCount, qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestRecorderPCMWriter)
#include "tst_RecorderPCMWriter.moc"
