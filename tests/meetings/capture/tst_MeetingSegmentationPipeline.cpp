#include "meetings/capture/live/MeetingSegmentationPipeline.h"
#include "core/StoredJson.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Event = MeetingCaptureEvent;

namespace {

constexpr MeetingTrack kMic = MeetingTrack::Microphone;

// The level detector: loud samples are speech, silence is not.
std::unique_ptr<StreamingVAD> energy()
{
    return std::make_unique<EnergyStreamingVAD>();
}

struct Feed {
    MeetingSegmentationPipeline &pipeline;
    int64_t segment = 1;
    int64_t frame = 0;
    uint64_t host = 0;

    void seconds(double s, float level)
    {
        const auto n = int64_t(s * 16000);
        std::vector<float> chunk(320);
        for (int64_t done = 0; done < n; done += 320) {
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = (i % 2 ? level : -level);
            pipeline.append(kMic, segment, frame, host ? host + uint64_t(frame) * 62'500 : 0, chunk.data(), chunk.size());
            frame += 320;
        }
    }
};

std::vector<MeetingSegmentJob> jobs(MeetingSegmentationPipeline &pipeline)
{
    std::vector<MeetingSegmentJob> out;
    while (auto job = pipeline.segments()->tryNext())
        out.push_back(*job);
    return out;
}

} // namespace

class tst_MeetingSegmentationPipeline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cutsSegmentsAndLogsFrames()
    {
        QTemporaryDir dir;
        MeetingSegmentationPipeline pipeline(dir.path(), energy);
        QCOMPARE(pipeline.lastSpeechNanos(kMic), std::nullopt);
        pipeline.receive(Event::segmentStarted(kMic, 1));
        Feed feed{pipeline, 1, 0, 7'000'000'000};
        feed.seconds(1, 0);
        feed.seconds(2, 0.5f);
        // Samples of a segment that is not the active one change nothing.
        std::vector<float> loud(16000, 0.9f);
        pipeline.append(kMic, 7, 0, 0, loud.data(), loud.size());
        feed.seconds(4, 0);
        pipeline.receive(Event::segmentEnded(kMic, 1, feed.frame));
        pipeline.finishBlocking();
        const auto found = jobs(pipeline);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].key(), QStringLiteral("microphone-0001@%1").arg(found[0].speech.start));
        QCOMPARE(found[0].speech.speechStart, int64_t(31 * 512)); // the frame the speech begins in
        QCOMPARE(found[0].vadMean, std::optional(1.0f));
        // The latest speech frame on the host clock: about 3 s after the segment's first sample.
        const auto latest = pipeline.lastSpeechNanos(kMic);
        QVERIFY(latest && *latest > 9'900'000'000 && *latest < 10'000'000'001);
        QFile log(dir.filePath(QStringLiteral("vad-microphone-0001.bin")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.size(), 4 + 2 * (7 * 16000 / 512 + 1));
        QVERIFY(pipeline.segments()->isFinished());
    }

    // Speech in chunks that carried no host time says nothing about when it was heard.
    void noHostTimeNoLatestSpeech()
    {
        QTemporaryDir dir;
        MeetingSegmentationPipeline pipeline(dir.path(), energy);
        pipeline.receive(Event::segmentStarted(kMic, 1));
        Feed feed{pipeline};
        feed.seconds(2, 0.5f);
        pipeline.finishBlocking();
        QCOMPARE(jobs(pipeline).size(), size_t(1));
        QCOMPARE(pipeline.lastSpeechNanos(kMic), std::nullopt);
    }

