// Attributing 10,000 words of both tracks to diarized turns and building the transcript.
#include "meetings/speakers/MeetingSpeakerAttribution.h"
#include "meetings/speakers/MeetingTranscriptBuilder.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace qh;

namespace {

void BM_AttributeAndBuild(benchmark::State &state)
{
    // The fixed seed gives the same words and times on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0.0, 0.3);
    std::vector<MeetingTimedWord> words;
    std::vector<MeetingSpeakerTurn> turns;
    double t = 0;
    for (int i = 0; i < 10000; ++i) {
        // The track changes in blocks of 40 words: 0 to 39 are microphone, 40 to 119 system, 120
        // to 159 microphone again.
        const MeetingTrack track = (i / 40) % 3 == 0 ? MeetingTrack::Microphone : MeetingTrack::System;
        const double length = 0.2 + jitter(random);
        // Word 11 closes a sentence and is the last of seg0; word 12 opens seg1.
        words.push_back({track, t, t + length, (i % 12 == 11) ? QStringLiteral(" end.") : QStringLiteral(" word"), 0.9f,
                         QStringLiteral("en"), QStringLiteral("seg%1").arg(i / 12)});
        // Words average 0.35 s and gaps 0.05 s, so the 10,000 words span about 4,000 s.
        t += length + jitter(random) / 3;
    }
    // Both tracks get back-to-back turns of 8 s until the last word is covered, about 500 each.
    // The system voice alternates, B from 0 s, A from 8 s.
    for (double start = 0; start < t; start += 8.0) {
        turns.push_back({MeetingTrack::Microphone, QStringLiteral("me"), start, start + 8.0});
        turns.push_back({MeetingTrack::System, (int(start / 8.0) % 2) ? QStringLiteral("A") : QStringLiteral("B"), start, start + 8.0});
    }
    for (auto _ : state) {
        const auto utterances = MeetingSpeakerAttribution::attribute(words, turns);
        const auto self = MeetingTranscriptBuilder::selfVoice(utterances, MeetingMode::Remote, std::nullopt);
        auto built = MeetingTranscriptBuilder::build(utterances, MeetingMode::Remote, true, self);
        benchmark::DoNotOptimize(built);
    }
}
BENCHMARK(BM_AttributeAndBuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
