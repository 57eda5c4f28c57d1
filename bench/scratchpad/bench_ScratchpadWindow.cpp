/*
 * Builds two long notes of mixed block kinds, opens both in one window view, and times how long
 * each change of the active tab takes until its repaint and queued events are done.
 */
#include "ui/scratchpad/views/ScratchpadViewsWorld.h"
#include "ui/scratchpad/views/ScratchpadWindowView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace qh;

namespace {

ScratchpadBlocks note(int count)
{
    ScratchpadBlocks blocks;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("Paragraph %1 with some words to make a line of a note.").arg(i);
        switch (i % 4) {
        case 0: blocks.push_back(ScratchpadBlock::heading(2, {{ScratchpadRun(text)}})); break;
        case 1: blocks.push_back(ScratchpadBlock::listItem(ScratchpadListKind::bullet(), {{ScratchpadRun(text)}})); break;
        // Only i = 2, 6, 10, 14 and so on get here; i % 8 is 2 for 2 and 10 but 6 for 6 and 14, so
        // the flag alternates between check items.
        case 2: blocks.push_back(ScratchpadBlock::listItem(ScratchpadListKind::check(i % 8 == 2), {{ScratchpadRun(text)}})); break;
        default: blocks.push_back(ScratchpadBlock::paragraph({{ScratchpadRun(text)}})); break;
        }
    }
    return blocks;
}

// Switching between two open tabs of 2,000-block notes: the window builds the new tab's card
// around its (already loaded) editor, lays it out and paints it.
void BM_TabSwitch(benchmark::State &state)
{
    ManualClock clock;
    ScratchpadViewsWorld world(clock, [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); });
    const QUuid a = world.addNote(QStringLiteral("A"), note(int(state.range(0))));
    const QUuid b = world.addNote(QStringLiteral("B"), note(int(state.range(0))));
    const QUuid first = world.open(a)->id();
    const QUuid second = world.open(b)->id();
    // Declared before the view that takes its address, so it is destroyed after the view.
    QObject panel;
    ScratchpadWindowView view(&world.model, &panel, world.services, clock, {}, {});
    view.resize(500, 420);
    view.show();
    // Handles the events queued by the first show here, so that they don't count towards the first
    // timed switch.
    QApplication::processEvents();
    bool toFirst = true;
    for (auto _ : state) {
        world.model.activate(toFirst ? first : second);
        // Flipping every pass means two passes in a row never ask for the same tab.
        toFirst = !toFirst;
        // repaint() paints before it returns, whereas update() would only queue the paint; events
        // the switch posted are then handled inside the timed pass too.
        view.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TabSwitch)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
