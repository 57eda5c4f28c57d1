/*
 * Builds the whole hotkey stack for one X display and hands it out as plain pointers. The
 * constructor first creates the observer; if that fails, it keeps the reason and builds nothing
 * else, so the accessors give null. Otherwise the listeners are set over the observer, then the Fn
 * stores, controller, event tap and coordinator over one another. The destructor takes the parts
 * that use the observer down first.
 */
#include "platform/x11/X11Hotkeys.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "input/FnHotkeyCoordinator.h"
#include "input/FnHotkeyEventTap.h"
#include "input/FnSystemActionController.h"
#include "input/FnSystemActionStores.h"
#include "platform/wayland/DisplaySession.h"
#include "platform/x11/ProcProcessInspector.h"
#include "platform/x11/X11GlobalShortcuts.h"
#include "platform/x11/X11HotkeyListeners.h"
#include "platform/x11/X11InputObserver.h"
#include "platform/x11/X11Logging.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QUuid>

namespace qh {

// Members are destroyed in reverse order, so each stands after those it refers to: the observer
// first, the stores before the controller, the tap before the coordinator. Keep that order when
// adding one.
struct X11Hotkeys::Private {
    QString unavailableReason;
    std::unique_ptr<X11InputObserver> observer;
    std::unique_ptr<X11EscapeInterceptor> escape;
    std::unique_ptr<X11MouseButtonMonitor> mouse;
    std::unique_ptr<X11ModifierKeyMonitor> modifiers;
    std::unique_ptr<X11GlobalShortcuts> shortcuts;
    std::unique_ptr<LocalFnUsageNotifications> notifications;
    std::unique_ptr<FileFnUsageStore> fnUsage;
    std::unique_ptr<FileFnSystemActionJournalStore> journal;
    std::unique_ptr<ProcProcessInspector> inspector;
    std::unique_ptr<FnSystemActionController> controller;
    std::unique_ptr<FileFnUsageVerifier> verifier;
    std::unique_ptr<FnHotkeyEventTap> fnTap;
    std::unique_ptr<FnHotkeyCoordinator> coordinator;
};

X11Hotkeys::X11Hotkeys(Clock &clock, AppDefaults &defaults, Paths paths, std::shared_ptr<x11::X11Connection> connection)
    : d(std::make_unique<Private>())
{
    auto observer = X11InputObserver::create(paths.displayName);
    if (!observer) {
        // The message is kept for the user of this class; the code and detail go only to the log.
        d->unavailableReason = observer.error().message;
        qCWarning(lcX11).noquote() << observer.error().code << observer.error().detail;
        return;
    }
    d->observer = std::move(observer.value());
    // The same answer as the rest of the application: a compositor started without a session
    // type is still a Wayland session, whose native windows XWayland does not show us.
    const bool wayland =
        qh::wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == qh::wayland::SessionType::Wayland;
    if (wayland)
        qCWarning(lcX11, "hotkeys_limited session=wayland: keys typed into Wayland-native windows are not seen through XWayland");
    // The connection is moved away here: the interceptor is its only user, to read the active
    // window in a Wayland session.
    d->escape = std::make_unique<X11EscapeInterceptor>(*d->observer, wayland, std::move(connection));
    d->mouse = std::make_unique<X11MouseButtonMonitor>(*d->observer, wayland);
    d->modifiers = std::make_unique<X11ModifierKeyMonitor>(*d->observer);
    d->shortcuts = std::make_unique<X11GlobalShortcuts>(*d->observer, defaults);

    // An empty path means the default file. The notifications, the usage store and the verifier
    // all get this same path, so they must not be given different files.
    const QString usagePath = paths.fnUsageFile.isEmpty() ? FileFnUsageStore::defaultFilePath() : paths.fnUsageFile;
    const QString leasePath = paths.fnLeaseFile.isEmpty() ? FileFnSystemActionJournalStore::defaultFilePath() : paths.fnLeaseFile;
    d->notifications = std::make_unique<LocalFnUsageNotifications>(usagePath);
    d->fnUsage = std::make_unique<FileFnUsageStore>(usagePath, d->notifications.get());
    d->journal = std::make_unique<FileFnSystemActionJournalStore>(leasePath, &defaults);
    d->inspector = std::make_unique<ProcProcessInspector>();
    // The controller gets a fresh random id for each construction together with the process id. It
    // refers to the stores and the inspector, and its time function holds `clock` by reference, so
    // `clock` must outlive this object.
    d->controller = std::make_unique<FnSystemActionController>(
        *d->fnUsage, *d->journal, *d->notifications, *d->inspector, QUuid::createUuid().toString(QUuid::WithoutBraces),
        [&clock] { return clock.wallNow(); }, static_cast<qint32>(QCoreApplication::applicationPid()));
    d->verifier = std::make_unique<FileFnUsageVerifier>(usagePath, clock);
    // The observer exists, so input can be both observed and posted.
    InputPermissionProvider permissions = [] { return FnEventPermissions{true, true}; };
    // The tap and the coordinator each get the same `permissions` function, so they cannot
    // disagree about what is permitted.
    d->fnTap = std::make_unique<FnHotkeyEventTap>(x11FnWorkerFactory(*d->observer), permissions, clock);
    d->coordinator = std::make_unique<FnHotkeyCoordinator>(*d->fnTap, *d->controller, d->verifier.get(),
                                                           FnSettingVerificationTiming{}, permissions, clock);
}

X11Hotkeys::~X11Hotkeys()
{
    // Listeners go before the observer they talk to.
    d->coordinator.reset();
    // Goes after the coordinator, which was built with a reference to it. If the observer could
    // not be created, these pointers are already null and the resets do nothing.
    d->fnTap.reset();
    d->shortcuts.reset();
    d->modifiers.reset();
    d->mouse.reset();
    d->escape.reset();
    // Comes after the listeners have sent their last requests from their destructors. The observer
    // itself, and the Fn stores and controller, go later with `d`.
    if (d->observer)
        d->observer->sync();
}

HotkeyManager::Listeners X11Hotkeys::listeners() const
{
    HotkeyManager::Listeners l;
    l.unavailableReason = d->unavailableReason;
    // Without an observer only the reason is filled in, so a caller can tell why there are no
    // listeners.
    if (!d->observer)
        return l;
    // The pointers stay owned by this object and must not be used after it is destroyed.
    l.fnHotkeyService = d->coordinator.get();
    l.escapeInterceptor = d->escape.get();
    l.mouseMonitor = d->mouse.get();
    l.modifierMonitor = d->modifiers.get();
    l.shortcuts = d->shortcuts.get();
    return l;
}

// Settled once in the constructor: a failed start is not tried again, and a new object is needed
// for that.
bool X11Hotkeys::isAvailable() const { return d->observer != nullptr; }
QString X11Hotkeys::unavailableReason() const { return d->unavailableReason; }
X11InputObserver *X11Hotkeys::observer() const { return d->observer.get(); }
FnHotkeyCoordinator *X11Hotkeys::fnCoordinator() const { return d->coordinator.get(); }
FnHotkeyEventTap *X11Hotkeys::fnTap() const { return d->fnTap.get(); }
X11GlobalShortcuts *X11Hotkeys::shortcuts() const { return d->shortcuts.get(); }

} // namespace qh
