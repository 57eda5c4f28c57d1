#pragma once

#include <QtGlobal>

namespace qh {

// Threads for one recognition run on a model file of `modelBytes` (0: unknown): the process's
// thread budget (core/ThreadBudget.h) capped by the model's size, logged as "thread_budget".
int speechThreadsFor(qint64 modelBytes);

} // namespace qh
