/*
 * Writes small WAV files into a temporary directory and reads them back through the sample reader
 * in two modes: strict when just a path is passed, tolerant when a sample limit follows it. The
 * table-driven test runs both modes over the same bytes, because a data size that is zero, too
 * large or odd must fail the first and still yield samples in the second. The other tests cover
 * skipping a foreign chunk, scaling to float and the error kind for a file that isn't there.
 */
#include "speech/AudioSampleReader.h"

#include "SpeechTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class AudioSampleReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsInBothModes_data();
    void readsInBothModes();
    void skipsOtherChunksWithPadding();
    void convertsExtremes();
    void missingFileIsAFileError();

private:
    QTemporaryDir m_dir;
};

void AudioSampleReaderTest::readsInBothModes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("strictCount"); // -1: invalidAudioData
    QTest::addColumn<int>("tolerantCount");
    const std::vector<int16_t> second(16000, 100);
    QTest::newRow("final header") << test::wavBytes(second) << 16000 << 16000;
    QTest::newRow("data size 0") << test::wavBytes(second, 0u) << -1 << 16000;
    QTest::newRow("data size beyond file") << test::wavBytes(second, 64000u) << -1 << 16000;
    // The appended byte makes the file really hold 32001 data bytes, so the odd size is the one
    // thing wrong with it. Tolerant mode still gets 32001 / 2 = 16000 whole samples.
    QByteArray odd = test::wavBytes(second, 32001u);
    odd.append('\x01');
    QTest::newRow("odd data size") << odd << -1 << 16000;
    QTest::newRow("stereo") << test::wavBytes(second, std::nullopt, 2) << -1 << -1;
    QTest::newRow("24-bit") << test::wavBytes(second, std::nullopt, 1, 24) << -1 << -1;
    QTest::newRow("48 kHz is fine") << test::wavBytes(second, std::nullopt, 1, 16, 48000) << 16000 << 16000;
    QTest::newRow("not RIFF") << QByteArray("RIFX0000WAVE") << -1 << -1;
    QTest::newRow("short") << QByteArray("RIFF") << -1 << -1;
}

void AudioSampleReaderTest::readsInBothModes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, strictCount);
    QFETCH(int, tolerantCount);
    const QString path = m_dir.filePath(QStringLiteral("%1.wav").arg(QTest::currentDataTag()));
    QVERIFY(test::writeFile(path, bytes));
    DefaultAudioSampleReader reader;
    const auto strict = reader.readSamples(path);
    const auto tolerant = reader.readSamples(path, std::numeric_limits<int64_t>::max());
    for (const auto &[result, expected] : {std::pair{&strict, strictCount}, std::pair{&tolerant, tolerantCount}}) {
        if (expected < 0) {
            QVERIFY(!result->ok());
            QCOMPARE(result->error().kind, LocalTranscriptionError::Kind::InvalidAudioData);
        } else {
            QVERIFY(result->ok());
            QCOMPARE(int(result->value().size()), expected);
        }
    }
}

void AudioSampleReaderTest::skipsOtherChunksWithPadding()
{
    // Offset 12 is just past "RIFF", the size and "WAVE". The literal below is split before "abc"
    // because a, b and c are hex digits and would join the \x00 escape; the explicit length 12
    // keeps the zero bytes.
    QByteArray bytes = test::wavBytes({1, 2, 3});
    // A LIST chunk with an odd body (3 bytes + pad) before "fmt ".
    bytes.insert(12, QByteArray("LIST\x03\x00\x00\x00" "abc" "\x00", 12));
    const QString path = m_dir.filePath(QStringLiteral("list.wav"));
    QVERIFY(test::writeFile(path, bytes));
    const auto r = DefaultAudioSampleReader().readSamples(path);
    QVERIFY(r.ok());
    QCOMPARE(r.value().size(), size_t(3));
}

void AudioSampleReaderTest::convertsExtremes()
{
    const QString path = m_dir.filePath(QStringLiteral("extremes.wav"));
    QVERIFY(test::writeFile(path, test::wavBytes({32767, -32768, -32767, 0})));
    // Full scale is 32767, so -32768 comes to slightly less than -1 and has to be limited to -1.0.
    // The limit of 3 leaves out the fourth sample.
    const auto r = DefaultAudioSampleReader().readSamples(path, 3);
    QVERIFY(r.ok());
    QCOMPARE(r.value(), (std::vector<float>{1.0f, -1.0f, -1.0f}));
}

void AudioSampleReaderTest::missingFileIsAFileError()
{
    const auto r = DefaultAudioSampleReader().readSamples(m_dir.filePath(QStringLiteral("none.wav")));
    QVERIFY(!r.ok());
    QCOMPARE(r.error().kind, LocalTranscriptionError::Kind::FileReadFailed);
}

QTEST_GUILESS_MAIN(AudioSampleReaderTest)
#include "tst_AudioSampleReader.moc"
