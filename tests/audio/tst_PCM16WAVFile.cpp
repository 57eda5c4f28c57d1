/*
 * Checks reading and repairing of 16-bit mono WAV files against files built byte by byte. The
 * helpers assemble chunks into a byte array, write() stores it under a new name, and the reader or
 * the repair then works on that path. The size fields in the fixtures are left at 0, so a correct
 * sample count has to come from the file's length. The table covers chunk order, padding, refused
 * formats and how far in the data chunk may begin.
 */
#include "audio/PCM16WAVFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Kind = PCM16WAVFile::ReadError::Kind;

namespace {

// WAV numbers are stored with the low byte first, whatever the machine's own order: 16000 (0x3E80)
// becomes 80 3E.
void le16(QByteArray &b, uint16_t v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void le32(QByteArray &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// The defaults describe an accepted file, and a row overrides what it wants refused. The chunk
// takes 24 bytes, 8 of header and 16 of fields; by default the byte rate is 32000 and a frame is 2
// bytes.
QByteArray fmtChunk(uint16_t tag = 1, uint16_t channels = 1, uint16_t bits = 16, uint32_t rate = 16000)
{
    QByteArray b("fmt ");
    le32(b, 16);
    le16(b, tag);
    le16(b, channels);
    le32(b, rate);
    le32(b, rate * channels * bits / 8);
    le16(b, channels * bits / 8);
    le16(b, bits);
    return b;
}

// With just the default format chunk, the samples start at byte 12 + 24 + 8 = 44.
QByteArray wav(const QByteArray &chunks, const QByteArray &samples, uint32_t declaredData = 0)
{
    QByteArray b("RIFF");
    le32(b, 0);
    b.append("WAVE");
    b.append(chunks);
    b.append("data");
    le32(b, declaredData);
    b.append(samples);
    return b;
}

} // namespace

class TestPCM16WAVFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString write(const QByteArray &bytes)
    {
        // Counting up gives every fixture a file of its own, so a test can hold several at once.
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("f%1.wav").arg(++n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture");
        f.write(bytes);
        return path;
    }

private Q_SLOTS:
    void header_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");          // -1: accepted
        QTest::addColumn<qint64>("sampleCount");

        // 1001 bytes hold 500 whole samples, and the last byte is ignored.
        QTest::newRow("canonical, odd trailing byte") << wav(fmtChunk(), QByteArray(1001, 'x')) << -1 << qint64(500);
        QTest::newRow("growing file, data size 0") << wav(fmtChunk(), QByteArray(64, 0), 0) << -1 << qint64(32);
        QByteArray list("LIST");
        le32(list, 3);
        list.append("abc");
        // A chunk of odd size is followed by a padding byte that its size does not include. A
        // reader that forgot it would look for "data" one byte too early.
        list.append('\0');
        QTest::newRow("odd LIST chunk padded") << wav(fmtChunk() + list, QByteArray(4, 0)) << -1 << qint64(2);
        QByteArray filler("fill");
        le32(filler, 6000);
        filler.append(QByteArray(6000, 0));
        // The data header starts at byte 6044, so reading just the first few kilobytes would miss
        // it.
        QTest::newRow("long filler before data") << wav(fmtChunk() + filler, QByteArray(8, 0)) << -1 << qint64(4);
        // A file that ends right after the data header is a valid recording with no samples.
        QTest::newRow("ends at data offset") << wav(fmtChunk(), {}) << -1 << qint64(0);
        QTest::newRow("stereo") << wav(fmtChunk(1, 2), {}) << int(Kind::NotPCM16Mono) << qint64(0);
        QTest::newRow("8-bit") << wav(fmtChunk(1, 1, 8), {}) << int(Kind::NotPCM16Mono) << qint64(0);
        QTest::newRow("float") << wav(fmtChunk(3, 1, 32), {}) << int(Kind::NotPCM16Mono) << qint64(0);
        // The extensible tag is refused even though the other fields say 16-bit mono.
        QTest::newRow("extensible") << wav(fmtChunk(0xFFFE), {}) << int(Kind::NotPCM16Mono) << qint64(0);
        QByteArray dataFirst("RIFF");
        le32(dataFirst, 0);
        dataFirst.append("WAVEdata");
        le32(dataFirst, 0);
        dataFirst.append(fmtChunk());
        QTest::newRow("data before fmt") << dataFirst << int(Kind::MalformedHeader) << qint64(0);
        // The length is given because the literal contains zero bytes, at which the constructor
        // would otherwise stop. Eleven bytes are one short of the RIFF header.
        QTest::newRow("11 bytes") << QByteArray("RIFF\0\0\0\0WAV", 11) << int(Kind::MalformedHeader) << qint64(0);
        QByteArray rifx = wav(fmtChunk(), {});
        rifx[3] = 'X';
        QTest::newRow("RIFX") << rifx << int(Kind::MalformedHeader) << qint64(0);
        QByteArray huge("fill");
        le32(huge, 70000);
        huge.append(QByteArray(70000, 0));
        QTest::newRow("data header beyond 64 KiB") << wav(fmtChunk() + huge, {}) << int(Kind::MalformedHeader) << qint64(0);
        // The "data" chunk's header must end within the first 65,536 bytes: 12 + 24 for RIFF and
        // "fmt ", 8 + n for the filler, 8 for the header itself.
        const auto fill = [](int n) {
            QByteArray b("fill");
            le32(b, uint32_t(n));
            b.append(QByteArray(n, 0));
            return b;
        };
        // 65536 - 52 = 65484 filler bytes: 36 + 8 + 65484 + 8 is exactly 65536, which is still
        // accepted.
        QTest::newRow("data header ends at 64 KiB") << wav(fmtChunk() + fill(65536 - 52), QByteArray(4, 0)) << -1 << qint64(2);
        // Two bytes more and not one, since an odd filler would need a padding byte.
        QTest::newRow("data header ends 2 bytes past 64 KiB")
            << wav(fmtChunk() + fill(65538 - 52), QByteArray(4, 0)) << int(Kind::MalformedHeader) << qint64(0);
    }

    void header()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(qint64, sampleCount);
        auto header = PCM16WAVFile::readHeader(write(bytes));
        if (error >= 0) {
            QVERIFY(!header.ok());
            QCOMPARE(int(header.error().kind), error);
        } else {
            QVERIFY(header.ok());
            QCOMPARE(header->sampleCount, sampleCount);
            QCOMPARE(header->sampleRate, 16000u);
        }
    }

