// The inference thread count: the rule over (allowed processors, busy processors, model size),
// the /proc parsing it measures with, and the windows it measures over.

#include "core/BackgroundPool.h"
#include "core/ThreadBudget.h"

#include <QTest>

#include <atomic>
#include <cmath>
#include <deque>
#include <thread>

using namespace qh;

namespace {

constexpr qint64 MB = 1024 * 1024;

// Readings handed out in order; pause() moves the clock of the next one.
class ScriptedReader final : public ProcessorReader {
public:
    std::deque<std::optional<ProcessorReading>> readings;
    int pauses = 0;
    int lastPauseMs = 0;

    std::optional<ProcessorReading> read() override
    {
        if (readings.empty())
            return std::nullopt;
        std::optional<ProcessorReading> next = readings.front();
        readings.pop_front();
        return next;
    }
    void pause(int ms) override
    {
        ++pauses;
        lastPauseMs = ms;
    }
};

// A machine whose clock and load the test moves, 100 ticks a second per processor. Other work
// keeps `others` processors busy, this process's run as many as its threads; when together they
// ask for more than there is, each gets its share, as the scheduler hands it out.
class SimulatedMachine final : public ProcessorReader {
public:
    int processors = 8;
    double others = 0;
    int pauses = 0;

    std::optional<ProcessorReading> read() override
    {
        ProcessorReading r;
        r.atMs = m_nowMs;
        r.processors = processors;
        r.allowedProcessors = processors;
        r.busyTicks = quint64(std::llround(m_busy));
        r.totalTicks = quint64(std::llround(m_total));
        r.ownTicks = quint64(std::llround(m_own));
        return r;
    }
    void pause(int ms) override
    {
        ++pauses;
        run(ms, 0);
    }
    // `ms` pass with `own` threads of this process at work.
    void run(qint64 ms, int own)
    {
        const double demand = others + own;
        const double share = demand > processors ? processors / demand : 1.0;
        m_total += processors * ms / 10.0;
        m_busy += demand * share * ms / 10.0;
        m_own += own * share * ms / 10.0;
        m_nowMs += ms;
    }
    qint64 nowMs() const { return m_nowMs; }

private:
    qint64 m_nowMs = 0;
    double m_total = 0, m_busy = 0, m_own = 0;
};

// A reading of `processors` processors at `atMs` after `busy` and `own` ticks in all.
ProcessorReading reading(qint64 atMs, int processors, quint64 busy, quint64 total, quint64 own = 0)
{
    ProcessorReading r;
    r.atMs = atMs;
    r.processors = processors;
    r.allowedProcessors = processors;
    r.busyTicks = busy;
    r.totalTicks = total;
    r.ownTicks = own;
    return r;
}

} // namespace

class ThreadBudgetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choose_data();
    void choose();
    void busyLeavesOutThisProcess();
    void parsesProcStat();
    void parsesOwnTicksAndQuota();
    void windows();
    void firstRunAfterALoadLooksBackOverIt();
    void aQueueThatStaysBehindFollowsTheLoad_data();
    void aQueueThatStaysBehindFollowsTheLoad();
    void reservedProcessorsStayFree_data();
    void reservedProcessorsStayFree();
    void besideWorkersKeepAProcessorEach();
    void twoRunsAtOnceShareTheProcessors_data();
    void twoRunsAtOnceShareTheProcessors();
    void runTurns_data();
    void runTurns();
    void aRunWaitingToGoAloneStartsWhenTheOthersEnd();
    void runsGoingAtOnceStayWithinTheSharedThreads_data();
    void runsGoingAtOnceStayWithinTheSharedThreads();
    void aRunSizedBeforeTheLoadRoseKeepsTheNextWithinWhatIsFree();
    void runsAtOnceKeepsTheFasterWay_data();
    void runsAtOnceKeepsTheFasterWay();
    void runsAtOnceMeasuresAgain();
    void readsThisMachine();
    void backgroundPoolFollowsTheBudget_data();
    void backgroundPoolFollowsTheBudget();
};

