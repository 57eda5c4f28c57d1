#include "dictation/live/LiveAudioPump.h"

#include "audio/CaptureRing.h"

#include <QTest>

#include <cmath>

using namespace qh;

namespace {

struct Collected {
    QList<LivePumpEvent> events;
    bool ended = false;
    qsizetype frames() const
    {
        return std::count_if(events.cbegin(), events.cend(),
                             [](const LivePumpEvent &e) { return e.kind == LivePumpEvent::Kind::Frame; });
    }
    qsizetype count(LivePumpEvent::Kind kind) const
    {
        return std::count_if(events.cbegin(), events.cend(), [kind](const LivePumpEvent &e) { return e.kind == kind; });
    }
};

void write(LiveTapRing &tap, int frames, double rate, float value = 0.25f)
{
    std::vector<float> block(size_t(frames), value);
    tap.ring().writeBlock(block.data(), uint32_t(frames), 1, 0, 0, rate);
}

} // namespace

class tst_LiveAudioPump : public QObject {
    Q_OBJECT

    QObject m_context;
    std::shared_ptr<LiveTapRing> m_tap;
    std::unique_ptr<LiveAudioPump> m_pump;
    std::shared_ptr<Collected> m_collected;

    void makePump(size_t capacity = 262144)
    {
        m_pump.reset();
        // Each pump reports into its own record: a late event of an earlier pump cannot leak in.
        m_collected = std::make_shared<Collected>();
        auto out = m_collected;
        m_tap = std::make_shared<LiveTapRing>(capacity, 1024);
        m_pump = std::make_unique<LiveAudioPump>(m_tap, &m_context);
        m_pump->events()->setConsumer([out](const LivePumpEvent &e) { out->events << e; }, [out] { out->ended = true; });
    }

private Q_SLOTS:
    void init() { makePump(); }
    void cleanup() { m_pump.reset(); }

    void pcmConversion()
    {
        const float samples[] = {1.5f, -1.5f, 0.5f, -0.5f, 0.0f};
        QByteArray out;
        LiveAudioPump::appendPcm16(samples, 5, out);
        auto at = [&](int i) { return qint16(quint16(quint8(out[2 * i])) | quint16(quint8(out[2 * i + 1])) << 8); };
        QCOMPARE(at(0), qint16(32767));
        QCOMPARE(at(1), qint16(-32767));
        QCOMPARE(at(2), qint16(16383));
        QCOMPARE(at(3), qint16(-16383));
        QCOMPARE(at(4), qint16(0));
    }

    // The recorder writes instant dictation's audio into the capture ring meetings use, of the
    // same size: stamped blocks (host time, rate), down-mixed to mono, the last callback kept.
    void tapIsTheCaptureRing()
    {
        LiveTapRing tap;
        LiveAudioTap &handOver = tap;
        auto *ring = dynamic_cast<CaptureRing *>(&handOver.ring());
        QVERIFY(ring);
        QCOMPARE(ring->capacity(), size_t(262144));
        QCOMPARE(ring->stampCapacity(), size_t(1024));
        const float stereo[] = {0.5f, -0.5f, 0.25f, 0.25f};
        handOver.ring().writeBlock(stereo, 2, 2, 42, 7, 48000);
        QCOMPARE(ring->lastCallback(), uint64_t(42));
        std::vector<float> samples;
        QCOMPARE(tap.drain(samples), (std::vector<LiveTapRing::Run>{{48000, 2}}));
        QCOMPARE(samples, (std::vector<float>{0.0f, 0.25f}));
        // Blocks of one rate make one run; a block at another rate starts the next.
        const float mono[] = {0.1f, 0.2f, 0.3f};
        handOver.ring().writeBlock(mono, 1, 1, 0, 0, 16000);
        handOver.ring().writeBlock(mono, 2, 1, 0, 0, 16000);
        handOver.ring().writeBlock(mono, 3, 1, 0, 0, 48000);
        QCOMPARE(tap.drain(samples), (std::vector<LiveTapRing::Run>{{16000, 3}, {48000, 3}}));
        QCOMPARE(samples.size(), size_t(6));
    }

