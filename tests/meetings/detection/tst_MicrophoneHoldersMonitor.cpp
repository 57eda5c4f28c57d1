/*
 * Drives the monitor of microphone users with a fake audio source, fake listeners and a clock
 * moved by hand, so that polling and notification delays can be checked to the millisecond. A test
 * sets what the next read returns, then starts, nudges or notifies the monitor, lets queued events
 * run with settle() and moves the clock where a delay is involved. The results are seen in the
 * emitted signals, the number of reads and what the listeners were told to do.
 */
#include "meetings/detection/MicrophoneHoldersMonitor.h"

#include "core/Clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;

Q_DECLARE_METATYPE(qh::AudioClientSnapshot)

namespace {

struct FakeSource final : AudioClientSource {
    AudioClientSnapshot next;
    int reads = 0;
    AudioClientSnapshot read() override
    {
        ++reads;
        return next;
    }
};

struct FakeListeners final : AudioClientListening {
    int installs = 0, deviceRefreshes = 0;
    QSet<AudioObjectID> watched;
    void install() override { ++installs; }
    void watch(const QSet<AudioObjectID> &p) override { watched = p; }
    void refreshDevices() override { ++deviceRefreshes; }
};

// The process object equals the pid, so a test can name the expected watched set by the pids it
// used. The client records; playing is optional.
AudioClient recorder(qint32 pid, const char *id, bool plays = false)
{
    AudioClient c;
    c.processObject = AudioObjectID(pid);
    c.pid = pid;
    c.bundleID = QString::fromLatin1(id);
    c.isRunningInput = true;
    c.isRunningOutput = plays;
    return c;
}

} // namespace

class tst_MicrophoneHoldersMonitor : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeSource> source;
    // Not owned: the monitor holds the listeners, and this pointer is good only as long as the
    // monitor lives. init() clears it before building the next one.
    FakeListeners *listeners = nullptr;
    AudioClientChangeHandler notify;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<MicrophoneHoldersMonitor> monitor;

    void settle() { QCoreApplication::processEvents(); }

