// The paused-apps rows and the add-app menu name their applications through the desktop entries:
// 50 application ids resolved cold (the entries read, names and icons looked up) against a
// folder of 400 entries, half of them known by desktop id and half by their window class
// (goal: under 50 ms).

#include "ui/main/settings/SettingsAppRows.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Entries {
    QTemporaryDir dir;
    QStringList ids;

    Entries()
    {
        for (int i = 0; i < 400; ++i) {
            const QString id = QStringLiteral("org.example.App%1").arg(i);
            QFile file(dir.filePath(id + QStringLiteral(".desktop")));
            if (!file.open(QIODevice::WriteOnly))
                continue;
            file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Application %1\nName[de]=Anwendung %1\n"
                                      "Comment=A sample application\nExec=app%1 %U\nIcon=applications-other\n"
                                      "StartupWMClass=app-window-%1\nCategories=Utility;\n\n"
                                      "[Desktop Action new-window]\nName=New Window\nExec=app%1 --new\n")
                           .arg(i)
                           .toUtf8());
            if (i % 8 == 0)
                ids << (i % 16 == 0 ? id : QStringLiteral("app-window-%1").arg(i));
        }
    }
};

void BM_ResolveFiftyIdsCold(benchmark::State &state)
{
    Entries entries;
    for (auto _ : state) {
        qh::ApplicationInfoCache cache({entries.dir.path()});
        for (const QString &id : entries.ids)
            benchmark::DoNotOptimize(cache.info(id).name);
    }
    state.counters["ids"] = double(entries.ids.size());
}
BENCHMARK(BM_ResolveFiftyIdsCold)->Unit(benchmark::kMillisecond);

} // namespace
