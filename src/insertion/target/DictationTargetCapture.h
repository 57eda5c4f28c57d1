#pragma once

#include "insertion/accessibility/AXProviding.h"
#include "insertion/context/WritingContextPreferences.h"
#include "insertion/target/DictationTarget.h"

#include "core/Clock.h"

#include <QFuture>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qh {

// Finds out, when a dictation starts or is released, where its text will go and what surrounds
// the caret there. Main thread; accessibility calls run on a worker of the capture's own, one at a
// time. Never fails: what cannot be read is absent from the target.
class DictationTargetCapture {
public:
    struct Services {
        AXProviding *ax = nullptr;
        Clock *clock = nullptr;
        double timeout = 0.25;
        std::function<bool()> accessibilityTrusted = [] { return true; };
        std::function<WritingContextPolicy()> policy = [] { return WritingContextPolicy{}; };
        // Whether a password entry has the keyboard (the application gives the desktop's answer).
        std::function<bool()> secureInputEnabled = [] { return false; };
        std::function<bool(qint32)> isElectron = [](qint32) { return false; };
        Duration wakeDelay = std::chrono::milliseconds(500);
        // The longest one accessibility step may take, its wait for the accessibility thread
        // included: each call there is bounded by `timeout`, but a walk of many calls, or other
        // clients' work ahead of it, is not. A step that overruns reads as timed out, and the
        // capture makes no further accessibility call.
        Duration stepLimit = std::chrono::seconds(2);
        // Text read from the screen near the field (process, field frame, bottom band); the
        // dictation controller supplies the screen reader when reading the screen is allowed.
        std::function<QCoro::Task<std::optional<QString>>(qint32, std::optional<QRect>, bool)> readScreenText;
    };

    explicit DictationTargetCapture(Services services);
    ~DictationTargetCapture();

    using FieldCallback = std::function<void(bool read, const std::optional<FocusedField> &field)>;
    QCoro::Task<DictationTarget> capture(TargetApplication application, bool thorough, FieldCallback onField = {});
    QCoro::Task<std::optional<InsertionContext>> screenContext(qint32 pid, std::optional<QRect> fieldFrame,
                                                               DestinationKind kind);

    // Whether the process runs an Electron application: its executable sits beside the
    // "resources/app.asar" or "resources/electron.asar" that Electron packages carry, seen
    // through the process's own root so that sandboxed installs count too. Cached per
    // executable path and mount namespace.
    static bool isElectronApplication(qint32 pid);

    // The user's writing-context choices as they stand now.
    WritingContextPolicy policy() const { return m_services.policy(); }

private:
    template<typename F>
    auto onAX(F f) -> QFuture<decltype(f())>;
    // The step's result when it comes within the step limit; none after that (its work ends on
    // its own, its result dropped).
    template<typename T>
    QCoro::Task<std::optional<T>> withinLimit(QFuture<T> step);
    Services m_services;
    std::unique_ptr<QThreadPool> m_axQueue;
};

} // namespace qh
