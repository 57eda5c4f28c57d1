// Loading the index of 1,000 meetings: unchanged since the index was written (one listing,
// one read, one date query per meeting), and rebuilt from every folder after the index is lost.
#include "core/Clock.h"
#include "core/StoredJson.h"
#include "meetings/store/MeetingStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace qh;

namespace {

constexpr int kMeetings = 1000;

struct Library {
    QTemporaryDir dir;
    ManualClock clock;
    QString root() const { return dir.path() + QStringLiteral("/Meetings"); }

    Library()
    {
        MeetingStore store(root(), clock);
        store.sync([](MeetingStore &s) {
            for (int i = 0; i < kMeetings; ++i) {
                const MeetingApp app{QStringLiteral("zoom"), QStringLiteral("Zoom"), QStringLiteral("zoom")};
                (void)s.createMeeting(QUuid::createUuid(), json::fromReferenceSeconds(800000000 + i * 3600.0), app);
            }
        });
        // Every record older than the index, as after a quiet run.
        const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (const QString &name : QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile record(root() + QLatin1Char('/') + name + QStringLiteral("/meeting.json"));
            if (record.open(QIODevice::ReadWrite))
                record.setFileTime(past, QFileDevice::FileModificationTime);
        }
    }
};

void BM_LoadUnchangedIndex(benchmark::State &state)
{
    Library library;
    for (auto _ : state) {
        MeetingStore store(library.root(), library.clock);
        auto index = store.sync([](MeetingStore &s) { return s.loadIndex(); });
        if (!index || index->size() != kMeetings)
            state.SkipWithError("index incomplete");
    }
}
BENCHMARK(BM_LoadUnchangedIndex)->Unit(benchmark::kMillisecond);

void BM_RebuildIndex(benchmark::State &state)
{
    Library library;
    const QString indexPath = library.root() + QStringLiteral("/index.json");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(indexPath);
        state.ResumeTiming();
        MeetingStore store(library.root(), library.clock);
        auto index = store.sync([](MeetingStore &s) { return s.loadIndex(); });
        if (!index || index->size() != kMeetings)
            state.SkipWithError("index incomplete");
    }
}
BENCHMARK(BM_RebuildIndex)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