void ThreadBudgetTest::choose_data()
{
    QTest::addColumn<int>("allowed");
    QTest::addColumn<double>("busy");
    QTest::addColumn<qint64>("modelBytes");
    QTest::addColumn<int>("threads");

    // An idle machine: every processor, up to 8 and the model's cap.
    QTest::newRow("8 idle, tiny") << 8 << 0.2 << 78 * MB << 6;
    QTest::newRow("16 idle, tiny") << 16 << 0.2 << 78 * MB << 6;
    QTest::newRow("8 idle, small") << 8 << 0.2 << 466 * MB << 8;
    QTest::newRow("8 idle, large") << 8 << 0.2 << 3000 * MB << 8;
    QTest::newRow("16 idle, large") << 16 << 0.0 << 3000 * MB << 8;
    QTest::newRow("8 idle, size unknown") << 8 << 0.0 << qint64(0) << 8;
    QTest::newRow("8 idle, generated test model") << 8 << 0.0 << 5 * MB << 2;
    QTest::newRow("5 idle") << 5 << 0.1 << 547 * MB << 5;
    QTest::newRow("3 idle beside a compositor's 60 Hz wake-ups") << 3 << 0.12 << 547 * MB << 3;
    QTest::newRow("4 idle") << 4 << 0.0 << 3000 * MB << 4;
    QTest::newRow("2 idle") << 2 << 0.0 << 78 * MB << 2;
    QTest::newRow("1 processor") << 1 << 0.0 << 78 * MB << 1;
    // Affinity: only the processors this process may use count.
    QTest::newRow("3 of many allowed") << 3 << 0.0 << 3000 * MB << 3;
    // Other work from a quarter of a processor on: one processor is left to it.
    QTest::newRow("3, a quarter busy") << 3 << 0.25 << 547 * MB << 2;
    QTest::newRow("16, half a processor busy, large") << 16 << 0.5 << 3000 * MB << 8;
    QTest::newRow("8, one busy") << 8 << 1.0 << 3000 * MB << 7;
    QTest::newRow("2, a quarter busy") << 2 << 0.25 << 78 * MB << 1;
    // Busy: never more threads than free processors.
    QTest::newRow("5, desktop busy 1.2: 3 free") << 5 << 1.2 << 547 * MB << 3;
    QTest::newRow("8, 3 busy") << 8 << 3.0 << 3000 * MB << 5;
    QTest::newRow("8, 2.9 busy: 5 free") << 8 << 2.9 << 3000 * MB << 5;
    QTest::newRow("8, 3.1 busy: 4 free") << 8 << 3.1 << 3000 * MB << 4;
    QTest::newRow("8, 5.5 busy: 2 free") << 8 << 5.5 << 3000 * MB << 2;
    QTest::newRow("8, all busy") << 8 << 8.0 << 78 * MB << 1;
    QTest::newRow("8, overloaded") << 8 << 26.0 << 78 * MB << 1;
    QTest::newRow("16, 6 busy, tiny") << 16 << 6.0 << 78 * MB << 6;
    QTest::newRow("16, 10 busy, tiny") << 16 << 10.0 << 78 * MB << 6;
    QTest::newRow("16, 12 busy, large") << 16 << 12.0 << 3000 * MB << 4;
    QTest::newRow("nonsense: no processors, negative busy") << 0 << -3.0 << 78 * MB << 1;
}

void ThreadBudgetTest::choose()
{
    QFETCH(int, allowed);
    QFETCH(double, busy);
    QFETCH(qint64, modelBytes);
    QFETCH(int, threads);
    QCOMPARE(ThreadBudget::choose(allowed, busy, ThreadBudget::modelCap(modelBytes)), threads);
    // Never more threads than free processors, where a sliver of other work leaves them all free.
    const double others = busy < ThreadBudget::idleBusyProcessors ? 0.0 : busy;
    QVERIFY(threads <= std::max(1.0, std::max(1, allowed) - others));
}

void ThreadBudgetTest::busyLeavesOutThisProcess()
{
    // 8 processors, 1 s at 100 ticks/s: 800 ticks, of which 700 busy, 300 of them ours.
    const ProcessorReading from = reading(0, 8, 1000, 10000, 50);
    QCOMPARE(ThreadBudget::busyProcessors(from, reading(1000, 8, 1700, 10800, 350)), 4.0);
    // All of it ours: nothing busy for us.
    QCOMPARE(ThreadBudget::busyProcessors(from, reading(1000, 8, 1700, 10800, 750)), 0.0);
    // Counters that went backwards or did not move measure nothing.
    QCOMPARE(ThreadBudget::busyProcessors(from, reading(1000, 8, 900, 10800)), 0.0);
    QCOMPARE(ThreadBudget::busyProcessors(from, from), 0.0);
}

