/*
 * Adapts the one X11InputObserver to the separate listener interfaces for Escape and space lock,
 * mouse buttons, modifier keys and the Fn key. The first three listeners own their handlers
 * through a shared pointer and give the observer callbacks with a weak one; toMain() queues each
 * report and drops it if the listener has gone. Handlers can therefore be replaced without
 * registering with the observer again. The Fn worker differs: it passes its callbacks to the
 * observer as they are, without toMain().
 */
#include "platform/x11/X11HotkeyListeners.h"

#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11InputObserver.h"

#include <QCoreApplication>

namespace qh {

namespace {
// Runs `fn` on the main thread unless `alive` has gone by then.
template<typename T, typename Fn>
void toMain(const std::weak_ptr<T> &alive, Fn fn)
{
    // The weak pointer is locked only when the queued call runs, so a listener destroyed in the
    // meantime gets nothing. The strong pointer then keeps the handlers alive until `fn` returns.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [alive, fn = std::move(fn)]() mutable {
        if (auto strong = alive.lock())
            fn(*strong);
    }, Qt::QueuedConnection);
}
} // namespace

// The functions are empty until set, so each report tests its own before calling it.
struct X11EscapeInterceptor::Handlers {
    std::function<void()> onEscape;
    std::function<void()> onSpaceLock;
    std::function<void(bool)> onSpaceLockAvailable;
};

X11EscapeInterceptor::X11EscapeInterceptor(X11InputObserver &observer, bool waylandSession,
                                           std::shared_ptr<x11::X11Connection> connection)
    : m_observer(observer)
    , m_handlers(std::make_shared<Handlers>())
    , m_waylandSession(waylandSession)
    , m_activeWindow(waylandSession ? ActiveWindow::on(std::move(connection)) : nullptr)
{
    // A weak pointer, so that callbacks kept by the observer do not keep the handlers alive after
    // the interceptor is destroyed.
    std::weak_ptr<Handlers> weak = m_handlers;
    m_observer.setEscapeHandlers(
        [weak] { toMain(weak, [](Handlers &h) { if (h.onEscape) h.onEscape(); }); },
        [weak] { toMain(weak, [](Handlers &h) { if (h.onSpaceLock) h.onSpaceLock(); }); });
    m_observer.setSpaceLockStatusHandler([weak](bool held) {
        toMain(weak, [held](Handlers &h) { if (h.onSpaceLockAvailable) h.onSpaceLockAvailable(held); });
    });
}

X11EscapeInterceptor::~X11EscapeInterceptor()
{
    // Escape and the space lock are switched off before their handlers are taken away, so neither
    // stays on with nobody to report to.
    m_observer.setEscapeArmed(false);
    m_observer.setSpaceLock(std::nullopt);
    m_observer.setEscapeHandlers({}, {});
    m_observer.setSpaceLockStatusHandler({});
}

void X11EscapeInterceptor::setOnEscape(std::function<void()> handler) { m_handlers->onEscape = std::move(handler); }
void X11EscapeInterceptor::setOnSpaceLock(std::function<void()> handler) { m_handlers->onSpaceLock = std::move(handler); }
void X11EscapeInterceptor::setArmed(bool armed) { m_observer.setEscapeArmed(armed); }
void X11EscapeInterceptor::setSpaceLock(std::optional<quint32> modifiers) { m_observer.setSpaceLock(modifiers); }
void X11EscapeInterceptor::setOnSpaceLockAvailable(std::function<void(bool)> handler)
{
    m_handlers->onSpaceLockAvailable = std::move(handler);
}

// XWayland's window manager (mutter, KWin, wlroots) names no active window of its own while a
// Wayland-native surface has the focus; a key pressed there never reaches the X server.
bool X11EscapeInterceptor::seesKeysNow() const
{
    if (!m_waylandSession)
        return true;
    // Asks anew on each call, since the focus can move between an X11 and a Wayland window at any
    // time. Without an ActiveWindow the answer is false.
    return m_activeWindow && m_activeWindow->query().has_value();
}

X11MouseButtonMonitor::X11MouseButtonMonitor(X11InputObserver &observer, bool waylandSession)
    : m_observer(observer)
    , m_waylandSession(waylandSession)
    , m_handler(std::make_shared<std::function<void(bool, double)>>())
{
    std::weak_ptr<std::function<void(bool, double)>> weak = m_handler;
    m_observer.setButtonHandler([weak](bool isDown, double time) {
        toMain(weak, [isDown, time](std::function<void(bool, double)> &h) { if (h) h(isDown, time); });
    });
}

