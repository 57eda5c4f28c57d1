// The main of the benchmarks that run inside a Qt application: widgets draw on the offscreen
// platform, the rest get a core application.
#include <benchmark/benchmark.h>

#if QUILLHAVEN_BENCH_WIDGETS
#include <QApplication>
#include <QtGlobal>
#else
#include <QCoreApplication>
#endif

int main(int argc, char **argv)
{
#if QUILLHAVEN_BENCH_WIDGETS
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