void ThreadBudgetTest::parsesProcStat()
{
    // user nice system idle iowait irq softirq steal guest guest_nice
    const QByteArray stat = "cpu  900 900 900 900 0 0 0 0 0 0\n"
                            "cpu0 100 50 20 800 30 1 2 3 40 0\n"
                            "cpu1 200 0 10 700 0 0 0 0 0 0\n"
                            "cpu10 5 0 5 90 0 0 0 0 0 0\n"
                            "intr 12345 0 0\n"
                            "ctxt 99\n"
                            "procs_running 3\n";
    // Niced time is busy (it still takes its share beside a run); guest time is already inside
    // user and nice; everything is in the total.
    const auto cpu0 = ProcProcessorReader::parseStat(stat, {0});
    QVERIFY(cpu0);
    QCOMPARE(cpu0->busy, quint64(100 + 50 + 20 + 1 + 2 + 3));
    QCOMPARE(cpu0->total, quint64(100 + 50 + 20 + 800 + 30 + 1 + 2 + 3));
    // Only the allowed processors, "cpu1" not confused with "cpu10".
    const auto some = ProcProcessorReader::parseStat(stat, {1, 10});
    QVERIFY(some);
    QCOMPARE(some->busy, quint64(210 + 10));
    QCOMPARE(some->total, quint64(910 + 100));
    // An allowed processor without a line, or a malformed line: no reading.
    QVERIFY(!ProcProcessorReader::parseStat(stat, {0, 2}));
    QVERIFY(!ProcProcessorReader::parseStat("cpu0 1 2 x 4 5 6 7 8\n", {0}));
    QVERIFY(!ProcProcessorReader::parseStat("cpu0 1 2 3\n", {0}));
    QVERIFY(!ProcProcessorReader::parseStat({}, {0}));
}

void ThreadBudgetTest::parsesOwnTicksAndQuota()
{
    // utime 1234 and stime 56 are the 14th and 15th fields; the name holds spaces and ")".
    const QByteArray self = "4242 (quill (x) haven) S 1 4242 4242 0 -1 4194560 5000 0 0 0 1234 56 0 0 20 0 31 0 100 0 0\n";
    QCOMPARE(ProcProcessorReader::parseOwnTicks(self), std::optional<quint64>(1290));
    QVERIFY(!ProcProcessorReader::parseOwnTicks("4242 (quillhaven) S 1 2 3\n"));
    QVERIFY(!ProcProcessorReader::parseOwnTicks("garbage"));

    QCOMPARE(ProcProcessorReader::parseCpuMax("max 100000\n"), std::nullopt);
    QCOMPARE(ProcProcessorReader::parseCpuMax("200000 100000\n"), std::optional<int>(2));
    QCOMPARE(ProcProcessorReader::parseCpuMax("150000 100000\n"), std::optional<int>(2));
    QCOMPARE(ProcProcessorReader::parseCpuMax("10000 100000\n"), std::optional<int>(1));
    QCOMPARE(ProcProcessorReader::parseCpuMax(""), std::nullopt);
}

void ThreadBudgetTest::windows()
{
    auto reader = std::make_shared<ScriptedReader>();
    ThreadBudget budget(reader);
    const int tiny = ThreadBudget::modelCap(78 * MB); // whisper tiny: 6

    // No mark yet: a short window is taken there and then; 0.4 processors busy: the model's cap.
    reader->readings = {reading(0, 8, 0, 0), reading(100, 8, 4, 80)};
    QCOMPARE(budget.decide(tiny).threads, 6);
    QCOMPARE(reader->pauses, 1);

    // A mark, then a run 2 s later: over that window 7 of 8 processors were busy with other work.
    reader->readings = {reading(1000, 8, 4, 80), reading(3000, 8, 4 + 1400, 80 + 1600)};
    budget.mark();
    QCOMPARE(budget.decide(tiny).threads, 1);
    QCOMPARE(reader->pauses, 1);

    // A run right after the last one (a chunk): too short a window, the last figure holds.
    reader->readings = {reading(3050, 8, 1404, 1720)};
    QCOMPARE(budget.decide(tiny).threads, 1);

    // A window that shows the machine idle again frees the threads; this process's own work
    // (all the busy ticks here) does not count against it.
    reader->readings = {reading(5000, 8, 1404 + 1500, 1720 + 1600, 1500)};
    QCOMPARE(budget.decide(tiny).threads, 6);

    // A run right after a mark, long after the last figure: the window from the mark is waited
    // out to its 200 ms, and finds 7 processors busy.
    reader->readings = {reading(40000, 8, 2904, 3320), reading(40010, 8, 2904, 3320), reading(40200, 8, 2904 + 140, 3320 + 160)};
    budget.mark();
    QCOMPARE(budget.decide(tiny).threads, 1);
    QCOMPARE(reader->pauses, 2);
    QCOMPARE(reader->lastPauseMs, 190);

    // Nothing readable: the idle rule over what the process is told it may use.
    reader->readings = {std::nullopt};
    QVERIFY(budget.decide(tiny).threads >= 1);
}

