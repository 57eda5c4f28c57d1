/*
 * Joins the sources of dictation keys to one hotkey manager, which is built over the dictation
 * controller. The X11 listeners go straight into the manager, while the external triggers, fed by
 * the desktop portal in a monitored Wayland session, reach it through a handler that exists only
 * while a hotkey is selected. Wake, session and application switch signals go to the X11 Fn
 * listener and its coordinator. Changes of the selected key, the external source or the portal's
 * state all leave as keyLayerChanged, and keyLayerStatus works out its answer afresh from the live
 * parts on each call.
 */
#include "app/HotkeyWiring.h"

#include "shell/FrontmostApplicationSource.h"
#include "shell/PausedApps.h"
#include "dictation/recovery/RecoveryServices.h"
#include "input/FnHotkeyCoordinator.h"
#include "input/ExternalKeyTriggers.h"
#include "input/FnHotkeyEventTap.h"
#include "input/HotkeyManager.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11InputObserver.h"
#include "platform/portal/GlobalShortcutsPortal.h"
#include "platform/wayland/DisplaySession.h"

#include <QDBusConnection>

#include <QProcessEnvironment>

#include <QPointer>

namespace qh {

namespace {

// The paused applications as the hotkey manager reads them.
class PausedAppsView final : public PausedAppsModel {
    Q_OBJECT
public:
    PausedAppsView(PausedApps *paused, FrontmostApplicationSource *frontmost, QObject *parent)
        : PausedAppsModel(parent), m_paused(paused), m_frontmost(frontmost)
    {
        // Forwards signal to signal, so whoever holds only the base model still hears of the
        // change.
        connect(paused, &PausedApps::frontmostPausedChanged, this, &PausedAppsModel::isFrontmostPausedChanged);
    }
    QSet<QString> applicationIds() const override
    {
        if (!m_paused)
            return {};
        // Kept in a named list because begin() and end() must come from the same object; two calls
        // to applicationIds() could give iterators into two different temporaries.
        const QStringList ids = m_paused->applicationIds();
        return QSet<QString>(ids.begin(), ids.end());
    }
    bool isFrontmostPaused() const override { return m_paused && m_paused->isFrontmostPaused(); }
    std::optional<QString> frontmostApplicationId() const override
    {
        return m_frontmost ? m_frontmost->frontmostApplicationId() : std::nullopt;
    }
    bool isFrontmostPausedNow() const override { return m_paused && m_paused->isFrontmostPausedNow(); }

private:
    // Neither object is owned. A QPointer turns null when its object is deleted, so a late
    // question then gets an empty set, false or no id instead of reaching freed memory.
    QPointer<PausedApps> m_paused;
    QPointer<FrontmostApplicationSource> m_frontmost;
};

} // namespace

// Any of the pointers may be null, and its connections are then left out. Qt runs the slots of one
// signal in the order they were connected, so connecting the tap before the coordinator is what
// puts the listener first. Call it once per set of objects, since a second call would connect each
// slot twice.
void connectFnUpkeep(WakeNotice *wake, FrontmostApplicationSource *frontmost, FnHotkeyEventTap *tap,
                     FnHotkeyCoordinator *coordinator, WakeNotice *sessionActivation)
{
    // The listener first: when it comes back by itself, the coordinator finds nothing to do.
    // Coming back to this session (a user or VT switch) asks for the same upkeep as a wake: the
    // X server may have dropped the listener, and the setting may have changed meanwhile.
    for (WakeNotice *notice : {wake, sessionActivation}) {
        if (!notice)
            continue;
        if (tap)
            QObject::connect(notice, &WakeNotice::didWake, tap, &FnHotkeyEventTap::handleWake);
        if (coordinator)
            QObject::connect(notice, &WakeNotice::didWake, coordinator, &FnHotkeyCoordinator::handleWake);
    }
    // An application switch keeps the same order, tap before coordinator.
    if (frontmost) {
        if (tap)
            QObject::connect(frontmost, &FrontmostApplicationSource::applicationActivated, tap,
                             &FnHotkeyEventTap::handleApplicationActivated);
        if (coordinator)
            QObject::connect(frontmost, &FrontmostApplicationSource::applicationActivated, coordinator,
                             &FnHotkeyCoordinator::handleApplicationActivated);
    }
}

struct HotkeyWiring::Private {
    std::unique_ptr<X11Hotkeys> x11;
    // Owned by the HotkeyWiring as its QObject parent, which deletes children after the
    // destructor's body, so the view outlives the manager bound to it.
    PausedAppsView *pausedView = nullptr;
    std::unique_ptr<HotkeyManager> manager;
    std::unique_ptr<ExternalKeyTriggers> external;
    // The desktop's GlobalShortcuts portal, in a Wayland session (a portal without it never binds).
    std::unique_ptr<GlobalShortcutsPortal> portal;