    void sixteenKilohertzPassesThroughInFrames()
    {
        m_pump->start();
        write(*m_tap, 640, 16000);
        QTRY_COMPARE(m_collected->frames(), 1);
        QCOMPARE(m_collected->events.first().frame.size(), 1280);
        write(*m_tap, 300, 16000);
        m_tap->markStopped();
        QTRY_VERIFY(m_collected->ended);
        QCOMPARE(m_collected->frames(), 2);
        QCOMPARE(m_collected->events[1].frame.size(), 600); // the short last frame
        QCOMPARE(m_collected->events.last(), LivePumpEvent::finished(940));
    }

    void releaseWithNothingPending()
    {
        m_tap->markStopped(); // the timer never started: finish still drains and reports
        QTRY_VERIFY(m_collected->ended);
        QCOMPARE(m_collected->events, QList<LivePumpEvent>{LivePumpEvent::finished(0)});
    }

    void fortyEightKilohertzIsResampled()
    {
        m_pump->start();
        write(*m_tap, 48000, 48000); // one second
        m_tap->markStopped();
        QTRY_VERIFY(m_collected->ended);
        const qint64 total = m_collected->events.last().totalSamples;
        // One second in, one second out, give or take the converter's filter at the edges.
        QVERIFY2(std::abs(total - 16000) <= 32, qPrintable(QString::number(total)));
        QCOMPARE(m_collected->frames(), (total + 639) / 640); // full frames, then any remainder as one short frame
    }

