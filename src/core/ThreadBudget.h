#pragma once

#include "core/Logging.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qh {

// The processors as one reading sees them. Ticks are the kernel's clock ticks, summed over the
// processors this process may run on.
struct ProcessorReading {
    qint64 atMs = 0;           // monotonic
    int processors = 1;        // in the affinity mask; the ticks cover these
    int allowedProcessors = 1; // of those, what a cgroup CPU quota grants
    quint64 busyTicks = 0;     // user, nice, system, irq, softirq, steal
    quint64 totalTicks = 0;    // every state
    quint64 ownTicks = 0;      // this process's own user and system time
};

// Where readings come from: /proc and the affinity mask on Linux, a script in tests.
class ProcessorReader {
public:
    virtual ~ProcessorReader() = default;
    // None when the system cannot be read.
    virtual std::optional<ProcessorReading> read() = 0;
    // Lets `ms` pass between two readings.
    virtual void pause(int ms) = 0;
};

// Linux: sched_getaffinity, the cgroup's "cpu.max", /proc/stat's per-processor lines and
// /proc/self/stat.
class ProcProcessorReader final : public ProcessorReader {
public:
    std::optional<ProcessorReading> read() override;
    void pause(int ms) override;

    // The pieces, for tests. Busy and total ticks of /proc/stat's "cpuN" lines for the given
    // processors; none when one of them is missing or a line is malformed.
    struct StatTicks {
        quint64 busy = 0;
        quint64 total = 0;
    };
    static std::optional<StatTicks> parseStat(const QByteArray &procStat, const std::vector<int> &processors);
    // utime + stime of a /proc/<pid>/stat line (the command name may hold spaces and parentheses).
    static std::optional<quint64> parseOwnTicks(const QByteArray &selfStat);
    // Whole processors a cgroup v2 "cpu.max" line ("max 100000", "250000 100000") grants,
    // rounded up; none without a limit.
    static std::optional<int> parseCpuMax(const QByteArray &cpuMax);
};

// Runs of one engine made at once, each on a share of the processors: `index` (0…runs-1) is the
// run's place among them; the first ones take what does not divide evenly.
struct ThreadSplit {
    int runs = 1;
    int index = 0;
};

// How many threads an inference gets: never more than the processors that are free right now,
// and with runs made beside each other, the threads of all the runs going at once never more
// than that either (each decision's `threads` is one run's share of its `sharedThreads`; see
// RunTurns, which holds a run back whose share would not fit beside the runs going), so that
// ggml's workers (whisper.cpp's and llama.cpp's alike), which spin at a barrier after every
// operation until all of them arrive, are not preempted by other work (with every core busy, six
// threads spent nearly all their time waiting for each other where one thread finished in
// seconds). On an idle machine every processor: on 3 idle cores bare whisper was fastest at 3
// threads in 8 of 9 sweeps, and the application took 0.81 s from release to text at 3 against
// 1.07 s at 2. Once other work keeps more than a quarter of a processor busy, one processor is
// left for it as well.
//
// "Free" is measured over the window since the last mark (the key press, the start of a model
// load, the end of the previous run): the processors' busy time less this process's own. A
// window shorter than 200 ms (runs that follow each other) looks back instead to the end of the
// last fresh reading, across the runs since, when that is at most 30 s back: this process's own
// time is left out of it, so the other work that started or ended meanwhile is seen at the next
// run, however long the queue stays behind. Only a reading of the last 200 ms is reused as it
// is. Without either, the window is waited out to 200 ms from the mark, so the first run after
// a load never decides on a sample of its own taken just then. Thread-safe.
class ThreadBudget {
public:
    explicit ThreadBudget(std::shared_ptr<ProcessorReader> reader);

    // The process's budget, over /proc.
    static ThreadBudget &shared();

    // One choice and what it was made on, for the caller's log.
    struct Decision {
        int threads = 1;       // this run's
        int sharedThreads = 1; // what the split's runs going at once may take together
        int runs = 1; // the runs these processors were split among, no more than their threads
        int allowedProcessors = 1;
        std::optional<double> busyProcessors; // none: nothing could be read
        QString window;                       // its length in ms, or "reused"

        // "thread_budget threads=… allowed=… busy=… windowMs=…" (with a split, "sharedThreads=…
        // runs=…" after `threads`), for the caller's category.
        LogEvent logEvent() const;
    };

    // Work of this process on a thread of its own beside the inferences (a meeting's track being
    // diarized, a compression run in this process): this process's own time is left out of what
    // "other work" measures, so each such worker keeps one processor from every choice while it
    // lives, as `reserved` does.
    class Beside {
    public:
        explicit Beside(ThreadBudget &budget);
        ~Beside();
        Beside(const Beside &) = delete;
        Beside &operator=(const Beside &) = delete;

    private:
        ThreadBudget &m_budget;
    };
    int besideWorkers() const { return m_beside.load(); }

    using Split = ThreadSplit;

    // The processors this process may use (its affinity mask, a cgroup quota) from one reading,
    // with no window to wait out: for sizing a pool or spreading a short search. What Qt counts
    // when nothing can be read.
    int allowedProcessors();

    // Starts the window the next choice looks back over.
    void mark();
    // Threads for one inference that can use at most `cap` threads (see modelCap), with
    // `reserved` processors kept for the caller's own work beside it, and one for each Beside
    // worker (at least one is left); with a split, this run's share of them. A run needs a
    // thread, so with fewer threads than the split's runs `runs` says how many fit at once and
    // this run's share is taken among those (see RunTurns).
    Decision decide(int cap, int reserved = 0, Split split = {});
    // `threads` shared among the split's runs: this run's part, at least 1.
    static int share(int threads, Split split);

