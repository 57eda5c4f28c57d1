/*
 * Runs the audio client reader against a real sound server, X11 windows and /proc, alone and
 * behind the holders monitor. Helper processes and a stream inside the test process record, play,
 * cork and end, and the tests watch how this shows up in reads, change notices and published
 * holders. Changes arrive from the server at their own pace, so positive results are waited for,
 * and where exact counts matter the notices of earlier tests are first given time to pass.
 */
#include "meetings/detection/MicrophoneHoldersMonitor.h"
#include "platform/pulse/PulseAudioClients.h"
#include "platform/x11/ActiveWindow.h"
#include "platform/x11/ProcProcessInspector.h"

#include "../../audio/PulseTestSupport.h"
#include "../../support/callapp/PulseMicrophoneStream.h"
#include "CallAppSupport.h"
#include "core/Clock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <algorithm>
#include <mutex>

using namespace qh;

namespace {

// What the application will assemble: audio clients over the private sound server, window
// owners from X11, the process tree from /proc.
std::shared_ptr<PulseAudioClients> makeClients()
{
    // The callbacks below share ownership of the window and process readers, which therefore live
    // as long as the clients do. Without a window connection the owner list is empty and reading
    // still works.
    auto windows = std::shared_ptr<ActiveWindow>(ActiveWindow::open());
    auto proc = std::make_shared<ProcProcessInspector>();
    ProcessTree tree;
    tree.parentOf = [proc](qint32 pid) { return proc->parentPid(pid); };
    tree.executableName = [proc](qint32 pid) -> std::optional<QString> {
        const auto path = proc->inspect(pid).identity.executablePath;
        return path ? std::optional(QFileInfo(*path).fileName()) : std::nullopt;
    };
    return std::make_shared<PulseAudioClients>(
        [] { return PulseConnection::create(QStringLiteral("Quillhaven tests")); },
        [windows] {
            QList<AudioClientSnapshot::Application> owners;
            if (!windows)
                return owners;
            // A window counts only if both its process and its application are known. A web
            // application's own id goes before that of the program showing it.
            for (const auto &w : windows->clientWindows())
                if (w.pid && !w.applicationId.isEmpty())
                    owners << AudioClientSnapshot::Application{w.webAppId.isEmpty() ? w.applicationId : w.webAppId, *w.pid};
            return owners;
        },
        tree);
}

std::optional<AudioObjectID> defaultMicrophone()
{
    // The command's output ends in a newline, which would keep the name from matching a source.
    return test::sourceDeviceID(test::pactl({QStringLiteral("get-default-source")}).trimmed());
}

// Empty both before the first signal and after a signal with no holders. A test that waits for
// holders to vanish must therefore have seen one first.
QList<MicrophoneHolder> lastHolders(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QList<MicrophoneHolder>{} : spy.last().first().value<QList<MicrophoneHolder>>();
}

} // namespace

class tst_PulseAudioClients : public QObject {
    Q_OBJECT

