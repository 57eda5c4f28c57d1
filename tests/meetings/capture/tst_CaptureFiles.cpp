/*
 * Checks the parts that take captured audio from a callback to a finished segment, without a sound
 * device. A CaptureRing takes blocks and hands them out with stamps; a MeetingTrackWriter takes
 * samples with such stamps, brings them to 16 kHz, fills gaps, applies masks and writes a WAV and
 * a timing file; a MeetingClockMap turns timing anchors into times and back. Host times are plain
 * numbers and the WAV writer's clock is a variable, so no test waits for time to pass. Files go
 * into a temporary folder and are read back as bytes, which checks the disk and not just what a
 * writer reports.
 */
#include "audio/codec/FFmpegLibrary.h"
#include "audio/CaptureRing.h"
#include "meetings/capture/MeetingClockMap.h"
#include "meetings/capture/MeetingTrackWriter.h"
#include "meetings/capture/MeetingWAVWriter.h"
#include "audio/codec/MonoResampler.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace qh;

namespace {

// Records what a segment writer tells its sink, in order.
class RecordingSink final : public MeetingAudioSink {
public:
    // Holds a copy of the samples, so a chunk stays as the sink received it whatever the writer
    // does with its buffer afterwards.
    struct Chunk {
        int64_t start;
        uint64_t host;
        std::vector<float> samples;
    };
    std::vector<MeetingCaptureEvent> events;
    std::vector<Chunk> chunks;
    // Events and chunks are kept in separate lists, so this is what shows how they interleave,
    // such as filled silence arriving ahead of its gap event.
    QStringList order; // "event" / "samples"
    void receive(const MeetingCaptureEvent &e) override
    {
        events.push_back(e);
        order << QStringLiteral("event");
    }
    void append(MeetingTrack, int64_t, int64_t start, uint64_t host, const float *s, size_t n) override
    {
        chunks.push_back({start, host, std::vector<float>(s, s + n)});
        order << QStringLiteral("samples");
    }
};

// Opens the file anew for each call, so it can look at a WAV while its writer still has it open.
// What it returns is what has left the writer's own buffers by then.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Little-endian, as WAV sizes are. The cast to uint8_t comes first because a plain char of 0x80 or
// more may be negative and would set the higher bits as well. The tests read offset 4 (the RIFF
// size) and offset 40 (the data size).
uint32_t u32At(const QByteArray &b, int offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(b[offset + i])) << (8 * i);
    return v;
}

// The header takes 44 bytes and a mono 16-bit frame 2, so frame 3 is in bytes 50 and 51, low byte
// first.
int16_t sampleAt(const QByteArray &b, int64_t frame)
{
    return int16_t(uint16_t(uint8_t(b[int(44 + 2 * frame)])) | uint16_t(uint8_t(b[int(45 + 2 * frame)])) << 8);
}

// A stamp for a chunk that begins at position 0 of the samples passed along with it. A host time
// of 0 is used below for chunks that come without a time.
CaptureRing::Stamp stamp(uint32_t frames, uint64_t host, double rate = 16000)
{
    return CaptureRing::Stamp{0, host, 0, frames, rate};
}

} // namespace