    // The rule: on an idle machine (other work below idleBusyProcessors) every allowed
    // processor; otherwise at most processors - 1 and at most the free processors (floor of
    // allowed - busy). Always at most 8 and `cap`; at least 1.
    static int choose(int allowedProcessors, double busyProcessors, int cap);
    // The ceiling: every processor when idle, else processors - 1 (one for the other work); 1…8.
    static int ceiling(int allowedProcessors, bool idle);
    // Past a few threads a small model's graphs are too small to share: 2 below 32 MB (generated
    // test models), 6 below 256 MB (whisper's tiny and base: the tiny model ran 1 / 2 / 4 / 6
    // threads in 3.2 / 2.0 / 0.9 / 0.7 s on an 8-core machine), 8 above and when unknown.
    static int modelCap(qint64 modelBytes);
    // Processors kept busy by other work between two readings, 0…processors.
    static double busyProcessors(const ProcessorReading &from, const ProcessorReading &to);

    // Other work below this share of one processor leaves the machine idle: a compositor waking
    // at 60 Hz for 2 ms takes 0.12.
    static constexpr double idleBusyProcessors = 0.25;
    static constexpr int minWindowMs = 200;
    static constexpr int shortWindowMs = 100;
    static constexpr int reuseMs = 30000;

private:
    std::shared_ptr<ProcessorReader> m_reader;
    std::mutex m_mutex;
    std::optional<ProcessorReading> m_last;  // the window's start: the last mark or choice
    std::optional<ProcessorReading> m_fresh; // where the last measured window ended
    std::optional<double> m_lastBusy;        // what that window measured
    std::atomic<int> m_beside{0};            // the Beside workers alive
};

// The turns of one engine's runs made at once. A run whose choice had room for fewer runs than
// were made at once (Decision::runs below its split's) goes alone: it waits for the runs going to
// end, and the runs after it wait for it. So does a run whose threads would not fit beside the
// threads of the runs going within its own decision's shared threads (the load rose after the
// run going was given its share): it then goes alone on all of them. The others go side by side.
// Two one-thread runs would otherwise share the one free processor with the other work the
// budget left it for. Thread-safe.
class RunTurns {
public:
    // What a run asks for: its threads, what its decision lets the runs going at once take
    // together, and whether it goes alone.
    struct Claim {
        int threads = 1;
        int sharedThreads = std::numeric_limits<int>::max();
        bool alone = false;
    };

    // A run's turn, from its start (which waits for it) to its end. `claim()` is what it goes with.
    class Turn {
    public:
        Turn(RunTurns &turns, Claim claim);
        Turn(RunTurns &turns, bool alone);
        ~Turn();
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        const Claim &claim() const { return m_claim; }

    private:
        RunTurns &m_turns;
        Claim m_claim;
    };

    // Starts a run if it may go now and answers whether it did (end() ends it): one that goes
    // alone when no run is going, any other while none goes alone or waits to and its threads fit
    // beside those going. A claim that does not fit beside them is made to go alone on its shared
    // threads (`claim` says so), and waits. begin() waits until it may.
    bool tryBegin(Claim &claim);
    bool tryBegin(bool alone);
    void begin(Claim &claim);
    void begin(bool alone);
    void end(int threads = 1);
    int threadsGoing() const;

private:
    bool admits(bool alone) const;
    void fit(Claim &claim) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_going = 0;
    int m_threadsGoing = 0;
    int m_aloneWaiting = 0;
    bool m_alone = false;
};

// Whether one engine's runs go one at a time on every thread the budget gives, or two at a time
// on a half each: ggml's threads scale less than linearly (on five cores one whisper.cpp run at
// five threads finished less work than two at two and three), but memory bandwidth and other work
// can turn that round. Decided by measuring on the machine at hand: a few runs each way, the
// faster kept for a while, then measured again as load comes and goes. A way's rate is its runs
// over the time some run was going (the gaps where nothing ran, waiting for work, left out), so a
// queue without a backlog, whose two-at-a-time runs would each go alone on half the threads,
// measures two as slower. Times are the caller's monotonic milliseconds; used on one thread.
class RunsAtOnce {
public:
    // `most`: what the engine can make at once (1 or 2); with 1 there is nothing to measure.
    explicit RunsAtOnce(int most);

    // Runs to keep going now, and to split the budget among.
    int runs() const { return m_phase.runs; }
    // A run starts; its ticket goes to end().
    int begin(qint64 nowMs);
    // A run ended; one that did not finish its work (interrupted, failed) starts its way's
    // measurement again.
    void end(int ticket, qint64 nowMs, bool finished);
    // Runs a second measured at `runs` at once, when measured.
    std::optional<double> rate(int runs) const;

    static constexpr int kMeasuredOne = 2; // runs one at a time
    static constexpr int kMeasuredTwo = 4; // runs two at a time
    static constexpr int kKept = 24;       // runs the faster way is kept for

private:
    enum class Stage { One, Two, Kept };
    struct Phase {
        Stage stage = Stage::Kept;
        int runs = 1;
        int target = kKept;
        int id = 0;
        int ended = 0;
        std::optional<qint64> fromMs; // the first start
        qint64 idleMs = 0;            // within it, with nothing running
    };
    void next(qint64 nowMs);
    void enter(Stage stage);

    int m_most = 1;
    Phase m_phase;
    int m_running = 0;
    qint64 m_idleSinceMs = 0;
    std::optional<double> m_rates[2];
};

} // namespace qh