// A fresh process (no figure yet) whose first run starts right after a 150 ms model load, as
// the first dictation after launch does: the window runs from the mark at the load's start, not
// from a sample of its own just then, when the desktop's burst at the key press (the widget
// appearing, the recording starting: every processor busy for 50 ms) would take every thread.
void ThreadBudgetTest::firstRunAfterALoadLooksBackOverIt()
{
    auto reader = std::make_shared<ScriptedReader>();
    ThreadBudget budget(reader);
    reader->readings = {reading(0, 8, 0, 0), reading(150, 8, 0, 120), reading(200, 8, 40, 160)};
    budget.mark();
    QCOMPARE(budget.decide(ThreadBudget::modelCap(78 * MB)).threads, 6); // 2 of 8 busy over the 200 ms
    QCOMPARE(reader->lastPauseMs, 50);
}

// A meeting's queue that stays behind: each window's run starts 10 ms after the last one ended
// (and marked), for a minute, so no window from a mark is ever long enough to measure. Other
// work that ends or starts meanwhile is still seen within a few runs, and the queue never waits
// for a window of its own.
void ThreadBudgetTest::aQueueThatStaysBehindFollowsTheLoad_data()
{
    QTest::addColumn<double>("othersBefore");
    QTest::addColumn<double>("othersAfter");
    QTest::addColumn<int>("runMs");
    QTest::addColumn<int>("threadsBefore");
    QTest::addColumn<int>("threadsAfter");

    QTest::newRow("a build ends") << 8.0 << 0.0 << 1800 << 1 << 8;
    // Our threads hold every processor when it starts: its share grows run by run.
    QTest::newRow("a build starts") << 0.0 << 8.0 << 1800 << 8 << 1;
    QTest::newRow("a build takes half, then ends") << 4.0 << 0.0 << 1800 << 4 << 8;
    // Runs shorter than a window: a figure is reused only until one can be measured across them.
    QTest::newRow("short runs, a build ends") << 8.0 << 0.0 << 60 << 1 << 8;
    QTest::newRow("short runs, a build starts") << 0.0 << 8.0 << 60 << 8 << 1;
}

void ThreadBudgetTest::aQueueThatStaysBehindFollowsTheLoad()
{
    QFETCH(double, othersBefore);
    QFETCH(double, othersAfter);
    QFETCH(int, runMs);
    QFETCH(int, threadsBefore);
    QFETCH(int, threadsAfter);
    auto machine = std::make_shared<SimulatedMachine>();
    ThreadBudget budget(machine);
    const int cap = ThreadBudget::modelCap(3000 * MB);
    const auto runOne = [&] {
        const int threads = budget.decide(cap).threads;
        machine->run(runMs, threads);
        budget.mark(); // as every run does at its end
        machine->run(10, 0);
        return threads;
    };

    machine->others = othersBefore;
    budget.mark(); // the model's load
    machine->run(500, 1);
    for (qint64 until = machine->nowMs() + 20000; machine->nowMs() < until;)
        runOne();
    QCOMPARE(runOne(), threadsBefore);

    machine->others = othersAfter;
    const qint64 changedAt = machine->nowMs();
    QList<int> settled;
    while (machine->nowMs() < changedAt + 60000) {
        const int threads = runOne();
        if (machine->nowMs() > changedAt + 10000)
            settled.append(threads);
    }
    QVERIFY(settled.size() >= 20);
    QCOMPARE(settled, QList<int>(settled.size(), threadsAfter));
    QCOMPARE(machine->pauses, 0);
}

