// The Dictionary page typed into with 1,000 and 10,000 words (goal: re-filter and sort under
// 16 ms a key at 10,000, within 12 times the 1,000 figure), and a 3 MB word list read and
// planned off the main thread (goal: under 300 ms, the main thread never held over 16 ms).

#include "core/AppDefaults.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/vocabulary/DictionaryPage.h"
#include "ui/main/vocabulary/ListImportFlow.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

struct Dictionary {
    QTemporaryDir dir;
    qh::AppDefaults defaults{dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("Bench")};
    std::unique_ptr<qh::PersonalDictionaryStore> store;
    qh::ManualClock clock;
    qh::ToastCenter toasts{clock};

    explicit Dictionary(int count)
    {
        store = std::make_unique<qh::PersonalDictionaryStore>(dir.filePath(QStringLiteral("PersonalDictionary.json")), defaults,
                                                              [] { return QString(); });
        static const char *const syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "xe", "zu", "é", "qu"};
        std::vector<qh::VocabularyWord> words;
        for (int i = 0; i < count; ++i) {
            QString text;
            for (int n = i, k = 0; k < 4; ++k, n /= 12)
                text += QString::fromUtf8(syllables[n % 12]);
            qh::VocabularyWord w;
            w.id = QUuid::createUuid();
            w.word = text + QString::number(i);
            w.dateAdded = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs((i * 7919) % count);
            w.source = i % 5 == 0 ? qh::VocabularyWordSource::Learned : qh::VocabularyWordSource::Manual;
            words.push_back(std::move(w));
        }
        store->setVocabularyWords(std::move(words));
    }
    qh::VocabularyPageContext context()
    {
        qh::VocabularyPageContext c;
        c.store = store.get();
        c.toasts = &toasts;
        c.clock = &clock;
        return c;
    }
};

// Typing "kalo" one key at a time and deleting it again: eight searches, newest first.
void BM_DictionaryFilterPerKeystroke(benchmark::State &state)
{
    Dictionary dictionary(int(state.range(0)));
    qh::DictionaryPage page(dictionary.context());
    qh::env::set(&page, qh::qhStaticRendering, true);
    page.resize(1126, 798);
    page.show();
    QCoreApplication::processEvents();
    const QStringList steps{"k", "ka", "kal", "kalo", "kal", "ka", "k", ""};
    for (auto _ : state) {
        for (const QString &step : steps)
            page.setSearchText(step);
        benchmark::DoNotOptimize(page.visibleOrder().size());
    }
    // Time is for all eight keys; divide by keys for one.
    state.counters["keys"] = double(steps.size());
}
BENCHMARK(BM_DictionaryFilterPerKeystroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A list just under 3 MB: words, some with a second column, some repeated.
QByteArray threeMegabytes()
{
    QByteArray bytes;
    bytes.reserve(3'145'000);
    int i = 0;
    while (bytes.size() < 3'145'000 - 64) {
        bytes += "Wordlist entry number " + QByteArray::number(i);
        if (i % 4 == 0)
            bytes += ";what it writes for " + QByteArray::number(i);
        bytes += '\n';
        ++i;
    }
    return bytes;
}

void BM_ReadThreeMegabyteList(benchmark::State &state)
{
    Dictionary dictionary(1000);
    const QString path = dictionary.dir.filePath(QStringLiteral("big.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(threeMegabytes()) < 3'000'000)
        state.SkipWithError("cannot write the list");
    file.close();
    double worstStall = 0;
    for (auto _ : state) {
        qh::ListImportFlow flow(qh::ListImportKind::Dictionary, *dictionary.store, dictionary.clock);
        // The main thread's longest gap between two 1-ms ticks while the list is read.
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstStall = std::max(worstStall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        tick.start();
        sinceTick.start();
        flow.read(path);
        while (flow.isReading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tick.stop();
        // Over the limit of 1,000 new items, the plan is refused: the whole file was read.
        benchmark::DoNotOptimize(flow.error().has_value());
    }
    state.counters["main_thread_max_gap_ms"] = worstStall;
}
BENCHMARK(BM_ReadThreeMegabyteList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The reader alone, on the calling thread.
void BM_ParseThreeMegabyteList(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(threeMegabytes()) < 3'000'000)
        state.SkipWithError("cannot write the list");
    file.close();
    for (auto _ : state) {
        auto result = qh::readListImport(path, qh::ListImportKind::Dictionary, {});
        benchmark::DoNotOptimize(result.ok());
    }
}
BENCHMARK(BM_ParseThreeMegabyteList)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
