// A list page typed into: the rows re-filtered and sorted per keystroke for 1,000 and 10,000
// entries (goal: under 16 ms at 10,000 and within 12 times the 1,000 figure), and painting the
// rows in view of a 10,000-row page (goal: under 8 ms).

#include "ui/design/tokens/Environment.h"
#include "ui/design/lists/ListPageView.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QList<qh::ListPageEntry> entries(int count)
{
    static const char *const syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "xe", "zu", "é", "qu"};
    QList<qh::ListPageEntry> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString word;
        for (int n = i, k = 0; k < 4; ++k, n /= 12)
            word += QString::fromUtf8(syllables[n % 12]);
        out.append({QUuid::createUuid(), word + QString::number(i), QString(),
                    QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs((i * 7919) % count)});
    }
    return out;
}

// Typing "kalo" one key at a time and deleting it again: eight searches, newest first.
void BM_FilterAndSortPerKeystroke(benchmark::State &state)
{
    qh::ListPageModel model;
    model.setEntries(entries(int(state.range(0))));
    const QStringList steps{"k", "ka", "kal", "kalo", "kal", "ka", "k", ""};
    for (auto _ : state) {
        for (const QString &step : steps)
            model.setSearchText(step);
        benchmark::DoNotOptimize(model.rowCount());
    }
    // Time is for all eight keys; divide by keys for one.
    state.counters["keys"] = double(steps.size());
}
BENCHMARK(BM_FilterAndSortPerKeystroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One paint of the rows a 700-px window shows, with a search marking matches.
void BM_PaintVisibleRows(benchmark::State &state)
{
    qh::ListPageModel model;
    model.setEntries(entries(10000));
    model.setSearchText(QStringLiteral("ka"));
    qh::ListPageView view(&model, {QStringLiteral("Dictionary"), {}, QStringLiteral("10,000 words"), std::nullopt,
                                   QStringLiteral("Search words"), QStringLiteral("No words match."), false});
    qh::env::set(&view, qh::qhStaticRendering, true);
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    qh::QHBorderedList *list = view.list();
    QImage image(list->width(), 700, QImage::Format_ARGB32_Premultiplied);
    const QRect area(0, list->height() / 2, list->width(), 700);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.translate(0, -area.top());
        list->paintRows(painter, area);
        benchmark::DoNotOptimize(list->paintedRowCount());
    }
    state.counters["rows"] = double(list->paintedRowCount());
    state.counters["shown"] = double(model.rowCount());
}
BENCHMARK(BM_PaintVisibleRows)->Unit(benchmark::kMillisecond);

} // namespace