    void samplesAndRanges()
    {
        QByteArray samples;
        le16(samples, uint16_t(int16_t(-32768)));
        le16(samples, 16384);
        le16(samples, 32767);
        const QString path = write(wav(fmtChunk(), samples));
        auto all = PCM16WAVFile::readSamples(path, 0, 3);
        QVERIFY(all.ok());
        // The scale divides by 32767, so that 32767 gives 1.0. The lowest value would then be
        // -1.00003 and has to be held at -1.0.
        QCOMPARE(all->at(0), -1.0f);
        QVERIFY(qAbs(all->at(1) - 0.50002f) < 1e-4f);
        QCOMPARE(all->at(2), 1.0f);
        // The end of a range is exclusive: 2 to 3 is one sample.
        auto tail = PCM16WAVFile::readSamples(path, 2, 3);
        QVERIFY(tail.ok());
        QCOMPARE(tail->size(), size_t(1));
        // A range past the end is an error and is not cut down to the samples there are.
        QCOMPARE(PCM16WAVFile::readSamples(path, 0, 4).error().kind, Kind::RangeOutOfBounds);
        QCOMPARE(PCM16WAVFile::readSamples(path, -1, 1).error().kind, Kind::RangeOutOfBounds);

        const QString empty = write(wav(fmtChunk(), {}));
        QVERIFY(PCM16WAVFile::readSamples(empty, 0, 0)->empty());
        QCOMPARE(PCM16WAVFile::readSamples(empty, 0, 1).error().kind, Kind::RangeOutOfBounds);
        // A missing file fails even for an empty range, unlike an existing file without samples.
        QCOMPARE(PCM16WAVFile::readSamples(m_dir.filePath("missing.wav"), 0, 0).error().kind, Kind::IoFailure);
    }

    void repairFixesSizes()
    {
        const QString path = write(wav(fmtChunk(), QByteArray(1001, 1)));
        auto repaired = PCM16WAVFile::repairHeader(path);
        QVERIFY(repaired.ok());
        QCOMPARE(*repaired, qint64(500));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The file had 44 + 1001 bytes, and the repair also cuts off the half sample.
        QCOMPARE(bytes.size(), 1044);
        // Going through uchar keeps bytes of 0x80 and above from being extended with their sign.
        auto u32 = [&](int at) { return uint32_t(uchar(bytes[at])) | uint32_t(uchar(bytes[at + 1])) << 8 | uint32_t(uchar(bytes[at + 2])) << 16 | uint32_t(uchar(bytes[at + 3])) << 24; };
        // The RIFF size leaves out its own 8-byte header: 1044 - 8 = 1036. The data size at byte
        // 40 is the 1000 bytes of samples.
        QCOMPARE(u32(4), 1036u);
        QCOMPARE(u32(40), 1000u);
    }

    void repairRefusesFilesBeyondWavSizes()
    {
        // A sparse file just over 4 GiB: its sizes cannot be written without wrapping.
        const QString path = write(wav(fmtChunk(), QByteArray(4, 0)));
        QVERIFY(QFile::resize(path, qint64(UINT32_MAX) + 100));
        auto repaired = PCM16WAVFile::repairHeader(path);
        QVERIFY(!repaired.ok());
        QCOMPARE(repaired.error().kind, Kind::FileTooLarge);
        QCOMPARE(QFileInfo(path).size(), qint64(UINT32_MAX) + 100); // untouched
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(TestPCM16WAVFile)
#include "tst_PCM16WAVFile.moc"