// A caller whose own threads work beside the inference (the AI service streams every token)
// keeps processors for them, on top of what other work takes.
void ThreadBudgetTest::reservedProcessorsStayFree_data()
{
    QTest::addColumn<int>("processors");
    QTest::addColumn<double>("others");
    QTest::addColumn<int>("reserved");
    QTest::addColumn<int>("threads");

    QTest::newRow("8 idle, none kept") << 8 << 0.0 << 0 << 8;
    QTest::newRow("8 idle, one kept") << 8 << 0.0 << 1 << 7;
    QTest::newRow("4 idle, one kept") << 4 << 0.0 << 1 << 3;
    QTest::newRow("4, one busy, one kept") << 4 << 1.0 << 1 << 2;
    QTest::newRow("8, two busy, one kept") << 8 << 2.0 << 1 << 5;
    QTest::newRow("4, all busy, one kept") << 4 << 4.0 << 1 << 1;
    QTest::newRow("1, one kept: still one") << 1 << 0.0 << 1 << 1;
    QTest::newRow("2 idle, more kept than there are") << 2 << 0.0 << 5 << 1;
}

void ThreadBudgetTest::reservedProcessorsStayFree()
{
    QFETCH(int, processors);
    QFETCH(double, others);
    QFETCH(int, reserved);
    QFETCH(int, threads);
    auto machine = std::make_shared<SimulatedMachine>();
    machine->processors = processors;
    machine->others = others;
    ThreadBudget budget(machine);
    budget.mark();
    machine->run(1000, 0);
    const ThreadBudget::Decision decision = budget.decide(ThreadBudget::modelCap(3000 * MB), reserved);
    QCOMPARE(decision.threads, threads);
    QCOMPARE(decision.allowedProcessors, processors);
}

// This process's own workers beside the inference (a track's diarization, a compression) are
// left out of the measure as this process's time; each keeps a processor while it lives.
void ThreadBudgetTest::besideWorkersKeepAProcessorEach()
{
    auto machine = std::make_shared<SimulatedMachine>();
    machine->processors = 5;
    ThreadBudget budget(machine);
    const int cap = ThreadBudget::modelCap(3000 * MB);
    budget.mark();
    machine->run(1000, 0);
    QCOMPARE(budget.decide(cap).threads, 5);
    {
        ThreadBudget::Beside compressing(budget);
        ThreadBudget::Beside diarizing(budget);
        QCOMPARE(budget.besideWorkers(), 2);
        machine->run(1000, 2);
        QCOMPARE(budget.decide(cap).threads, 3);
        machine->run(1000, 2);
        QCOMPARE(budget.decide(cap, 1).threads, 2);
    }
    machine->run(1000, 0);
    QCOMPARE(budget.decide(cap).threads, 5);
}

void ThreadBudgetTest::twoRunsAtOnceShareTheProcessors_data()
{
    QTest::addColumn<int>("processors");
    QTest::addColumn<double>("others");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("atOnce");
    QTest::addColumn<int>("alone");

    QTest::newRow("5 idle: three and two") << 5 << 0.0 << 3 << 2 << 2 << 5;
    QTest::newRow("4 idle: two each") << 4 << 0.0 << 2 << 2 << 2 << 4;
    QTest::newRow("8, two busy: six free, three each") << 8 << 2.0 << 3 << 3 << 2 << 6;
    QTest::newRow("3, one busy: two free, one each") << 3 << 1.0 << 1 << 1 << 2 << 2;
    // One free processor holds one run: two one-thread runs would take a second from the
    // other work.
    QTest::newRow("2, one busy: one free, one run at a time") << 2 << 1.0 << 1 << 1 << 1 << 1;
    QTest::newRow("5, four busy: one free, one run at a time") << 5 << 4.0 << 1 << 1 << 1 << 1;
    QTest::newRow("5, all busy: one thread, one run at a time") << 5 << 5.0 << 1 << 1 << 1 << 1;
    QTest::newRow("1 idle: one run at a time") << 1 << 0.0 << 1 << 1 << 1 << 1;
}

