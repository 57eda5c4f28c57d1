/*
 * Replays presses and releases with chosen times through the state machine that makes one key
 * serve both hold-to-talk and hands-free dictation. keyDown and keyUp return whether dictation
 * must be toggled now, while isHandsFreeMode and physical hold what the next event depends on.
 * Times are plain seconds passed in by the caller, so nothing waits and no clock is involved. Each
 * row of sequences_data is one history on one machine, where a step starts from the state the step
 * before it left.
 */
#include "input/HotkeyGestureStateMachine.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace qh;
using P = HotkeyGestureStateMachine::Physical;

Q_DECLARE_METATYPE(qh::HotkeyGestureStateMachine::Physical)

// A step: 'D' press or 'U' release at a time with `allowed`, and what must follow.
struct Step {
    char kind;
    double time;
    bool allowed;
    // The value the call must return; the two fields after it are the machine's state right after
    // the call.
    bool toggles;
    bool handsFree;
    P physical;
};
Q_DECLARE_METATYPE(QList<Step>)

class tst_HotkeyGestureStateMachine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        // 0.4 s is brief: the release gives no toggle and dictation goes on without the key. The
        // press at 12.0 then stops it, and its own release must not count as another tap.
        QTest::newRow("brief press goes hands-free, next press stops")
            << QList<Step>{{'D', 10.0, true, true, false, P::Pressed},
                           {'U', 10.4, true, false, true, P::Idle},
                           {'D', 12.0, true, true, false, P::IgnoredUntilRelease},
                           {'U', 12.1, true, false, false, P::Idle}};
        // The limit itself counts as held. 10.0, 10.5 and their difference are exact in binary, so
        // rounding cannot tip the result.
        QTest::newRow("held exactly 0.5 s is not brief")
            << QList<Step>{{'D', 10.0, true, true, false, P::Pressed}, {'U', 10.5, true, true, false, P::Idle}};
        // The held time is 9.0 - 10.0 = -1.0, which is below the limit.
        QTest::newRow("release before press counts as brief")
            << QList<Step>{{'D', 10.0, true, true, false, P::Pressed}, {'U', 9.0, true, false, true, P::Idle}};
        // The release belongs to a press that was refused, so it stays without effect although it
        // is allowed by then.
        QTest::newRow("press while busy is ignored with its release")
            << QList<Step>{{'D', 10.0, false, false, false, P::IgnoredUntilRelease}, {'U', 11.0, true, false, false, P::Idle}};
        QTest::newRow("held release while busy gives no toggle")
            << QList<Step>{{'D', 10.0, true, true, false, P::Pressed}, {'U', 11.0, false, false, false, P::Idle}};
        // Going hands-free needs no toggle, so there is nothing for a busy controller to refuse.
        QTest::newRow("brief release ignores allowed")
            << QList<Step>{{'D', 10.0, true, true, false, P::Pressed}, {'U', 10.1, false, false, true, P::Idle}};
        QTest::newRow("second press while held does nothing")
            << QList<Step>{{'D', 10.0, true, true, false, P::Pressed}, {'D', 10.2, true, false, false, P::Pressed},
                           {'U', 11.0, true, true, false, P::Idle}};
        QTest::newRow("release while idle does nothing")
            << QList<Step>{{'U', 1.0, true, false, false, P::Idle}};
    }

    void sequences()
    {
        QFETCH(QList<Step>, steps);
        HotkeyGestureStateMachine machine;
        for (int i = 0; i < steps.size(); ++i) {
            const Step &s = steps[i];
            const bool toggled = s.kind == 'D' ? machine.keyDown(s.allowed, s.time) : machine.keyUp(s.allowed, s.time);
            QVERIFY2(toggled == s.toggles, qPrintable(QStringLiteral("step %1").arg(i)));
            QCOMPARE(machine.isHandsFreeMode, s.handsFree);
            QCOMPARE(machine.physical, s.physical);
        }
    }

    void notANumberCountsAsBriefOnlyWithPositiveThreshold()
    {
        HotkeyGestureStateMachine machine;
        machine.keyDown(true, 1.0);
        // The held time is not a number, and every ordered comparison with that is false. The
        // release therefore does not pass as held long enough and locks hands-free.
        QVERIFY(!machine.keyUp(true, std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(machine.isHandsFreeMode);

        HotkeyGestureStateMachine zero;
        // With a limit of 0 no release is brief, not even one dated before its press: 0.5 - 1.0 =
        // -0.5, and still it toggles and does not lock.
        zero.briefPressThreshold = 0;
        zero.keyDown(true, 1.0);
        QVERIFY(zero.keyUp(true, 0.5));
        QVERIFY(!zero.isHandsFreeMode);
    }
};

// The machine is a plain object without timers or signals, so no application object is needed.
QTEST_APPLESS_MAIN(tst_HotkeyGestureStateMachine)
#include "tst_HotkeyGestureStateMachine.moc"
