// Time from the paste call to verified delivery in the test editor (goal: under 150 ms, the
// verification included). Runs inside scripts/test-env: a real X server, AT-SPI and clipboard.
#include "insertion/context/ContextPrivacyGate.h"
#include "insertion/paste/PasteEngine.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/x11/XInputPermissions.h"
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

void BM_PasteToVerifiedDelivery(benchmark::State &state)
{
    QProcess editor;
    editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {});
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
    XKeystrokePoster keys(SystemClock::monotonic());
    XWindowSystem windows(SystemClock::monotonic());
    XInputPermissions permissions([] { return true; }, [] { return true; });
    QtPasteboard pasteboard(QGuiApplication::clipboard());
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
BENCHMARK(BM_PasteToVerifiedDelivery)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
