// The meeting search dialog's lookup over 500 generated meetings, each an hour of two speakers
// with notes: per query, from the end of the debounce to the formed result list (the library's
// full-text lookup on its index thread, the published matches, the titles, snippets and
// transcript lines). Goal: at most 30 ms per query.
#include "LibraryFixture.h"

#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/meetings/search/MeetingSearchModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kMeetings = 500;
constexpr int kUtterances = 360; // 10 s each: one hour
constexpr int kWords = 22;

// Made-up words from syllables, common ones drawn far more often, as in speech.
class Words {
public:
    Words()
    {
        const QStringList first{QStringLiteral("ka"), QStringLiteral("lo"), QStringLiteral("mi"), QStringLiteral("ste"), QStringLiteral("ru"),
                                QStringLiteral("fen"), QStringLiteral("dro"), QStringLiteral("vi"), QStringLiteral("pla"), QStringLiteral("tor")};
        const QStringList second{QStringLiteral("ba"), QStringLiteral("nel"), QStringLiteral("sko"), QStringLiteral("ter"), QStringLiteral("mu"),
                                 QStringLiteral("rik"), QStringLiteral("dan"), QStringLiteral("lis"), QStringLiteral("go"), QStringLiteral("wen")};
        const QStringList third{QString(), QStringLiteral("a"), QStringLiteral("on"), QStringLiteral("is"), QStringLiteral("ert"),
                                QStringLiteral("um"), QStringLiteral("ly"), QStringLiteral("ix"), QStringLiteral("ost"), QStringLiteral("and")};
        for (const QString &a : first)
            for (const QString &b : second)
                for (const QString &c : third)
                    m_words << a + b + c;
        std::shuffle(m_words.begin(), m_words.end(), m_random);
    }
    const QString &pick()
    {
        const double u = m_random.generateDouble();
        return m_words[qsizetype(u * u * u * double(m_words.size() - 1))];
    }
    QString sentence(int count)
    {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << pick();
        return out.join(QLatin1Char(' ')) + QLatin1Char('.');
    }
    int bounded(int n) { return int(m_random.bounded(n)); }

private:
    QStringList m_words;
    QRandomGenerator m_random{20261219};
};

struct Search {
    LibraryFixture fixture;
    Words words;
    std::unique_ptr<MeetingsLibrary> library;
    std::unique_ptr<MeetingFolderStore> folderStore;
    std::unique_ptr<MeetingFolderLibrary> folders;
    MeetingsNavigator navigator;
    ManualClock dialogClock;
    std::unique_ptr<MeetingSearchModel> model;

    Search()
    {
        for (int m = 0; m < kMeetings; ++m) {
            std::vector<std::pair<QString, QString>> lines;
            for (int u = 0; u < kUtterances; ++u)
                lines.emplace_back(u % 2 ? QStringLiteral("S1") : QStringLiteral("S0"), words.sentence(kWords));
            fixture.addMeeting(readyRecord(words.sentence(3), 800000000 + m * 86400.0), transcriptJson(lines),
                               notesJson(QStringLiteral("g%1").arg(m), {{words.sentence(8), QString(), QString()}}, words.sentence(80)));
        }
        library = std::make_unique<MeetingsLibrary>(*fixture.store, *fixture.people, fixture.clock);
        QEventLoop indexing;
        QObject::connect(library.get(), &MeetingsLibrary::indexingFinished, &indexing, &QEventLoop::quit);
        QCoro::waitFor(library->refresh());
        if (!library->hasIndexed())
            indexing.exec();
        folderStore = std::make_unique<MeetingFolderStore>(fixture.root() + QStringLiteral("/folders.json"), fixture.clock);
        folders = std::make_unique<MeetingFolderLibrary>(*folderStore);
        QCoro::waitFor(folders->load());
        model = std::make_unique<MeetingSearchModel>(
            [&] {
                // No question session: the search alone is measured.
                MeetingSearchModel::Services services(*library, *folders, navigator, dialogClock, std::nullopt);
                services.zone = QTimeZone::utc();
                return services;
            }(),
            MeetingSearchSeed{}, [] {});
        model->applySeed();
    }

    // One to three words as typed, the last one cut to a prefix.
    QString query()
    {
        QStringList typed;
        const int n = 1 + words.bounded(3);
        for (int i = 0; i < n; ++i)
            typed << words.pick();
        typed.last() = typed.last().left(2 + words.bounded(int(typed.last().size()) - 1));
        return typed.join(QLatin1Char(' '));
    }

    // Types the query, lets the debounce pass and returns once the results are formed.
    size_t lookUp(const QString &text)
    {
        model->setQuery(text);
        dialogClock.advance(MeetingSearchModel::kDebounce);
        if (model->isLookingUp()) {
            QEventLoop loop;
            QObject::connect(model.get(), &MeetingSearchModel::changed, &loop, [&] {
                if (!model->isLookingUp())
                    loop.quit();
            });
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return model->results().size();
    }
};

Search &search()
{
    static Search instance;
    return instance;
}

void BM_SearchDialogLookUp(benchmark::State &state)
{
    Search &s = search();
    std::vector<QString> queries;
    for (int i = 0; i < 200; ++i)
        queries.push_back(s.query());
    std::vector<double> ms;
    double results = 0;
    size_t next = 0;
    for (auto _ : state) {
        const QString &query = queries[next++ % queries.size()];
        s.model->setQuery(QString()); // each query starts from an empty field, as a new search
        QElapsedTimer timer;
        timer.start();
        results += double(s.lookUp(query));
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double p) { return ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = ms.back();
    state.counters["results_per_query"] = results / double(ms.size());
}
BENCHMARK(BM_SearchDialogLookUp)->Iterations(400)->Unit(benchmark::kMillisecond);

} // namespace