class tst_CaptureFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Capacities are powers of two and at least 2: 0 and 1 go up to 2, 3 goes to 4, and an exact
    // power such as 262144 stays as it is.
    void ringSizesRoundUp_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("capacity");
        QTest::newRow("0") << 0 << 2;
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("3") << 3 << 4;
        QTest::newRow("1000") << 1000 << 1024;
        QTest::newRow("262144") << 262144 << 262144;
    }
    void ringSizesRoundUp()
    {
        QFETCH(int, requested);
        QFETCH(int, capacity);
        QCOMPARE(CaptureRing::roundedCapacity(size_t(requested)), size_t(capacity));
    }

    void ringDownMixesAndStamps()
    {
        // Room for 16 mono samples and 4 stamps. Both kinds of write end up in the same ring, so
        // the second stamp begins at position 2, where the first block's two frames ended.
        CaptureRing ring(16, 4);
        const float stereo[] = {0.5f, -0.5f, 0.5f, -0.5f};
        ring.writeBlock(stereo, 2, 2, 111, 7, 48000);
        const float a[] = {0.25f, 0.25f};
        // The buffer without data adds neither samples nor a channel. If it counted, the 0.25
        // would come out as 0.125.
        const CaptureRing::Buffer twoBuffers[] = {{a, 1}, {nullptr, 1}};
        ring.write(twoBuffers, 2, 222, 9, 44100);
        std::vector<float> out;
        const auto stamps = ring.read(out);
        QCOMPARE(out, (std::vector<float>{0, 0, 0.25f, 0.25f}));
        QCOMPARE(stamps.size(), size_t(2));
        QCOMPARE(stamps[0], (CaptureRing::Stamp{0, 111, 7, 2, 48000}));
        QCOMPARE(stamps[1], (CaptureRing::Stamp{2, 222, 9, 2, 44100}));
        // Nothing new: no stamps and an empty array.
        QVERIFY(ring.read(out).empty());
        QVERIFY(out.empty());
    }

    void ringDropsWholeCallbacks()
    {
        // Eight samples and two stamps: small enough for either limit to be reached within a few
        // writes.
        CaptureRing ring(8, 2);
        std::vector<float> ones(6, 1.0f);
        ring.writeBlock(ones.data(), 6, 1, 1, 0, 16000);
        ring.writeBlock(ones.data(), 3, 1, 2, 0, 16000); // 6 + 3 > 8: dropped whole
        // Drops are counted in frames, not callbacks. The head stays at 6, so no part of the
        // refused block was stored.
        QCOMPARE(ring.dropped(), uint64_t(3));
        QCOMPARE(ring.head(), uint64_t(6));
        ring.writeBlock(ones.data(), 0, 1, 3, 0, 16000); // nothing but the callback time
        QCOMPARE(ring.lastCallback(), uint64_t(3));
        // Six and two fill the eight samples exactly, and this is the second stamp. The ring may
        // be used to its last sample; no slot is kept free.
        ring.writeBlock(ones.data(), 2, 1, 4, 0, 16000);
        ring.writeBlock(ones.data(), 0, 1, 5, 0, 16000);
        // The stamp ring (2) is full now.
        std::vector<float> two(2, 0.5f);
        // A block without frames needs no stamp, so a full stamp ring does not turn it into a drop
        // and the count stays at 3.
        ring.writeBlock(two.data(), 0, 1, 6, 0, 16000);
        QCOMPARE(ring.dropped(), uint64_t(3));
        std::vector<float> out;
        QCOMPARE(ring.read(out).size(), size_t(2));
        QCOMPARE(out.size(), size_t(8));
        // Positions wrap: many times the capacity behaves like a fresh ring.
        for (int round = 0; round < 100; ++round) {
            // A hundred rounds of three frames push 300 samples through a ring of eight. Since 3
            // does not divide 8, blocks also lie across the end of the storage and have to come
            // out in one piece.
            const float v = float(round);
            const float block[] = {v, v, v};
            ring.writeBlock(block, 3, 1, uint64_t(round), 0, 16000);
            const auto stamps = ring.read(out);
            QCOMPARE(stamps.size(), size_t(1));
            QCOMPARE(out, (std::vector<float>{v, v, v}));
        }
        ring.writeBlock(ones.data(), 4, 1, 1, 0, 16000);
        // Discarding takes the stamps along with the samples. If either stayed behind, the read
        // below would return two stamps or the four ones ahead of the two halves.
        ring.discardAll();
        ring.writeBlock(two.data(), 2, 1, 1, 0, 16000);
        QCOMPARE(ring.read(out).size(), size_t(1));
        QCOMPARE(out, two);
    }

    // The stamp ring fills before the samples do: a callback that would need a stamp beyond it is
    // dropped whole, as one that does not fit the samples is, and never overwrites a stamp the
    // reader has not taken.
    void ringDropsACallbackWhenTheStampsAreFull()
    {
        CaptureRing ring(64, 2);
        const float a[] = {0.1f, 0.1f};
        const float b[] = {0.2f, 0.2f};
        const float c[] = {0.3f, 0.3f, 0.3f};
        ring.writeBlock(a, 2, 1, 10, 0, 16000);
        ring.writeBlock(b, 2, 1, 20, 2, 16000);
        ring.writeBlock(c, 3, 1, 30, 4, 16000); // room for the samples, none for a third stamp
        QCOMPARE(ring.dropped(), uint64_t(3));
        QCOMPARE(ring.head(), uint64_t(4));
        // The time of the last callback moves on even when its samples are dropped, so it tells
        // that callbacks still arrive and not that audio was stored.
        QCOMPARE(ring.lastCallback(), uint64_t(30));
        std::vector<float> out;
        const auto stamps = ring.read(out);
        QCOMPARE(stamps.size(), size_t(2));
        QCOMPARE(stamps[0], (CaptureRing::Stamp{0, 10, 0, 2, 16000}));
        QCOMPARE(stamps[1], (CaptureRing::Stamp{2, 20, 2, 2, 16000}));
        QCOMPARE(out, (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f}));
        // Read, the stamps have room again: the next callback is stored whole.
        ring.writeBlock(c, 3, 1, 40, 7, 16000);
        // The position continues at 4, since dropped frames take up none, while the caller's own
        // counter stands at 7. The difference of 3 is the number of frames lost between the two
        // reads.
        QCOMPARE(ring.read(out), (std::vector<CaptureRing::Stamp>{{4, 40, 7, 3, 16000}}));
        QCOMPARE(out, (std::vector<float>{0.3f, 0.3f, 0.3f}));
        QCOMPARE(ring.dropped(), uint64_t(3));
    }

    // Several buffers (non-interleaved channels) are summed over those that have data and scaled
    // by the channels they hold together, not by the number of buffers; none with data is silence.
    void ringDownMixesSeveralBuffers_data()
    {
        // The expected values tell the possible divisors apart. In layout 1, 0.2 + 0.4 + 0.6 is
        // 1.2, which over three channels is 0.4 but over two buffers would be 0.6. In layout 2,
        // 0.6 - 0.5 is 0.1, over two channels 0.05; the four channels of the buffer without data
        // must not be counted.
        QTest::addColumn<int>("layout");
        QTest::addColumn<float>("expected");
        QTest::newRow("two mono buffers, left and right") << 0 << 0.0f;
        QTest::newRow("a stereo buffer and a mono one: the mean of three") << 1 << 0.4f;
        QTest::newRow("a channel count of 0 counts as one; a buffer without data none") << 2 << 0.05f;
        QTest::newRow("no buffer with data: silence, still stamped") << 3 << 0.0f;
    }
    void ringDownMixesSeveralBuffers()
    {
        QFETCH(int, layout);
        QFETCH(float, expected);
        const float left[] = {0.5f, 0.5f};
        const float right[] = {-0.5f, -0.5f};
        const float stereo[] = {0.2f, 0.4f, 0.2f, 0.4f};
        const float mono[] = {0.6f, 0.6f};
        std::vector<CaptureRing::Buffer> buffers;
        switch (layout) {
        case 0: buffers = {{left, 1}, {right, 1}}; break;
        case 1: buffers = {{stereo, 2}, {mono, 1}}; break;
        case 2: buffers = {{mono, 0}, {nullptr, 4}, {right, 0}}; break;
        default: buffers = {{nullptr, 2}, {nullptr, 1}}; break;
        }
        CaptureRing ring(16, 4);
        ring.write(buffers, 2, 5, 0, 48000);
        std::vector<float> out;
        QCOMPARE(ring.read(out), (std::vector<CaptureRing::Stamp>{{0, 5, 0, 2, 48000}}));
        QCOMPARE(out.size(), size_t(2));
        // Compared with a tolerance because values such as 0.2 and 0.6 have no exact float, so the
        // mean can be off in its last digits.
        for (float v : out)
            QVERIFY2(std::abs(v - expected) < 1e-6f, qPrintable(QString::number(v)));
    }

    void wavWriterLayoutAndConversion()
    {
        QTemporaryDir dir;
        double now = 100;
        // The "sub" folder does not exist yet, so creating the writer has to create it too. The 5
        // is the header interval in seconds, measured on the clock that returns `now`.
        const QString path = dir.filePath(QStringLiteral("sub/microphone-0001.wav"));
        auto writer = MeetingWAVWriter::create(path, 5, 60, [&] { return now; });
        QVERIFY(writer);
        const QByteArray fresh = readAll(path);
        // A file that has just been created already holds a complete 44-byte header for zero
        // samples, so it can be read as a WAV even if nothing is ever appended.
        QCOMPARE(fresh.toHex(), QByteArray("52494646"
                                           "24000000"
                                           "57415645"
                                           "666d7420"
                                           "10000000"
                                           "0100"
                                           "0100"
                                           "803e0000"
                                           "007d0000"
                                           "0200"
                                           "1000"
                                           "64617461"
                                           "00000000"));
        // Neither the group nor others may read a recording.
        QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        const float samples[] = {1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f, -5.0f, 0.99999f, -0.5f, 0.5f};
        // Samples are limited to -1 to 1, multiplied by 32767 and cut toward zero: 0.5 gives
        // 16383.5 and so 16383, 0.99999 gives 32766. Both 2.0 and NaN end at 32767, and -5.0 at
        // -32767, not -32768.
        const int16_t expected[] = {32767, 32767, 32767, -32767, -32767, 32766, -16383, 16383};
        QVERIFY((*writer)->append(samples, 8));
        const QByteArray bytes = readAll(path);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(sampleAt(bytes, i), expected[i]);
        // Within the header interval the sizes still say nothing was written.
        QCOMPARE(u32At(bytes, 4), 36u);
        QCOMPARE(u32At(bytes, 40), 0u);
        // Nothing happens for an empty append, even when the interval has passed.
        now += 10;
        QVERIFY((*writer)->append(samples, 0));
        QCOMPARE(u32At(readAll(path), 40), 0u);
        QVERIFY((*writer)->append(samples, 2));
        // The empty append did not use up the refresh that was due, so this one does it. Eight and
        // two samples are 20 bytes, and the RIFF size is 36 more than that.
        QCOMPARE(u32At(readAll(path), 40), 20u);
        QCOMPARE(u32At(readAll(path), 4), 56u);

        // A zero fill is clipped to what was written and never grows the file.
        QVERIFY((*writer)->zeroFill(-10, 1'000'000'000));
        const QByteArray zeroed = readAll(path);
        QCOMPARE(zeroed.size(), 44 + 20);
        // The range began before the file and ended far past it; the ten frames that exist are
        // silenced and the header is left alone.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(sampleAt(zeroed, i), int16_t(0));
    }

    // The header catches up at the first append a whole interval after its last write, not before.
    void wavHeaderRefreshesAtItsInterval_data()
    {
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("just short of it") << 4.999 << false;
        QTest::newRow("exactly the interval") << 5.0 << true;
    }

    void wavHeaderRefreshesAtItsInterval()
    {
        QFETCH(double, after);
        QFETCH(bool, refreshed);
        QTemporaryDir dir;
        double now = 100;
        const QString path = dir.filePath(QStringLiteral("system-0001.wav"));
        auto writer = MeetingWAVWriter::create(path, 5, 60, [&] { return now; });
        QVERIFY(writer);
        now += after;
        const float samples[1600] = {};
        QVERIFY((*writer)->append(samples, 1600));
        // The samples are in the file right after the append in both cases, 1600 of 2 bytes each.
        // It is the two size fields that lag behind, which is why a file cut off between refreshes
        // can hold more audio than its header says.
        QCOMPARE(readAll(path).size(), 44 + 3200);
        QCOMPARE(u32At(readAll(path), 40), refreshed ? 3200u : 0u);
        QCOMPARE(u32At(readAll(path), 4), refreshed ? 3236u : 36u);
    }

    void resamplerConvertsAcrossCalls()
    {
        // Equal rates need no conversion, so no converter is made.
        auto same = MonoResampler::create(16000, 16000);
        QVERIFY(same);
        QVERIFY(!(*same)->hasConverter());

        auto resampler = MonoResampler::create(48000, 16000);
        QVERIFY(resampler);
        QVERIFY((*resampler)->hasConverter());
        size_t produced = 0;
        for (int block = 0; block < 100; ++block) {
            for (int i = 0; i < 480; ++i)
                (*resampler)->pending.push_back(float(std::sin(2 * M_PI * 440 * (block * 480 + i) / 48000.0)) * 0.5f);
            // Each call takes all of `pending`, but the filter keeps some of it back, so a single
            // block need not give exactly 160 samples. The sum is what has to come out right.
            produced += (*resampler)->convert(false).size();
            QVERIFY((*resampler)->pending.empty());
        }
        // The end of the stream hands out what the filter still holds.
        const size_t held = (*resampler)->convert(true).size();
        QVERIFY(held > 0);
        produced += held;
        // One second in, one second out, give or take the filter's edge.
        QVERIFY2(std::abs(int(produced) - 16000) <= 32, qPrintable(QString::number(produced)));

        // The history carries across calls: 20 ms chunks give the same audio as one call.
        const auto tone = [](int i) { return float(std::sin(2 * M_PI * 440 * i / 48000.0)) * 0.5f; };
        auto whole = MonoResampler::create(48000, 16000);
        auto chunked = MonoResampler::create(48000, 16000);
        QVERIFY(whole && chunked);
        for (int i = 0; i < 48000; ++i)
            (*whole)->pending.push_back(tone(i));
        // One call with everything, ended at once, is the reference for the stream cut into a
        // hundred blocks. A converter that restarted its filter at each block would differ near
        // every seam.
        const std::vector<float> once = (*whole)->convert(true);
        std::vector<float> pieces;
        for (int block = 0; block < 100; ++block) {
            for (int i = 0; i < 480; ++i)
                (*chunked)->pending.push_back(tone(block * 480 + i));
            const std::vector<float> out = (*chunked)->convert(false);
            pieces.insert(pieces.end(), out.begin(), out.end());
        }
        const std::vector<float> rest = (*chunked)->convert(true);
        pieces.insert(pieces.end(), rest.begin(), rest.end());
        // Checked before the loop, which uses an index from one list in the other.
        QCOMPARE(pieces.size(), once.size());
        for (size_t i = 0; i < once.size(); ++i)
            QVERIFY2(std::abs(pieces[i] - once[i]) < 1e-4f, qPrintable(QString::number(i)));

        // A recording maps the resampler's two libraries, never the codecs (some 30 MB that
        // would stay for the process's life).
        QFile maps(QStringLiteral("/proc/self/maps"));
        // Lists what is mapped into this process at this moment. The converters above are still
        // alive here, so the two libraries of the resampler have to be in it.
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char *library : {"libavutil", "libswresample"})
            QVERIFY2(mapped.contains(library), library);
        for (const char *library : {"libavcodec", "libavformat", "libavfilter"})
            QVERIFY2(!mapped.contains(library), library);
    }

    // libswresample and libavutil stay open while a converter lives and close once none is left;
    // the next converter opens them again.
    void resamplerLibrariesCloseOnceUnused()
    {
        const auto mapped = [](const char *library) {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
        };
        auto first = MonoResampler::create(48000, 16000);
        auto second = MonoResampler::create(44100, 16000);
        QVERIFY(first && second);
        // Resets the unique_ptr inside the result, which destroys the converter; the result itself
        // still counts as a success. `second` keeps the libraries in use, so the call that follows
        // must leave them open, and converting still works afterwards.
        first->reset();
        ffmpeg::closeUnusedResampler();
        QVERIFY(ffmpeg::isResamplerLoaded());
        (*second)->pending.assign(4410, 0.25f);
        QVERIFY(!(*second)->convert(true).empty());
        second->reset();
        // The end of the last converter does not unload anything by itself. The libraries go when
        // closeUnusedResampler is called, which is checked both by its own flag and by the
        // process's memory map.
        QVERIFY(mapped("libswresample"));
        ffmpeg::closeUnusedResampler();
        QVERIFY(!ffmpeg::isResamplerLoaded());
        QVERIFY(!mapped("libswresample"));
        QVERIFY(!mapped("libavutil"));

        auto again = MonoResampler::create(48000, 16000);
        QVERIFY(again);
        QVERIFY(mapped("libswresample"));
        (*again)->pending.assign(4800, 0.25f);
        const std::vector<float> out = (*again)->convert(true);
        // 4800 samples at 48 kHz are 100 ms, or 1600 at 16 kHz, which shows that the reopened
        // library converts and is not merely loaded.
        QVERIFY2(std::abs(int(out.size()) - 1600) <= 32, qPrintable(QString::number(out.size())));
        again->reset();
        ffmpeg::closeUnusedResampler();
        QVERIFY(!mapped("libswresample"));
    }

    // A call with no new input hands out what is ready and keeps the converter's history:
    // the stream that follows is the same as without the call.
    void resamplerCallWithoutInputKeepsTheStream()
    {
        auto plain = MonoResampler::create(48000, 16000);
        auto polled = MonoResampler::create(48000, 16000);
        QVERIFY(plain && polled);
        std::vector<float> expected;
        std::vector<float> actual;
        for (int block = 0; block < 20; ++block) {
            for (int i = 0; i < 480; ++i) {
                const float x = float(std::sin(2 * M_PI * 440 * (block * 480 + i) / 48000.0)) * 0.5f;
                (*plain)->pending.push_back(x);
                (*polled)->pending.push_back(x);
            }
            for (const float y : (*plain)->convert(false))
                expected.push_back(y);
            for (const float y : (*polled)->convert(false))
                actual.push_back(y);
            // The second call of each round finds `pending` empty. It must not take that for the
            // end of the stream: flushing the filter here would change the samples of the next
            // block and the total length.
            for (const float y : (*polled)->convert(false))
                actual.push_back(y);
            QVERIFY((*polled)->pending.empty());
        }
        for (const float y : (*plain)->convert(true))
            expected.push_back(y);
        for (const float y : (*polled)->convert(true))
            actual.push_back(y);
        QCOMPARE(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(std::fabs(actual[i] - expected[i]) < 1e-6f, qPrintable(QString::number(i)));
    }

    void trackWriterAnchorsGapsAndRates()
    {
        QTemporaryDir dir;
        auto sink = std::make_shared<RecordingSink>();
        auto made = MeetingTrackWriter::create(MeetingTrack::System, 3, dir.path(), sink, {}, false);
        QVERIFY(made);
        // Refers to the writer owned by `made`, which has to outlive it.
        MeetingTrackWriter &w = **made;
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("system-0003.wav"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("system-0003.timing"))));
        // The segment is announced while the writer is being created, before any samples. The
        // number 3 also gives the files their names, padded to four digits.
        QCOMPARE(sink->events.front(), MeetingCaptureEvent::segmentStarted(MeetingTrack::System, 3));

        const uint64_t H = 5'000'000'000;
        // Half a second at 16 kHz, so the three chunks stand at frames 0, 8000 and 16000. The
        // value append returns is the number of stamps it took.
        std::vector<float> block(8000, 0.1f);
        // Frame 0 anchors; the next chunk (8000) does not; 16000 does.
        QCOMPARE(*w.append(block.data(), block.size(), {stamp(8000, H)}), size_t(1));
        QCOMPARE(*w.append(block.data(), block.size(), {stamp(8000, H + 500'000'000)}), size_t(1));
        QCOMPARE(*w.append(block.data(), block.size(), {stamp(8000, H + 1'000'000'000)}), size_t(1));
        QCOMPARE(w.anchors(), (std::vector<MeetingTimingAnchor>{{0, H}, {16000, H + 1'000'000'000}}));

        // 15 ms late with 10 ms chunks is jitter (threshold 20 ms); 25 ms late fills 400 frames.
        std::vector<float> ten(160, 0.2f);
        // The time at which the next chunk is due: three chunks of half a second after H.
        uint64_t next = H + 1'500'000'000;
        QCOMPARE(*w.append(ten.data(), ten.size(), {stamp(160, next + 15'000'000)}), size_t(1));
        QCOMPARE(w.gapFrames(), int64_t(0));
        // The clock follows the late chunk, so the next one is due 10 ms after that chunk's actual
        // time. Small delays therefore do not add up to a gap. The 25 ms that come on top now are
        // 400 frames at 16 kHz.
        next += 15'000'000 + 10'000'000;
        QCOMPARE(*w.append(ten.data(), ten.size(), {stamp(160, next + 25'000'000)}), size_t(1));
        QCOMPARE(w.gapFrames(), int64_t(400));
        QCOMPARE(sink->events.back(), MeetingCaptureEvent::gapFilled(MeetingTrack::System, 3, 400));
        // The silence reaches the sink before the event.
        QCOMPARE(sink->order.mid(sink->order.size() - 3), (QStringList{QStringLiteral("samples"), QStringLiteral("event"), QStringLiteral("samples")}));
        // An earlier host time never makes a gap.
        QCOMPARE(*w.append(ten.data(), ten.size(), {stamp(160, H)}), size_t(1));
        QCOMPARE(w.gapFrames(), int64_t(400));

        // A change of rate drains the old converter first; drained samples carry no anchor.
        std::vector<float> at48(4800, 0.3f);
        const size_t anchorsBefore = w.anchors().size();
        QCOMPARE(*w.append(at48.data(), at48.size(), {stamp(4800, 0, 48000)}), size_t(1));
        std::vector<float> at44(4410, 0.3f);
        QCOMPARE(*w.append(at44.data(), at44.size(), {stamp(4410, 0, 44100)}), size_t(1));
        QCOMPARE(w.anchors().size(), anchorsBefore);

        // More than 60 s later: the stamps from there on are left for a new segment.
        std::vector<float> two(320, 0.1f);
        const uint64_t base = H + 10'000'000; // where the earlier chunk left the clock
        QCOMPARE(*w.append(two.data(), 160, {stamp(160, base)}), size_t(1));
        // Two stamps go in and one is taken. The first chunk ends at base + 20 ms, so the second
        // would leave a gap of 70.98 s, and the caller keeps it for the next segment.
        QCOMPARE(*w.append(two.data(), two.size(), {stamp(160, base + 10'000'000), stamp(160, base + 71'000'000'000)}), size_t(1));
        QVERIFY(w.needsNewSegment());

        const int64_t written = w.sampleCount();
        auto closed = w.close();
        QVERIFY(closed);
        // Closing returns the frames written and how many of them were filled in as silence. The
        // count does not change, since the last chunks came at 16 kHz and left no converter with
        // samples to drain.
        QCOMPARE(closed->first, written);
        QCOMPARE(closed->second, int64_t(400));
        QCOMPARE(sink->events.back(), MeetingCaptureEvent::segmentEnded(MeetingTrack::System, 3, written));
        const QByteArray wav = readAll(dir.filePath(QStringLiteral("system-0003.wav")));
        QCOMPARE(int64_t(wav.size()), 44 + 2 * written);
        // Closing brings the header up to date whatever the interval, so the sizes now agree with
        // the file's length.
        QCOMPARE(int64_t(u32At(wav, 40)), 2 * written);
        auto anchors = MeetingTrackWriter::readTimingFile(dir.filePath(QStringLiteral("system-0003.timing")));
        QVERIFY(anchors);
        QCOMPARE(*anchors, w.anchors());
    }

    void trackWriterGapOfExactlySixtySecondsIsFilled()
    {
        QTemporaryDir dir;
        auto made = MeetingTrackWriter::create(MeetingTrack::Microphone, 1, dir.path(), {}, {}, false);
        QVERIFY(made);
        std::vector<float> chunk(160, 0.1f);
        QVERIFY((*made)->append(chunk.data(), 160, {stamp(160, 1'000'000'000)}));
        // The first chunk ends at 1.01 s, so this one is exactly 60 s late. The limit itself still
        // counts as a gap to fill: 60 times 16000 is 960000 frames of silence.
        QCOMPARE(*(*made)->append(chunk.data(), 160, {stamp(160, 1'010'000'000 + 60'000'000'000)}), size_t(1));
        QCOMPARE((*made)->gapFrames(), int64_t(960000));
        QVERIFY(!(*made)->needsNewSegment());
    }

    // Past the longest gap a segment fills with silence the stamps wait for the next segment:
    // nothing of them is written here.
    void trackWriterGapOfSixtyOneSecondsAsksForANewSegment()
    {
        QTemporaryDir dir;
        auto made = MeetingTrackWriter::create(MeetingTrack::Microphone, 1, dir.path(), {}, {}, false);
        QVERIFY(made);
        std::vector<float> chunk(160, 0.1f);
        QVERIFY((*made)->append(chunk.data(), 160, {stamp(160, 1'000'000'000)}));
        // Zero stamps taken means the whole chunk is still the caller's. The sample count below
        // stays at the 160 of the first chunk, so no silence was written either.
        QCOMPARE(*(*made)->append(chunk.data(), 160, {stamp(160, 1'010'000'000 + 61'000'000'000)}), size_t(0));
        QVERIFY((*made)->needsNewSegment());
        QCOMPARE((*made)->gapFrames(), int64_t(0));
        QCOMPARE((*made)->sampleCount(), int64_t(160));
    }

    // Chunks shorter than 5 ms still allow 10 ms of jitter before a gap is filled.
    void trackWriterShortChunksAllowTenMillisecondsOfJitter_data()
    {
        // A gap begins past twice the chunk's length, but not below 10 ms. For 2 ms chunks twice
        // the length would be 4 ms, and the 8 ms case would be filled. Once it counts as a gap all
        // of the lateness is filled, not just the part above the limit: 12 ms are 192 frames.
        QTest::addColumn<uint64_t>("lateNanos");
        QTest::addColumn<int64_t>("gapFrames");
        QTest::newRow("8 ms late: jitter") << uint64_t(8'000'000) << int64_t(0);
        QTest::newRow("12 ms late: a gap") << uint64_t(12'000'000) << int64_t(192);
    }
    void trackWriterShortChunksAllowTenMillisecondsOfJitter()
    {
        QFETCH(uint64_t, lateNanos);
        QFETCH(int64_t, gapFrames);
        QTemporaryDir dir;
        auto made = MeetingTrackWriter::create(MeetingTrack::Microphone, 1, dir.path(), {}, {}, false);
        QVERIFY(made);
        std::vector<float> twoMs(32, 0.1f);
        const uint64_t H = 1'000'000'000;
        QVERIFY((*made)->append(twoMs.data(), twoMs.size(), {stamp(32, H)}));
        QVERIFY((*made)->append(twoMs.data(), twoMs.size(), {stamp(32, H + 2'000'000 + lateNanos)}));
        QCOMPARE((*made)->gapFrames(), gapFrames);
    }

    // A mask ended at a time before its start covers nothing: its end is its start.
    void trackWriterMaskEndedBeforeItBeganIsEmpty()
    {
        QTemporaryDir dir;
        auto sink = std::make_shared<RecordingSink>();
        auto made = MeetingTrackWriter::create(MeetingTrack::Microphone, 1, dir.path(), sink, {}, false);
        QVERIFY(made);
        MeetingTrackWriter &w = **made;
        const uint64_t H = 1'000'000'000;
        std::vector<float> second(16000, 0.5f);
        // Three seconds of audio, frames 0 to 47999, with H at frame 0.
        for (int s = 0; s < 3; ++s)
            QVERIFY(w.append(second.data(), second.size(), {stamp(16000, H + uint64_t(s) * 1'000'000'000)}));
        QCOMPARE(*w.beginMask(H + 2'000'000'000), int64_t(32000));
        // H + 1 s is frame 16000, before the mask's start at 32000. The end is raised to the
        // start, so the range stays in order and has no length.
        QCOMPARE(*w.endMask(H + 1'000'000'000), (std::pair<int64_t, int64_t>{32000, 32000}));
        QCOMPARE(sink->events.back(), MeetingCaptureEvent::maskEnded(MeetingTrack::Microphone, 1, 32000, 32000));
        QVERIFY(w.append(second.data(), second.size(), {stamp(16000, H + 3'000'000'000)}));
        QCOMPARE(sink->chunks.back().samples[0], 0.5f); // what comes after is not silenced
    }

    void trackWriterMasks()
    {
        QTemporaryDir dir;
        auto sink = std::make_shared<RecordingSink>();
        auto made = MeetingTrackWriter::create(MeetingTrack::Microphone, 1, dir.path(), sink, {}, false);
        QVERIFY(made);
        MeetingTrackWriter &w = **made;
        const uint64_t H = 1'000'000'000;
        std::vector<float> second(16000, 0.5f);
        // Four chunks of one second, 64000 frames in all, each due exactly when the one before it
        // ends, so no gaps shift the frame numbers.
        for (int s = 0; s < 4; ++s)
            QVERIFY(w.append(second.data(), second.size(), {stamp(16000, H + uint64_t(s) * 1'000'000'000)}));
        // A mask begun two seconds in the past silences the last 32000 frames already written.
        auto start = w.beginMask(H + 2'000'000'000);
        QVERIFY(start);
        QCOMPARE(*start, int64_t(32000));
        // Asking again with an earlier time does not move the start back to frame 0.
        QCOMPARE(*w.beginMask(H), int64_t(32000)); // already open: same start
        QCOMPARE(sink->events.back(), MeetingCaptureEvent::maskBegan(MeetingTrack::Microphone, 1, 32000));
        // Ending beyond the written frames silences later chunks up to that frame only.
        const auto range = w.endMask(H + 4'500'000'000);
        QVERIFY(range);
        QCOMPARE(*range, (std::pair<int64_t, int64_t>{32000, 72000}));
        // With no mask open there is nothing to end, which is an error and not an empty range.
        QVERIFY(!w.endMask(H));
        QVERIFY(w.append(second.data(), second.size(), {stamp(16000, H + 4'000'000'000)}));
        QVERIFY(w.close());
        const QByteArray wav = readAll(dir.filePath(QStringLiteral("microphone-0001.wav")));
        // The four frames on either side of both edges: the start is inside the mask and the end
        // is outside it, so 32000 to 71999 are silent.
        QCOMPARE(sampleAt(wav, 31999), int16_t(16383));
        QCOMPARE(sampleAt(wav, 32000), int16_t(0));
        QCOMPARE(sampleAt(wav, 71999), int16_t(0));
        QCOMPARE(sampleAt(wav, 72000), int16_t(16383));
        // The sink saw the samples as written (masked).
        QCOMPARE(sink->chunks.back().samples[7999], 0.0f);
        QCOMPARE(sink->chunks.back().samples[8000], 0.5f);

        // A segment opened under an open mask starts masked.
        auto masked = MeetingTrackWriter::create(MeetingTrack::Microphone, 2, dir.path(), sink, {}, true);
        QVERIFY(masked);
        // The mask is announced after its segment, so a sink knows the segment that the mask's
        // frame 0 refers to.
        QCOMPARE(sink->events[sink->events.size() - 2], MeetingCaptureEvent::segmentStarted(MeetingTrack::Microphone, 2));
        QCOMPARE(sink->events.back(), MeetingCaptureEvent::maskBegan(MeetingTrack::Microphone, 2, 0));
        QVERIFY((*masked)->append(second.data(), second.size(), {stamp(16000, H)}));
        QCOMPARE(sink->chunks.back().samples[15999], 0.0f);
    }

    void timingFileReader()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.timing"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two whole records of 16 bytes and half of a third, as a process that dies while writing
        // may leave. The reader keeps the whole ones and ignores the rest.
        f.write(QByteArray::fromHex("0100000000000000" "0200000000000000" "ffffffffffffffff" "ffffffffffffffff" "0102030405060708"));
        f.close();
        auto anchors = MeetingTrackWriter::readTimingFile(path);
        QVERIFY(anchors);
        QCOMPARE(*anchors, (std::vector<MeetingTimingAnchor>{{1, 2}, {-1, std::numeric_limits<uint64_t>::max()}}));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(15, '\1'));
        f.close();
        // One byte short of a record gives an empty list, whereas a missing file is an error, so a
        // caller can tell the two apart.
        QVERIFY(MeetingTrackWriter::readTimingFile(path)->empty());
        QVERIFY(!MeetingTrackWriter::readTimingFile(dir.filePath(QStringLiteral("missing.timing"))));
    }

    void clockMap()
    {
        // Without anchors the map runs from the start time given at the nominal rate: frame 16000
        // is one second after 7 s. The other direction takes seconds counted from that same start,
        // so 1.5 is frame 24000.
        const MeetingClockMap none({}, 7'000'000'000, 480000, 16000, 5e6);
        QCOMPARE(none.hostNanos(16000), 8e9);
        QCOMPARE(none.frame(1.5), int64_t(24000));

        const MeetingClockMap pair({{0, 1'000'000'000}, {16000, 2'000'000'000}}, 0, 480000, 16000, 5e6);
        // Halfway between the anchors gives the time halfway between theirs. Frame 32000 lies past
        // the last one and continues the line through the pair.
        QCOMPARE(pair.hostNanos(8000), 1.5e9);
        QCOMPARE(pair.hostNanos(32000), 3.0e9);

        std::vector<MeetingTimingAnchor> seven;
        // One anchor per second, with the fourth 10 ms late. That is beyond the tolerance of 5e6
        // ns, so it is left out and the other six stay.
        for (int i = 0; i < 7; ++i)
            seven.push_back({int64_t(i) * 16000, uint64_t(i) * 1'000'000'000 + (i == 3 ? 10'000'000 : 0)});
        const MeetingClockMap filtered(seven, 0, 480000, 16000, 5e6);
        QCOMPARE(filtered.anchors().size(), size_t(6));
        for (const auto &a : filtered.anchors())
            QVERIFY(a.frame != 48000);

        // With three anchors and the middle one 10 ms off the line through the other two, the list
        // is kept whole.
        const MeetingClockMap allBad({{0, 0}, {16000, 1'010'000'000}, {32000, 2'000'000'000}}, 0, 480000, 16000, 5e6);
        QCOMPARE(allBad.anchors().size(), size_t(3));

        const MeetingClockMap sameFrame({{0, 100}, {0, 600}}, 0, 480000, 16000, 5e6);
        // Two anchors on one frame give no distance to divide by. It is taken as one frame, so the
        // 500 ns between them become the slope, and ten frames add 5000.
        QCOMPARE(sameFrame.hostNanos(10), 100.0 + 5000);

        const MeetingClockMap unsorted({{16000, 2}, {0, 1}, {0, 3}}, 0, 480000, 16000, 5e6);
        // Anchors are put in order of their frames, and two on the same frame both stay.
        QCOMPARE(unsorted.anchors(), (std::vector<MeetingTimingAnchor>{{0, 1}, {0, 3}, {16000, 2}}));

        // Frames of a time between anchors follow the pair around it.
        QCOMPARE(pair.frame(1.25), int64_t(4000));
        // Half a second is before the first anchor, which is at 1 s. The line is continued
        // backwards and the result is not raised to 0, so it is the caller's part to handle a
        // negative frame.
        QCOMPARE(pair.frame(0.5), int64_t(-8000));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_CaptureFiles)
#include "tst_CaptureFiles.moc"
