#include "dictation/live/LiveAudioPump.h"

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
    tap.writeBlock(block.data(), uint32_t(frames), 1, 0, 0, rate);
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
        QVERIFY2(std::abs(total - 16000) <= 2, qPrintable(QString::number(total)));
        QCOMPARE(m_collected->frames(), (total + 639) / 640); // full frames, then any remainder as one short frame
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
