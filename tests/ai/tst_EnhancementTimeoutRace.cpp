#include "AwaitTask.h"
#include "FakePipelineTrace.h"
#include "aiservice/StandInAiService.h"

#include "ai/EnhancementService.h"
#include "ai/EnhancementTimeoutRace.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

using IntRace = EnhancementTimeoutRace<int>;

// An operation that finishes with 7 after `after` of the clock, or -1 when cancelled first.
struct SlowOperation {
    Clock *clock;
    Duration after;
    // Shared between the test and the coroutine, because the operation may notice its cancellation
    // after the race has already returned an outcome.
    std::shared_ptr<bool> sawCancellation = std::make_shared<bool>(false);

    IntRace::Operation operator()() const
    {
        // The lambda passes its captures by value to a static coroutine, which keeps its own
        // copies of them. A coroutine lambda would reach its captures through the lambda object,
        // which may be gone when the coroutine resumes.
        return [clock = clock, after = after, seen = sawCancellation](CancellationToken token) -> QCoro::Task<int> {
            return run(clock, after, seen, token);
        };
    }
    static QCoro::Task<int> run(Clock *clock, Duration after, std::shared_ptr<bool> seen, CancellationToken token)
    {
        // sleep() returns false when the token ends it early, which sets the flag and gives -1.
        const bool slept = co_await clock->sleep(after, token);
        *seen = !slept;
        co_return slept ? 7 : -1;
    }
};

} // namespace

class tst_EnhancementTimeoutRace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void operationFirst()
    {
        ManualClock clock;
        IntRace race(clock);
        SlowOperation op{&clock, std::chrono::seconds(2)};
        auto task = race.run(enhancementDeadline, op());
        clock.advance(std::chrono::seconds(2));
        const auto outcome = awaitTask(std::move(task));
        QVERIFY(outcome.ok());
        QCOMPARE(*outcome, 7);
        QTRY_COMPARE(clock.pendingCount(), 0); // the deadline timer was cancelled
    }

    void deadlineFirst()
    {
        ManualClock clock;
        IntRace race(clock);
        SlowOperation op{&clock, std::chrono::seconds(30)};
        auto task = race.run(enhancementDeadline, op());
        // One millisecond short of six seconds the task must still be pending; the next
        // millisecond ends it.
        clock.advance(std::chrono::milliseconds(5999));
        QVERIFY(!task.isReady());
        clock.advance(std::chrono::milliseconds(1));
        const auto outcome = awaitTask(std::move(task));
        QCOMPARE(outcome.error(), EnhancementDeadlineError::TimedOut);
        QTRY_VERIFY(*op.sawCancellation);
    }

    void callerCancels()
    {
        ManualClock clock;
        IntRace race(clock);
        CancellationSource caller;
        SlowOperation op{&clock, std::chrono::seconds(30)};
        auto task = race.run(enhancementDeadline, op(), caller.token());
        // The clock is never advanced in this test, so neither the operation nor the deadline can
        // end the race first.
        caller.cancel();
        const auto outcome = awaitTask(std::move(task));
        QCOMPARE(outcome.error(), EnhancementDeadlineError::Cancelled);
        QTRY_VERIFY(*op.sawCancellation);
    }

    // Tearing the race down while it is awaited still resumes the caller, exactly once.
    void teardownResumesTheCaller()
    {
        ManualClock clock;
        auto race = std::make_unique<IntRace>(clock);
        SlowOperation op{&clock, std::chrono::seconds(30)};
        int resumed = 0;
        std::optional<IntRace::Outcome> outcome;
        auto task = race->run(enhancementDeadline, op());
        // The continuation has to be attached before the race is destroyed, and the variables it
        // captures by reference live until the end of the test.
        auto chained = task.then([&](IntRace::Outcome o) {
            ++resumed;
            outcome.emplace(std::move(o));
        });
        race.reset();
        QTRY_COMPARE(resumed, 1);
        QCOMPARE(outcome->error(), EnhancementDeadlineError::Cancelled);
        QTRY_VERIFY(*op.sawCancellation);
        // Sixty seconds pass both the deadline and the operation's 30 seconds, so a timer left
        // behind would fire now and could resume the caller again.
        clock.advance(std::chrono::seconds(60));
        QTest::qWait(10);
        QCOMPARE(resumed, 1);
    }

    // The six-second deadline over a real run against a stand-in that answers too late: the race
    // reports the time-out and the request in flight ends as a cancelled exchange.
    void sixSecondDeadlineWithSlowAnswer()
    {
        StandInAiService stand;
        QVERIFY(stand.start());
        stand.enhancement().delay = std::chrono::seconds(30);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath("t.conf"), QStringLiteral("t"));
        ManualClock clock;
        FakePipelineTrace trace;
        QNetworkAccessManager session;
        session.setProxy(QNetworkProxy::NoProxy);
        EnhancementService::Options options;
        options.proxyUrl = stand.baseUrl();
        EnhancementService service(defaults, clock, trace, session, options);

        using Run = Result<EnhancementRunResult, EnhancementError>;
        // The outcome has two layers: a deadline error from the race, or else a Run holding the
        // service's own result or error.
        EnhancementTimeoutRace<Run> race(clock);
        auto task = race.run(enhancementDeadline, [&service](CancellationToken token) {
            return service.enhance(QStringLiteral("hello"), std::nullopt, std::nullopt, {}, QUuid::createUuid(), token);
        });
        QTRY_COMPARE(stand.requests("POST", QStringLiteral("/")).size(), 1);
        clock.advance(enhancementDeadline);
        const auto outcome = awaitTask(std::move(task));
        QCOMPARE(outcome.error(), EnhancementDeadlineError::TimedOut);
        QTRY_COMPARE(trace.recordsOf(tracephase::enhancementTransportCompleted).size(), 1);
        QCOMPARE(trace.records.last().fields.value("outcome"), QStringLiteral("cancelled"));
    }
};

QTEST_GUILESS_MAIN(tst_EnhancementTimeoutRace)
#include "tst_EnhancementTimeoutRace.moc"
