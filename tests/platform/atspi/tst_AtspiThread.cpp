// The one thread of the process's libatspi calls: its jobs, and a minute of the application's
// AT-SPI clients at once against live applications whose trees keep changing, while the main
// thread's event loop runs (which must never dispatch libatspi's bus). A stand-in call window
// for the speaker reads and the call observation, the stand-in conferencing application, the Qt
// test editor and the GTK editor (an application that offers a bus of its own).
#include "platform/atspi/AtspiAXClient.h"
#include "platform/atspi/AtspiActiveSpeakerReader.h"
#include "platform/atspi/AtspiSpeakerTree.h"
#include "platform/atspi/AtspiThread.h"

#include "core/Clock.h"
#include "core/EventWait.h"
#include "meetings/detection/MeetingCallObservation.h"

#include "../../meetings/detection/CallAppSupport.h"
#include "../../meetings/speakers/StandinCallWindow.h"

#include <QProcess>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <glib.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace qh;

namespace {

const QUuid kAnn = QUuid::fromString(QLatin1String("5B1F0C2E-8D43-4A57-9E61-2F3A4B5C6D7E"));
const QUuid kBob = QUuid::fromString(QLatin1String("0D9C8B7A-6F5E-4D3C-8B2A-1F0E9D8C7B6A"));

// Starts `program` and waits for its "ready" line; its process id, or 0.
qint32 startReady(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return 0;
    QByteArray output;
    const bool ready = processEventsUntil([&] {
        process.waitForReadyRead(20);
        output += process.readAllStandardOutput();
        return output.contains("ready");
    }, 30000);
    return ready ? qint32(process.processId()) : 0;
}

// libatspi's sockets that the main thread's event loop polls, and so dispatches: descriptors of
// GLib's default context connected to the accessibility bus or to an application's own bus
// (their paths hold "at-spi"). Called from the main thread's events, which own that context.
QStringList atspiSocketsOfTheMainLoop()
{
    GMainContext *context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return {QStringLiteral("(the default context is another thread's)")};
    std::vector<GPollFD> fds(64);
    gint timeout = 0;
    gint count = 0;
    while ((count = g_main_context_query(context, G_MAXINT, &timeout, fds.data(), gint(fds.size()))) > gint(fds.size()))
        fds.resize(size_t(count));
    QStringList found;
    for (gint i = 0; i < count; ++i) {
        sockaddr_un peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fds[size_t(i)].fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
            continue;
        const QString path = QString::fromLocal8Bit(peer.sun_path);
        if (path.contains(QLatin1String("at-spi")))
            found << path;
    }
    g_main_context_release(context);
    return found;
}

} // namespace

