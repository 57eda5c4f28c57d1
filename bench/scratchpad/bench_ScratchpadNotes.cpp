#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

const QStringList kWords = {
    QStringLiteral("meeting"), QStringLiteral("Zürich"), QStringLiteral("budget"), QStringLiteral("draft"), QStringLiteral("launch"),
    QStringLiteral("customer"), QStringLiteral("café"), QStringLiteral("roadmap"), QStringLiteral("follow-up"), QStringLiteral("invoice"),
    QStringLiteral("design"), QStringLiteral("review"), QStringLiteral("ＡＢＣ"), QStringLiteral("timeline"), QStringLiteral("notes"),
};

ScratchpadDocument noteText(int seed, int paragraphs)
{
    ScratchpadDocument document;
    for (int p = 0; p < paragraphs; ++p) {
        QString text;
        for (int w = 0; w < 40; ++w)
            text += kWords[(seed * 7 + p * 13 + w * 31) % kWords.size()] + QLatin1Char(' ');
        if (p % 5 == 1)
            document.blocks.push_back(ScratchpadBlock::listItem(ScratchpadListKind::bullet(), {{ScratchpadRun(text)}}, 0));
        else
            document.blocks.push_back(ScratchpadBlock::paragraph({{ScratchpadRun(text, p % 3 == 0 ? ScratchpadMarks::Bold : 0)}}, 0));
    }
    return document;
}

// A search over the folded index of 1,000 notes of some 400 words each.
void BM_SearchThousandNotes(benchmark::State &state)
{
    QTemporaryDir dir;
    ScratchpadNoteStore store(dir.path(), [] { return QDateTime::currentDateTimeUtc(); });
    double clock = 0;
    ScratchpadLibrary library(store, [&clock] { return clock += 1; });
    for (int i = 0; i < 1000; ++i)
        library.saveDocument(noteText(i, 10), QUuid::createUuid(), ScratchpadEditSource::typed());
    QCoro::waitFor(library.waitForWrites());
    const QString query = state.range(0) == 0 ? QStringLiteral("zurich ROADMAP") : QStringLiteral("cafe abc missingword");
    for (auto _ : state)
        benchmark::DoNotOptimize(library.search(query));
}
BENCHMARK(BM_SearchThousandNotes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A long note written to Markdown and read back (copy and paste, the AI transforms).
void BM_MarkdownRoundTrip(benchmark::State &state)
{
    const ScratchpadBlocks blocks = ScratchpadDocument::normalize(noteText(3, int(state.range(0))).blocks);
    for (auto _ : state) {
        const QString markdown = scratchpadMarkdown(blocks);
        benchmark::DoNotOptimize(ScratchpadMarkdownReader::blocks(markdown));
    }
}
BENCHMARK(BM_MarkdownRoundTrip)->Arg(50)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
