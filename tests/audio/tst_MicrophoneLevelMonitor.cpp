/*
 * Checks the microphone test in two layers: the arithmetic that turns decibel readings into lit
 * bars, and the monitor that starts a recorder, ticks and reports a state. The first layer is
 * called tick by tick with preset floors and levels. The second runs on a fake recorder whose
 * start completes later, so its tests wait for a state before they deliver blocks. Silence counts
 * as a missing signal only as long as nothing was heard since the start.
 */
#include "FakeRecorder.h"

#include "audio/MicrophoneLevelMonitor.h"
#include "audio/RecordingController.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using State = MicrophoneLevelMonitor::State;

class TestMicrophoneLevelMonitor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void silenceLightsNothing()
    {
        MicrophoneTestLevel meter;
        // 60 ticks are two seconds at 30 Hz. An empty reading lights no bar, and the floor ends at
        // -75.
        for (int i = 0; i < 60; ++i)
            QCOMPARE(meter.update(std::nullopt), 0);
        QCOMPARE(*meter.floor, -75.0);
    }

    void floorStaysLowAtFirst()
    {
        MicrophoneTestLevel meter;
        for (int i = 0; i < 14; ++i) {
            meter.update(-10.0);
            // Someone already speaking at -10 must not be taken for the background, so the floor
            // is held at -55 or lower during these first ticks.
            QVERIFY(*meter.floor <= -55.0);
        }
    }

    void settledFloor()
    {
        MicrophoneTestLevel meter;
        meter.floor = -60.0;
        // 45 earlier readings at the floor, 1.5 s at 30 Hz, put the meter past its start, where
        // the floor is held low.
        meter.recent.assign(45, -60.0);
        // The level is smoothed: the same reading, 38 dB above the floor, lights 11 bars on the
        // first tick and all 13 on the second.
        QCOMPARE(meter.update(-22.0), 11);
        QCOMPARE(meter.update(-22.0), 13);

        MicrophoneTestLevel steady;
        steady.floor = -60.0;
        steady.recent.assign(45, -60.0);
        int bars = 0;
        for (int i = 0; i < 40; ++i)
            bars = steady.update(-30.0);
        // A steady reading 30 dB above the floor settles at 11 bars and does not creep up to 13.
        QCOMPARE(bars, 11);

        MicrophoneTestLevel falling;
        falling.floor = -60.0;
        falling.recent.assign(45, -60.0);
        falling.level = 1.0;
        int ticks = 0;
        while (falling.update(std::nullopt) > 0)
            ++ticks;
        // The loop does not count the tick that returns 0, hence the one added: 16 ticks still
        // lit, dark on the 17th, a little over half a second.
        QCOMPARE(ticks + 1, 17);
    }

    void litBars_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("bars");
        // A level of exactly 0.06 is still dark, and the first bar lights just above it.
        QTest::newRow("0.06") << 0.06 << 0;
        QTest::newRow("0.0601") << 0.0601 << 1;
        QTest::newRow("1.0") << 1.0 << 13;
    }

    void litBars()
    {
        QFETCH(double, level);
        QFETCH(int, bars);
        QCOMPARE(MicrophoneTestLevel::litBars(level), bars);
    }

    // The smoothing fractions hold for a 30 Hz tick: whole-millisecond waits must add up to
    // exactly a second over 30 ticks, not 990 ms.
    void ticksAtThirtyPerSecond()
    {
        int total = 0;
        for (uint64_t tick = 0; tick < 30; ++tick) {
            const int wait = MicrophoneLevelMonitor::tickInterval(tick);
            QVERIFY2(wait == 33 || wait == 34, qPrintable(QString::number(wait)));
            total += wait;
            if (tick == 2)
                QCOMPARE(total, 100);
        }
        QCOMPARE(total, 1000);
    }

    void permissionAndDevice()
    {
        MicrophoneLevelMonitor monitor(std::make_unique<FakeRecorder>());
        monitor.start(3, MicrophonePermission::Denied);
        QCOMPARE(monitor.state(), State::NeedsPermission);
        // Stopping does not clear the missing permission, so the message stays in view.
        monitor.stop();
        QCOMPARE(monitor.state(), State::NeedsPermission);
        monitor.start(0, MicrophonePermission::Authorized);
        QCOMPARE(monitor.state(), State::NoDevice);
    }

    void listensThenReportsNoSignal()
    {
        auto owned = std::make_unique<FakeRecorder>();
        // The monitor takes ownership, so this pointer is good only while the monitor lives.
        FakeRecorder *recorder = owned.get();
        MicrophoneLevelMonitor monitor(std::move(owned));
        monitor.start(3, MicrophonePermission::Authorized);
        QTRY_COMPARE(monitor.state(), State::Listening);
        QVERIFY(monitor.isTicking());
        monitor.start(3, MicrophonePermission::Authorized); // same device while listening: nothing
        QCOMPARE(recorder->starts.load(), 1);

        for (int i = 0; i < 12; ++i) // 3.07 s of exact zeros at 16 kHz
            QCOMPARE(recorder->deliver(std::vector<float>(4096, 0.0f)), 0);
        QTRY_COMPARE(monitor.state(), State::NoSignal);

        std::vector<float> loud(4096, 0.3f);
        QCOMPARE(recorder->deliver(loud), 0);
        QTRY_COMPARE(monitor.state(), State::Listening);
        monitor.stop();
        QCOMPARE(monitor.state(), State::Idle);
        QCOMPARE(monitor.bars()->lit(), 0);
    }

    // Once the microphone was heard, a long silence is the user pausing, not a dead input.
    void heardSignalNeverTurnsIntoNoSignal()
    {
        auto owned = std::make_unique<FakeRecorder>();
        FakeRecorder *recorder = owned.get();
        MicrophoneLevelMonitor monitor(std::move(owned));
        monitor.start(3, MicrophonePermission::Authorized);
        QTRY_COMPARE(monitor.state(), State::Listening);
        QCOMPARE(recorder->deliver(std::vector<float>(4096, 0.3f)), 0);
        // The sound must be seen by a tick before the zeros arrive, otherwise the silence could be
        // judged as if nothing had been heard.
        QTRY_VERIFY(monitor.bars()->lit() > 0);
        for (int i = 0; i < 12; ++i) // 3.07 s of exact zeros at 16 kHz
            QCOMPARE(recorder->deliver(std::vector<float>(4096, 0.0f)), 0);
        // The bars go dark only over ticks that saw the silence counted.
        QTRY_COMPARE(monitor.bars()->lit(), 0);
        QCOMPARE(monitor.state(), State::Listening);
    }

    void failingStartIsUnavailable()
    {
        auto owned = std::make_unique<FakeRecorder>();
        // Set while the test still owns the recorder, before it moves into the monitor.
        owned->openError = AudioRecorderError{AudioRecorderError::Code::DeviceNotAvailable, 0};
        MicrophoneLevelMonitor monitor(std::move(owned));
        // The log says so in the words a support request quotes.
        QTest::ignoreMessage(QtInfoMsg, "Microphone test could not start");
        monitor.start(5, MicrophonePermission::Authorized);
        QTRY_COMPARE(monitor.state(), State::Unavailable);
        QVERIFY(!monitor.isTicking());
    }

    void startCompletingAfterStopChangesNothing()
    {
        MicrophoneLevelMonitor monitor(std::make_unique<FakeRecorder>());
        QSignalSpy states(&monitor, &MicrophoneLevelMonitor::stateChanged);
        monitor.start(3, MicrophonePermission::Authorized);
        monitor.stop(); // before the start's completion reaches the main thread
        // The state is Idle already, so a QTRY check would pass at once. The fixed wait gives the
        // late completion time to arrive.
        QTest::qWait(100);
        QCOMPARE(monitor.state(), State::Idle);
        QVERIFY(!monitor.isTicking());
        // Not even a brief Listening may be signalled for a start that was already stopped.
        QVERIFY(states.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMicrophoneLevelMonitor)
#include "tst_MicrophoneLevelMonitor.moc"
