#include "core/ThreadBudget.h"

#include <QFile>
#include <QList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <sched.h>

namespace qh {

namespace {

QByteArray readProcFile(const char *path)
{
    // /proc files report no size: read to the end.
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<quint64> toTicks(const QByteArray &field)
{
    bool ok = false;
    const quint64 value = field.toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::vector<int> allowedProcessorIds()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> ids;
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return ids;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            ids.push_back(cpu);
    }
    return ids;
}

// The tightest "cpu.max" on the way from this process's cgroup to the root (cgroup v2).
std::optional<int> cgroupProcessorQuota()
{
    const QByteArray cgroups = readProcFile("/proc/self/cgroup");
    for (const QByteArray &line : cgroups.split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        QByteArray path = line.mid(3).trimmed();
        std::optional<int> tightest;
        for (;;) {
            const QByteArray file = "/sys/fs/cgroup" + (path == "/" ? QByteArray() : path) + "/cpu.max";
            if (const std::optional<int> quota = ProcProcessorReader::parseCpuMax(readProcFile(file.constData())))
                tightest = tightest ? std::min(*tightest, *quota) : *quota;
            if (path.isEmpty() || path == "/")
                break;
            path.truncate(std::max<qsizetype>(0, path.lastIndexOf('/')));
        }
        return tightest;
    }
    return std::nullopt;
}

} // namespace

std::optional<ProcProcessorReader::StatTicks> ProcProcessorReader::parseStat(const QByteArray &procStat,
                                                                            const std::vector<int> &processors)
{
    StatTicks ticks;
    int found = 0;
    for (const QByteArray &line : procStat.split('\n')) {
        if (!line.startsWith("cpu") || line.size() < 4 || line.at(3) < '0' || line.at(3) > '9')
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const int id = fields.first().mid(3).toInt(&ok);
        if (!ok || std::find(processors.begin(), processors.end(), id) == processors.end())
            continue;
        // user nice system idle iowait irq softirq steal [guest guest_nice]: the guest columns
        // are already inside user and nice.
        if (fields.size() < 9)
            return std::nullopt;
        quint64 values[8];
        for (int i = 0; i < 8; ++i) {
            const std::optional<quint64> value = toTicks(fields.at(i + 1));
            if (!value)
                return std::nullopt;
            values[i] = *value;
        }
        const quint64 user = values[0], nice = values[1], system = values[2], idle = values[3], iowait = values[4],
                      irq = values[5], softirq = values[6], steal = values[7];
        // Niced work is busy too: a nice-5 build beside a run still takes a quarter of each
        // core, and ggml's threads, spinning at every barrier for the one it preempted, ran eight
        // to ten times slower at every processor than at the one that was free. The column does
        // not tell nice 19 from nice 1, so work at nice 19, which yields nearly all, is counted
        // as busy as well: fewer threads there, never the spinning.
        ticks.busy += user + nice + system + irq + softirq + steal;
        ticks.total += user + nice + system + idle + iowait + irq + softirq + steal;
        ++found;
    }
    if (found == 0 || found != int(processors.size()))
        return std::nullopt;
    return ticks;
}

std::optional<quint64> ProcProcessorReader::parseOwnTicks(const QByteArray &selfStat)
{
    const qsizetype close = selfStat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After the name: state (field 3) … utime (14), stime (15).
    const QList<QByteArray> fields = selfStat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const std::optional<quint64> user = toTicks(fields.at(11));
    const std::optional<quint64> system = toTicks(fields.at(12));
    if (!user || !system)
        return std::nullopt;
    return *user + *system;
}

std::optional<int> ProcProcessorReader::parseCpuMax(const QByteArray &cpuMax)
{
    const QList<QByteArray> fields = cpuMax.simplified().split(' ');
    if (fields.size() != 2 || fields.first() == "max")
        return std::nullopt;
    bool quotaOk = false, periodOk = false;
    const qint64 quota = fields.at(0).toLongLong(&quotaOk);
    const qint64 period = fields.at(1).toLongLong(&periodOk);
    if (!quotaOk || !periodOk || quota <= 0 || period <= 0)
        return std::nullopt;
    return int(std::max<qint64>(1, (quota + period - 1) / period));
}

std::optional<ProcessorReading> ProcProcessorReader::read()
{
    const std::vector<int> ids = allowedProcessorIds();
    if (ids.empty())
        return std::nullopt;
    const std::optional<StatTicks> ticks = parseStat(readProcFile("/proc/stat"), ids);
    const std::optional<quint64> own = parseOwnTicks(readProcFile("/proc/self/stat"));
    if (!ticks || !own)
        return std::nullopt;
    ProcessorReading reading;
    reading.atMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    reading.processors = int(ids.size());
    reading.allowedProcessors = reading.processors;
    if (const std::optional<int> quota = cgroupProcessorQuota())
        reading.allowedProcessors = std::clamp(*quota, 1, reading.allowedProcessors);
    reading.busyTicks = ticks->busy;
    reading.totalTicks = ticks->total;
    reading.ownTicks = *own;
    return reading;
}

void ProcProcessorReader::pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ThreadBudget::ThreadBudget(std::shared_ptr<ProcessorReader> reader) : m_reader(std::move(reader)) {}

ThreadBudget &ThreadBudget::shared()
{
    static ThreadBudget budget(std::make_shared<ProcProcessorReader>());
    return budget;
}

ThreadBudget::Beside::Beside(ThreadBudget &budget) : m_budget(budget) { m_budget.m_beside.fetch_add(1); }

ThreadBudget::Beside::~Beside() { m_budget.m_beside.fetch_sub(1); }

void ThreadBudget::mark()
{
    std::optional<ProcessorReading> now = m_reader->read();
    const std::lock_guard lock(m_mutex);
    if (now)
        m_last = now;
}

int ThreadBudget::allowedProcessors()
{
    const std::lock_guard lock(m_mutex);
    const std::optional<ProcessorReading> now = m_reader->read();
    return std::max(1, now ? now->allowedProcessors : QThread::idealThreadCount());
}

ThreadBudget::Decision ThreadBudget::decide(int cap, int reserved, Split split)
{
    reserved += m_beside.load();
    const std::lock_guard lock(m_mutex);
    Decision decision;
    decision.runs = std::max(1, split.runs);
    std::optional<ProcessorReading> now = m_reader->read();
    if (!now) {
        // Nothing to measure with: what the process is told it may use, with the margin kept as
        // if other work were running.
        decision.allowedProcessors = std::max(1, QThread::idealThreadCount());
        const int threads = choose(std::max(1, decision.allowedProcessors - reserved), idleBusyProcessors, cap);
        decision.runs = std::min(decision.runs, threads);
        decision.sharedThreads = threads;
        decision.threads = share(threads, {decision.runs, std::min(split.index, decision.runs - 1)});
        return decision;
    }
    const auto measure = [&](const ProcessorReading &from, const ProcessorReading &to) {
        decision.busyProcessors = busyProcessors(from, to);
        decision.window = QString::number(to.atMs - from.atMs);
        m_fresh = to;
        m_lastBusy = decision.busyProcessors;
    };
    if (m_last && now->atMs - m_last->atMs >= minWindowMs) {
        measure(*m_last, *now);
    } else if (m_fresh && now->atMs - m_fresh->atMs >= minWindowMs && now->atMs - m_fresh->atMs <= reuseMs) {
        // Back to back: across the runs since the last fresh reading (their own time is ours).
        measure(*m_fresh, *now);
    } else if (m_fresh && m_lastBusy && now->atMs - m_fresh->atMs < minWindowMs) {
        decision.busyProcessors = *m_lastBusy;
        decision.window = QStringLiteral("reused");
    } else {
        // The rest of the window from the mark, or a short one of its own when there is none.
        const ProcessorReading from = m_last.value_or(*now);
        m_reader->pause(m_last ? int(minWindowMs - (now->atMs - from.atMs)) : shortWindowMs);
        if (std::optional<ProcessorReading> later = m_reader->read()) {
            now = later;
            measure(from, *now);
        } else {
            decision.busyProcessors = 0.0;
            decision.window = QStringLiteral("0");
        }
    }
    m_last = now;
    decision.allowedProcessors = now->allowedProcessors;
    // Under a quota, other work first fills the processors the quota leaves unused.
    const double busyOfAllowed =
        std::max(0.0, *decision.busyProcessors - double(now->processors - now->allowedProcessors));
    const int threads = choose(std::max(1, now->allowedProcessors - reserved), busyOfAllowed, cap);
    // A run has at least one thread: with fewer threads than runs, only as many runs as there
    // are threads fit beside each other, and `runs` says so (the caller holds the rest back).
    decision.runs = std::min(decision.runs, threads);
    decision.sharedThreads = threads;
    decision.threads = share(threads, {decision.runs, std::min(split.index, decision.runs - 1)});
    return decision;
}

int ThreadBudget::share(int threads, Split split)
{
    const int runs = std::max(1, split.runs);
    const int index = std::clamp(split.index, 0, runs - 1);
    return std::max(1, threads / runs + (index < threads % runs ? 1 : 0));
}

LogEvent ThreadBudget::Decision::logEvent() const
{
    LogEvent event(QStringLiteral("thread_budget"));
    event.add(QStringLiteral("threads"), threads).add(QStringLiteral("allowed"), allowedProcessors);
    if (runs > 1)
        event.add(QStringLiteral("sharedThreads"), sharedThreads).add(QStringLiteral("runs"), runs);
    if (!busyProcessors)
        return event.add(QStringLiteral("busy"), QStringLiteral("unknown"));
    return event.add(QStringLiteral("busy"), QString::number(*busyProcessors, 'f', 1)).add(QStringLiteral("windowMs"), window);
}

int ThreadBudget::ceiling(int allowedProcessors, bool idle)
{
    return std::clamp(idle ? allowedProcessors : allowedProcessors - 1, 1, 8);
}

int ThreadBudget::modelCap(qint64 modelBytes)
{
    constexpr qint64 MB = 1024 * 1024;
    if (modelBytes <= 0)
        return 8;
    if (modelBytes < 32 * MB)
        return 2;
    if (modelBytes < 256 * MB)
        return 6;
    return 8;
}

int ThreadBudget::choose(int allowedProcessors, double busyProcessors, int cap)
{
    const int allowed = std::max(1, allowedProcessors);
    const double busy = std::clamp(busyProcessors, 0.0, double(allowed));
    const bool idle = busy < idleBusyProcessors;
    const int freeProcessors = idle ? allowed : int(std::floor(double(allowed) - busy + 1e-6));
    return std::max(1, std::min({ceiling(allowed, idle), cap, freeProcessors}));
}

double ThreadBudget::busyProcessors(const ProcessorReading &from, const ProcessorReading &to)
{
    if (to.totalTicks <= from.totalTicks || to.busyTicks < from.busyTicks)
        return 0;
    const int processors = std::max(1, to.processors);
    const double ticksPerProcessor = double(to.totalTicks - from.totalTicks) / double(processors);
    const double own = to.ownTicks >= from.ownTicks ? double(to.ownTicks - from.ownTicks) : 0.0;
    const double others = double(to.busyTicks - from.busyTicks) - own;
    return std::clamp(others / ticksPerProcessor, 0.0, double(processors));
}

RunTurns::Turn::Turn(RunTurns &turns, Claim claim) : m_turns(turns), m_claim(claim) { m_turns.begin(m_claim); }

RunTurns::Turn::Turn(RunTurns &turns, bool alone) : Turn(turns, Claim{1, std::numeric_limits<int>::max(), alone}) {}

RunTurns::Turn::~Turn() { m_turns.end(m_claim.threads); }

bool RunTurns::admits(bool alone) const
{
    // A run waiting to go alone holds back the runs after it, or they could keep it waiting.
    if (m_alone)
        return false;
    return alone ? m_going == 0 : m_aloneWaiting == 0;
}

void RunTurns::fit(Claim &claim) const
{
    claim.threads = std::max(1, claim.threads);
    claim.sharedThreads = std::max(1, claim.sharedThreads);
    if (claim.alone || m_going == 0 || m_threadsGoing + claim.threads <= claim.sharedThreads)
        return;
    // Beside the runs going it would take more than its decision found free: it waits for them
    // and then has those threads to itself.
    claim.alone = true;
    claim.threads = claim.sharedThreads;
}

bool RunTurns::tryBegin(Claim &claim)
{
    const std::lock_guard lock(m_mutex);
    fit(claim);
    if (!admits(claim.alone))
        return false;
    ++m_going;
    m_threadsGoing += claim.threads;
    m_alone = claim.alone;
    return true;
}

bool RunTurns::tryBegin(bool alone)
{
    Claim claim{1, std::numeric_limits<int>::max(), alone};
    return tryBegin(claim);
}

void RunTurns::begin(Claim &claim)
{
    std::unique_lock lock(m_mutex);
    // Fitted again at every change: a claim that waited may no longer fit beside the runs
    // going by the time it may start; once alone it holds back the runs after it.
    bool waitingAlone = false;
    m_changed.wait(lock, [&] {
        fit(claim);
        if (claim.alone && !waitingAlone) {
            ++m_aloneWaiting;
            waitingAlone = true;
        }
        return admits(claim.alone);
    });
    if (waitingAlone)
        --m_aloneWaiting;
    ++m_going;
    m_threadsGoing += claim.threads;
    m_alone = claim.alone;
}

void RunTurns::begin(bool alone)
{
    Claim claim{1, std::numeric_limits<int>::max(), alone};
    begin(claim);
}

void RunTurns::end(int threads)
{
    {
        const std::lock_guard lock(m_mutex);
        m_going = std::max(0, m_going - 1);
        m_threadsGoing = m_going == 0 ? 0 : std::max(0, m_threadsGoing - std::max(1, threads));
        if (m_going == 0)
            m_alone = false;
    }
    m_changed.notify_all();
}

int RunTurns::threadsGoing() const
{
    const std::lock_guard lock(m_mutex);
    return m_threadsGoing;
}

RunsAtOnce::RunsAtOnce(int most) : m_most(std::clamp(most, 1, 2))
{
    enter(m_most > 1 ? Stage::One : Stage::Kept);
}

void RunsAtOnce::enter(Stage stage)
{
    const int id = m_phase.id + 1;
    m_phase = Phase{};
    m_phase.id = id;
    m_phase.stage = stage;
    switch (stage) {
    case Stage::One:
        m_phase.runs = 1;
        m_phase.target = kMeasuredOne;
        break;
    case Stage::Two:
        m_phase.runs = 2;
        m_phase.target = kMeasuredTwo;
        break;
    case Stage::Kept: {
        const bool two = m_most > 1 && m_rates[0] && m_rates[1] && *m_rates[1] > *m_rates[0];
        m_phase.runs = two ? 2 : 1;
        m_phase.target = kKept;
        break;
    }
    }
}

int RunsAtOnce::begin(qint64 nowMs)
{
    if (m_running == 0 && m_phase.fromMs)
        m_phase.idleMs += std::max<qint64>(0, nowMs - m_idleSinceMs);
    if (!m_phase.fromMs)
        m_phase.fromMs = nowMs;
    ++m_running;
    return m_phase.id;
}

void RunsAtOnce::end(int ticket, qint64 nowMs, bool finished)
{
    m_running = std::max(0, m_running - 1);
    if (m_running == 0)
        m_idleSinceMs = nowMs;
    if (ticket != m_phase.id)
        return; // a run of a way already measured
    if (!finished) {
        if (m_phase.stage != Stage::Kept)
            enter(m_phase.stage); // measured again from its next start
        return;
    }
    if (++m_phase.ended >= m_phase.target)
        next(nowMs);
}

void RunsAtOnce::next(qint64 nowMs)
{
    const qint64 busyMs = std::max<qint64>(1, nowMs - m_phase.fromMs.value_or(nowMs) - m_phase.idleMs);
    switch (m_phase.stage) {
    case Stage::One:
        m_rates[0] = double(m_phase.ended) * 1000.0 / double(busyMs);
        enter(Stage::Two);
        break;
    case Stage::Two:
        m_rates[1] = double(m_phase.ended) * 1000.0 / double(busyMs);
        enter(Stage::Kept);
        break;
    case Stage::Kept:
        enter(m_most > 1 ? Stage::One : Stage::Kept);
        break;
    }
}

std::optional<double> RunsAtOnce::rate(int runs) const
{
    return runs == 1 || runs == 2 ? m_rates[runs - 1] : std::nullopt;
}

} // namespace qh