void ThreadBudgetTest::twoRunsAtOnceShareTheProcessors()
{
    QFETCH(int, processors);
    QFETCH(double, others);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, atOnce);
    QFETCH(int, alone);
    auto machine = std::make_shared<SimulatedMachine>();
    machine->processors = processors;
    machine->others = others;
    ThreadBudget budget(machine);
    const int cap = ThreadBudget::modelCap(3000 * MB);
    budget.mark();
    machine->run(1000, 0);
    const ThreadBudget::Decision a = budget.decide(cap, 0, {2, 0});
    QCOMPARE(a.threads, first);
    QCOMPARE(a.runs, atOnce);
    QCOMPARE(a.logEvent().toString().contains(QStringLiteral("runs=2")), atOnce == 2);
    machine->run(1000, 0);
    const ThreadBudget::Decision b = budget.decide(cap, 0, {2, 1});
    QCOMPARE(b.threads, second);
    QCOMPARE(b.runs, atOnce);
    // What the runs going at once take together stays within what was free.
    QVERIFY(a.threads + (atOnce == 2 ? b.threads : 0) <= alone);
    machine->run(1000, 0);
    QCOMPARE(budget.decide(cap).threads, alone);
}

void ThreadBudgetTest::runTurns_data()
{
    // Runs already going (true: one that goes alone), then the run asking and whether it may start.
    QTest::addColumn<QList<bool>>("going");
    QTest::addColumn<bool>("alone");
    QTest::addColumn<bool>("starts");

    QTest::newRow("none going, beside") << QList<bool>{} << false << true;
    QTest::newRow("none going, alone") << QList<bool>{} << true << true;
    QTest::newRow("one beside, beside") << QList<bool>{false} << false << true;
    QTest::newRow("one beside, alone waits") << QList<bool>{false} << true << false;
    QTest::newRow("one alone, beside waits") << QList<bool>{true} << false << false;
    QTest::newRow("one alone, alone waits") << QList<bool>{true} << true << false;
}

void ThreadBudgetTest::runTurns()
{
    QFETCH(QList<bool>, going);
    QFETCH(bool, alone);
    QFETCH(bool, starts);
    RunTurns turns;
    for (bool a : going)
        QVERIFY(turns.tryBegin(a));
    QCOMPARE(turns.tryBegin(alone), starts);
    if (starts)
        turns.end();
    for (qsizetype i = 0; i < going.size(); ++i)
        turns.end();
    // Once every run has ended, any may start again.
    QVERIFY(turns.tryBegin(true));
    turns.end();
    QVERIFY(turns.tryBegin(false));
    turns.end();
}

void ThreadBudgetTest::aRunWaitingToGoAloneStartsWhenTheOthersEnd()
{
    RunTurns turns;
    QVERIFY(turns.tryBegin(false));
    std::atomic<bool> started{false};
    std::thread lone([&] {
        const RunTurns::Turn turn(turns, true);
        started = true;
    });
    const auto laterStarts = [&] {
        if (!turns.tryBegin(false))
            return false;
        turns.end();
        return true;
    };
    // While it waits, the runs after it wait too: the lane going beside cannot keep it waiting.
    QTRY_VERIFY(!laterStarts());
    QVERIFY(!started);
    turns.end();
    lone.join();
    QVERIFY(started);
    QVERIFY(turns.tryBegin(false));
    turns.end();
}

void ThreadBudgetTest::runsGoingAtOnceStayWithinTheSharedThreads_data()
{
    // The threads of the runs going (each beside the others), then the claim of the run asking:
    // its threads, what its decision lets the runs at once take together, whether it goes alone;
    // whether it starts now, and what it goes with.
    QTest::addColumn<QList<int>>("going");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("shared");
    QTest::addColumn<bool>("alone");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("goesAlone");
    QTest::addColumn<int>("goesWith");

    QTest::newRow("none going: its share") << QList<int>{} << 2 << 5 << false << true << false << 2;
    QTest::newRow("fits beside") << QList<int>{3} << 2 << 5 << false << true << false << 2;
    QTest::newRow("just fits") << QList<int>{1} << 1 << 2 << false << true << false << 1;
    // The load rose after the run going was sized: three going and one more would take four
    // processors where two are free.
    QTest::newRow("does not fit: alone on all it may take") << QList<int>{3} << 1 << 2 << false << false << true << 2;
    QTest::newRow("one more than fits") << QList<int>{2} << 2 << 3 << false << false << true << 3;
    QTest::newRow("sized alone") << QList<int>{1} << 1 << 1 << true << false << true << 1;
}

