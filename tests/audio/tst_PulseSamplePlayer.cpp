// The audio-quality sample player against the private sound server of scripts/test-env: WAV
// bytes play into the default sink ("speakers"), stop() ends them, and what is not a playable
// WAV never reaches the server.
#include "PulseTestSupport.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseSamplePlayer.h"

#include <QtEndian>
#include <QTest>

#include <cmath>

using namespace qh;

namespace {

// WAV fields are little-endian, so the value is converted explicitly and the test bytes come out
// the same on any host.
QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Builds one RIFF chunk: id, size, body. An odd body gets a pad byte that the size leaves out: the
// 7 bytes of "INFOxyz" give size 7 but 16 bytes in all. claimedSize changes only the size field,
// never the body, which lets a row lie about its length.
QByteArray chunk(const QByteArray &id, const QByteArray &body, std::optional<quint32> claimedSize = std::nullopt)
{
    QByteArray out = id + le32(claimedSize.value_or(quint32(body.size()))) + body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray fmtBody(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    // Bytes per frame: 2 channels of 24 bits give 6, and at 48000 Hz a byte rate of 288000. The
    // division truncates, so mono with 4 bits gives 0.
    const quint16 block = quint16(channels * bits / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
}

// The RIFF size counts "WAVE" and the chunks, but not the 8 bytes of id and size before them,
// hence the 4.
QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

// `seconds` of a 440 Hz tone, 16-bit mono.
QByteArray tone(double seconds, quint32 rate = 16000)
{
    QByteArray samples;
    // 5.0 seconds at the default rate make 80000 samples, or 160000 bytes.
    const int count = int(seconds * rate);
    for (int i = 0; i < count; ++i)
        samples += le16(quint16(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    return riff(chunk("fmt ", fmtBody(1, 1, rate, 16)) + chunk("data", samples));
}

// The sinks that play a sample now, by name.
QStringList sinksPlayingSamples()
{
    // The sink-inputs listing names a sink by its index only, so the index-to-name map is built
    // first.
    QMap<QString, QString> sinkNames;
    for (const QString &line : test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split('\n')) {
        const QStringList fields = line.split('\t');
        if (fields.size() > 1)
            sinkNames.insert(fields[0], fields[1]);
    }
    QStringList sinks;
    QString sink;
    // The listing is read as a small state machine: a new "Sink Input #" block clears the sink,
    // "Sink:" sets it, and a matching media.name further down the block records it. Each matching
    // stream adds an entry, so two samples on one sink give two entries. An index missing from the
    // map is returned as it stands.
    for (const QString &raw : test::pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Sink Input #")))
            sink.clear();
        else if (line.startsWith(QLatin1String("Sink:")))
            sink = line.mid(5).trimmed();
        else if (line == QLatin1String("media.name = \"Dictation sample\""))
            sinks << sinkNames.value(sink, sink);
    }
    return sinks;
}

QString sinkState(const QString &name)
{
    for (const QString &line : test::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split('\n')) {
        const QStringList fields = line.split('\t');
        // The short listing is tab-separated with the name in field 1 and the state in field 4. A
        // sink that isn't listed yields an empty string.
        if (fields.size() > 4 && fields[1] == name)
            return fields[4];
    }
    return {};
}

} // namespace

class tst_PulseSamplePlayer : public QObject {
    Q_OBJECT

    std::shared_ptr<PulseConnection> m_connection;

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        auto connection = PulseConnection::create(QStringLiteral("Quillhaven tests"));
        QVERIFY(connection.ok());
        m_connection = *connection;
    }

    // Rows that aren't playable carry zeros in the last three columns; parse() returns before
    // comparing them.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("playable");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("seconds");
        using E = WavSample::Encoding;
        // 32000 bytes at 2 bytes per sample are 16000 samples, one second at 16 kHz.
        const QByteArray second16k(32000, '\0');
        QTest::newRow("16-bit mono, as recorded") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", second16k))
                                                  << true << int(E::S16LE) << 1 << 1.0;
        // 8000 bytes at 2 bytes per frame are 4000 frames, half a second at 8 kHz. Unsigned 8-bit
        // samples have their midpoint at 0x80, so this is silence.
        QTest::newRow("8-bit stereo") << riff(chunk("fmt ", fmtBody(1, 2, 8000, 8)) + chunk("data", QByteArray(8000, '\x80')))
                                      << true << int(E::U8) << 2 << 0.5;
        QTest::newRow("float") << riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", QByteArray(8000, '\0')))
                               << true << int(E::Float32LE) << 1 << 0.25;
        // The 22 counts the bytes after it: 2 + 4 + 2 + 14. The le16(1) among them repeats the tag
        // of the plain 16-bit rows, and the expected S24LE depends on the parser looking there.
        // 288000 bytes at 6 per frame are 48000 frames, one second.
        QByteArray extensible = fmtBody(0xFFFE, 2, 48000, 24) + le16(22) + le16(24) + le32(3) + le16(1)
            + QByteArray::fromHex("000000001000800000aa00389b71");
        QTest::newRow("extensible 24-bit") << riff(chunk("fmt ", extensible) + chunk("data", QByteArray(288000, '\0')))
                                           << true << int(E::S24LE) << 2 << 1.0;
        // The odd-sized first chunk makes the parser step over the pad byte; without that it would
        // look for "fmt " one byte too early.
        QTest::newRow("other chunks first") << riff(chunk("LIST", "INFOxyz") + chunk("fmt ", fmtBody(1, 1, 16000, 16))
                                                    + chunk("data", second16k))
                                            << true << int(E::S16LE) << 1 << 1.0;
        // A recording still being written claims more than there is: what is there plays.
        QTest::newRow("data shorter than claimed") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16))
                                                           + chunk("data", QByteArray(16000, '\0'), 0xFFFFFFFF))
                                                   << true << int(E::S16LE) << 1 << 0.5;
        QTest::newRow("compressed") << riff(chunk("fmt ", fmtBody(2, 1, 16000, 4)) + chunk("data", second16k))
                                    << false << 0 << 0 << 0.0;
        QTest::newRow("no channels") << riff(chunk("fmt ", fmtBody(1, 0, 16000, 16)) + chunk("data", second16k))
                                     << false << 0 << 0 << 0.0;
        // The same two chunks as in the first row, swapped: the format has to be known by the time
        // the data is met.
        QTest::newRow("data before fmt") << riff(chunk("data", second16k) + chunk("fmt ", fmtBody(1, 1, 16000, 16)))
                                         << false << 0 << 0 << 0.0;
        QTest::newRow("no data") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16))) << false << 0 << 0 << 0.0;
        // 30 bytes are the 12-byte RIFF header, the 8-byte chunk header and only 10 of the 16
        // format bytes.
        QTest::newRow("cut in the header") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16))).left(30) << false << 0 << 0 << 0.0;
        QTest::newRow("not a WAV") << QByteArray("ID3\x04 some other audio") << false << 0 << 0 << 0.0;
    }
    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, playable);
        QFETCH(int, encoding);
        QFETCH(int, channels);
        QFETCH(double, seconds);
        const std::optional<WavSample> sample = WavSample::parse(bytes);
        QCOMPARE(sample.has_value(), playable);
        if (!sample)
            return;
        QCOMPARE(int(sample->encoding), encoding);
        QCOMPARE(int(sample->channels), channels);
        QCOMPARE(sample->seconds(), seconds);
        // Matters most for the row claiming 0xFFFFFFFF bytes: the size has to be cut to the 16000
        // present, or a reader would run past the buffer.
        QVERIFY(sample->dataOffset + sample->dataSize <= bytes.size());
    }

    void playsIntoTheSpeakersUntilStopped()
    {
        PulseSamplePlayer player(m_connection);
        const Result<double> started = player.play(tone(5.0));
        // error() is read only on failure, because the message expression may be evaluated even
        // when the check passes.
        QVERIFY2(started.ok(), qPrintable(started.ok() ? QString() : started.error().detail));
        QCOMPARE(*started, 5.0);
        QVERIFY(player.isPlaying());
        QTRY_COMPARE(sinksPlayingSamples(), QStringList{QStringLiteral("speakers")});
        QTRY_COMPARE(sinkState(QStringLiteral("speakers")), QStringLiteral("RUNNING"));

        // A second sample replaces the first.
        QVERIFY(player.play(tone(5.0)).ok());
        // The helper lists one entry per stream, so a size of 1 means the first sample's stream is
        // gone and only its replacement remains.
        QTRY_COMPARE(sinksPlayingSamples().size(), 1);

        player.stop();
        QVERIFY(!player.isPlaying());
        QTRY_VERIFY(sinksPlayingSamples().isEmpty());
        player.stop(); // nothing left to stop
    }

    void playsOutAndLeavesTheSink()
    {
        PulseSamplePlayer player(m_connection);
        QVERIFY(player.play(tone(0.2)).ok());
        // stop() is never called here: the player has to notice by itself that the 0.2 seconds
        // have run out, and then its stream has to leave the server.
        QTRY_VERIFY(!player.isPlaying());
        QTRY_VERIFY(sinksPlayingSamples().isEmpty());
    }

    void unplayableBytesNeverReachTheServer()
    {
        PulseSamplePlayer player(m_connection);
        const Result<double> refused = player.play(QByteArray("not audio at all"));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error().code, QStringLiteral("sample_unreadable"));
        // Unlike the "no data" row above, the data chunk is present but empty. play() has to
        // refuse this too, though its error code is left open.
        const Result<double> silent = player.play(riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", {})));
        QVERIFY(!silent.ok());
        QVERIFY(!player.isPlaying());
        QVERIFY(sinksPlayingSamples().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_PulseSamplePlayer)
#include "tst_PulseSamplePlayer.moc"
