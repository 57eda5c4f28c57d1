// Reading a window's words from its picture: the screen-text reader's recognition against bare
// tesseract with its own threading (four OpenMP threads for every line), on the same picture,
// idle and beside stress-ng on every allowed processor (bench/support/BusyMachine.h). Each
// reading loads its language's data, as both do. The product abandons a reading after one second.
#include "platform/x11/XScreenTextReader.h"

#include "BusyMachine.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <memory>

extern "C" void omp_set_max_active_levels(int levels);

namespace {

// Four lines of an editor's text at a usual size, as the reader crops it near the caret.
QImage editorPicture()
{
    QImage picture(1200, 240, QImage::Format_RGB888);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 40, QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running"));
    painter.drawText(10, 90, QStringLiteral("across the field until the evening comes back to the farm house"));
    painter.drawText(10, 140, QStringLiteral("Sounds good, see you at the meeting tomorrow at nine o'clock"));
    painter.drawText(10, 190, QStringLiteral("Please bring the quarterly figures and the draft of the letter"));
    return picture;
}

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
    const QImage picture = editorPicture();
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
    const QImage picture = editorPicture();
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
