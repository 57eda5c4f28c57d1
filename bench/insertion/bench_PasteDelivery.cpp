// Time from the paste call to verified delivery in the test editor (goal: under 150 ms, the
// verification included). Runs inside scripts/test-env: a real X server, AT-SPI and clipboard.
// Under QUILLHAVEN_TEST_WAYLAND=sway a second case pastes into the editor as a Wayland client,
// through the compositor's virtual keyboard and data-control (goal: at most 1.2 times the X11
// case of the same run, which then goes to the editor on XWayland).
#include "insertion/context/ContextPrivacyGate.h"
#include "insertion/paste/PasteEngine.h"
#include "platform/atspi/AtspiAXClient.h"
#include "insertion/paste/FallbackWorkspace.h"
#include "insertion/paste/RoutedKeystrokes.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/wayland/WaylandDataControlPasteboard.h"
#include "platform/wayland/WaylandVirtualKeyboard.h"
#include "platform/x11/XInputPermissions.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XKeystrokePoster.h"
#include "platform/x11/XWindowSystem.h"

#include "core/Clock.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

void pasteToVerifiedDelivery(benchmark::State &state, bool waylandClient)
{
    if (waylandClient && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        state.SkipWithError("no Wayland compositor: run under QUILLHAVEN_TEST_WAYLAND=sway scripts/test-env");
        return;
    }
    // Made first: on a headless compositor it is also the seat's only keyboard, without which no
    // window gets the keyboard focus.
    std::unique_ptr<wayland::WaylandVirtualKeyboard> virtualKeyboard;
    std::unique_ptr<wayland::WaylandDataControlPasteboard> dataControl;
    if (waylandClient) {
        virtualKeyboard = std::make_unique<wayland::WaylandVirtualKeyboard>(SystemClock::monotonic());
        dataControl = std::make_unique<wayland::WaylandDataControlPasteboard>();
        if (!virtualKeyboard->isAvailable() || !dataControl->isAvailable()) {
            state.SkipWithError("the compositor offers no virtual keyboard or no data-control");
            return;
        }
    }
    QProcess editor;
    QStringList arguments;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        arguments = {QStringLiteral("-platform"), waylandClient ? QStringLiteral("wayland") : QStringLiteral("xcb")};
    editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), arguments);
    if (!editor.waitForStarted(5000)) {
        state.SkipWithError("cannot start the test editor");
        return;
    }
    QByteArray output;
    const QDeadlineTimer shown(10000);
    while (!output.contains("ready") && !shown.hasExpired() && editor.waitForReadyRead(int(shown.remainingTime())))
        output += editor.readAllStandardOutput();
    const qint32 pid = qint32(editor.processId());

    AtspiAXClient ax(QStringLiteral(".ax.delivery"));
    const auto connection = x11::X11Connection::open();
    XKeystrokePoster xtest(connection, SystemClock::monotonic());
    XWindowSystem x11(connection, SystemClock::monotonic());
    XInputPermissions permissions([] { return true; }, [] { return true; });
    QtPasteboard qtPasteboard(QGuiApplication::clipboard());
    // The application's own choice at each paste: XTest for an X11 window, else the virtual keyboard.
    PasteCapabilities caps;
    caps.waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    caps.xtest = xtest.isAvailable();
    caps.virtualKeyboard = virtualKeyboard != nullptr;
    RoutedKeystrokes keys(caps, {&xtest, virtualKeyboard.get(), nullptr},
                          [&x11, caps]() -> FocusedIsX11 { return caps.waylandSession ? FocusedIsX11(x11.activeWindow() != 0) : FocusedIsX11(true); });
    FallbackWorkspace windows(x11, {}, [waylandClient]() -> std::optional<TargetApplication> {
        if (!waylandClient)
            return std::nullopt;
        const auto active = AtspiAXClient::activeApplication(0.5);
        return active ? std::optional(TargetApplication{active->pid, active->name}) : std::nullopt;
    });
    Pasteboard &pasteboard = dataControl ? static_cast<Pasteboard &>(*dataControl) : qtPasteboard;
    ClipboardLeaseManager leases(pasteboard, SystemClock::monotonic());

    FocusRead read = FocusRead::unavailable(0);
    const QDeadlineTimer reachable(10000);
    while (!reachable.hasExpired()) {
        QCoreApplication::processEvents();
        const auto front = windows.frontmostApplication();
        read = ax.readFocus(pid, 1.0);
        if (front && front->processIdentifier == pid && read.field() && read.field()->metrics)
            break;
        QThread::msleep(50);
    }
    if (!read.field()) {
        state.SkipWithError("the test editor is not reachable through AT-SPI");
        return;
    }
    DictationTarget target;
    target.application = *windows.frontmostApplication();
    target.field = *read.field();
    target.destination.kind = DestinationKind::Document;
    target.destination.traits.rawValue = FieldTraits::MultiLine;
    target.contextGate = ContextPrivacyGate::Decision::Allowed;

    PasteEngineEnvironment env;
    env.workspace = &windows;
    env.permissions = &permissions;
    env.ax = &ax;
    env.keystrokes = &keys;
    env.clipboard = &leases;
    env.clock = &SystemClock::monotonic();
    PasteEngine engine(env);

    for (auto _ : state) {
        InsertionAttempt attempt;
        const auto result = QCoro::waitFor(
            engine.insert(QStringLiteral("Quillhaven test — ünïcödé 👋"), ContinuityHints::none(), target, std::nullopt,
                          {}, attempt));
        if (result.kind != InsertionResult::Kind::ConfirmedInsertion) {
            state.SkipWithError(qPrintable(QStringLiteral("not confirmed: ") + result.logDescription()));
            break;
        }
        state.PauseTiming();
        // The field moved on: capture it again as the next dictation would.
        if (const FocusRead again = ax.readFocus(pid, 1.0); again.field())
            target.field = *again.field();
        state.ResumeTiming();
    }
    editor.terminate();
    editor.waitForFinished(5000);
}
void BM_PasteToVerifiedDelivery(benchmark::State &state)
{
    pasteToVerifiedDelivery(state, false);
}
BENCHMARK(BM_PasteToVerifiedDelivery)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PasteToVerifiedDeliveryWayland(benchmark::State &state)
{
    pasteToVerifiedDelivery(state, true);
}
BENCHMARK(BM_PasteToVerifiedDeliveryWayland)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // The X11 case's clipboard is X11's, as the application's is when it runs on XWayland.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
