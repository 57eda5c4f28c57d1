// The Home page over a full history (1,000 transcripts, the history's limit): building and
// laying out the page (goal: under 100 ms) and re-filtering per keystroke of a search (goal:
// under 16 ms a key).

#include "core/AppDefaults.h"
#include "ui/design/tokens/Environment.h"
#include "ui/main/home/HistoryList.h"
#include "ui/main/home/HomePage.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The members' order matters: the store is built from the folder, defaults and clock above it and,
// as members are destroyed in reverse, goes before them.
struct History {
    QTemporaryDir dir;
    qh::AppDefaults defaults{dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("Bench")};
    qh::ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 41), Qt::UTC)};
    std::unique_ptr<qh::TranscriptHistoryStore> store;

    History()
    {
        store = std::make_unique<qh::TranscriptHistoryStore>(dir.filePath(QStringLiteral("TranscriptHistory.json")), defaults,
                                                              clock);
        static const char *const words[] = {"the", "deploy", "went", "fine", "café", "review", "tomorrow", "slides",
                                            "budget", "coffee", "Kubernetes", "meeting", "notes", "quarter", "résumé"};
        std::vector<qh::HistoryTranscript> list;
        for (int i = 0; i < 1000; ++i) {
            qh::HistoryTranscript t;
            t.id = QUuid::createUuid();
            QString text;
            // Texts run from 12 words (i = 0) to 41 (i = 29). The step of 3 over 15 words makes
            // each text cycle through five of them: i = 0 takes indexes 0, 3, 6, 9, 12. "review",
            // at index 5, comes up only where i % 3 is 2, so a third of the transcripts contain
            // it.
            for (int w = 0; w < 12 + i % 30; ++w)
                text += QString::fromUtf8(words[(i * 7 + w * 3) % 15]) + QLatin1Char(' ');
            t.rawText = text.trimmed();
            if (i % 3 == 0)
                t.enhancedText = t.rawText + QLatin1Char('.');
            // Forty minutes apart, newest first: i = 14 falls at 00:21 on the clock's day, i = 15
            // at 23:41 the day before, and the last nearly 28 days back.
            t.capturedAt = clock.wallNow().addSecs(-qint64(i) * 2400);
            t.audioDuration = 5;
            t.pinned = i < 3;
            t.dismissed = i % 50 == 7;
            // Taken after the other fields are set, so that the JSON carries them.
            t.stored = t.toJson();
            list.push_back(std::move(t));
        }
        store->setTranscripts(std::move(list));
    }

    // The context holds plain pointers into this object, so a History must outlive the page given
    // it; both benchmarks declare it first.
    qh::HomePageContext context()
    {
        qh::HomePageContext c;
        c.history = store.get();
        c.clock = &clock;
        c.copyText = [](const QString &) { return true; };
        return c;
    }
};

void BM_BuildAndLayOut(benchmark::State &state)
{
    History history;
    for (auto _ : state) {
        // Built and destroyed within the turn, so the page's teardown counts in the time as well.
        qh::HomePage page(history.context());
        qh::env::set(&page, qh::qhStaticRendering, true);
        page.resize(1126, 798);
        page.show();
        QCoreApplication::processEvents();
        page.list()->relayout();
        benchmark::DoNotOptimize(page.list()->contentHeight());
    }
}
BENCHMARK(BM_BuildAndLayOut)->Unit(benchmark::kMillisecond);

// Typing "review" and deleting it again: twelve searches.
void BM_FilterPerKeystroke(benchmark::State &state)
{
    History history;
    qh::HomePage page(history.context());
    page.resize(1126, 798);
    page.show();
    QCoreApplication::processEvents();
    // Ending on the empty text returns the page to no search, so every turn starts alike and no
    // step repeats the text before it.
    const QStringList steps{"r", "re", "rev", "revi", "revie", "review", "revie", "revi", "rev", "re", "r", ""};
    for (auto _ : state) {
        for (const QString &step : steps)
            page.setSearchText(step);
        benchmark::DoNotOptimize(page.list()->contentHeight());
    }
    // Time is for all twelve keys; divide by keys for one.
    state.counters["keys"] = double(steps.size());
}
BENCHMARK(BM_FilterPerKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