    SystemClock clock{SystemClock::Kind::Monotonic};

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        // Window owners come from X11, so a display is needed although the test has no windows of
        // its own. A failure here keeps the other tests from running.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the test under scripts/test-env");
    }

    void call_application_becomes_a_holder()
    {
        auto clients = makeClients();
        MicrophoneHoldersMonitor monitor(clients, [clients](AudioClientChangeHandler h) { return clients->listen(h); },
                                         [clients](const AudioClient &c) { return clients->resolveBundleID(c); }, clock,
                                         QCoreApplication::applicationPid());
        QSignalSpy holders(&monitor, &MicrophoneHoldersMonitor::holdersChanged);
        monitor.start();
        QTRY_VERIFY(monitor.isStarted());

        QElapsedTimer sinceStart;
        sinceStart.start();
        auto app = test::CallApp::start({QStringLiteral("--app-id"), QStringLiteral("ringcentral")});
        QVERIFY(app.running());
        // The application starts after the monitor, so it has to be discovered as a change. The
        // limit of 10 s leaves room for a slow 5 s poll in case no notice arrives.
        QTRY_VERIFY_WITH_TIMEOUT(!lastHolders(holders).isEmpty(), 10000);
        qInfo("holder seen %lld ms after the call application was ready", qint64(sinceStart.elapsed()));
        const MicrophoneHolder holder = lastHolders(holders).first();
        QCOMPARE(holder.bundleID, QStringLiteral("ringcentral"));
        QCOMPARE(holder.app.kind, MeetingCatalog::Kind::Conferencing);
        QCOMPARE(holder.pid, app.pid());
        QCOMPARE(holder.mainPID, app.pid()); // the owner of the application's window
        QVERIFY(holder.isRunningInput);
        QCOMPARE(holder.inputDevices, QList<AudioObjectID>{*defaultMicrophone()});

        // A corked stream holds nothing; uncorked it holds the microphone again.
        QVERIFY(app.command("cork"));
        QTRY_VERIFY_WITH_TIMEOUT(lastHolders(holders).isEmpty(), 10000);
        QVERIFY(app.command("uncork"));
        QTRY_VERIFY_WITH_TIMEOUT(!lastHolders(holders).isEmpty(), 10000);

        // Killing gives the application no chance to close its stream; the holder has to vanish
        // because the server drops the client.
        app.process->kill();
        app.process->waitForFinished(5000);
        QTRY_VERIFY_WITH_TIMEOUT(lastHolders(holders).isEmpty(), 10000);
    }

    void no_sound_server()
    {
        // Without a server the read is partial: no clients, the list failure, the windows kept.
        PulseAudioClients clients([]() -> Result<std::shared_ptr<PulseConnection>> { return Error{QStringLiteral("pulse_unavailable"), {}, {}}; },
                                  [] { return QList<AudioClientSnapshot::Application>{{QStringLiteral("zoom"), 42}, {QStringLiteral("zoom"), 42}}; },
                                  {});
        const AudioClientSnapshot read = clients.read();
        QVERIFY(read.clients.isEmpty());
        QCOMPARE(read.failures, (QList<AudioClientSnapshot::ReadFailure>{{AudioClientSnapshot::ReadFailure::Kind::ProcessList, 0}}));
        // Two windows of the same application and process go in and one entry comes out.
        QCOMPARE(read.applications, (QList<AudioClientSnapshot::Application>{{QStringLiteral("zoom"), 42}}));
    }

    // The holders poll reads every 5 s: without a change notice the server is not asked again,
    // and a stream that starts or stops is in the next read after its notice.
    void reads_ask_the_server_only_after_a_change()
    {
        auto clients = makeClients();
        // Each call makes one read, so calling it twice below tests two reads. It looks for a
        // recording stream of the test process itself.
        const auto holds = [&] {
            for (const AudioClient &c : clients->read().clients)
                if (c.pid == qint32(QCoreApplication::applicationPid()) && c.isRunningInput)
                    return true;
            return false;
        };
        // Notices of streams that other tests closed may still arrive: let them.
        const auto settled = [&] {
            // The read after the wait uses up any change reported meanwhile. Without it the next
            // read would ask the server again and the count taken here would be too low.
            QTest::qWait(300);
            holds();
            return clients->listQueries();
        };
        QVERIFY(!holds());
        qsizetype asked = settled();
        QVERIFY(!holds());
        QVERIFY(!holds());
        QCOMPARE(clients->listQueries(), asked);

        PulseMicrophoneStream own;
        QVERIFY(own.open("zoom", false));
        // Retried because the notice of the new stream takes time to arrive; until then reads may
        // still answer from the earlier list.
        QTRY_VERIFY(holds());
        asked = settled();
        QVERIFY(holds());
        QVERIFY(holds());
        QCOMPARE(clients->listQueries(), asked);

        own.cork(true);
        QTRY_VERIFY(!holds());
    }

    // The listeners, not the holders poll, tell of a stream that starts and of one that is corked.
    void listeners_report_stream_changes()
    {
        struct Heard {
            std::mutex mutex;
            QList<AudioClientChange> changes;
            qsizetype processes()
            {
                // The handler appends from another thread, so counting needs the same lock.
                std::lock_guard lock(mutex);
                return std::count_if(changes.begin(), changes.end(),
                                     [](const AudioClientChange &c) { return c.kind == AudioClientChange::Kind::Processes; });
            }
            void clear()
            {
                std::lock_guard lock(mutex);
                changes.clear();
            }
        };
        // The handler runs on the sound server's thread and may outlive this function by a call.
        auto heard = std::make_shared<Heard>();
        auto clients = makeClients();
        auto listeners = clients->listen([heard](AudioClientChange change) {
            std::lock_guard lock(heard->mutex);
            heard->changes << change;
        });
        listeners->install();
        QTest::qWait(300); // notices of streams other tests closed
        heard->clear();

        PulseMicrophoneStream own;
        QVERIFY(own.open("zoom", false));
        // One change may be reported several times, so the test asks for at least one notice and
        // clears the list before the next step.
        QTRY_VERIFY(heard->processes() > 0);
        heard->clear();
        own.cork(true);
        QTRY_VERIFY(heard->processes() > 0);
    }

    void corked_and_own_streams_never_count()
    {
        PulseMicrophoneStream own;
        QVERIFY(own.open("zoom", false));
        auto corked = test::CallApp::start({QStringLiteral("--corked")});
        QVERIFY(corked.running());

        auto clients = makeClients();
        const AudioClientSnapshot read = clients->read();
        QVERIFY(read.failures.isEmpty());
        // Without these flags the loop would pass even if neither stream were listed, since its
        // checks sit behind the pid tests.
        bool sawOwn = false, sawCorked = false;
        for (const AudioClient &c : read.clients) {
            if (c.pid == qint32(QCoreApplication::applicationPid())) {
                sawOwn = true;
                QVERIFY(c.isRunningInput);
            }
            if (c.pid == corked.pid()) {
                sawCorked = true;
                QVERIFY(!c.isRunningInput && !c.isRunningOutput);
            }
        }
        QVERIFY(sawOwn && sawCorked);

        MicrophoneHoldersMonitor monitor(clients, [clients](AudioClientChangeHandler h) { return clients->listen(h); },
                                         [clients](const AudioClient &c) { return clients->resolveBundleID(c); }, clock,
                                         QCoreApplication::applicationPid());
        QSignalSpy snapshots(&monitor, &MicrophoneHoldersMonitor::snapshotChanged);
        monitor.start();
        QTRY_VERIFY(!snapshots.isEmpty());
        // The test's own stream is really recording, as the read above showed, so it is the
        // process id given to the monitor that keeps it out. The corked application is left out
        // because it is not running.
        QVERIFY(snapshots.first().first().value<MeetingAudioSnapshot>().holders.isEmpty());
    }

    void streams_without_a_process_stay_apart()
    {
        // Two streams that name no process: one records from the microphone, the other plays.
        // Each is its own client, so the player is not taken for recording, nor the recorder
        // for playing.
        const auto pacat = [](const QStringList &arguments) {
            auto process = std::make_unique<QProcess>();
            // Endless input keeps the player going until it is killed, and what the recorder
            // captures is thrown away.
            process->setStandardInputFile(QStringLiteral("/dev/zero"));
            process->setStandardOutputFile(QProcess::nullDevice());
            process->start(QStringLiteral("pacat"), arguments + QStringList{QStringLiteral("--raw"),
                                                                             QStringLiteral("--property=application.process.id=")});
            return process;
        };
        auto recorder = pacat({QStringLiteral("--record"), QStringLiteral("--property=application.id=org.example.Call")});
        auto player = pacat({QStringLiteral("--playback"), QStringLiteral("--property=application.id=org.example.Music")});
        // A started process has not necessarily opened its stream yet, hence the retried search
        // further down.
        QVERIFY(recorder->waitForStarted() && player->waitForStarted());

        auto clients = makeClients();
        const auto find = [](const AudioClientSnapshot &read, const QString &id) -> std::optional<AudioClient> {
            for (const AudioClient &c : read.clients)
                if (c.bundleID == id)
                    return c;
            return std::nullopt;
        };
        AudioClientSnapshot read;
        // The comma expression reads anew on each attempt, and the checks that follow use the very
        // read in which both streams were found.
        QTRY_VERIFY_WITH_TIMEOUT((read = clients->read(), find(read, QStringLiteral("org.example.Call"))
                                                              && find(read, QStringLiteral("org.example.Music"))),
                                 10000);
        const AudioClient call = *find(read, QStringLiteral("org.example.Call"));
        const AudioClient music = *find(read, QStringLiteral("org.example.Music"));
        // Pid 0 stands for no known process. Grouping clients by pid alone would merge these two
        // streams into one that both records and plays.
        QCOMPARE(call.pid, 0);
        QVERIFY(call.isRunningInput);
        QVERIFY(!call.isRunningOutput);
        QCOMPARE(call.inputDevices, QList<AudioObjectID>{*defaultMicrophone()});
        QVERIFY(music.isRunningOutput);
        QVERIFY(!music.isRunningInput);
        QVERIFY(music.inputDevices.isEmpty());

        // Neither process ends by itself. If a check above returns early, the QProcess destructors
        // end them instead.
        recorder->kill();
        player->kill();
        recorder->waitForFinished(5000);
        player->waitForFinished(5000);
    }
};

// A core application without a GUI is enough: it supplies the event loop for the retried checks
// and the process id used above.
QTEST_GUILESS_MAIN(tst_PulseAudioClients)
#include "tst_PulseAudioClients.moc"
