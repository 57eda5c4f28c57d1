// The secret scrubber on 10 kB of text read from another application (goal: under 1 ms).
#include "insertion/context/SecretScrubber.h"

#include <benchmark/benchmark.h>

namespace {

// Both variants end up exactly 10,000 UTF-16 units long, so the two benchmarks differ in content
// and not in length.
QString sampleText(bool withSecrets)
{
    QString text;
    int i = 0;
    while (text.size() < 10'000) {
        text += QStringLiteral("Paragraph %1: we met on Tuesday to plan the launch, ünïcödé notes 👋 and a list "
                               "of follow-ups for the team. ")
                    .arg(i);
        // Paragraphs 0, 10, 20 and so on get a key and a card number. At roughly 108 units a
        // paragraph that makes nine pairs, the last in paragraph 80.
        if (withSecrets && i % 10 == 0)
            text += QStringLiteral("key sk-abcdefghijklmnop1234 card 4111 1111 1111 1111 ");
        ++i;
    }
    return text.left(10'000);
}

void BM_ScrubPlain(benchmark::State &state)
{
    const QString text = sampleText(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(qh::SecretScrubber::scrub(text));
    // QString holds two bytes per unit, so one iteration counts as 20,000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_ScrubPlain)->Unit(benchmark::kMicrosecond);

void BM_ScrubWithSecrets(benchmark::State &state)
{
    const QString text = sampleText(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(qh::SecretScrubber::scrub(text));
}
BENCHMARK(BM_ScrubWithSecrets)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
