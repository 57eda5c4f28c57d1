#include "ui/scratchpad/editor/ScratchpadProjection.h"
#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>

#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace qh;

namespace {

ScratchpadBlocks note(int count)
{
    ScratchpadBlocks blocks;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("Paragraph %1 with some words, a bold part and a link.").arg(i);
        switch (i % 6) {
        case 0: blocks.push_back(ScratchpadBlock::heading(2, {{ScratchpadRun(text)}}, 0)); break;
        case 1: blocks.push_back(ScratchpadBlock::listItem(ScratchpadListKind::bullet(), {{ScratchpadRun(text)}}, 1)); break;
        case 2:
            blocks.push_back(ScratchpadBlock::paragraph({{ScratchpadRun(text), ScratchpadRun(QStringLiteral(" bold"), ScratchpadMarks::Bold),
                                                          ScratchpadRun(QStringLiteral(" link"), 0, QUrl(QStringLiteral("https://example.com")))}}, 0));
            break;
        case 3: blocks.push_back(ScratchpadBlock::listItem(ScratchpadListKind::check(i % 2), {{ScratchpadRun(text)}}, 0)); break;
        case 4: blocks.push_back(ScratchpadBlock::quote({{ScratchpadRun(text)}}, 0)); break;
        default: blocks.push_back(ScratchpadBlock::paragraph({{ScratchpadRun(text)}}, 0)); break;
        }
    }
    return blocks;
}

// A note's blocks into the editor's document and read back out, as a note is opened and saved.
void BM_BlocksToEditorAndBack(benchmark::State &state)
{
    const ScratchpadBlocks blocks = note(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument document;
        ScratchpadProjection::setBlocks(document, blocks);
        benchmark::DoNotOptimize(ScratchpadProjection::blocks(document));
    }
}
BENCHMARK(BM_BlocksToEditorAndBack)->Arg(50)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same through the text view a window shows: loading restyles every paragraph and numbers
// the lists; reading back is what a save does.
void BM_TextViewLoadAndBack(benchmark::State &state)
{
    const ScratchpadBlocks blocks = note(int(state.range(0)));
    ScratchpadTextView view;
    view.resize(500, 420);
    for (auto _ : state) {
        view.load(blocks);
        benchmark::DoNotOptimize(view.blocks());
    }
}
BENCHMARK(BM_TextViewLoadAndBack)->Arg(50)->Arg(2000)->Unit(benchmark::kMillisecond);

// The restyling one keystroke in a list item in the middle of a note causes (the edited
// paragraph's run formats and the numbering of its list) should cost about the same in 5,000
// paragraphs as in 50. The text engine's own relayout is Qt's and not measured here.
void BM_KeystrokeRestyle(benchmark::State &state)
{
    QTextDocument document;
    ScratchpadProjection::setBlocks(document, note(int(state.range(0))));
    const int middle = int(state.range(0) / 2) / 6 * 6 + 1; // a bullet item
    const QTextBlock block = document.findBlockByNumber(middle);
    for (auto _ : state) {
        const ScratchpadBlockStyle style = scratchpadBlockStyle(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat stored = it.fragment().charFormat();
            benchmark::DoNotOptimize(ScratchpadRestyler::textFormat(style, stored.property(ScratchpadFormat::Marks).toLongLong(),
                                                                    stored.isAnchor(), QHAppearance::light));
        }
        ScratchpadRestyler::renumberAround(document, middle, middle);
    }
}
BENCHMARK(BM_KeystrokeRestyle)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
