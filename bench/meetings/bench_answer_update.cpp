// A streamed update of an answer on the questions page: the document built from the segments (by
// the answer's builder, which keeps what the unchanged segments made) and
// the answer text updated from the first changed character. The goal: an update of a 20 kB
// answer costs at most 1.5 times one of a 2 kB answer (the work follows the change, not the
// length).
#include "ui/meetings/questions/MeetingAnswerDocument.h"
#include "ui/meetings/questions/MeetingAnswerText.h"


#include <benchmark/benchmark.h>

namespace {

using Segment = qh::MeetingAskTurn::Segment;

const QUuid kMeeting("{7a1e0c44-0000-4000-8000-0000000000aa}");

// About `bytes` of answer: sentences with **strong** words, a paragraph every ~480 characters,
// each segment citing one line.
std::vector<Segment> answer(int bytes)
{
    std::vector<Segment> segments;
    int length = 0;
    int n = 0;
    while (length < bytes) {
        QString text = QStringLiteral("The team agreed that **item %1** moves to the next sprint, and {{S1}} follows up. ").arg(n);
        if (n % 6 == 5)
            text += QLatin1Char('\n');
        length += int(text.size());
        segments.push_back({text, {{kMeeting, QStringLiteral("u%1").arg(n % 40)}}});
        ++n;
    }
    return segments;
}

// As the questions page builds it: one builder per answer, across its updates.
qh::MeetingAnswerDocument document(const std::vector<Segment> &segments, qh::MeetingAnswerDocumentBuilder &builder)
{
    return builder.build(
        segments, false, true, [](const QString &text) { return text; },
        [](const qh::MeetingAskRequestBody::LineRef &line) {
            return std::optional<qh::MeetingAskCitedLine>(
                qh::MeetingAskCitedLine{QStringLiteral("12:0") + line.utteranceID.right(1), QStringLiteral("Ana: “yes”"), std::nullopt});
        });
}

qh::MeetingAnswerDocument document(const std::vector<Segment> &segments)
{
    qh::MeetingAnswerDocumentBuilder fresh;
    return document(segments, fresh);
}

void BM_AnswerUpdate(benchmark::State &state)
{
    const qh::QHTextStyle style{qh::QHFontSpec{qh::QHFontFamily::figtree, 16, 400, false, {}}, 24, 0, false};
    const std::vector<Segment> shorter = answer(int(state.range(0)));
    std::vector<Segment> longer = shorter;
    longer.back().text += QStringLiteral("and one more streamed phrase arrives");
    qh::MeetingAnswerText view;
    view.resize(696, 800);
    view.show();
    qh::MeetingAnswerDocumentBuilder builder;
    view.render(document(shorter, builder), style, true);
    (void)view.heightForWidth(696);
    QCoreApplication::processEvents();
    bool grow = true;
    for (auto _ : state) {
        // Alternately one chunk longer and back: each is a change at the tail.
        view.render(document(grow ? longer : shorter, builder), style, true);
        benchmark::DoNotOptimize(view.heightForWidth(696));
        grow = !grow;
    }
    state.counters["bytes"] = double(state.range(0));
}
BENCHMARK(BM_AnswerUpdate)->Arg(2 * 1024)->Arg(20 * 1024)->Unit(benchmark::kMicrosecond);

// The answer text's own part of the update, the documents built beforehand.
void BM_AnswerTextUpdate(benchmark::State &state)
{
    const qh::QHTextStyle style{qh::QHFontSpec{qh::QHFontFamily::figtree, 16, 400, false, {}}, 24, 0, false};
    const std::vector<Segment> shorter = answer(int(state.range(0)));
    std::vector<Segment> longer = shorter;
    longer.back().text += QStringLiteral("and one more streamed phrase arrives");
    const qh::MeetingAnswerDocument shortDocument = document(shorter), longDocument = document(longer);
    qh::MeetingAnswerText view;
    view.resize(696, 800);
    view.show();
    view.render(shortDocument, style, true);
    QCoreApplication::processEvents();
    bool grow = true;
    for (auto _ : state) {
        view.render(grow ? longDocument : shortDocument, style, true);
        benchmark::DoNotOptimize(view.heightForWidth(696));
        grow = !grow;
    }
    state.counters["bytes"] = double(state.range(0));
}
BENCHMARK(BM_AnswerTextUpdate)->Arg(2 * 1024)->Arg(20 * 1024)->Unit(benchmark::kMicrosecond);

} // namespace
