#pragma once

#include "core/ThreadBudget.h"

#include <QtGlobal>

namespace qh {

// Threads for one recognition run on a model file of `modelBytes` (0: unknown): the process's
// thread budget (core/ThreadBudget.h) capped by the model's size, logged as "thread_budget";
// with a split, this run's share of it beside the other runs made at once.
int speechThreadsFor(qint64 modelBytes, ThreadBudget::Split split = {});
// The same choice whole: its `runs` below the split's says this run goes alone (RunTurns).
ThreadBudget::Decision speechThreadDecision(qint64 modelBytes, ThreadBudget::Split split);

} // namespace qh
