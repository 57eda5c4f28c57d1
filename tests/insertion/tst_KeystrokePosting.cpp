#include "insertion/accessibility/AXTypes.h"
#include "insertion/paste/KeystrokePosting.h"

#include "core/Clock.h"

#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

class tst_KeystrokePosting : public QObject {
    Q_OBJECT
private:
    // Runs the wait on a manual clock, advancing it 10 ms at a time; `held` says which keys are
    // down at a moment (milliseconds since the start).
    ModifierWait runWait(std::function<quint32(int)> held)
    {
        ManualClock clock;
        const Duration start = clock.now();
        std::optional<ModifierWait> result;
        // The closure is named: the coroutine reads its captures through it after each sleep,
        // so a temporary closure would be gone by the first resumption.
        auto body = [&]() -> QCoro::Task<void> {
            result = co_await waitForModifierRelease(clock, [&] {
                return held(int(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count()));
            });
        };
        auto task = body();
        for (int i = 0; i < 200 && !result; ++i)
            clock.advance(10ms);
        return result.value_or(ModifierWait{Duration(-1), true});
    }

private Q_SLOTS:
    void modifierWait_data()
    {
        QTest::addColumn<int>("releasedAtMs"); // -1: never
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<int>("waitedMs");
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("nothing held") << 0 << quint32(0x4) << 0 << false;
        QTest::newRow("caps and num lock only") << -1 << quint32(0x2 | 0x10) << 0 << false;
        QTest::newRow("alt for 200 ms") << 200 << quint32(0x8) << 200 << false;
        QTest::newRow("altgr for 200 ms") << 200 << quint32(0x80) << 200 << false;
        QTest::newRow("ctrl held throughout") << -1 << quint32(0x4) << 600 << true;
    }
    void modifierWait()
    {
        QFETCH(int, releasedAtMs);
        QFETCH(quint32, mask);
        QFETCH(int, waitedMs);
        QFETCH(bool, timedOut);
        const auto wait = runWait([&](int ms) { return (releasedAtMs < 0 || ms < releasedAtMs) ? mask : 0u; });
        QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(wait.waited).count(), waitedMs);
        QCOMPARE(wait.timedOut, timedOut);
    }

    void errorNames()
    {
        QCOMPARE(axErrorName(-25212), QStringLiteral("kAXErrorNoValue"));
        QCOMPARE(axErrorName(-1), QStringLiteral("AXError(-1)"));
        FocusedField f;
        QCOMPARE(f.logDescription(), QStringLiteral("role=unknown subrole=none observable=false"));
    }
};

QTEST_GUILESS_MAIN(tst_KeystrokePosting)
#include "tst_KeystrokePosting.moc"
