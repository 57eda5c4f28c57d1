// The main of the benchmarks that run inside a Qt application: widgets draw on the offscreen
// platform, those that drive the real application get a GUI application on the test desktop
// (its clipboard and event loop), the rest a core application.
#include <benchmark/benchmark.h>

#if QUILLHAVEN_BENCH_WIDGETS
#include <QApplication>
#include <QtGlobal>
#elif QUILLHAVEN_BENCH_GUI
#include <QGuiApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char **argv)
{
#if QUILLHAVEN_BENCH_WIDGETS
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#elif QUILLHAVEN_BENCH_GUI
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
