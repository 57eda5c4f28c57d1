// An application that stops answering on the accessibility bus (hung, or stopped as here) holds
// a walk of the bus for its time-out, and the walks after it pass it by. What the paused
// applications ask about the frontmost application, each second, comes back at once meanwhile,
// and a dictation key press's ask within its bound: the walk runs on the workspace's lookup
// thread. A paste asks the application it goes to alone.
#include "core/EventWait.h"
#include "insertion/paste/FallbackWorkspace.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11FrontmostApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <csignal>

using namespace qh;

namespace {

// No window in front that X11 names, as in a Wayland session while a Wayland client has the focus.
class NoWindows final : public InsertionWorkspace {
public:
    std::optional<TargetApplication> frontmostApplication() override { return std::nullopt; }
    QCoro::Task<bool> activate(qint32, Duration) override { co_return false; }
};

} // namespace

class tst_AtspiHungApplication : public QObject {
    Q_OBJECT

    QProcess m_hung;
    QProcess m_editor;
    qint32 m_stopped = 0;

    // The GTK window, listed on the bus, then stopped.
    bool startStopped()
    {
        m_hung.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_STATES)});
        if (!m_hung.waitForStarted(10000))
            return false;
        const auto pid = qint32(m_hung.processId());
        const bool listed = QTest::qWaitFor(
            [&] {
                const auto apps = AtspiAXClient::applicationsWithWindows([] { return std::optional(1.0); });
                return std::any_of(apps.cbegin(), apps.cend(), [&](const auto &app) { return app.pid == pid; });
            },
            20000);
        m_stopped = pid;
        return listed && ::kill(pid_t(pid), SIGSTOP) == 0;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (m_hung.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_hung.processId()), SIGCONT);
            m_hung.kill();
            m_hung.waitForFinished(5000);
        }
        if (m_editor.state() != QProcess::NotRunning) {
            m_editor.kill();
            m_editor.waitForFinished(5000);
        }
    }

    // The stopped application is on the bus before the editor the paste goes to: a walk would
    // wait on it first. The paste's ask reaches the editor alone and never walks.
    void pasteAsksItsTargetAlone()
    {
        QVERIFY(AtspiAXClient::isAvailable());
        QVERIFY(startStopped());
        m_editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {});
        QVERIFY(m_editor.waitForStarted(10000));
        QByteArray output;
        QVERIFY(processEventsUntil(
            [&] {
                m_editor.waitForReadyRead(20);
                output += m_editor.readAllStandardOutput();
                return output.contains("ready");
            },
            30000));
        const auto editor = qint32(m_editor.processId());
        // Its window active as the desktop shows it.
        QTRY_VERIFY_WITH_TIMEOUT(AtspiAXClient::activeApplicationOf(editor, 1.0).has_value(), 20000);

        NoWindows windows;
        std::atomic<int> walks = 0;
        FallbackWorkspace workspace(windows, {}, [&]() -> std::optional<TargetApplication> {
            ++walks;
            const auto active = AtspiAXClient::activeApplication(2.0);
            return active ? std::optional(TargetApplication{active->pid, active->name}) : std::nullopt;
        });
        workspace.setActiveCheck([](const TargetApplication &expected) -> std::optional<TargetApplication> {
            const auto active = AtspiAXClient::activeApplicationOf(expected.processIdentifier, 2.0);
            return active ? std::optional(TargetApplication{active->pid, active->name}) : std::nullopt;
        });
        const auto front = QCoro::waitFor(workspace.frontmostApplicationFor(TargetApplication{editor, std::nullopt}));
        QVERIFY(front);
        QCOMPARE(front->processIdentifier, editor);
        QCOMPARE(walks.load(), 0);
        // Its answer is the known one now, for what asks without waiting (correction learning).
        QCOMPARE(workspace.frontmostApplicationKnown()->processIdentifier, editor);
    }

    void askingNeverWaitsOnAStoppedApplication()
    {
        QVERIFY(AtspiAXClient::isAvailable());
        QVERIFY(startStopped());

        auto connection = x11::X11Connection::open();
        QVERIFY2(connection, "the X display cannot be opened");
        X11FrontmostApplication frontmost(connection);
        frontmost.startObserving();
        NoWindows windows;
        std::atomic<int> walksBegun = 0;
        std::atomic<int> walksEnded = 0;
        // The accessibility bus as the paste reads it where the compositor names nothing (GNOME).
        FallbackWorkspace workspace(windows, {}, [&]() -> std::optional<TargetApplication> {
            ++walksBegun;
            const auto active = AtspiAXClient::activeApplication(2.0);
            ++walksEnded;
            return active ? std::optional(TargetApplication{active->pid, active->name}) : std::nullopt;
        });
        frontmost.setFallback([&] { return FallbackWorkspace::namesOf(workspace.frontmostApplicationKnown()); },
                              [] { return true; },
                              [&] {
                                  return FallbackWorkspace::namesOf(
                                      workspace.frontmostApplicationFresh(std::chrono::milliseconds(100)));
                              });
        workspace.setLookedUpHandler([&] { frontmost.fallbackChanged(); });

        // Asks start a walk and come back; one made while the walk waits out the stopped
        // application's time-out comes back before it ends.
        // (A wait bounded in real time: an ask that waited on the walk would take seconds a turn.)
        QVERIFY(processEventsUntil(
            [&] {
                (void)frontmost.frontmostApplicationNames();
                return walksBegun.load() > walksEnded.load();
            },
            20000));
        const int ended = walksEnded.load();
        (void)frontmost.frontmostApplicationNames();
        QCOMPARE(walksEnded.load(), ended);
        // A press's ask gives up on the held walk after its bound.
        (void)frontmost.frontmostApplicationNamesNow();
        QCOMPARE(walksEnded.load(), ended);
        QCOMPARE(walksBegun.load(), ended + 1); // one walk at a time
        QTRY_VERIFY_WITH_TIMEOUT(walksEnded.load() >= ended + 2, 20000); // and the press's after it
    }

    // The stopped application holds one walk for its time-out; the walks that follow, each
    // second while the pause looks, pass it by, where each would hold the AtspiThread (and every
    // other client's read queued behind it) as long again.
    void walksPassAStoppedApplicationBy()
    {
        QVERIFY(AtspiAXClient::isAvailable());
        QVERIFY(startStopped());
        const double timeout = 2.0;
        QElapsedTimer walk;
        walk.start();
        (void)AtspiAXClient::activeApplication(timeout);
        QVERIFY2(walk.elapsed() >= qint64(timeout * 1000) - 100, "the first walk never reached the stopped application");
        for (int again = 0; again < 2; ++again) {
            walk.restart();
            (void)AtspiAXClient::activeApplication(timeout);
            QVERIFY2(walk.elapsed() < qint64(timeout * 1000), qPrintable(QString::number(walk.elapsed())));
        }
        // A paste's ask of that application still asks it.
        walk.restart();
        QVERIFY(!AtspiAXClient::activeApplicationOf(m_stopped, timeout));
        QVERIFY(walk.elapsed() >= qint64(timeout * 1000) - 100);
    }

    // The application a walk found in front is asked again even once it falls silent: passed by,
    // a paused application that is busy a moment would lose its pause.
    void theApplicationInFrontIsAlwaysAsked()
    {
        QVERIFY(AtspiAXClient::isAvailable());
        m_editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {});
        QVERIFY(m_editor.waitForStarted(10000));
        QByteArray output;
        QVERIFY(processEventsUntil(
            [&] {
                m_editor.waitForReadyRead(20);
                output += m_editor.readAllStandardOutput();
                return output.contains("ready");
            },
            30000));
        const auto editor = qint32(m_editor.processId());
        QTRY_VERIFY_WITH_TIMEOUT(AtspiAXClient::activeApplication(1.0).value_or(AtspiAXClient::ActiveApplication{}).pid == editor,
                                 20000);
        QCOMPARE(::kill(pid_t(editor), SIGSTOP), 0);
        const double timeout = 1.0;
        for (int walk = 0; walk < 2; ++walk) {
            QElapsedTimer took;
            took.start();
            (void)AtspiAXClient::activeApplication(timeout);
            QVERIFY2(took.elapsed() >= qint64(timeout * 1000) - 100, qPrintable(QString::number(took.elapsed())));
        }
        ::kill(pid_t(editor), SIGCONT);
    }
};

QTEST_GUILESS_MAIN(tst_AtspiHungApplication)
#include "tst_AtspiHungApplication.moc"
