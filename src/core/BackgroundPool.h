#pragma once

class QThreadPool;

namespace qh {

class ThreadBudget;

// The pool for our own background jobs that read or write files, hash, decode, wait on another
// process or the network: `QtConcurrent::run(&backgroundPool(), ...)`, never Qt's global pool.
// Qt's painting and image conversions split their work over the global pool and wait for it, so a
// job of ours that held one of its threads stopped the drawing; on one processor that pool has a
// single thread and the window froze for as long as the job ran. This pool keeps a few threads
// even on one processor, so a job that waits does not hold up the others. Its threads are ended
// when the application object goes, after the jobs already started have finished.
QThreadPool &backgroundPool();

// The pool's threads: one for each processor the budget allows, and never fewer than a few.
int backgroundPoolThreads(ThreadBudget &budget);

} // namespace qh
