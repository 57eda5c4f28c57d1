// The Transcript tab of a 5,000-line meeting: first show (goal: at most 200 ms) and a find
// per keystroke over all lines (goal: at most 15 ms a key).
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/transcript/MeetingTranscriptTab.h"

#include <QScrollArea>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 5000;

// The lines' copies stay in memory.
qh::ScreenPasteboard clipboard;

qh::MeetingTranscriptTab::Inputs meeting()
{
    static const QStringList words{QStringLiteral("budget"), QStringLiteral("campaign"), QStringLiteral("résumé"), QStringLiteral("the"),
                                   QStringLiteral("numbers"), QStringLiteral("we"), QStringLiteral("should"), QStringLiteral("review"),
                                   QStringLiteral("Thursday"), QStringLiteral("outdoor"), QStringLiteral("spots"), QStringLiteral("plan")};
    qh::MeetingTranscriptTab::Inputs in;
    in.transcript.speakersSeparated = true;
    for (int s = 0; s < 4; ++s) {
        qh::MeetingTranscript::Speaker speaker;
        speaker.id = QStringLiteral("S%1").arg(s);
        in.transcript.speakers.push_back(speaker);
    }
    double at = 0;
    for (int i = 0; i < kLines; ++i) {
        qh::MeetingTranscript::Utterance u;
        u.id = QStringLiteral("m%1").arg(i);
        u.speaker = QStringLiteral("S%1").arg((i / 3) % 4);
        QStringList text;
        for (int w = 0; w < 8 + i % 17; ++w)
            text << words[(i * 7 + w * 3) % words.size()];
        u.text = text.join(QLatin1Char(' '));
        u.start = at;
        u.end = at + 4;
        at += 5;
        in.transcript.utterances.push_back(u);
    }
    in.canPlay = true;
    in.names.emplace(in.transcript, in.edits, std::nullopt, qh::MeetingSpeakerNames::Labels::standard(), QList<qh::MeetingPerson>{});
    return in;
}

void BM_FirstShow(benchmark::State &state)
{
    const auto inputs = meeting();
    for (auto _ : state) {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *tab = new qh::MeetingTranscriptTab(inputs, nullptr, {}, clipboard);
        area.setWidget(tab);
        area.resize(1110, 850);
        area.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(tab->builtRows().size());
    }
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond);

// Typing "budget" and deleting it again: twelve finds.
void BM_FindPerKeystroke(benchmark::State &state)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *tab = new qh::MeetingTranscriptTab(meeting(), nullptr, {}, clipboard);
    area.setWidget(tab);
    area.resize(1110, 850);
    area.show();
    QCoreApplication::processEvents();
    const QStringList steps{"b", "bu", "bud", "budg", "budge", "budget", "budge", "budg", "bud", "bu", "b", ""};
    for (auto _ : state) {
        for (const QString &step : steps)
            tab->setQuery(step);
        benchmark::DoNotOptimize(tab->find().matches.size());
    }
    state.counters["keys"] = double(steps.size());
}
BENCHMARK(BM_FindPerKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