void ThreadBudgetTest::runsGoingAtOnceStayWithinTheSharedThreads()
{
    QFETCH(QList<int>, going);
    QFETCH(int, threads);
    QFETCH(int, shared);
    QFETCH(bool, alone);
    QFETCH(bool, starts);
    QFETCH(bool, goesAlone);
    QFETCH(int, goesWith);
    RunTurns turns;
    int goingThreads = 0;
    for (int t : going) {
        RunTurns::Claim beside{t, 8, false};
        QVERIFY(turns.tryBegin(beside));
        goingThreads += t;
    }
    RunTurns::Claim claim{threads, shared, alone};
    QCOMPARE(turns.tryBegin(claim), starts);
    QCOMPARE(claim.alone, goesAlone);
    QCOMPARE(claim.threads, goesWith);
    if (starts) {
        QCOMPARE(turns.threadsGoing(), goingThreads + goesWith);
        QVERIFY(goesAlone || turns.threadsGoing() <= shared);
        turns.end(claim.threads);
    }
    for (int t : going)
        turns.end(t);
    QCOMPARE(turns.threadsGoing(), 0);
    if (!starts) {
        // Once the runs going have ended it starts, alone, on what it was made to go with.
        QVERIFY(turns.tryBegin(claim));
        QCOMPARE(turns.threadsGoing(), goesWith);
        turns.end(claim.threads);
    }
}

void ThreadBudgetTest::aRunSizedBeforeTheLoadRoseKeepsTheNextWithinWhatIsFree()
{
    // Five idle processors: the first of two runs takes three. Then other work comes onto three
    // processors while it runs, and the second run's decision finds two free, of which its share
    // is one: beside the first it would make four threads on two free processors.
    auto machine = std::make_shared<SimulatedMachine>();
    machine->processors = 5;
    ThreadBudget budget(machine);
    const int cap = ThreadBudget::modelCap(3000 * MB);
    budget.mark();
    machine->run(1000, 0);
    const ThreadBudget::Decision a = budget.decide(cap, 0, {2, 0});
    QCOMPARE(a.threads, 3);
    QCOMPARE(a.sharedThreads, 5);
    RunTurns turns;
    RunTurns::Claim first{a.threads, a.sharedThreads, a.runs < 2};
    QVERIFY(turns.tryBegin(first));
    machine->others = 3;
    machine->run(1000, a.threads);
    const ThreadBudget::Decision b = budget.decide(cap, 0, {2, 1});
    QCOMPARE(b.sharedThreads, 2);
    QCOMPARE(b.threads, 1);
    QCOMPARE(b.runs, 2);
    // The record tells this run's threads from what the runs at once share.
    QVERIFY(b.logEvent().toString().contains(QStringLiteral("threads=1 allowed=5 sharedThreads=2 runs=2")));
    RunTurns::Claim second{b.threads, b.sharedThreads, b.runs < 2};
    QVERIFY(!turns.tryBegin(second));
    QVERIFY(second.alone);
    QCOMPARE(second.threads, 2);
    turns.end(first.threads);
    QVERIFY(turns.tryBegin(second));
    QCOMPARE(turns.threadsGoing(), b.sharedThreads);
    turns.end(second.threads);
}

namespace {

// Runs `count` runs `runs` at a time through `lanes`, each taking `ms` (one at a time) or
// `twoMs` (each of two at once), starting at `*now`; answers nothing, moves `*now`.
void driveRuns(RunsAtOnce &lanes, qint64 *now, int count, qint64 oneMs, qint64 twoMs)
{
    for (int done = 0; done < count;) {
        if (lanes.runs() == 1) {
            const int ticket = lanes.begin(*now);
            *now += oneMs;
            lanes.end(ticket, *now, true);
            done += 1;
        } else {
            const int a = lanes.begin(*now);
            const int b = lanes.begin(*now);
            *now += twoMs;
            lanes.end(a, *now, true);
            lanes.end(b, *now, true);
            done += 2;
        }
    }
}

} // namespace

void ThreadBudgetTest::runsAtOnceKeepsTheFasterWay_data()
{
    QTest::addColumn<int>("most");
    QTest::addColumn<qint64>("oneMs");
    QTest::addColumn<qint64>("twoMs");
    QTest::addColumn<int>("kept");

    // Two at once on half the threads each: each run takes longer, the pair less than two alone.
    QTest::newRow("two at once faster") << 2 << qint64(1000) << qint64(1600) << 2;
    QTest::newRow("two at once slower") << 2 << qint64(1000) << qint64(2400) << 1;
    QTest::newRow("an engine of one run at a time") << 1 << qint64(1000) << qint64(1000) << 1;
}