private Q_SLOTS:
    void init()
    {
        source = std::make_shared<FakeSource>();
        clock = std::make_unique<ManualClock>();
        listeners = nullptr;
        monitor = std::make_unique<MicrophoneHoldersMonitor>(
            source,
            [this](AudioClientChangeHandler handler) {
                // Kept so that a test can report changes the way real listeners would.
                notify = handler;
                auto l = std::make_unique<FakeListeners>();
                listeners = l.get();
                return l;
            },
            [](const AudioClient &c) { return c.bundleID; }, *clock, 1);
    }
    // The monitor goes before the clock it was built on. init() replaces the clock first, so no
    // old monitor may be left by then.
    void cleanup()
    {
        monitor.reset();
        clock.reset();
    }

    // Before start() a nudge must not cause a read, but the recording flag is remembered: it gives
    // the 1 s interval right after the start, although no client is present.
    void nothing_before_start()
    {
        monitor->setRecording(true);
        monitor->nudge();
        settle();
        QCOMPARE(source->reads, 0);
        monitor->start();
        settle();
        QCOMPARE(source->reads, 1);
        QCOMPARE(listeners->installs, 1);
        QCOMPARE(monitor->currentPollInterval(), 1.0); // recording
    }

    void publishes_changes_only()
    {
        QSignalSpy holders(monitor.get(), &MicrophoneHoldersMonitor::holdersChanged);
        QSignalSpy snapshots(monitor.get(), &MicrophoneHoldersMonitor::snapshotChanged);
        source->next.clients = {recorder(10, "zoom")};
        monitor->start();
        settle();
        QCOMPARE(holders.size(), 1);
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(holders.last().first().value<QList<MicrophoneHolder>>().first().bundleID, QStringLiteral("zoom"));
        QCOMPARE(monitor->currentPollInterval(), 1.0);

        clock->advance(1s); // a poll with nothing changed
        QCOMPARE(source->reads, 2);
        QCOMPARE(holders.size(), 1);
        QCOMPARE(snapshots.size(), 1);

        // A second application starts playing: the snapshot changes, the holders do not.
        AudioClient player = recorder(11, "firefox");
        player.isRunningInput = false;
        player.isRunningOutput = true;
        source->next.clients << player;
        clock->advance(1s);
        QCOMPARE(holders.size(), 1);
        QCOMPARE(snapshots.size(), 2);

        // An unknown application that records and plays is in the snapshot, never a holder.
        source->next.clients = {recorder(12, "linphone", true)};
        clock->advance(1s);
        QCOMPARE(snapshots.size(), 3);
        QCOMPARE(snapshots.last().first().value<MeetingAudioSnapshot>().holders.size(), 1);
        // The second signal tells that zoom is gone. The unknown application is counted in the
        // snapshot's own holders but not in the published list.
        QCOMPARE(holders.size(), 2);
        QVERIFY(holders.last().first().value<QList<MicrophoneHolder>>().isEmpty());

        // Nothing meeting-like: back to polling every five seconds.
        source->next.clients = {};
        clock->advance(1s);
        QCOMPARE(monitor->currentPollInterval(), 5.0);
        // The read that found nothing has already happened, so the next one is due 5 s after it:
        // none at 4 s, one at 5 s.
        const int reads = source->reads;
        clock->advance(4s);
        QCOMPARE(source->reads, reads);
        clock->advance(1s);
        QCOMPARE(source->reads, reads + 1);
    }

    void notifications_coalesce()
    {
        monitor->start();
        settle();
        const int reads = source->reads;
        notify({AudioClientChange::Kind::Processes, 0});
        notify({AudioClientChange::Kind::Process, 5});
        notify({AudioClientChange::Kind::Processes, 0});
        // The three notices have to be delivered before the clock moves. They share one delay of
        // 150 ms and end in a single read; the idle poll, 5 s away, cannot be the cause of it.
        settle();
        clock->advance(149ms);
        QCOMPARE(source->reads, reads);
        clock->advance(1ms);
        QCOMPARE(source->reads, reads + 1);
        QCOMPARE(listeners->installs, 1);
    }

    void service_restart_reinstalls_everything()
    {
        source->next.clients = {recorder(10, "zoom")};
        monitor->start();
        settle();
        QCOMPARE(listeners->watched, (QSet<AudioObjectID>{10}));
        notify({AudioClientChange::Kind::Devices, 0});
        notify({AudioClientChange::Kind::ServiceRestarted, 0});
        settle();
        clock->advance(150ms);
        // The count reaches 2 on the same fake, so the monitor keeps its listeners and installs
        // them again. A full install makes the device refresh asked for in the same batch
        // unnecessary.
        QCOMPARE(listeners->installs, 2);
        QCOMPARE(listeners->deviceRefreshes, 0);
        QCOMPARE(listeners->watched, (QSet<AudioObjectID>{10}));
    }

    void poll_interval_data()
    {
        QTest::addColumn<AudioClientSnapshot>("snapshot");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("holding");
        QTest::addColumn<double>("interval");
        // The baseline for the slow interval. The other rows change one thing each, so a row that
        // fails names the condition that no longer asks for fast polling.
        AudioClientSnapshot idle;
        idle.applications = {{QStringLiteral("org.gnome.TextEditor"), 30}};
        AudioClientSnapshot callAppOpen = idle;
        callAppOpen.applications << AudioClientSnapshot::Application{QStringLiteral("zoom"), 31};
        AudioClientSnapshot failed = idle;
        failed.failures = {{AudioClientSnapshot::ReadFailure::Kind::ProcessList, 0}};
        AudioClientSnapshot unknownActivity = idle;
        AudioClient half = recorder(40, "org.gnome.TextEditor");
        half.activityIsKnown = false;
        unknownActivity.clients = {half};
        QTest::newRow("nothing meeting-like") << idle << false << false << 5.0;
        QTest::newRow("a meeting recorded") << idle << true << false << 1.0;
        QTest::newRow("a call application open") << callAppOpen << false << false << 1.0;
        QTest::newRow("a read failed") << failed << false << false << 1.0;
        QTest::newRow("an activity not read in full") << unknownActivity << false << false << 1.0;
        QTest::newRow("something holds the microphone") << idle << false << true << 1.0;
    }

    void poll_interval()
    {
        QFETCH(AudioClientSnapshot, snapshot);
        QFETCH(bool, recording);
        QFETCH(bool, holding);
        QFETCH(double, interval);
        QList<MicrophoneHolder> holders;
        if (holding)
            holders << MicrophoneHolder{};
        QCOMPARE(MicrophoneHoldersMonitor::pollInterval(snapshot, recording, holders), interval);
    }

    void partial_reads_keep_watching()
    {
        source->next.clients = {recorder(10, "zoom")};
        monitor->start();
        settle();
        source->next.clients = {recorder(20, "slack")};
        // The failed read concerns object 10, which is missing from the clients. Missing because
        // of a failure does not mean gone, so 10 stays watched next to the new 20; dropping it
        // would lose its later changes.
        source->next.failures = {{AudioClientSnapshot::ReadFailure::Kind::ProcessIdentity, 10}};
        monitor->nudge();
        settle();
        QCOMPARE(listeners->watched, (QSet<AudioObjectID>{10, 20}));
    }
};

QTEST_GUILESS_MAIN(tst_MicrophoneHoldersMonitor)
#include "tst_MicrophoneHoldersMonitor.moc"