class tst_AtspiThread : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<QProcess>> m_processes;

    qint32 start(const QString &program, const QStringList &arguments)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        return startReady(*m_processes.back(), program, arguments);
    }

    // The GTK editor says "ready" only once its window is active, which no window manager
    // makes it here: it counts as started once its window is on the accessibility bus.
    qint32 startGtkEditor()
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess &process = *m_processes.back();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_EDITOR)});
        if (!process.waitForStarted(10000))
            return 0;
        const auto pid = qint32(process.processId());
        AtspiAXClient client(QStringLiteral(".test"));
        const bool listed = processEventsUntil([&] {
            const AXAttributeResult windows = client.copyAttributeValue(client.applicationElement(pid), QStringLiteral("AXWindows"), 1.0);
            return windows.elements() && !windows.elements()->isEmpty();
        }, 30000);
        return listed ? pid : 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !AtspiAXClient::isAvailable())
            QFAIL("No display or accessibility bus: run the test under scripts/test-env");
    }

    void cleanup()
    {
        for (auto &p : m_processes) {
            p->kill();
            p->waitForFinished(5000);
        }
        m_processes.clear();
    }

    // Whether the bus is there is asked on the main thread at each dictation's start: once it is
    // known, the answer waits for no job, so a job that holds the thread (an application that does
    // not answer, a long walk) never holds the main thread too.
    void availabilityWaitsForNoJob()
    {
        AtspiThread &thread = AtspiThread::instance();
        QCOMPARE(thread.connected(), std::optional(true)); // initTestCase connected
        QSemaphore release;
        std::atomic<bool> held = true;
        thread.post([&] {
            release.tryAcquire(1, 10000); // a caller that waits for it fails here, never hangs
            held = false;
        });
        const bool available = AtspiAXClient::isAvailable();
        const bool whileHeld = held;
        release.release();
        thread.run([] {}); // the held job has ended before its locals go
        QVERIFY(available);
        QVERIFY(whileHeld);
    }

    // Jobs from any thread run there, one at a time and in order; a job's own calls run at once
    // (never waiting on itself), and its exception reaches the caller. libatspi's GLib work goes
    // to the thread's own context, not the main thread's default one.
    void jobsRunThereOneAtATime()
    {
        AtspiThread &thread = AtspiThread::instance();
        QVERIFY(!thread.isCurrent());
        std::atomic<int> running = 0;
        std::atomic<int> overlapped = 0;
        std::atomic<int> elsewhere = 0;
        std::vector<std::thread> callers;
        std::vector<std::vector<int>> order(4);
        for (int caller = 0; caller < 4; ++caller) {
            callers.emplace_back([&, caller] {
                for (int i = 0; i < 200; ++i) {
                    const int seen = thread.run([&] {
                        if (running.fetch_add(1) != 0)
                            ++overlapped;
                        if (!thread.isCurrent())
                            ++elsewhere;
                        std::this_thread::yield();
                        --running;
                        return i;
                    });
                    order[size_t(caller)].push_back(seen);
                }
            });
        }
        for (std::thread &t : callers)
            t.join();
        QCOMPARE(overlapped.load(), 0);
        QCOMPARE(elsewhere.load(), 0);
        for (const std::vector<int> &seen : order) {
            QCOMPARE(int(seen.size()), 200);
            QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        }

        const bool nested = thread.run([&] {
            bool ran = false;
            thread.post([&] { ran = true; });
            return ran && thread.run([] { return true; });
        });
        QVERIFY2(nested, "a job's own calls did not run at once");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, thread.run([]() -> int { throw std::runtime_error("refused"); }));
        const bool ownContext = thread.run([] {
            GMainContext *context = g_main_context_get_thread_default();
            return context && context != g_main_context_default();
        });
        QVERIFY(ownContext);
    }

    // A minute of what a recorded call does over AT-SPI: the call observation and the speaker
    // reads on their own queues, another worker reading an application, and the main thread
    // reading focus and the applications between its events, while the call window's tree
    // changes every few milliseconds and an assistive technology listens (so the applications
    // send events). Throughout, the main thread's loop polls none of libatspi's sockets: when
    // it polled the bus, it dispatched libatspi while a worker was inside it.
    void clientsOfEveryThreadUnderLoad()
    {
        // A desktop's assistive technology listens, so the applications send their events.
        QVERIFY2(start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_ATSPI_LISTENER)}),
                 "the stand-in assistive technology did not start");
        // The call window's tree changes all along: the active label moves, a guest comes and goes.
        const qint32 zoom = start(QStringLiteral(QUILLHAVEN_STANDIN_CALL),
                                  {QStringLiteral("--app-id"), QStringLiteral("zoom"), QStringLiteral("--tile"),
                                   QStringLiteral("Ann Lee:active"), QStringLiteral("--tile"), QStringLiteral("Bob Stone"),
                                   QStringLiteral("--churn"), QStringLiteral("40")});
        const qint32 conferencing = start(QStringLiteral(QUILLHAVEN_TEST_CALLAPP), {QStringLiteral("--no-audio")});
        const qint32 editor = start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {QStringLiteral("--text"), QStringLiteral("Some words")});
        const qint32 gtk = startGtkEditor();
        QVERIFY2(zoom, "the stand-in call window did not start");
        QVERIFY2(conferencing, "the stand-in conferencing application did not start");
        QVERIFY2(editor, "the test editor did not start");
        QVERIFY2(gtk, "the GTK editor did not start");
        AtspiSpeakerTree tree;
        const std::optional<QString> context = test::standinCallContext(tree, zoom);
        QVERIFY2(context, "the stand-in call window is not on the accessibility bus");

        SystemClock clock{SystemClock::Kind::Monotonic};
        MeetingCallObserver observer(std::make_shared<AtspiAXClient>(QStringLiteral(".ax.meetings")), [=] {
            return QList<RunningApplication>{{QStringLiteral("zoom"), zoom}, {QStringLiteral("ringcentral"), conferencing}};
        });
        AtspiActiveSpeakerReader speakers(
            []() -> QCoro::Task<std::optional<MeetingSpeakerDirectory>> {
                co_return MeetingSpeakerDirectory({{kAnn, QStringLiteral("Ann Lee"), std::nullopt},
                                                   {kBob, QStringLiteral("Bob Stone"), std::nullopt}});
            },
            [=](qint32 pid) { return pid == zoom ? QStringList{QStringLiteral("zoom")} : QStringList(); });
        const MeetingSpeakerCall call = test::zoomCall(zoom, *context);

        bool done = false;
        int observations = 0, activeCalls = 0, speakerReads = 0;
        QSet<QUuid> heard;
        // The loops live as long as their coroutines, which refer to what they captured.
        auto observeLoop = [&]() -> QCoro::Task<void> {
            while (!done) {
                const MeetingCallObservation o = co_await observer.observe(
                    test::callCandidate(QStringLiteral("ringcentral"), MeetingCatalog::Service::RingCentral, conferencing),
                    AXReadBudget::within(clock, 5.0, 1.0f));
                activeCalls += o.state == MeetingCallState::Active;
                (void)co_await observer.observe(test::callCandidate(QStringLiteral("zoom"), MeetingCatalog::Service::Zoom, zoom),
                                                AXReadBudget::within(clock, 2.0, 0.5f));
                ++observations;
            }
        };
        auto speakerLoop = [&]() -> QCoro::Task<void> {
            while (!done) {
                if (const std::optional<QUuid> contact = co_await speakers.read(call))
                    heard.insert(*contact);
                ++speakerReads;
            }
        };
        QCoro::Task<void> observing = observeLoop();
        QCoro::Task<void> reading = speakerLoop();

        // A queue of its own, as the dictation's delivery reads the application it pastes into.
        std::atomic<bool> stop = false;
        std::atomic<int> workerReads = 0;
        std::thread worker([&] {
            AtspiAXClient client(QStringLiteral(".ax.delivery"));
            while (!stop) {
                const AXAttributeResult windows =
                    client.copyAttributeValue(client.applicationElement(gtk), QStringLiteral("AXWindows"), 0.5);
                if (windows.elements() && !windows.elements()->isEmpty()
                    && client.copyAttributeValue(windows.elements()->first(), QStringLiteral("AXTitle"), 0.5).stringValue())
                    ++workerReads;
                (void)client.readFocus(gtk, 0.5);
            }
        });

        // The main thread: focus reads and the applications' list between its events. Only one
        // editor's window has the keyboard; a read that found the application answers.
        AtspiAXClient capture(QStringLiteral(".ax.capture"));
        const auto answered = [](const FocusRead &read) { return read.isFocused() || read.error() == AXErrorCode::NoValue; };
        int mainReads = 0, listed = 0, tick = 0;
        QStringList polledByTheMainLoop;
        QTimer main;
        QObject::connect(&main, &QTimer::timeout, [&] {
            switch (++tick % 4) {
            case 0:
                mainReads += answered(capture.readFocus(editor, 0.5));
                break;
            case 1:
                mainReads += answered(capture.focusedField(gtk, 0.5));
                break;
            case 2:
                listed += !AtspiAXClient::applicationsWithWindows([] { return std::optional(0.25); }).isEmpty();
                break;
            default:
                (void)AtspiAXClient::activeApplication(0.5);
                (void)capture.copyAttributeValue(capture.applicationElement(zoom), QStringLiteral("AXWindows"), 0.25);
                polledByTheMainLoop += atspiSocketsOfTheMainLoop();
                break;
            }
        });
        main.start(50);
        processEventsFor(60000);
        main.stop();
        done = true;
        stop = true;
        worker.join();
        QVERIFY(processEventsUntil([&] { return observing.isReady() && reading.isReady(); }, 30000));

        qInfo("observation passes %d (active %d), speaker reads %d, main thread reads %d, worker reads %d", observations,
              activeCalls, speakerReads, mainReads, workerReads.load());
        polledByTheMainLoop.removeDuplicates();
        QVERIFY2(polledByTheMainLoop.isEmpty(),
                 qPrintable(QStringLiteral("the main thread's loop polls libatspi's sockets: ") + polledByTheMainLoop.join(u' ')));
        QVERIFY(activeCalls > 0);
        QVERIFY2(heard.contains(kAnn) && heard.contains(kBob), "the moving active speaker was not read");
        QVERIFY(mainReads > 0 && workerReads > 0 && listed > 0);
    }
};

QTEST_MAIN(tst_AtspiThread)
#include "tst_AtspiThread.moc"
