#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ScratchpadFocus.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "ui/scratchpad/views/ScratchpadViewsWorld.h"
#include "ui/scratchpad/views/ScratchpadWindowView.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "ui/scratchpad/windows/ScratchpadWindowSystem.h"

#include "ScratchpadQuietDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>

// The shortcut bringing up a note panel with its editor focused, against a bare tool window shown
// and activated. Needs an X display with a window manager, so run it on the test desktop:
//   QUILLHAVEN_TEST_WM=openbox scripts/test-env build/bench/scratchpad/bench_scratchpad_shortcut
// Each round starts with another client's window active, as when the shortcut is pressed over an
// editor; it shows, waits for the focus, hides and waits for the focus to go back. The show half is
// timed on its own ("show_ms") and the note panel's is compared with the bare window's ("ratio").

using namespace qh;

namespace {

using Seconds = std::chrono::duration<double>;

// Set by BM_BareToolWindow, which runs first: a window shown before, a new window.
double bareShowMs[2] = {0, 0};

// Runs events until `done` holds; false after five seconds. Sleeps between events as the
// application's loop does (a spinning wait would take the X server's and window manager's cores),
// with a timer to look again every millisecond (the active window is read from the root window,
// which sends us nothing when it changes).
template <typename Done>
bool waitFor(Done done)
{
    QElapsedTimer waited;
    waited.start();
    QTimer tick;
    tick.start(1);
    while (!done()) {
        if (waited.elapsed() > 5000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A window of another X client, active before each round and given the keyboard back after it.
class OtherApplication {
public:
    OtherApplication()
        : m_display(XOpenDisplay(nullptr))
        , m_active(ActiveWindow::open())
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 100, 100, 300, 200, 0, 0, 0);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~OtherApplication()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    OtherApplication(const OtherApplication &) = delete;
    OtherApplication &operator=(const OtherApplication &) = delete;

    bool isActive() const { return activeWindow() == m_window; }
    // The window manager's active window (Qt's focus window can lag behind a hidden window).
    quint64 activeWindow() const
    {
        const auto info = m_active ? m_active->query() : std::nullopt;
        return info ? info->windowId : 0;
    }
    // Activated through the window manager, as a click would.
    bool activate()
    {
        if (!m_display)
            return false;
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = m_window;
        request.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 2;
        XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XSync(m_display, False);
        return waitFor([this] { return isActive(); });
    }

private:
    Display *m_display = nullptr;
    std::unique_ptr<ActiveWindow> m_active;
    Window m_window = 0;
};

OtherApplication *other = nullptr;

bool hasQtFocus(const QWidget &widget)
{
    return widget.windowHandle() && QGuiApplication::focusWindow() == widget.windowHandle();
}

// Active for the window manager and the focus window for Qt.
bool isFocusWindow(const QWidget &widget)
{
    return widget.isVisible() && widget.windowHandle() && QGuiApplication::focusWindow() == widget.windowHandle()
        && other->activeWindow() == quint64(widget.winId());
}

// A bare tool window of a note panel's size, shown and activated. Arg 0: the same window each
// round (as a hidden note window comes back); arg 1: a new, never shown window each round, made
// outside the timing (as the spare window is: built, never mapped).
void BM_BareToolWindow(benchmark::State &state)
{
    const bool fresh = state.range(0) == 1;
    auto window = std::make_unique<QWidget>(nullptr, Qt::Tool);
    window->resize(500, 420);
    if (!other->activate()) {
        state.SkipWithError("the other window could not be activated");
        return;
    }
    Seconds shown{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window->show();
        window->activateWindow();
        if (!waitFor([&] { return isFocusWindow(*window); })) {
            state.SkipWithError("the tool window never became the focus window");
            return;
        }
        shown += std::chrono::steady_clock::now() - start;
        window->hide();
        if (!waitFor([&] { return other->isActive() && !hasQtFocus(*window); })) {
            state.SkipWithError("the focus did not go back to the other window");
            return;
        }
        if (fresh) {
            state.PauseTiming();
            window = std::make_unique<QWidget>(nullptr, Qt::Tool);
            window->resize(500, 420);
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
    bareShowMs[fresh ? 1 : 0] = shown.count() * 1000 / double(state.iterations());
    state.counters["show_ms"] = bareShowMs[fresh ? 1 : 0];
}
BENCHMARK(BM_BareToolWindow)->ArgName("new")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The window layer as the application wires it: the Qt window system over the X11 focus hooks,
// windows with the real view and editor over a loaded library, and a spare window built ahead.
struct ShortcutWorld {
    ManualClock clock;
    ScratchpadViewsWorld world{clock, [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); }};
    test::QuietDesktop desktop;
    std::unique_ptr<X11ScratchpadFocus> focus = X11ScratchpadFocus::create(x11::X11Connection::open());
    ScratchpadQtWindowSystem system;
    std::unique_ptr<ScratchpadWindowManager> manager;

    ShortcutWorld()
    {
        if (X11ScratchpadFocus *f = focus.get()) {
            system.queryFront = [f]() -> std::optional<ScratchpadWindowSystem::FrontWindow> {
                f->remember();
                const auto window = f->rememberedWindow();
                if (!window)
                    return std::nullopt;
                return ScratchpadWindowSystem::FrontWindow{*window, f->rememberedProcess()};
            };
            system.frontAlive = [f](const ScratchpadWindowSystem::FrontWindow &front) { return f->exists(front.window); };
            system.activateFront = [f](const ScratchpadWindowSystem::FrontWindow &front) { f->activate(front.window); };
            system.present = [f](QWidget *panel) {
                if (!panel->property("qhScratchpadConfigured").toBool()) {
                    X11ScratchpadFocus::configurePanel(panel, true);
                    panel->setProperty("qhScratchpadConfigured", true);
                }
                f->present(panel);
            };
            system.stacking = [f] { return f->stackingFrontToBack(); };
        }
        ScratchpadWindowManager::Dependencies deps;
        ScratchpadSessionLibrary *library = &world.sessions();
        deps.notes.library = library;
        deps.notes.isLoaded = [] { return true; };
        deps.notes.loadIfNeeded = []() -> QCoro::Task<void> { co_return; };
        deps.notes.openBehavior = [] { return ScratchpadOpenBehavior::ResumeLastNote; };
        deps.system = &system;
        deps.desktop = &desktop;
        deps.clock = &clock;
        deps.makeModel = [this, library] {
            return std::make_unique<ScratchpadWindowModel>(
                library,
                [this, library](std::optional<QUuid> noteID) {
                    return std::make_unique<ScratchpadSession>(
                        noteID, library,
                        [](const ScratchpadBlocks &blocks) { return std::make_unique<ScratchpadEditorController>(blocks); }, clock);
                },
                [](const QString &, const QString &) { return qint64(1); }, clock);
        };
        deps.editorView = [](ScratchpadSession *session) -> QWidget * {
            auto *editor = session ? qobject_cast<ScratchpadEditorController *>(session->editor()) : nullptr;
            return editor ? editor->textView() : nullptr;
        };
        manager = std::make_unique<ScratchpadWindowManager>(std::move(deps));
        manager->makeContent = [this](ScratchpadWindowController &controller) -> QWidget * {
            ScratchpadWindowController *window = &controller;
            return new ScratchpadWindowView(&controller.model(), &controller.panel(), world.services, clock,
                                            [window] { window->toggleSize(); }, [window] { window->hide(); });
        };
        manager->makeSpare();
    }
    ~ShortcutWorld() { manager.reset(); }

    // The panel is the focus window and its editor has the keyboard.
    bool editorFocused(ScratchpadWindowController *window) const
    {
        QWidget *editor = window ? window->editorViewOf(window->model().activeSession()) : nullptr;
        return editor && isFocusWindow(window->panel()) && QApplication::focusWidget() == editor;
    }
};

// One toggle shown and one hidden; false (with the error set) when the focus did not follow.
bool showAndHide(benchmark::State &state, ShortcutWorld &w, Seconds &shown)
{
    if (!other->isActive() && !other->activate()) {
        state.SkipWithError("the other window could not be activated");
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    w.manager->toggle();
    ScratchpadWindowController *window = w.manager->activeWindow();
    if (!window)
        window = w.manager->windows().isEmpty() ? nullptr : w.manager->windows().last();
    if (!waitFor([&] { return w.editorFocused(window); })) {
        state.SkipWithError("the note editor never got the keyboard");
        return false;
    }
    shown += std::chrono::steady_clock::now() - start;
    w.manager->toggle();
    if (!waitFor([&] { return other->isActive() && !hasQtFocus(window->panel()); })) {
        state.SkipWithError("the focus did not go back to the other window");
        return false;
    }
    return true;
}

// The ratio is against the bare window in the same state (shown before, or never shown).
void report(benchmark::State &state, Seconds shown, bool newWindow)
{
    const double ms = shown.count() * 1000 / double(state.iterations());
    state.counters["show_ms"] = ms;
    if (const double bare = bareShowMs[newWindow ? 1 : 0]; bare > 0)
        state.counters["ratio"] = ms / bare;
    state.SetLabel("goal <= 1.5x the bare tool window");
}

// The first press: the spare window is taken and shown with a new blank note. Between rounds the
// window is ended and a new spare built, outside the timing.
void BM_ShortcutSpareWindow(benchmark::State &state)
{
    ShortcutWorld w;
    Seconds shown{};
    for (auto _ : state) {
        if (!w.manager->hasSpare()) {
            state.SkipWithError("no spare window");
            return;
        }
        if (!showAndHide(state, w, shown))
            return;
        state.PauseTiming();
        for (ScratchpadWindowController *window : w.manager->windows())
            window->end();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.manager->makeSpare();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    report(state, shown, true);
}
BENCHMARK(BM_ShortcutSpareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Later presses: the hidden window comes back with its note.
void BM_ShortcutHiddenWindow(benchmark::State &state)
{
    ShortcutWorld w;
    Seconds warm{};
    if (!showAndHide(state, w, warm))
        return;
    Seconds shown{};
    for (auto _ : state) {
        if (!showAndHide(state, w, shown))
            return;
    }
    report(state, shown, false);
}
BENCHMARK(BM_ShortcutHiddenWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display with a window manager: run it under QUILLHAVEN_TEST_WM=openbox scripts/test-env\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    OtherApplication otherApplication;
    other = &otherApplication;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