    // From 48 kHz a tone above 16 kHz audio's 8 kHz limit is filtered out, not folded into the
    // speech band (kept every third sample, 12 kHz comes back as 4 kHz at full strength); one
    // inside the band passes at its strength.
    void resamplingFiltersWhatWouldFold_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("tone");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::newRow("48 kHz, 12 kHz tone") << 48000.0 << 12000.0 << 0.0 << 0.02;
        QTest::newRow("44.1 kHz, 10 kHz tone") << 44100.0 << 10000.0 << 0.0 << 0.02;
        QTest::newRow("48 kHz, 1 kHz tone") << 48000.0 << 1000.0 << 0.9 << 1.1;
    }
    void resamplingFiltersWhatWouldFold()
    {
        QFETCH(double, rate);
        QFETCH(double, tone);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        LiveResampler resampler(rate);
        QVERIFY(resampler.isBandLimited());
        std::vector<float> out;
        const int block = int(rate / 50); // the pump's 20 ms
        for (int b = 0; b < 50; ++b) {
            std::vector<float> in(static_cast<size_t>(block));
            for (int i = 0; i < block; ++i)
                in[size_t(i)] = float(0.5 * std::sin(2 * M_PI * tone * (b * block + i) / rate));
            const std::vector<float> converted = resampler.convert(in, false);
            out.insert(out.end(), converted.begin(), converted.end());
        }
        QVERIFY(out.size() > 8000);
        // The middle half, away from the filter's edges, against the input's strength.
        double energy = 0;
        const size_t from = out.size() / 4, to = out.size() * 3 / 4;
        for (size_t i = from; i < to; ++i)
            energy += double(out[i]) * out[i];
        const double strength = std::sqrt(energy / double(to - from)) / (0.5 / std::sqrt(2.0));
        QVERIFY2(strength >= lowest && strength <= highest, qPrintable(QString::number(strength)));
    }

    void stopThenReleaseEndsWithoutFinished()
    {
        m_pump->start();
        m_pump->stop();
        m_tap->markStopped();
        QTRY_VERIFY(m_collected->ended);
        QTest::qWait(30);
        QCOMPARE(m_collected->count(LivePumpEvent::Kind::Finished), 0);
    }

    void releaseThenStopStillFinishes()
    {
        m_tap->markStopped();
        m_pump->stop();
        QTRY_VERIFY(m_collected->ended);
        QCOMPARE(m_collected->count(LivePumpEvent::Kind::Finished), 1);
    }

    void degradedOnlyOnce()
    {
        makePump(1024);
        m_pump->start();
        write(*m_tap, 2000, 16000); // does not fit: dropped and counted
        write(*m_tap, 640, 16000);
        QTRY_VERIFY(m_collected->count(LivePumpEvent::Kind::Degraded) == 1);
        write(*m_tap, 4000, 16000); // overflow again
        write(*m_tap, 480, 48000);  // rate change
        m_tap->markStopped();
        QTRY_VERIFY(m_collected->ended);
        QCOMPARE(m_collected->count(LivePumpEvent::Kind::Degraded), 1);
    }

    // The device changes rate between two blocks that one pass takes together: each block is
    // converted from its own rate. The 16 kHz part passes through as it was written (0.25 is
    // 8,191), and a second at 48 kHz gives a second at 16 kHz, not three.
    void aRateChangeWithinOnePassConvertsEachPartAtItsRate_data()
    {
        QTest::addColumn<double>("firstRate");
        QTest::addColumn<int>("firstFrames");
        QTest::addColumn<double>("secondRate");
        QTest::addColumn<int>("secondFrames");
        QTest::addColumn<qint64>("expected"); // 16 kHz samples handed on, give or take the filter
        QTest::newRow("16 kHz, then 48 kHz") << 16000.0 << 640 << 48000.0 << 48000 << qint64(640 + 16000);
        QTest::newRow("48 kHz, then 16 kHz") << 48000.0 << 48000 << 16000.0 << 640 << qint64(16000 + 640);
    }
    void aRateChangeWithinOnePassConvertsEachPartAtItsRate()
    {
        QFETCH(double, firstRate);
        QFETCH(int, firstFrames);
        QFETCH(double, secondRate);
        QFETCH(int, secondFrames);
        QFETCH(qint64, expected);
        // No timer: the release's one pass takes both blocks.
        write(*m_tap, firstFrames, firstRate);
        write(*m_tap, secondFrames, secondRate);
        m_tap->markStopped();
        QTRY_VERIFY(m_collected->ended);
        const qint64 total = m_collected->events.last().totalSamples;
        QVERIFY2(std::abs(total - expected) <= 48, qPrintable(QString::number(total)));
        QCOMPARE(m_collected->count(LivePumpEvent::Kind::Degraded), 1); // the input changed
        QByteArray pcm;
        for (const LivePumpEvent &e : std::as_const(m_collected->events))
            pcm += e.frame;
        const auto at = [&](qsizetype i) { return qint16(quint16(quint8(pcm[2 * i])) | quint16(quint8(pcm[2 * i + 1])) << 8); };
        const qsizetype passed = firstRate == 16000 ? 0 : pcm.size() / 2 - 640;
        for (qsizetype i = passed; i < passed + 640; ++i)
            QCOMPARE(at(i), qint16(8191));
    }

    // A rate the converter refuses (above its 1 MHz bound): the audio is reported degraded
    // once, never sent unfiltered; a later tick at a rate it takes goes out again.
    void unconvertibleRateIsDegradedNotSent()
    {
        m_pump->start();
        write(*m_tap, 40000, 2000000.0);
        QTRY_COMPARE(m_collected->count(LivePumpEvent::Kind::Degraded), 1);
        QCOMPARE(m_collected->frames(), 0);
        write(*m_tap, 640, 16000);
        m_tap->markStopped();
        QTRY_VERIFY(m_collected->ended);
        QCOMPARE(m_collected->count(LivePumpEvent::Kind::Degraded), 1);
        QCOMPARE(m_collected->frames(), 1);
        QCOMPARE(m_collected->events.last(), LivePumpEvent::finished(640));
    }

    void eventsWaitForTheirConsumer()
    {
        LivePumpStream stream;
        stream.push(LivePumpEvent::ofFrame("ab"));
        stream.push(LivePumpEvent::finished(1));
        stream.end();
        QList<LivePumpEvent> seen;
        bool ended = false;
        stream.setConsumer([&](const LivePumpEvent &e) { seen << e; }, [&] { ended = true; });
        QCOMPARE(seen.size(), 2);
        QVERIFY(ended);
    }
};

QTEST_GUILESS_MAIN(tst_LiveAudioPump)
#include "tst_LiveAudioPump.moc"
