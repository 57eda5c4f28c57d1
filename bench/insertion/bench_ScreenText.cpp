// Reading a window's words from its picture: the screen-text reader's recognition against bare
// tesseract with its own threading (four OpenMP threads for every line), on the same picture,
// idle and beside stress-ng on every allowed processor (bench/support/BusyMachine.h). Each
// reading loads its language's data, as both do. The product abandons a reading after one second.
#include "platform/x11/XScreenTextReader.h"

#include "BusyMachine.h"
#include "../../tests/support/editor/EditorPicture.h"

#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <memory>

extern "C" void omp_set_max_active_levels(int levels);

namespace {

bool startLoad(benchmark::State &state, qh::bench::BusyMachine &busy)
{
    if (state.range(0) == 0)
        return true;
    if (const QString error = busy.start(); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return false;
    }
    return true;
}

void BM_ReaderRecognize(benchmark::State &state)
{
    qh::bench::BusyMachine busy;
    if (!startLoad(state, busy))
        return;
    const QImage picture = qh::test::editorPicture();
    for (auto _ : state) {
        const auto lines = qh::XScreenTextReader::recognize(picture, {QStringLiteral("en")}, {}, 60000);
        if (!lines || lines->isEmpty()) {
            state.SkipWithError("nothing recognised");
            return;
        }
    }
}
BENCHMARK(BM_ReaderRecognize)->ArgName("loaded")->Arg(0)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderRecognize)->ArgName("loaded")->Arg(1)->Iterations(2)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_BareTesseract(benchmark::State &state)
{
    qh::bench::BusyMachine busy;
    if (!startLoad(state, busy))
        return;
    // Tesseract's own threading, which the reader turns off for the whole process.
    omp_set_max_active_levels(1);
    const QImage picture = qh::test::editorPicture();
    for (auto _ : state) {
        tesseract::TessBaseAPI api;
        if (api.Init(nullptr, "eng") != 0) {
            state.SkipWithError("no recognition data");
            return;
        }
        api.SetImage(picture.constBits(), picture.width(), picture.height(), 3, int(picture.bytesPerLine()));
        tesseract::ETEXT_DESC monitor;
        monitor.set_deadline_msecs(60000);
        QElapsedTimer timer;
        timer.start();
        if (api.Recognize(&monitor) != 0) {
            // Beside the load its threads have been seen not to finish: say after how long.
            state.SkipWithError(qPrintable(QStringLiteral("recognition gave up after %1 ms").arg(timer.elapsed())));
            return;
        }
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        benchmark::DoNotOptimize(text.get());
    }
}
BENCHMARK(BM_BareTesseract)->ArgName("loaded")->Arg(0)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTesseract)->ArgName("loaded")->Arg(1)->Iterations(2)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace
