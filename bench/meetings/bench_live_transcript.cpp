// The live transcript's poll of a 4-hour meeting's "segments.ndjson" (goal: at most 5 ms per
// tick, reading only what was appended): a tick with nothing new, a tick after one new record,
// and the first read of the whole file.
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/transcript/MeetingLiveTranscript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qh;

namespace {

constexpr int kSegmentsPerTrack = 3600; // one every 4 s for 4 hours

MeetingSegmentRecord record(int i, MeetingTrack track, MeetingSegmentRecord::Status status)
{
    MeetingSegmentRecord r;
    r.job.track = track;
    r.job.captureSegment = i / 450; // 30-minute capture segments
    r.job.speech.start = qint64(i % 450) * 4 * 16000;
    r.key = r.job.key();
    r.status = status;
    r.attempts = 1;
    if (status == MeetingSegmentRecord::Status::Done)
        r.text = QStringLiteral("and then we went over the numbers for the next quarter again, segment %1").arg(i);
    return r;
}

struct Meeting {
    QTemporaryDir dir;
    QString path;
    Meeting()
    {
        path = QDir(dir.path()).filePath(MeetingSegmentRecord::fileName);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < kSegmentsPerTrack; ++i) {
            for (MeetingTrack track : kMeetingTracks) {
                f.write(*record(i, track, MeetingSegmentRecord::Status::Pending).encodeLine());
                f.write(*record(i, track, MeetingSegmentRecord::Status::Done).encodeLine());
            }
        }
    }
    void append(const QByteArray &line)
    {
        QFile f(path);
        f.open(QIODevice::Append);
        f.write(line);
    }
};

void BM_LiveTranscriptIdleTick(benchmark::State &state)
{
    Meeting meeting;
    MeetingLiveTranscriptReader reader(meeting.path);
    benchmark::DoNotOptimize(reader.poll());
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.poll().size());
}
BENCHMARK(BM_LiveTranscriptIdleTick)->Unit(benchmark::kMillisecond);

void BM_LiveTranscriptTickWithNewLine(benchmark::State &state)
{
    Meeting meeting;
    MeetingLiveTranscriptReader reader(meeting.path);
    benchmark::DoNotOptimize(reader.poll());
    int next = kSegmentsPerTrack;
    for (auto _ : state) {
        state.PauseTiming();
        meeting.append(*record(next++, MeetingTrack::System, MeetingSegmentRecord::Status::Done).encodeLine());
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.poll().size());
    }
}
BENCHMARK(BM_LiveTranscriptTickWithNewLine)->Unit(benchmark::kMillisecond);

void BM_LiveTranscriptFirstRead(benchmark::State &state)
{
    Meeting meeting;
    for (auto _ : state) {
        MeetingLiveTranscriptReader reader(meeting.path);
        benchmark::DoNotOptimize(reader.poll().size());
    }
    state.counters["bytes"] = double(QFile(meeting.path).size());
}
BENCHMARK(BM_LiveTranscriptFirstRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
