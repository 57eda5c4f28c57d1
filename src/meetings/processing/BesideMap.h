#pragma once

#include "core/BackgroundPool.h"
#include "core/ThreadBudget.h"

#include <QtConcurrent/QtConcurrentMap>

namespace qh {

// Spreads a search or a decode over `items` on the background pool and waits for the end
// (QtConcurrent::blockingMap), each item counted as a worker beside the inferences while it runs:
// the pool's threads are this process's own time, which the budget leaves out of "other work",
// so an inference chosen meanwhile (a dictation while a meeting is assembled, the next window of
// another track) would otherwise take the processors these threads already hold.
template<typename Sequence, typename Work>
void blockingMapBeside(Sequence &items, Work &&work, ThreadBudget &budget = ThreadBudget::shared())
{
    QtConcurrent::blockingMap(&backgroundPool(), items, [&budget, &work](auto &item) {
        const ThreadBudget::Beside beside(budget);
        work(item);
    });
}

} // namespace qh