    // Runs once at construction and again on each change of the selected key. Going from one key
    // to another keeps the handler in place; choosing None replaces it with an empty function, and
    // a later key installs it again.
    void bindExternalDictationKey()
    {
        // The handler keeps this raw pointer, so the triggers must be destroyed before the
        // manager.
        HotkeyManager *keys = manager.get();
        if (keys->selectedHotkey() == HotkeyOption::None)
            external->setHandler(ExternalTrigger::Dictation, {});
        else if (!external->hasHandler(ExternalTrigger::Dictation))
            external->setHandler(ExternalTrigger::Dictation,
                                 [keys](bool isDown, double time) { keys->handleExternalKey(isDown, time); });
    }
};

HotkeyWiring::HotkeyWiring(AppDefaults &defaults, Clock &clock, std::shared_ptr<x11::X11Connection> x11,
                           bool monitoringEnabled, PausedApps *pausedApps, FrontmostApplicationSource *frontmost,
                           DictationControlling &controller, WakeNotice *wake, WakeNotice *sessionActivation,
                           QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // Comes first because the upkeep and the manager below take their tap, coordinator and
    // listeners from it.
    d->x11 = std::make_unique<X11Hotkeys>(clock, defaults, X11Hotkeys::Paths{}, std::move(x11));
    connectFnUpkeep(wake, frontmost, d->x11->fnTap(), d->x11->fnCoordinator(), sessionActivation);
    d->manager = std::make_unique<HotkeyManager>(controller, defaults, clock, monitoringEnabled, d->x11->listeners());
    d->external = std::make_unique<ExternalKeyTriggers>(clock);
    // The signal reports only later changes, so the key selected at start is bound here.
    d->bindExternalDictationKey();
    // Connected ahead of the forward below, so the handler already fits the new key when
    // keyLayerChanged goes out.
    connect(d->manager.get(), &HotkeyManager::selectedHotkeyChanged, this, [this] { d->bindExternalDictationKey(); });
    connect(d->manager.get(), &HotkeyManager::selectedHotkeyChanged, this, &HotkeyWiring::keyLayerChanged);
    connect(d->external.get(), &ExternalKeyTriggers::lastSourceChanged, this, &HotkeyWiring::keyLayerChanged);
    if (monitoringEnabled && wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland) {
        d->portal = std::make_unique<GlobalShortcutsPortal>(QDBusConnection::sessionBus(), QStringLiteral("org.quillhaven.Quillhaven"),
                                                            quillhavenPortalShortcuts());
        feedExternalKeys(*d->portal, *d->external);
        connect(d->portal.get(), &GlobalShortcutsPortal::boundChanged, this, &HotkeyWiring::keyLayerChanged);
        connect(d->portal.get(), &GlobalShortcutsPortal::triggersChanged, this, &HotkeyWiring::keyLayerChanged);
        // Started last, with the triggers fed and both signals connected, so no early change is
        // missed.
        d->portal->start();
    }
    if (pausedApps) {
        d->pausedView = new PausedAppsView(pausedApps, frontmost, this);
        d->manager->bindPausedApps(d->pausedView);
    }
}

HotkeyWiring::~HotkeyWiring()
{
    // The manager removes its handlers from the listeners, which must still exist then.
    d->portal.reset();
    // The portal feeds the triggers and the triggers' handler calls the manager, so each goes
    // before what it uses.
    d->external.reset();
    d->manager.reset();
    d->x11.reset();
}

HotkeyManager *HotkeyWiring::manager() const
{
    return d->manager.get();
}

X11GlobalShortcuts *HotkeyWiring::globalShortcuts() const
{
    return d->x11->shortcuts();
}

X11InputObserver *HotkeyWiring::inputObserver() const
{
    return d->x11->observer();
}

ExternalKeyTriggers *HotkeyWiring::externalKeys() const
{
    return d->external.get();
}

DictationKeyLayerStatus HotkeyWiring::keyLayerStatus() const
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    DictationKeyLayerInputs in;
    in.waylandSession = wayland::detectSessionType(env) == wayland::SessionType::Wayland;
    in.desktop = wayland::desktopCode(wayland::detectDesktop(env));
    in.x11Keys = d->x11->isAvailable();
    in.portalBound = d->portal && d->portal->isBound();
    // Asked only once bound; otherwise portalTrigger keeps its default.
    if (in.portalBound)
        in.portalTrigger = d->portal->trigger(externalTriggerCode(ExternalTrigger::Dictation));
    // Follows the latest source only, so it turns false again when another one takes over.
    in.bindingSeen = d->external->lastSource() == ExternalKeySource::CompositorBinding;
    // An option without a keysym name leaves keysymName at its default. Without an observer to ask
    // about AltGr, Alt_R stays Alt_R.
    if (QString keysym = hotkeyOptionKeysymName(d->manager->selectedHotkey()); !keysym.isEmpty()) {
        // A compositor binding names the keysym the key reports: Right Alt on a layout that
        // makes it AltGr reports ISO_Level3_Shift, and a binding of Alt_R would never fire.
        if (keysym == QLatin1String("Alt_R") && d->x11->observer() && d->x11->observer()->rightAltIsAltGr())
            keysym = QStringLiteral("ISO_Level3_Shift");
        in.keysymName = keysym;
    }
    return describeDictationKeyLayer(in);
}

bool HotkeyWiring::isAvailable() const
{
    return d->x11->isAvailable();
}

QString HotkeyWiring::unavailableReason() const
{
    return d->x11->unavailableReason();
}

FnHotkeyCoordinator *HotkeyWiring::fnCoordinator() const
{
    return d->x11->fnCoordinator();
}

void HotkeyWiring::setPlaySystemSound(std::function<void(const QString &)> play)
{
    d->manager->setPlaySystemSound(std::move(play));
}

// Escape is armed under the drag's own reason, and passing false withdraws that reason when the
// drag ends.
void HotkeyWiring::setWidgetDragActive(bool active)
{
    d->manager->armEscape(active, HotkeyManager::EscapeArmReason::WidgetDrag);
}

void HotkeyWiring::setOnEscapeDuringDrag(std::function<void()> handler)
{
    d->manager->setOnEscapeDuringDrag(std::move(handler));
}

} // namespace qh

#include "HotkeyWiring.moc"

#include "moc_HotkeyWiring.cpp"