    // A mask reported late still covers the frames after its start: speech that goes on inside
    // it, or stops just after its start, ends no segment on the masked audio (the frames after the
    // start are held until the mask ends, so a pause inside it cannot close the segment on
    // silence with its speech running into what was masked).
    void lateMaskStillCoversItsFrames_data()
    {
        QTest::addColumn<float>("levelInsideTheMask");
        QTest::newRow("speech goes on inside the mask") << 0.5f;
        QTest::newRow("speech stops just after its start") << 0.0f;
    }
    void lateMaskStillCoversItsFrames()
    {
        QFETCH(float, levelInsideTheMask);
        QTemporaryDir dir;
        MeetingSegmentationPipeline pipeline(dir.path(), energy);
        pipeline.receive(Event::segmentStarted(kMic, 1));
        Feed feed{pipeline};
        feed.seconds(1, 0);
        feed.seconds(3, 0.5f);
        // Reported late: the mask began 0.3 s ago.
        const int64_t maskStart = feed.frame - 4800;
        pipeline.receive(Event::maskBegan(kMic, 1, maskStart));
        feed.seconds(2, levelInsideTheMask);
        pipeline.receive(Event::maskEnded(kMic, 1, maskStart, feed.frame));
        feed.seconds(3, 0);
        pipeline.finishBlocking();
        const auto found = jobs(pipeline);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].speech.cutReason, MeetingSpeechSegment::CutReason::Mask);
        QVERIFY(found[0].speech.speechEnd <= maskStart);
        QVERIFY(found[0].speech.end <= maskStart);
    }

    void newSegmentPublishesThePreviousOneFirst()
    {
        QTemporaryDir dir;
        MeetingSegmentationPipeline pipeline(dir.path(), energy);
        pipeline.receive(Event::segmentStarted(kMic, 1));
        Feed first{pipeline, 1};
        first.seconds(0.5, 0);
        first.seconds(2, 0.5f);
        // A track that ends with its mask open is masked to its end.
        pipeline.receive(Event::maskBegan(kMic, 1, first.frame - 16000));
        pipeline.receive(Event::segmentStarted(kMic, 2));
        Feed second{pipeline, 2};
        second.seconds(0.5, 0);
        second.seconds(2, 0.5f);
        pipeline.finishBlocking();
        const auto found = jobs(pipeline);
        QCOMPARE(found.size(), size_t(2));
        QCOMPARE(found[0].captureSegment, int64_t(1));
        QVERIFY(found[0].speech.end <= first.frame - 16000);
        QCOMPARE(found[1].captureSegment, int64_t(2));
        QCOMPARE(found[1].speech.cutReason, MeetingSpeechSegment::CutReason::TrackEnd);
    }

    // A frame reaches the segmenter once the recording runs 0.5 s (8000 samples) past its end,
    // not a sample before. Speech in frames 16 to 79 is emitted by the frame that ends 3.6 s
    // after it, frame 192, ending at sample 98816: so at 106816 samples received, not 106815.
    void frameWaitsForTheHoldBack_data()
    {
        QTest::addColumn<int64_t>("received");
        QTest::addColumn<bool>("published");
        QTest::newRow("one sample short") << int64_t(106815) << false;
        QTest::newRow("hold-back reached") << int64_t(106816) << true;
    }

    void frameWaitsForTheHoldBack()
    {
        QFETCH(int64_t, received);
        QFETCH(bool, published);
        QTemporaryDir dir;
        MeetingSegmentationPipeline pipeline(dir.path(), energy);
        pipeline.receive(Event::segmentStarted(kMic, 1));
        std::vector<float> samples(size_t(received), 0.0f);
        for (size_t i = 16 * 512; i < 80 * 512; ++i)
            samples[i] = i % 2 ? 0.5f : -0.5f;
        pipeline.append(kMic, 1, 0, 0, samples.data(), samples.size());
        pipeline.waitForIdle();
        const auto found = jobs(pipeline);
        QCOMPARE(found.size(), size_t(published ? 1 : 0));
        if (published) {
            QCOMPARE(found[0].speech.speechStart, int64_t(16 * 512));
            QCOMPARE(found[0].speech.speechEnd, int64_t(80 * 512));
        }
        pipeline.finishBlocking();
    }

    void jobJson()
    {
        MeetingSegmentJob job{MeetingTrack::System, 3, {100, 200, 110, 190, MeetingSpeechSegment::CutReason::TrackEnd, 0.75f}, std::nullopt};
        const QByteArray bytes = *json::encode(job.toJson(), {true, true, false});
        QCOMPARE(bytes, QByteArray(R"({"captureSegment":3,"speech":{"cutReason":"trackEnd","end":200,"maxProbability":0.75,"speechEnd":190,"speechStart":110,"start":100},"track":"system"})"));
        QCOMPARE(MeetingSegmentJob::fromJson(*json::decode(bytes)), std::optional(job));
        QCOMPARE(job.key(), QStringLiteral("system-0003@100"));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSegmentationPipeline)
#include "tst_MeetingSegmentationPipeline.moc"
