// Parsing the whole glyph table: the 195 path texts that the first icon drawn turns into paths
// (goal: under 5 ms).

#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHIconData.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_ParseGlyphTable(benchmark::State &state)
{
    // The texts as the table builder sees them, converted once outside the timing.
    std::vector<QString> texts;
    std::size_t characters = 0;
    for (int i = 0; i < qh::qhIconPathDataCount; ++i) {
        texts.push_back(QString::fromLatin1(qh::qhIconPathData[i].stroke));
        texts.push_back(QString::fromLatin1(qh::qhIconPathData[i].fill));
        characters += std::size_t(texts[texts.size() - 2].size() + texts.back().size());
    }
    for (auto _ : state) {
        for (const QString &text : texts)
            benchmark::DoNotOptimize(qh::QHIconGlyph::parsePath(text));
    }
    state.counters["glyphs"] = double(qh::qhIconPathDataCount);
    state.counters["characters"] = double(characters);
}
BENCHMARK(BM_ParseGlyphTable)->Unit(benchmark::kMillisecond);

// From the embedded Latin-1 texts, as the first icon drawn pays it.
void BM_ParseGlyphTableFromData(benchmark::State &state)
{
    for (auto _ : state) {
        for (int i = 0; i < qh::qhIconPathDataCount; ++i) {
            benchmark::DoNotOptimize(qh::QHIconGlyph::parsePath(QString::fromLatin1(qh::qhIconPathData[i].stroke)));
            benchmark::DoNotOptimize(qh::QHIconGlyph::parsePath(QString::fromLatin1(qh::qhIconPathData[i].fill)));
        }
    }
}
BENCHMARK(BM_ParseGlyphTableFromData)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
