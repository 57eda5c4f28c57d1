// Where the model's memory lives: the application's side of local AI (its AiServiceSupervisor,
// which starts the real quillhaven-ai, and a question posted to it as the clients post) in this
// process, against the service's process, on the generator's "bench" model (about 50 MB of
// weights). Counters, as ratios in one run:
//   BM_ApplicationWhileTheServiceAnswers
//     app_rss_before_mb, app_rss_peak_mb  this process before the question and at its highest
//                                         while the service answers
//     app_rss_ratio                       peak / before (goal: 1.00 give or take a few percent:
//                                         the model is in the service)
//     service_rss_mb, model_mb            the service's peak and the model file's size
//   BM_ServiceMemoryAfterIdleStop
//     gone_ms                             from the idle stop (one idle time of 1 s after the last
//                                         answer: the supervisor's SIGTERM) until the service's
//                                         process, and with it its memory, is gone
//     vs_goal                             gone_ms / 5000 (goal: at most 1)
//     service_rss_mb                      what the service held before it stopped

#include "BenchInstructModel.h"

#include "ai/AiServiceCall.h"
#include "ai/AiServiceSupervisor.h"
#include "ai/contracts/MeetingAskContract.h"
#include "core/Clock.h"
#include "core/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>


#include <algorithm>
#include <optional>

namespace {

// The resident set of a process in MiB, from /proc; none once it is gone.
std::optional<double> rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return std::nullopt;
}

template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    [](QCoro::Task<T> t, std::optional<T> &result, QEventLoop &l) -> QCoro::Task<void> {
        result.emplace(co_await std::move(t));
        l.quit();
    }(std::move(task), out, loop);
    if (!out)
        loop.exec();
    return std::move(*out);
}

qh::AiServiceSupervisor::Options options(qh::Duration idleStop)
{
    qh::AiServiceSupervisor::Options o;
    o.program = QStringLiteral(QUILLHAVEN_AI_PROGRAM);
    o.backend = qh::AiServiceSupervisor::immediate([]() -> std::optional<QJsonObject> {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("local")}, {QStringLiteral("model"), qh::bench::instructModelPath()},
                           {QStringLiteral("threads"), 2}, {QStringLiteral("contextTokens"), 1536}};
    });
    o.startTimeout = std::chrono::seconds(120);
    o.idleStop = idleStop;
    return o;
}

QByteArray questionBody()
{
    return *qh::bench::releaseQuestion().toJson();
}

// One question as the application's clients post it (AiServiceCall with the supervisor as its
// target, which starts the service when it is not running), read to its end while `sample` runs
// every 10 ms.
void ask(QNetworkAccessManager &network, qh::AiServiceSupervisor &supervisor, const std::function<void()> &sample)
{
    qh::AiServiceCall call(network, qh::SystemClock::monotonic(), supervisor);
    qh::AiServiceCall::Post post;
    post.path = QStringLiteral("meetings/v1/ask");
    post.body = questionBody();
    post.eventStream = true;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(10);
    bool answered = false;
    const auto outcome = await(call.post(post, [&](const qh::EventStreamParser::Event &event) {
        answered = answered || event.name == QLatin1String("result");
        return event.name == QLatin1String("result") || event.name == QLatin1String("error");
    }, {}));
    if (!outcome || !answered)
        qFatal("the question was not answered: %s", outcome ? "an error event" : qPrintable(outcome.error().code));
}

void BM_ApplicationWhileTheServiceAnswers(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.*.info=false"));
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const qint64 self = QCoreApplication::applicationPid();
    double before = 0, peak = 0, service = 0;
    for (auto _ : state) {
        qh::AiServiceSupervisor supervisor(options(std::chrono::minutes(10)), qh::SystemClock::monotonic());
        // A first question grows this side's buffers (the network stack, the event stream);
        // the service then starts afresh for the measured one.
        ask(network, supervisor, [] {});
        supervisor.stop();
        // Looked at every 10 ms with the loop asleep between: processEvents with a time limit
        // returns at once when nothing is pending and would spin a processor beside the service.
        if (supervisor.processId() != 0) {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (supervisor.processId() == 0)
                    loop.quit();
            });
            poll.start(10);
            loop.exec();
        }

        before = rssMb(self).value_or(0);
        peak = before;
        service = 0;
        ask(network, supervisor, [&] {
            peak = std::max(peak, rssMb(self).value_or(0));
            service = std::max(service, rssMb(supervisor.processId()).value_or(0));
        });
        peak = std::max(peak, rssMb(self).value_or(0));
    }
    state.counters["app_rss_before_mb"] = before;
    state.counters["app_rss_peak_mb"] = peak;
    state.counters["app_rss_ratio"] = peak / before;
    state.counters["service_rss_mb"] = service;
    state.counters["model_mb"] = double(QFileInfo(qh::bench::instructModelPath()).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ApplicationWhileTheServiceAnswers)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ServiceMemoryAfterIdleStop(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.*.info=false"));
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    std::vector<double> gone;
    double held = 0;
    for (auto _ : state) {
        qh::AiServiceSupervisor supervisor(options(std::chrono::seconds(1)), qh::SystemClock::monotonic());
        qint64 pid = 0;
        ask(network, supervisor, [&] { pid = supervisor.processId(); });
        pid = pid ? pid : supervisor.processId();
        // The idle time starts again as the answer ends; the stop comes one idle time later.
        // The memory is gone when /proc no longer shows the process's resident set (a zombie
        // holds none).
        QElapsedTimer since;
        since.start();
        held = rssMb(pid).value_or(0);
        // Looked at every few milliseconds with the loop asleep between (a loop of processEvents
        // with a time limit never sleeps: it returns at once when nothing is pending).
        qh::processEventsUntil([&] { return !rssMb(pid); });
        gone.push_back(double(since.nsecsElapsed()) / 1e6 - 1000.0);
        // Its end reaches the supervisor's process object before the next round.
        qh::processEventsFor(200);
    }
    std::sort(gone.begin(), gone.end());
    state.counters["gone_ms"] = gone[gone.size() / 2];
    state.counters["vs_goal"] = gone[gone.size() / 2] / 5000.0;
    state.counters["service_rss_mb"] = held;
}
BENCHMARK(BM_ServiceMemoryAfterIdleStop)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
