// Speech played into the virtual microphone comes back through a libpulse record stream on the
// default source at 16 kHz mono s16, as the recorder will capture it: at its level and for its length.

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <memory>

namespace {

// Rate of the capture stream and of the file alike, so sample counts from both convert to seconds
// in the same way.
constexpr int kRate = 16000;
constexpr int kFrameSamples = kRate / 10; // 100 ms
constexpr double kVoiceThreshold = 0.02 * 32768; // frame RMS above about -34 dBFS counts as sound

struct SimpleCloser {
    void operator()(pa_simple *stream) const { pa_simple_free(stream); }
};

double rms(const qint16 *samples, qsizetype count)
{
    // Avoids 0/0, which would give NaN and make later comparisons false.
    if (count == 0)
        return 0;
    // Summed as double because two full-scale squares (32768 * 32768 each) already overflow a
    // 32-bit int.
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

// First and last 100 ms frame with sound, and the RMS between them.
struct Loudness {
    // Both stay -1 when no frame is loud enough, which spanSeconds() turns into 0 and callers test
    // for silence.
    int firstFrame = -1;
    int lastFrame = -1;
    double rms = 0;
    // Both end frames count, hence the + 1: frames 3 to 12 are ten frames, or 1.0 s.
    double spanSeconds() const { return firstFrame < 0 ? 0 : (lastFrame - firstFrame + 1) / 10.0; }
};

// Compares whole 100 ms frames with the threshold, then takes one RMS over the span from the first
// loud frame to the last. Pauses inside the span lower that RMS, while silence before and after it
// does not, so a recording with a longer lead-in still compares with the file.
Loudness measure(const QList<qint16> &samples)
{
    Loudness result;
    // The division drops a last partial frame: 4000 samples give two frames, and the remaining 800
    // are not measured.
    const int frames = int(samples.size() / kFrameSamples);
    for (int f = 0; f < frames; ++f) {
        if (rms(samples.constData() + qsizetype(f) * kFrameSamples, kFrameSamples) > kVoiceThreshold) {
            if (result.firstFrame < 0)
                result.firstFrame = f;
            result.lastFrame = f;
        }
    }
    if (result.firstFrame >= 0) {
        const qsizetype begin = qsizetype(result.firstFrame) * kFrameSamples;
        const qsizetype end = qsizetype(result.lastFrame + 1) * kFrameSamples;
        result.rms = rms(samples.constData() + begin, end - begin);
    }
    return result;
}

// The samples of a 16 kHz mono s16 RIFF file.
QList<qint16> readWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A RIFF file carries its form type at byte 8, after the tag and the 32-bit size; the first
    // chunk follows at byte 12.
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    qsizetype pos = 12;
    // Each chunk has an 8-byte header, a 4-byte id and a little-endian size. Chunks other than
    // "data" are stepped over, the format chunk included, so the caller must pass a file already
    // in the expected format.
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        if (id == "data") {
            // The declared size is capped at the bytes really present, so a truncated file yields
            // the samples it has; halving turns bytes into samples.
            const qsizetype available = qMin<qsizetype>(size, bytes.size() - pos - 8) / 2;
            QList<qint16> samples(available);
            for (qsizetype i = 0; i < available; ++i)
                samples[i] = qFromLittleEndian<qint16>(bytes.constData() + pos + 8 + 2 * i);
            return samples;
        }
        // Chunks are padded to an even length: a 5-byte body moves pos by 14, not 13.
        pos += 8 + size + (size & 1);
    }
    return {};
}

} // namespace

class TestPulseRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Outside it, libpulse would start or use the user's own sound server.
        QVERIFY2(qEnvironmentVariable("QUILLHAVEN_TEST_ENV") == QLatin1String("1"),
                 "this test plays into a virtual microphone: it only runs inside scripts/test-env");
    }

    void recordsWhatIsPlayedIntoTheMicrophone()
    {
        const QString wav = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
        const QList<qint16> original = readWav(wav);
        // More than one second of samples; this also catches the empty list readWav() returns on
        // failure.
        QVERIFY2(original.size() > kRate, qPrintable(QStringLiteral("cannot read %1").arg(wav)));
        const Loudness expected = measure(original);
        QVERIFY(expected.firstFrame >= 0);

        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
        // uint32_t(-1) leaves a field to the server's default. Only fragsize is chosen: 1600
        // samples of 2 bytes, 3200 bytes, asks for fragments of 100 ms, in step with the reads
        // below.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = kFrameSamples * 2;
        int error = 0;
        // nullptr device: the default source, which is the virtual microphone.
        std::unique_ptr<pa_simple, SimpleCloser> stream(pa_simple_new(nullptr, "quillhaven-tests", PA_STREAM_RECORD,
                                                                      nullptr, "microphone", &spec, nullptr, &attr,
                                                                      &error));
        QVERIFY2(stream, qPrintable(QStringLiteral("cannot open a record stream on the default source: %1")
                                        .arg(QString::fromUtf8(pa_strerror(error)))));

        const QString sink = qEnvironmentVariable("QUILLHAVEN_TEST_MIC_SINK", QStringLiteral("mic_feed"));
        QProcess player;
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Started only after the record stream is open, so the beginning of the speech is not
        // missed.
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, wav});
        QVERIFY2(player.waitForStarted(5000), "cannot start paplay");

        // Record until the playback has ended plus a short tail for the source's latency; the file
        // lasts 11 s, so 14 s means the playback is stuck.
        QList<qint16> recorded;
        QList<qint16> frame(kFrameSamples);
        int tailFrames = 5;
        while (tailFrames > 0 && recorded.size() < 14 * kRate) {
            // Blocks until the whole frame is filled, which paces the loop by the audio itself.
            // The length is in bytes, hence the * 2.
            QVERIFY2(pa_simple_read(stream.get(), frame.data(), frame.size() * 2, &error) == 0,
                     qPrintable(QStringLiteral("reading from the microphone failed: %1")
                                    .arg(QString::fromUtf8(pa_strerror(error)))));
            recorded.append(frame);
            // waitForFinished(0) lets QProcess notice the exit, since no event loop runs here. It
            // returns false for a process already finished, so the state is tested first;
            // otherwise the five tail frames would not all be counted down.
            if (player.state() == QProcess::NotRunning || player.waitForFinished(0))
                --tailFrames;
        }
        QVERIFY2(player.state() == QProcess::NotRunning || player.waitForFinished(1000),
                 "the playback did not end within 14 s");
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);

        const Loudness got = measure(recorded);
        QVERIFY2(got.firstFrame >= 0, "the microphone recorded only silence");
        qInfo("file: %.1f s of sound at RMS %.0f; recorded: %.1f s at RMS %.0f", expected.spanSeconds(),
              expected.rms, got.spanSeconds(), got.rms);
        // Five frames of slack, as sound may start or end partway through a frame.
        QVERIFY2(std::abs(got.spanSeconds() - expected.spanSeconds()) <= 0.5,
                 "the recorded sound is not as long as the file's");
        QVERIFY2(got.rms > expected.rms * 0.5 && got.rms < expected.rms * 2.0,
                 "the recorded level differs from the file's");
    }
};

QTEST_GUILESS_MAIN(TestPulseRecord)
#include "tst_PulseRecord.moc"