void ThreadBudgetTest::runsAtOnceKeepsTheFasterWay()
{
    QFETCH(int, most);
    QFETCH(qint64, oneMs);
    QFETCH(qint64, twoMs);
    QFETCH(int, kept);
    RunsAtOnce lanes(most);
    qint64 now = 0;
    driveRuns(lanes, &now, RunsAtOnce::kMeasuredOne + (most > 1 ? RunsAtOnce::kMeasuredTwo : 0), oneMs, twoMs);
    QCOMPARE(lanes.runs(), kept);
    if (most > 1) {
        QCOMPARE(*lanes.rate(1), 1000.0 / double(oneMs));
        QCOMPARE(*lanes.rate(2), 2000.0 / double(twoMs));
    }
}

// The gaps where no run went (a queue waiting for audio) are no run's time; a run that did not
// finish measures its way again; the kept way is measured again after its runs.
void ThreadBudgetTest::runsAtOnceMeasuresAgain()
{
    RunsAtOnce lanes(2);
    qint64 now = 0;
    QCOMPARE(lanes.runs(), 1);
    int ticket = lanes.begin(now);
    now += 5000;
    lanes.end(ticket, now, false); // interrupted: not measured
    now += 60000;                  // nothing to do for a minute
    driveRuns(lanes, &now, 1, 1000, 0);
    now += 30000;
    driveRuns(lanes, &now, 1, 1000, 0);
    QCOMPARE(*lanes.rate(1), 1.0);
    QCOMPARE(lanes.runs(), 2);
    driveRuns(lanes, &now, RunsAtOnce::kMeasuredTwo, 0, 1500);
    QCOMPARE(lanes.runs(), 2);
    // After its runs the kept way is measured again: two at once now lose.
    driveRuns(lanes, &now, RunsAtOnce::kKept, 0, 1500);
    QCOMPARE(lanes.runs(), 1);
    driveRuns(lanes, &now, RunsAtOnce::kMeasuredOne, 1000, 0);
    driveRuns(lanes, &now, RunsAtOnce::kMeasuredTwo, 0, 3000);
    QCOMPARE(lanes.runs(), 1);
    QCOMPARE(*lanes.rate(2), 2000.0 / 3000.0);
}

void ThreadBudgetTest::readsThisMachine()
{
    // The real /proc of the machine running the test: it parses, and a window over it measures
    // something between nothing and every processor.
    ProcProcessorReader reader;
    const std::optional<ProcessorReading> first = reader.read();
    QVERIFY(first);
    QVERIFY(first->processors >= 1);
    QVERIFY(first->allowedProcessors >= 1 && first->allowedProcessors <= first->processors);
    QVERIFY(first->totalTicks > 0);
    reader.pause(ThreadBudget::shortWindowMs);
    const std::optional<ProcessorReading> second = reader.read();
    QVERIFY(second);
    QVERIFY(second->atMs >= first->atMs + ThreadBudget::shortWindowMs);
    QVERIFY(second->totalTicks >= first->totalTicks);
    const double busy = ThreadBudget::busyProcessors(*first, *second);
    QVERIFY(busy >= 0 && busy <= second->processors);
}

QTEST_GUILESS_MAIN(ThreadBudgetTest)
// The background pool's threads come from the processors the budget grants, a few at least
// for jobs that wait.
void ThreadBudgetTest::backgroundPoolFollowsTheBudget_data()
{
    QTest::addColumn<int>("allowed");
    QTest::addColumn<int>("threads");
    QTest::newRow("one processor") << 1 << 4;
    QTest::newRow("a quota of six of many") << 6 << 6;
    QTest::newRow("twelve") << 12 << 12;
}

void ThreadBudgetTest::backgroundPoolFollowsTheBudget()
{
    QFETCH(int, allowed);
    QFETCH(int, threads);
    auto reader = std::make_shared<ScriptedReader>();
    ProcessorReading granted = reading(0, 64, 0, 0);
    granted.allowedProcessors = allowed;
    reader->readings.push_back(granted);
    ThreadBudget budget(reader);
    QCOMPARE(backgroundPoolThreads(budget), threads);
}

#include "tst_ThreadBudget.moc"