X11MouseButtonMonitor::~X11MouseButtonMonitor()
{
    m_observer.setMouseButton(std::nullopt);
    m_observer.setButtonHandler({});
}

// Assigns through the pointer instead of making a new one: the observer's callback watches this
// very object, and a new one would leave its weak pointer expired.
void X11MouseButtonMonitor::setOnButton(std::function<void(bool, double)> handler) { *m_handler = std::move(handler); }
void X11MouseButtonMonitor::setButton(std::optional<MouseButton> button) { m_observer.setMouseButton(button); }
void X11MouseButtonMonitor::setSuspended(bool suspended) { m_observer.setMouseSuspended(suspended); }

X11ModifierKeyMonitor::X11ModifierKeyMonitor(X11InputObserver &observer)
    : m_observer(observer)
    , m_handler(std::make_shared<std::function<void(const QString &, bool, double)>>())
{
}

X11ModifierKeyMonitor::~X11ModifierKeyMonitor()
{
    remove();
}

// The handler is replaced before the key is compared, so installing the same key with a new
// handler takes effect without a command to the observer. The result is true in both cases and
// does not tell whether the key exists.
bool X11ModifierKeyMonitor::install(const QString &keysymName, std::function<void(const QString &, bool, double)> handler)
{
    *m_handler = std::move(handler);
    if (keysymName == m_watched)
        return true;
    m_watched = keysymName;
    std::weak_ptr<std::function<void(const QString &, bool, double)>> weak = m_handler;
    // One command: the observer never watches nothing in between.
    m_observer.setWatchedKey(keysymName, [weak](const QString &name, bool isDown, double time) {
        toMain(weak, [name, isDown, time](std::function<void(const QString &, bool, double)> &h) {
            if (h)
                h(name, isDown, time);
        });
    });
    return true;
}

// Empties the handler but keeps the object, so a report still queued finds nothing to call and a
// later install() can use it again. Clearing m_watched makes that install() register even the same
// key anew.
void X11ModifierKeyMonitor::remove()
{
    *m_handler = nullptr;
    if (m_watched.isEmpty())
        return;
    m_watched.clear();
    m_observer.clearWatchedKey();
}

namespace {
// One Fn listener installation, marked with the generation its maker gave it. Starting twice or
// stopping twice has no further effect, and it can be started again after a stop.
class X11FnKeyWorker final : public FnHotkeyEventTapWorkerServing {
public:
    X11FnKeyWorker(X11InputObserver &observer, qint64 generation, FnEventHandler onEvent, FnLifecycleHandler onLifecycle)
        : m_observer(observer), m_generation(generation), m_onEvent(std::move(onEvent)), m_onLifecycle(std::move(onLifecycle))
    {
    }
    ~X11FnKeyWorker() override { stop(); }

    void start() override
    {
        if (m_started)
            return;
        m_started = true;
        // Copied into the callback so that it does not refer to the worker, which may be destroyed
        // before the observer reports.
        const qint64 generation = m_generation;
        auto lifecycle = m_onLifecycle;
        m_observer.setFnHandler(m_onEvent, [generation, lifecycle](bool installed) {
            lifecycle(generation, installed ? FnHotkeyEventTapWorkerEvent::Installed
                                            : FnHotkeyEventTapWorkerEvent::InstallationFailed);
        });
    }
    void stop() override
    {
        // clearFnHandler() does not say whose handler goes. Without this test, destroying a worker
        // already stopped could take away the handler of one started after it.
        if (!m_started)
            return;
        m_started = false;
        m_observer.clearFnHandler();
    }

private:
    X11InputObserver &m_observer;
    qint64 m_generation;
    FnEventHandler m_onEvent;
    FnLifecycleHandler m_onLifecycle;
    bool m_started = false;
};
} // namespace

FnWorkerFactory x11FnWorkerFactory(X11InputObserver &observer)
{
    // Holds the observer by reference, as do the workers it makes: the observer must outlive both.
    return [&observer](qint64 generation, FnEventHandler onEvent, FnLifecycleHandler onLifecycle) {
        return std::make_unique<X11FnKeyWorker>(observer, generation, std::move(onEvent), std::move(onLifecycle));
    };
}

} // namespace qh
