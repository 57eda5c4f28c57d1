// Work run at a priority: the nice value it runs at, that of the threads it starts, and the
// caller's, which must stay as it was for the next call.

#include "core/WorkPriority.h"

#include <QTest>

#include <stdexcept>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace qh;

namespace {

int niceOfThisThread()
{
    return ::getpriority(PRIO_PROCESS, id_t(::gettid()));
}

} // namespace

class tst_WorkPriority : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void utilityRunsLoweredAndLeavesTheCallerAsItWas()
    {
        const int base = niceOfThisThread();
        if (base + kUtilityNiceIncrement > 19)
            QSKIP("the process runs at the lowest priority already");
        int inside = 0;
        int started = 0; // a thread the work starts, as a ggml inference starts its workers
        const int answer = runAtPriority(WorkPriority::Utility, [&] {
            inside = niceOfThisThread();
            std::thread([&] { started = niceOfThisThread(); }).join();
            return 42;
        });
        QCOMPARE(answer, 42);
        QCOMPARE(inside, base + kUtilityNiceIncrement);
        QCOMPARE(started, base + kUtilityNiceIncrement);
        QCOMPARE(niceOfThisThread(), base);

        const auto caller = std::this_thread::get_id();
        std::thread::id ranOn;
        runAtPriority(WorkPriority::UserInitiated, [&] {
            ranOn = std::this_thread::get_id();
            inside = niceOfThisThread();
        });
        QCOMPARE(ranOn, caller);
        QCOMPARE(inside, base);
    }

    void aFailureReachesTheCaller()
    {
        bool caught = false;
        try {
            runAtPriority(WorkPriority::Utility, []() -> int { throw std::runtime_error("no"); });
        } catch (const std::runtime_error &) {
            caught = true;
        }
        QVERIFY(caught);
    }
};

QTEST_GUILESS_MAIN(tst_WorkPriority)
#include "tst_WorkPriority.moc"
