#include "insertion/paste/FallbackWorkspace.h"

#include <qcoro/qcorotask.h>

#include "core/Clock.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace qh;

Q_DECLARE_METATYPE(std::optional<qh::TargetApplication>)

namespace {

class FixedWorkspace final : public InsertionWorkspace {
public:
    std::optional<TargetApplication> front;
    int activations = 0;
    std::optional<TargetApplication> frontmostApplication() override { return front; }
    QCoro::Task<bool> activate(qint32, Duration) override
    {
        ++activations;
        co_return false;
    }
};

using App = std::optional<TargetApplication>;

App app(qint32 pid, const char *id, const char *program = nullptr)
{
    return TargetApplication{pid, id ? std::optional(QString::fromLatin1(id)) : std::nullopt,
                             program ? std::optional(QString::fromLatin1(program)) : std::nullopt};
}

} // namespace

class tst_FallbackWorkspace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The X server's answer wins; the compositor's is whole where it names the process; the
    // accessibility bus is asked only for a process, and the compositor's id stays.
    void answersInTurn_data()
    {
        QTest::addColumn<App>("x11");
        QTest::addColumn<App>("compositor");
        QTest::addColumn<App>("accessibility");
        QTest::addColumn<App>("expected");
        QTest::addColumn<bool>("asksTheBus");
        const App editor = app(42, "Text Editor", "gnome-text-editor");
        QTest::newRow("an X11 window") << app(7, "XTerm") << app(42, "foot") << editor << app(7, "XTerm") << false;
        QTest::newRow("the compositor names the process")
            << App() << app(42, "notes-term", "foot") << editor << app(42, "notes-term", "foot") << false;
        QTest::newRow("the compositor's id, the bus's process")
            << App() << app(0, "org.gnome.TextEditor") << editor << app(42, "org.gnome.TextEditor", "gnome-text-editor")
            << true;
        QTest::newRow("the bus alone") << App() << App() << editor << editor << true;
        QTest::newRow("a client without AT-SPI") << App() << app(0, "foot") << App() << app(0, "foot") << true;
        QTest::newRow("nothing in front") << App() << App() << App() << App() << true;
    }
    void answersInTurn()
    {
        QFETCH(App, x11);
        QFETCH(App, compositor);
        QFETCH(App, accessibility);
        QFETCH(App, expected);
        QFETCH(bool, asksTheBus);
        FixedWorkspace primary;
        primary.front = x11;
        std::atomic<int> asked = 0;
        FallbackWorkspace workspace(
            primary, [&] { return compositor; },
            [&] {
                ++asked;
                return accessibility;
            });
        QCOMPARE(workspace.frontmostApplicationAtOnce(), x11 ? x11 : compositor);
        QCOMPARE(asked.load(), 0);
        QCOMPARE(workspace.frontmostApplication(), expected);
        QCOMPARE(QCoro::waitFor(workspace.lookUpFrontmostApplication()), expected);
        QCOMPARE(asked.load(), asksTheBus ? 2 : 0);
    }

    // The walk over the accessibility bus waits on every application that is slow to answer:
    // the lookup hands it to a thread of its own and the caller goes on meanwhile.
    void lookupWaitsElsewhere()
    {
        FixedWorkspace primary;
        QSemaphore answer;
        std::atomic<QThread *> walkedOn = nullptr;
        FallbackWorkspace workspace(
            primary, [] { return app(0, "org.gnome.TextEditor"); },
            [&] {
                walkedOn = QThread::currentThread();
                answer.tryAcquire(1, 10000);
                return app(42, "Text Editor");
            });
        QCoro::Task<App> lookup = workspace.lookUpFrontmostApplication();
        QVERIFY(!lookup.isReady());
        answer.release();
        QCOMPARE(QCoro::waitFor(std::move(lookup)), app(42, "org.gnome.TextEditor"));
        QVERIFY(walkedOn.load() && walkedOn.load() != QThread::currentThread());
    }

    // What the pause asks each second and at each press never waits on the bus: the answer known
    // now comes back while a walk that an application holds is still waiting, one walk at a time;
    // its answer, once in, is told when it changed and stands for the next ask. The compositor's
    // id, where it names one, needs no walk.
    void knownAnswerNeverWaits()
    {
        FixedWorkspace primary;
        QSemaphore answer;
        std::atomic<int> walks = 0;
        std::atomic<QThread *> walkedOn = nullptr;
        App compositor;
        App bus = app(42, "Text Editor", "gnome-text-editor");
        FallbackWorkspace workspace(
            primary, [&] { return compositor; },
            [&] {
                ++walks;
                walkedOn = QThread::currentThread();
                answer.tryAcquire(1, 10000);
                return bus;
            });
        int told = 0;
        workspace.setLookedUpHandler([&] {
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            ++told;
        });
        QCOMPARE(workspace.frontmostApplicationKnown(), App());
        QTRY_COMPARE(walks.load(), 1);
        QCOMPARE(workspace.frontmostApplicationKnown(), App()); // the walk still waits
        QVERIFY(walkedOn.load() && walkedOn.load() != QThread::currentThread());
        answer.release();
        QTRY_COMPARE(told, 1);
        QCOMPARE(workspace.frontmostApplicationKnown(), bus);
        QCOMPARE(FallbackWorkspace::namesOf(bus), (QStringList{"Text Editor", "gnome-text-editor"}));
        QTRY_COMPARE(walks.load(), 2);
        answer.release();
        // A third walk starts only once the second's answer is in: the same one, told to nobody.
        QTRY_COMPARE((void(workspace.frontmostApplicationKnown()), walks.load()), 3);
        QCOMPARE(told, 1);

        compositor = app(0, "org.gnome.TextEditor");
        QCOMPARE(workspace.frontmostApplicationKnown(), compositor);
        answer.release();
    }

    // A dictation key press asks for a walk begun at the press: a switch since the last walk
    // is seen at once where the bus answers, also while an earlier walk still runs (the press
    // waits for the next one); where the walk is held past the bound, the press has the known
    // answer, and the held walk's answer is told as any walk's.
    void freshAnswerIsWalkedAtTheAsk()
    {
        FixedWorkspace primary;
        QSemaphore answer;
        std::atomic<bool> hold = false;
        std::atomic<int> walks = 0;
        const App editor = app(42, "Text Editor");
        const App terminal = app(43, "Terminal");
        std::atomic<const App *> bus = &editor;
        FallbackWorkspace workspace(primary, {}, [&] {
            ++walks;
            if (hold)
                answer.tryAcquire(1, 10000);
            return *bus.load();
        });
        int told = 0;
        workspace.setLookedUpHandler([&] { ++told; });
        QCOMPARE(workspace.frontmostApplicationFresh(std::chrono::seconds(10)), editor);
        QTRY_COMPARE(told, 1);
        QCOMPARE(workspace.frontmostApplicationKnown(), editor);
        QTRY_COMPARE(walks.load(), 2);

        bus = &terminal; // a switch since the last walk
        QCOMPARE(workspace.frontmostApplicationFresh(std::chrono::seconds(10)), terminal);
        QTRY_COMPARE(told, 2);

        // A walk begun before the ask, held: the ask's own walk comes after it, past the bound.
        hold = true;
        QTRY_COMPARE((void(workspace.frontmostApplicationKnown()), walks.load()), 4);
        bus = &editor;
        QCOMPARE(workspace.frontmostApplicationFresh(std::chrono::milliseconds(50)), terminal);
        QCOMPARE(walks.load(), 4);
        hold = false;
        answer.release();
        QTRY_COMPARE(walks.load(), 5);
        QTRY_COMPARE(told, 3);
        QCOMPARE(workspace.frontmostApplicationKnown(), editor);

        // Named by the compositor: no walk.
        FallbackWorkspace named(primary, [] { return app(0, "org.gnome.Terminal"); }, [&] {
            ++walks;
            return editor;
        });
        const int before = walks.load();
        QCOMPARE(named.frontmostApplicationFresh(std::chrono::seconds(10)), app(0, "org.gnome.Terminal"));
        QCOMPARE(walks.load(), before);
    }

    // Under a compositor that raises a window on request (sway), a paste that must bring its
    // target back asks the compositor, then looks every 10 ms until the time-out whether the
    // target is in front; where the compositor refuses, the X server is asked as before.
    void activationThroughTheCompositor_data()
    {
        QTest::addColumn<bool>("raises");
        QTest::addColumn<int>("inFrontAfterMs"); // -1: never
        QTest::addColumn<bool>("activated");
        QTest::addColumn<int>("x11Activations");
        QTest::newRow("in front at once") << true << 0 << true << 0;
        QTest::newRow("in front after 120 ms") << true << 120 << true << 0;
        QTest::newRow("in front at the last look") << true << 300 << true << 0;
        QTest::newRow("never in front") << true << -1 << false << 0;
        QTest::newRow("no window of the process") << false << 0 << false << 1;
    }
    void activationThroughTheCompositor()
    {
        QFETCH(bool, raises);
        QFETCH(int, inFrontAfterMs);
        QFETCH(bool, activated);
        QFETCH(int, x11Activations);
        const App target = app(42, "foot");
        const App other = app(7, "org.gnome.TextEditor");
        ManualClock clock;
        FixedWorkspace primary;
        std::optional<Duration> raisedAt;
        FallbackWorkspace workspace(
            primary,
            [&]() -> App {
                const bool shown = raisedAt && inFrontAfterMs >= 0
                    && clock.now() - *raisedAt >= std::chrono::milliseconds(inFrontAfterMs);
                return shown ? target : other;
            },
            {});
        QList<qint32> raised;
        workspace.setCompositorActivation(
            [&](qint32 pid) {
                raised << pid;
                if (raises)
                    raisedAt = clock.now();
                return raises;
            },
            clock);
        QCoro::Task<bool> activation = workspace.activate(42, std::chrono::milliseconds(300));
        for (int step = 0; step < 100 && !activation.isReady(); ++step)
            clock.advance(std::chrono::milliseconds(10));
        QVERIFY(activation.isReady());
        QCOMPARE(QCoro::waitFor(std::move(activation)), activated);
        QCOMPARE(raised, QList<qint32>{42});
        QCOMPARE(primary.activations, x11Activations);
    }

    // Without such a compositor the X server alone is asked.
    void activationWithoutTheCompositor()
    {
        FixedWorkspace primary;
        FallbackWorkspace workspace(primary, [] { return app(0, "foot"); }, {});
        QVERIFY(!QCoro::waitFor(workspace.activate(42, std::chrono::milliseconds(300))));
        QCOMPARE(primary.activations, 1);
    }
};

QTEST_GUILESS_MAIN(tst_FallbackWorkspace)
#include "tst_FallbackWorkspace.moc"
