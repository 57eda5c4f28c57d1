#include "platform/x11/X11InputObserver.h"

#include "platform/x11/X11Errors.h"

#include "platform/x11/X11Logging.h"

#include "input/OwnKeystrokeLedger.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

Q_LOGGING_CATEGORY(lcX11, "quillhaven.platform.x11")

namespace qh {

namespace {

unsigned int xMaskOf(quint32 flags)
{
    unsigned int mask = 0;
    if (flags & ModifierFlag::Shift)
        mask |= ShiftMask;
    if (flags & ModifierFlag::Control)
        mask |= ControlMask;
    if (flags & ModifierFlag::Option)
        mask |= Mod1Mask;
    if (flags & ModifierFlag::Command)
        mask |= Mod4Mask;
    return mask;
}

// The keycode of the key with this XKB name ("RALT" is the key right of the space bar, whatever
// the layout puts on it); 0 when the keyboard has none.
int keycodeNamed(Display *dpy, const char *name)
{
    XkbDescPtr desc = XkbGetMap(dpy, 0, XkbUseCoreKbd);
    if (!desc)
        return 0;
    int found = 0;
    if (XkbGetNames(dpy, XkbKeyNamesMask, desc) == Success && desc->names && desc->names->keys) {
        for (int kc = desc->min_key_code; kc <= desc->max_key_code && !found; ++kc) {
            if (std::strncmp(desc->names->keys[kc].name, name, XkbKeyNameLength) == 0)
                found = kc;
        }
    }
    XkbFreeKeyboard(desc, 0, True);
    return found;
}

// Lock and NumLock must not stop a grab from matching.
const unsigned int kIgnoredMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// `allowedMasks`: further X modifier bits that may be down or not (the held dictation key's own,
// where that is not the one its ModifierFlag names, as AltGr's Mod5).
std::vector<XIGrabModifiers> modifierCombos(quint32 allowedFlags, unsigned int required = 0, unsigned int allowedMasks = 0)
{
    std::vector<unsigned int> bits;
    for (quint32 flag : {ModifierFlag::Shift, ModifierFlag::Control, ModifierFlag::Option, ModifierFlag::Command}) {
        if (allowedFlags & flag)
            bits.push_back(xMaskOf(flag));
    }
    for (unsigned int bit = ShiftMask; bit <= Mod5Mask; bit <<= 1) {
        if ((allowedMasks & bit) && bit != LockMask && bit != Mod2Mask && std::find(bits.begin(), bits.end(), bit) == bits.end())
            bits.push_back(bit);
    }
    std::vector<XIGrabModifiers> combos;
    for (unsigned int subset = 0; subset < (1u << bits.size()); ++subset) {
        unsigned int mask = 0;
        for (size_t i = 0; i < bits.size(); ++i) {
            if (subset & (1u << i))
                mask |= bits[i];
        }
        for (unsigned int ignored : kIgnoredMasks)
            combos.push_back({static_cast<int>(mask | ignored | required), 0});
    }
    return combos;
}

// Whether another client holds a passive grab of this key: XI2 grabs of all master devices do
// not collide with a core grab, so the core protocol is asked, and its BadAccess caught.
std::mutex probeMutex;
std::atomic<Display *> probingDisplay{nullptr};
std::atomic<bool> probeRefused{false};
XErrorHandler probePrevious = nullptr;

int probeHandler(Display *display, XErrorEvent *event)
{
    if (display == probingDisplay.load() && event->error_code == BadAccess) {
        probeRefused = true;
        return 0;
    }
    return probePrevious ? probePrevious(display, event) : 0;
}

bool heldByAnotherClient(Display *dpy, Window root, int keycode, unsigned int mask)
{
    std::lock_guard lock(probeMutex);
    probingDisplay = dpy;
    probeRefused = false;
    XSync(dpy, False);
    probePrevious = XSetErrorHandler(probeHandler);
    for (unsigned int ignored : kIgnoredMasks)
        XGrabKey(dpy, keycode, mask | ignored, root, False, GrabModeAsync, GrabModeAsync);
    XSync(dpy, False);
    for (unsigned int ignored : kIgnoredMasks)
        XUngrabKey(dpy, keycode, mask | ignored, root);
    XSync(dpy, False);
    XSetErrorHandler(probePrevious);
    probingDisplay = nullptr;
    return probeRefused;
}

} // namespace

// How often a button grab that another application held is asked for again.
constexpr int kButtonGrabRetryMs = 2000;

struct X11InputObserver::Private {
    Display *dpy = nullptr;
    int xiOpcode = 0;
    Window root = 0;
    int wakeFd = -1;
    std::thread thread;
    std::mutex mutex;
    std::deque<std::function<void()>> commands; // guarded by mutex
    bool ended = false;                         // guarded by mutex: no command is taken any more
    std::atomic<bool> stopRequested{false};

    // Everything below lives on the observer thread.
    std::set<int> xtestDevices; // the core XTEST devices: ours, and every other client's XTest input
    std::set<int> downKeycodes;
    std::map<int, quint32> modifierKeycodes; // keycode -> ModifierFlag
    std::map<int, unsigned int> keycodeMasks; // keycode -> the X modifier bits the modifier map gives it
    std::atomic<bool> rightAltIsAltGr{false};  // read from any thread
    int escapeKeycode = 0;
    int spaceKeycode = 0;
    int eKeycode = 0;
    int fnKeycode = 0;

    std::function<void()> onEscape;
    std::function<void()> onSpaceLock;
    std::function<void(bool)> onSpaceLockStatus;
    bool escapeArmed = false;
    std::optional<quint32> spaceLock;
    bool spaceIsTaken = false;

    std::function<void(bool, double)> onButton;
    MouseButtonTapRule mouseRule;
    std::function<void(const Press &)> onPress;

    QString watchedName;
    std::set<int> watchedKeycodes;
    std::function<void(const QString &, bool, double)> onWatched;

    std::function<void(double, FnHotkeyInputEvent::Kind)> onFnEvent;
    std::function<void(bool)> onFnStatus;
    FnHotkeyEventClassifier classifier;
    bool fnReported = false;
    bool fnReportedInstalled = false;

    struct Shortcut {
        QString keysymName;
        quint32 modifiers = 0;
        int keycode = 0;
        int grabbedKeycode = 0;
        bool isDown = false;
        std::function<void(double)> onDown;
        std::function<void(double)> onUp;
    };
    std::map<QString, Shortcut> shortcuts;

    // Grabs currently in place. Escape and Space act only through their grabs: where another
    // client holds the key, it goes there, and neither cancelling nor locking may ride on it.
    int grabbedEscape = 0;
    quint32 grabbedEscapeModifier = 0;
    unsigned int grabbedEscapeMasks = 0;
    bool escapeHeld = false;    // whether the server gave us the Escape grab
    bool escapeRefused = false; // refused in this arming: not asked again until the next one
    std::optional<std::pair<int, quint32>> grabbedSpace;
    unsigned int grabbedSpaceMasks = 0;
    bool spaceHeld = false; // whether the server gave us the Space grab
    bool spaceRefused = false; // the last grab of Space was refused: logged once, until one is given
    int grabbedButton = 0;  // the button the rules want grabbed
    bool buttonHeld = false; // whether the server gave us its grab
    int grabbedFn = 0;
    int grabbedE = 0; // while Fn is down, for an E after a key that the Fn grab let go with

    // The Fn and E grabs hold the keyboard one event at a time (synchronous grabs): each key the
    // grab delivers is either swallowed, the keyboard held for the next one, or replayed to the
    // focused application as though no grab were there, which ends the grab. The raw event of a
    // key, read just before the one the grab delivers, says which.
    std::map<int, bool> swallowUnderGrab; // keycode -> its last raw event is swallowed
    std::set<int> swallowedDown;          // keys whose press was swallowed: their release is too
    // Master keyboard -> the key whose press started the grab of ours now delivering its keys. The
    // release of that key ends the grab by itself: an answer to it would reach the next grab.
    std::map<int, int> grabKeyOf;

    // False once the thread has ended (its connection lost the server): the command never runs.
    bool post(std::function<void()> command)
    {
        {
            std::lock_guard lock(mutex);
            if (ended)
                return false;
            commands.push_back(std::move(command));
        }
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
        return true;
    }

    void run();
    void runCommands();
    void handleEvent(XEvent &event);
    void handleRawKey(const XIRawEvent *raw, bool isDown);
    void handleRawButton(const XIRawEvent *raw, bool isDown);
    std::vector<quint64> windowsUnderPointer() const;
    void handleGrabbedKey(const XIDeviceEvent *event);
    bool takenByOwnGrab(int keycode, quint32 mods) const;
    void letHeldKeyboardsGo();
    void refreshXTestDevices();
    void refreshKeycodes();
    int keycodeOf(const char *keysymName) const;
    quint32 modifiersDown() const;
    quint32 heldDictationModifier() const;
    unsigned int heldDictationMasks() const;
    void updateGrabs();
    bool grabKey(int keycode, const std::vector<XIGrabModifiers> &mods, bool holdsKeyboard = false);
    void ungrabKey(int keycode, const std::vector<XIGrabModifiers> &mods);
    // Lets a shortcut's grab go unless another shortcut holds the same key and modifiers: the
    // server keeps one grab for both, and its ungrab would take the other's away.
    void releaseShortcutKey(const QString &name, int keycode, quint32 modifiers);
    void reportFnStatus();
    void releaseGrabs();
    // Reads and handles every event the server sent before now.
    void handleEventsSentBefore();
};

double X11InputObserver::monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

Result<std::unique_ptr<X11InputObserver>> X11InputObserver::create(const QString &displayName)
{
    auto fail = [](const QString &code, const QString &detail) {
        return Error{code, QStringLiteral("System-wide hotkeys are unavailable: %1").arg(detail), detail};
    };
    const bool noDisplayVariable = displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY");
    if (noDisplayVariable) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return fail(QStringLiteral("hotkeys_wayland"),
                        QStringLiteral("this Wayland session gives no X11 access (XWayland is not available)."));
        return fail(QStringLiteral("hotkeys_no_display"), QStringLiteral("there is no X11 display."));
    }
    // A connection of its own, not the shared one: the raw key events are read on the observer's thread.
    Display *dpy = x11::openDisplay(displayName);
    if (!dpy)
        return fail(QStringLiteral("hotkeys_no_display"), QStringLiteral("the X11 display cannot be opened."));
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) || XIQueryVersion(dpy, &major, &minor) != Success
        || major < 2 || (major == 2 && minor < 2)) {
        XCloseDisplay(dpy);
        return fail(QStringLiteral("hotkeys_no_xinput2"), QStringLiteral("the X server lacks XInput 2.2."));
    }
    int tEvent = 0, tError = 0, tMajor = 0, tMinor = 0;
    if (!XTestQueryExtension(dpy, &tEvent, &tError, &tMajor, &tMinor)) {
        XCloseDisplay(dpy);
        return fail(QStringLiteral("hotkeys_no_xtest"), QStringLiteral("the X server lacks the XTest extension."));
    }
    auto d = std::make_unique<Private>();
    d->dpy = dpy;
    d->xiOpcode = opcode;
    d->root = DefaultRootWindow(dpy);
    d->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->wakeFd < 0) {
        XCloseDisplay(dpy);
        return fail(QStringLiteral("hotkeys_no_eventfd"), QStringLiteral("the input thread cannot be woken."));
    }

    unsigned char rawBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(rawBits, XI_RawKeyPress);
    XISetMask(rawBits, XI_RawKeyRelease);
    XISetMask(rawBits, XI_RawButtonPress);
    XISetMask(rawBits, XI_RawButtonRelease);
    unsigned char hierarchyBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchyBits, XI_HierarchyChanged);
    XIEventMask masks[2] = {{XIAllMasterDevices, sizeof rawBits, rawBits}, {XIAllDevices, sizeof hierarchyBits, hierarchyBits}};
    XISelectEvents(dpy, d->root, masks, 2);
    d->refreshXTestDevices();
    d->refreshKeycodes();
    XSync(dpy, False);

    std::unique_ptr<X11InputObserver> observer(new X11InputObserver(std::move(d)));
    Private *p = observer->d.get();
    p->thread = std::thread([p] { p->run(); });
    return observer;
}

X11InputObserver::X11InputObserver(std::unique_ptr<Private> priv) : d(std::move(priv)) {}

X11InputObserver::~X11InputObserver()
{
    d->stopRequested = true;
    d->post([] {});
    if (d->thread.joinable())
        d->thread.join();
    // Xlib keeps the lock the observer thread held when its connection failed: closing would wait.
    if (!x11::connectionFailed(d->dpy))
        XCloseDisplay(d->dpy);
    ::close(d->wakeFd);
}

void X11InputObserver::Private::run()
{
    pthread_setname_np(pthread_self(), "qh-x11-input");
    const int xfd = ConnectionNumber(dpy);
    while (!stopRequested) {
        runCommands();
        // Requests with replies (grabs) read events into Xlib's queue while they wait: drain
        // that queue before sleeping on the socket, or those events would wait for the next wake.
        if (XPending(dpy) > 0) {
            while (XPending(dpy) > 0) {
                XEvent event;
                XNextEvent(dpy, &event);
                handleEvent(event);
            }
            continue;
        }
        if (stopRequested)
            break;
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // A button grab another application held is asked for again now and then.
        const int ready = ::poll(fds, 2, grabbedButton && !buttonHeld ? kButtonGrabRetryMs : -1);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready == 0) {
            updateGrabs();
            continue;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t value = 0;
            [[maybe_unused]] ssize_t n = ::read(wakeFd, &value, sizeof value);
        }
        if ((fds[0].revents & (POLLHUP | POLLERR)) || x11::connectionFailed(dpy)) {
            qCWarning(lcX11, "x11_input_connection_lost");
            break;
        }
    }
    runCommands();
    releaseGrabs();
    XFlush(dpy);
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    runCommands(); // those posted before the end was marked
}

void X11InputObserver::Private::runCommands()
{
    for (;;) {
        std::function<void()> command;
        {
            std::lock_guard lock(mutex);
            if (commands.empty())
                return;
            command = std::move(commands.front());
            commands.pop_front();
        }
        command();
    }
}

void X11InputObserver::Private::refreshXTestDevices()
{
    xtestDevices.clear();
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(dpy, XIAllDevices, &count);
    std::set<int> coreMasters;
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(devices[i].name);
        if ((devices[i].use == XIMasterKeyboard || devices[i].use == XIMasterPointer) && name.startsWith(QLatin1String("Virtual core ")))
            coreMasters.insert(devices[i].deviceid);
    }
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(devices[i].name);
        const bool slave = devices[i].use == XISlaveKeyboard || devices[i].use == XISlavePointer;
        if (slave && name.contains(QLatin1String("XTEST")) && coreMasters.count(devices[i].attachment))
            xtestDevices.insert(devices[i].deviceid);
    }
    XIFreeDeviceInfo(devices);
}

int X11InputObserver::Private::keycodeOf(const char *keysymName) const
{
    const KeySym sym = XStringToKeysym(keysymName);
    if (sym == NoSymbol)
        return 0;
    return XKeysymToKeycode(dpy, sym);
}

void X11InputObserver::Private::refreshKeycodes()
{
    escapeKeycode = keycodeOf("Escape");
    spaceKeycode = keycodeOf("space");
    eKeycode = keycodeOf("e");
    fnKeycode = keycodeOf("XF86Fn");
    modifierKeycodes.clear();
    const std::pair<const char *, quint32> modifiers[] = {
        {"Shift_L", ModifierFlag::Shift}, {"Shift_R", ModifierFlag::Shift},
        {"Control_L", ModifierFlag::Control}, {"Control_R", ModifierFlag::Control},
        {"Alt_L", ModifierFlag::Option}, {"Alt_R", ModifierFlag::Option},
        {"Meta_L", ModifierFlag::Option}, {"Meta_R", ModifierFlag::Option},
        {"Super_L", ModifierFlag::Command}, {"Super_R", ModifierFlag::Command},
    };
    for (const auto &[name, flag] : modifiers) {
        if (int kc = keycodeOf(name))
            modifierKeycodes[kc] = flag;
    }
    for (auto &[name, shortcut] : shortcuts)
        shortcut.keycode = keycodeOf(shortcut.keysymName.toLatin1().constData());
    watchedKeycodes.clear();
    if (!watchedName.isEmpty()) {
        const KeySym sym = XStringToKeysym(watchedName.toLatin1().constData());
        if (sym != NoSymbol) {
            int minKc = 0, maxKc = 0;
            XDisplayKeycodes(dpy, &minKc, &maxKc);
            for (int kc = minKc; kc <= maxKc; ++kc) {
                if (XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(kc), 0, 0) == sym)
                    watchedKeycodes.insert(kc);
            }
        }
    }
    // Right Alt names a key, not a keysym: where the layout makes that key AltGr (most European
    // layouts) it reports ISO_Level3_Shift, and it is still the key the user chose.
    const int rightAlt = keycodeNamed(dpy, "RALT");
    const bool altGr = rightAlt && XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(rightAlt), 0, 0) == XStringToKeysym("ISO_Level3_Shift");
    rightAltIsAltGr.store(altGr);
    if (altGr && watchedName == QLatin1String("Alt_R"))
        watchedKeycodes.insert(rightAlt);
    keycodeMasks.clear();
    if (XModifierKeymap *map = XGetModifierMapping(dpy)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (const KeyCode kc = map->modifiermap[modifier * map->max_keypermod + i])
                    keycodeMasks[kc] |= 1u << modifier;
            }
        }
        XFreeModifiermap(map);
    }
}

quint32 X11InputObserver::Private::modifiersDown() const
{
    quint32 flags = 0;
    for (int kc : downKeycodes) {
        auto it = modifierKeycodes.find(kc);
        if (it != modifierKeycodes.end())
            flags |= it->second;
    }
    return flags;
}

// The modifier of the dictation key while the user holds it: a hold-to-talk dictation has it down
// for as long as it records, so it must not keep Escape from cancelling. Only the watched key's
// own modifier counts, and only while that key is down.
quint32 X11InputObserver::Private::heldDictationModifier() const
{
    quint32 flags = 0;
    for (int kc : watchedKeycodes) {
        if (!downKeycodes.count(kc))
            continue;
        auto it = modifierKeycodes.find(kc);
        if (it != modifierKeycodes.end())
            flags |= it->second;
    }
    return flags;
}

// The X modifier bits the held dictation key sets beyond its ModifierFlag: AltGr sets the bit the
// layout binds to it (Mod5 on European layouts), which the grabs must let through as they let
// the key's own flag through, or Escape and Space would pass the grabs by to the focused window.
unsigned int X11InputObserver::Private::heldDictationMasks() const
{
    unsigned int masks = 0;
    for (int kc : watchedKeycodes) {
        if (!downKeycodes.count(kc))
            continue;
        if (auto it = keycodeMasks.find(kc); it != keycodeMasks.end())
            masks |= it->second;
    }
    return masks & ~xMaskOf(heldDictationModifier());
}

void X11InputObserver::Private::handleEvent(XEvent &event)
{
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        refreshKeycodes();
        updateGrabs();
        reportFnStatus();
        return;
    }
    if (event.type != GenericEvent || event.xcookie.extension != xiOpcode)
        return;
    if (!XGetEventData(dpy, &event.xcookie))
        return;
    switch (event.xcookie.evtype) {
    case XI_RawKeyPress:
        handleRawKey(static_cast<const XIRawEvent *>(event.xcookie.data), true);
        break;
    case XI_RawKeyRelease:
        handleRawKey(static_cast<const XIRawEvent *>(event.xcookie.data), false);
        break;
    case XI_RawButtonPress:
        handleRawButton(static_cast<const XIRawEvent *>(event.xcookie.data), true);
        break;
    case XI_RawButtonRelease:
        handleRawButton(static_cast<const XIRawEvent *>(event.xcookie.data), false);
        break;
    case XI_KeyPress:
    case XI_KeyRelease:
        handleGrabbedKey(static_cast<const XIDeviceEvent *>(event.xcookie.data));
        break;
    case XI_HierarchyChanged:
        refreshXTestDevices();
        break;
    default:
        break; // buttons delivered by our grabs: swallowed, nothing more to do
    }
    XFreeEventData(dpy, &event.xcookie);
}

void X11InputObserver::Private::handleRawKey(const XIRawEvent *raw, bool isDown)
{
    const double time = monotonicSeconds();
    const int keycode = raw->detail;
    // Other clients post through the same XTEST device as we do (input sharing, remote desktops,
    // on-screen keyboards): only the events our poster announced are ours.
    const bool own = xtestDevices.count(raw->sourceid) > 0
        && OwnKeystrokeLedger::shared().claim(keycode, isDown);
    const bool wasDown = downKeycodes.count(keycode) > 0;
    const bool repeat = isDown && (wasDown || (raw->flags & XIKeyRepeat));
    const quint32 mods = modifiersDown();
    if (onPress && isDown && !repeat)
        onPress(Press{true, keycode, mods, own, time});
    // Whether a grab that holds the keyboard swallows this key; our own posted keys always pass.
    bool swallow = false;
    bool fnDownChanged = false;

    if (!own) {
        if (keycode == spaceKeycode && spaceKeycode) {
            if (!isDown) {
                spaceIsTaken = false;
            } else if (!spaceIsTaken && spaceLock && spaceHeld && !repeat && (mods & ModifierFlag::All & ~*spaceLock) == 0) {
                spaceIsTaken = true;
                if (onSpaceLock)
                    onSpaceLock();
            }
        }
        if (keycode == escapeKeycode && escapeKeycode && isDown && !repeat && escapeArmed && escapeHeld
            && (mods & ModifierFlag::All & ~heldDictationModifier()) == 0) {
            if (onEscape)
                onEscape();
        }
        for (auto &[name, shortcut] : shortcuts) {
            if (shortcut.keycode != keycode || !shortcut.keycode)
                continue;
            if (isDown && !repeat && !shortcut.isDown && (mods & ModifierFlag::All) == shortcut.modifiers) {
                shortcut.isDown = true;
                if (shortcut.onDown)
                    shortcut.onDown(time);
            } else if (!isDown && shortcut.isDown) {
                shortcut.isDown = false;
                if (shortcut.onUp)
                    shortcut.onUp(time);
            }
        }
        if (onWatched && !repeat && watchedKeycodes.count(keycode) && (isDown || wasDown))
            onWatched(watchedName, isDown, time);
        if (isDown && !repeat && takenByOwnGrab(keycode, mods))
            swallow = true;
        if (onFnEvent && fnKeycode) {
            FnHotkeyKeyEvent e;
            if (keycode == fnKeycode) {
                e.type = FnHotkeyKeyEvent::Type::FlagsChanged;
                e.key = FnHotkeyKeyEvent::Key::Fn;
                e.fnFlag = isDown;
                e.otherModifierDown = mods != 0;
            } else if (modifierKeycodes.count(keycode)) {
                e.type = FnHotkeyKeyEvent::Type::FlagsChanged;
                e.key = FnHotkeyKeyEvent::Key::Other;
                e.fnFlag = classifier.fnIsDown;
            } else {
                e.type = isDown ? FnHotkeyKeyEvent::Type::KeyDown : FnHotkeyKeyEvent::Type::KeyUp;
                e.key = keycode == eKeycode ? FnHotkeyKeyEvent::Key::E : FnHotkeyKeyEvent::Key::Other;
                e.isAutorepeat = repeat;
            }
            const bool fnWasDown = classifier.fnIsDown;
            const auto result = classifier.classify(e);
            swallow = swallow || result.suppress;
            if (result.event)
                onFnEvent(time, *result.event);
            if (classifier.fnIsDown != fnWasDown)
                fnDownChanged = true;
        }
    }
    if (isDown && !repeat) {
        if (swallow)
            swallowedDown.insert(keycode);
        else
            swallowedDown.erase(keycode);
    } else if (isDown) {
        swallow = swallow || swallowedDown.count(keycode) > 0;
    } else {
        swallow = swallowedDown.erase(keycode) > 0 || swallow;
    }
    swallowUnderGrab[keycode] = swallow;
    if (isDown)
        downKeycodes.insert(keycode);
    else
        downKeycodes.erase(keycode);
    if (fnDownChanged)
        updateGrabs();
    // The Escape grab follows the dictation key: with its modifier while it is held.
    if (escapeArmed && !repeat && watchedKeycodes.count(keycode))
        updateGrabs();
}

void X11InputObserver::Private::handleRawButton(const XIRawEvent *raw, bool isDown)
{
    // The application never posts buttons: an XTest button is another client's, and the user's.
    if (onPress && isDown) {
        Press press{false, raw->detail, modifiersDown(), false, monotonicSeconds()};
        // Asked now, on this thread, while the button is barely down: by the time the main
        // thread handles the press the pointer may have moved on.
        press.windowsUnder = windowsUnderPointer();
        onPress(press);
    }
    if (!onButton)
        return;
    const auto button = MouseButton::fromX11Button(raw->detail);
    if (!button)
        return;
    // Without its grab the button is another application's (it acts there): it must not also
    // dictate. Its release may have ended that application's hold on it.
    if (raw->detail == grabbedButton && !buttonHeld) {
        if (!isDown)
            updateGrabs();
        return;
    }
    const auto result = mouseRule.handle(isDown, button->number);
    if (result.event)
        onButton(*result.event == MouseButtonTapRule::Event::Down, monotonicSeconds());
}

std::vector<quint64> X11InputObserver::Private::windowsUnderPointer() const
{
    std::vector<quint64> chain;
    Window at = DefaultRootWindow(dpy);
    // Deep enough for a frame, its decoration parents and the client; a window that goes away
    // between two questions ends the walk (the error is not fatal).
    for (int depth = 0; depth < 8; ++depth) {
        Window root = None;
        Window child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(dpy, at, &root, &child, &rootX, &rootY, &x, &y, &mask) || child == None)
            break;
        chain.push_back(quint64(child));
        at = child;
    }
    return chain;
}

// A key a grab of ours delivers. Under the synchronous Fn and E grabs the keyboard waits for the
// answer: a key the rules swallow keeps the grab for the next event, any other is replayed to the
// focused application (which lets the grab go). Under the other grabs, which do not hold the
// keyboard, the answer changes nothing.
void X11InputObserver::Private::handleGrabbedKey(const XIDeviceEvent *event)
{
    const bool press = event->evtype == XI_KeyPress;
    const auto grab = grabKeyOf.find(event->deviceid);
    if (grab == grabKeyOf.end()) {
        if (!press)
            return; // the end of a grab we did not see start
        grabKeyOf[event->deviceid] = event->detail;
    } else if (!press && grab->second == event->detail) {
        grabKeyOf.erase(grab);
        return;
    }
    const auto it = swallowUnderGrab.find(event->detail);
    const bool swallow = (event->detail == fnKeycode && fnKeycode) || (it != swallowUnderGrab.end() && it->second);
    XIAllowEvents(dpy, event->deviceid, swallow ? XISyncDevice : XIReplayDevice, CurrentTime);
    if (!swallow)
        grabKeyOf.erase(event->deviceid);
    XFlush(dpy);
}

// Whether one of our asynchronous grabs would take this press: a replayed key passes our grabs by,
// so under the Fn grab what they take is swallowed here instead.
bool X11InputObserver::Private::takenByOwnGrab(int keycode, quint32 mods) const
{
    mods &= ModifierFlag::All;
    if (grabbedEscape && escapeHeld && keycode == grabbedEscape && (mods & ~grabbedEscapeModifier) == 0)
        return true;
    if (grabbedSpace && spaceHeld && keycode == grabbedSpace->first && (mods & ~grabbedSpace->second) == 0)
        return true;
    for (const auto &[name, shortcut] : shortcuts) {
        if (shortcut.grabbedKeycode && shortcut.grabbedKeycode == keycode && mods == shortcut.modifiers)
            return true;
    }
    return false;
}

// A keyboard a synchronous grab still holds when its grab goes: let it go, or it would wait for
// an answer that never comes.
void X11InputObserver::Private::letHeldKeyboardsGo()
{
    for (const auto &[device, key] : grabKeyOf)
        XIUngrabDevice(dpy, device, CurrentTime);
    grabKeyOf.clear();
}

bool X11InputObserver::Private::grabKey(int keycode, const std::vector<XIGrabModifiers> &mods, bool holdsKeyboard)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    // While a grab is active the server hands raw events only to the grab: ask for them there
    // too, or the release that ends the grab would never be seen.
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    auto copy = mods;
    // Of a grab on every master device the server reads the paired device's mode as the
    // keyboard's (the pseudo-device is no keyboard): that one holds the keyboard, the pointer
    // stays free. Another client holding the same grab makes some combinations fail.
    const int keyboardMode = holdsKeyboard ? XIGrabModeSync : XIGrabModeAsync;
    return XIGrabKeycode(dpy, XIAllMasterDevices, keycode, root, XIGrabModeAsync, keyboardMode, False, &mask,
                         static_cast<int>(copy.size()), copy.data()) == 0;
}

void X11InputObserver::Private::ungrabKey(int keycode, const std::vector<XIGrabModifiers> &mods)
{
    auto copy = mods;
    XIUngrabKeycode(dpy, XIAllMasterDevices, keycode, root, static_cast<int>(copy.size()), copy.data());
}

void X11InputObserver::Private::releaseShortcutKey(const QString &name, int keycode, quint32 modifiers)
{
    if (!keycode)
        return;
    for (const auto &[other, shortcut] : shortcuts) {
        if (other != name && shortcut.grabbedKeycode == keycode && shortcut.modifiers == modifiers)
            return;
    }
    ungrabKey(keycode, modifierCombos(0, xMaskOf(modifiers)));
}

void X11InputObserver::Private::updateGrabs()
{
    // A grab of ours on a key and modifiers replaces a shortcut's on the same, and its ungrab
    // takes the shortcut's away: a shortcut on that key is grabbed again below.
    const auto regrabShortcutsOn = [this](int keycode) {
        for (auto &[name, shortcut] : shortcuts) {
            if (keycode && shortcut.grabbedKeycode == keycode)
                shortcut.grabbedKeycode = 0;
        }
    };
    const int wantEscape = escapeArmed ? escapeKeycode : 0;
    const quint32 wantEscapeModifier = wantEscape ? heldDictationModifier() : 0;
    const unsigned int wantEscapeMasks = wantEscape ? heldDictationMasks() : 0;
    if (!wantEscape)
        escapeRefused = false;
    if (grabbedEscape != wantEscape || grabbedEscapeModifier != wantEscapeModifier || grabbedEscapeMasks != wantEscapeMasks) {
        if (grabbedEscape && escapeHeld)
            ungrabKey(grabbedEscape, modifierCombos(grabbedEscapeModifier, 0, grabbedEscapeMasks));
        escapeHeld = false;
        if (wantEscape && !escapeRefused) {
            const auto combos = modifierCombos(wantEscapeModifier, 0, wantEscapeMasks);
            escapeHeld = grabKey(wantEscape, combos);
            if (!escapeHeld) {
                // The combinations the server did give would swallow Escape without cancelling.
                ungrabKey(wantEscape, combos);
                escapeRefused = true; // reported once per arming
                qCWarning(lcX11, "Esc tap unavailable; Esc will not cancel");
            }
        }
        regrabShortcutsOn(grabbedEscape);
        regrabShortcutsOn(wantEscape);
        grabbedEscape = wantEscape;
        grabbedEscapeModifier = wantEscapeModifier;
        grabbedEscapeMasks = wantEscapeMasks;
    }

    std::optional<std::pair<int, quint32>> wantSpace;
    if (spaceLock && spaceKeycode)
        wantSpace = std::make_pair(spaceKeycode, *spaceLock);
    const unsigned int wantSpaceMasks = wantSpace ? heldDictationMasks() & ~xMaskOf(wantSpace->second) : 0;
    if (grabbedSpace != wantSpace || grabbedSpaceMasks != wantSpaceMasks) {
        if (grabbedSpace && spaceHeld)
            ungrabKey(grabbedSpace->first, modifierCombos(grabbedSpace->second, 0, grabbedSpaceMasks));
        spaceHeld = false;
        if (wantSpace) {
            const auto combos = modifierCombos(wantSpace->second, 0, wantSpaceMasks);
            spaceHeld = grabKey(wantSpace->first, combos);
            if (!spaceHeld)
                ungrabKey(wantSpace->first, combos); // a Space that types must not also lock
            if (!spaceHeld && !spaceRefused)
                qCWarning(lcX11, "Space lock unavailable (another application holds Space with the dictation key's modifier)");
            else if (spaceHeld && spaceRefused)
                qCInfo(lcX11, "Space lock available again");
            spaceRefused = !spaceHeld;
            if (onSpaceLockStatus)
                onSpaceLockStatus(spaceHeld);
        }
        regrabShortcutsOn(grabbedSpace ? grabbedSpace->first : 0);
        regrabShortcutsOn(wantSpace ? wantSpace->first : 0);
        grabbedSpace = wantSpace;
        grabbedSpaceMasks = wantSpaceMasks;
    }

    const int wantButton = (mouseRule.bound && !mouseRule.isSuspended && onButton) ? mouseRule.bound->x11Button() : 0;
    if (grabbedButton != wantButton || (wantButton && !buttonHeld)) {
        XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
        if (grabbedButton && buttonHeld)
            XIUngrabButton(dpy, XIAllMasterDevices, grabbedButton, root, 1, &any);
        const bool retry = grabbedButton == wantButton;
        buttonHeld = false;
        if (wantButton) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_ButtonPress);
            XISetMask(bits, XI_ButtonRelease);
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
            XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
            buttonHeld = XIGrabButton(dpy, XIAllMasterDevices, wantButton, root, None, XIGrabModeAsync, XIGrabModeAsync,
                                      False, &mask, 1, &any) == 0;
            // Reported once, not at every retry.
            if (!buttonHeld && !retry)
                qCWarning(lcX11, "Mouse button tap unavailable (another application holds the button)");
            else if (buttonHeld && retry)
                qCInfo(lcX11, "Mouse button tap available again");
        }
        grabbedButton = wantButton;
    }

    for (auto &[name, shortcut] : shortcuts) {
        if (shortcut.grabbedKeycode != shortcut.keycode) {
            releaseShortcutKey(name, shortcut.grabbedKeycode, shortcut.modifiers);
            if (shortcut.keycode)
                grabKey(shortcut.keycode, modifierCombos(0, xMaskOf(shortcut.modifiers)));
            shortcut.grabbedKeycode = shortcut.keycode;
        }
    }

    // The Fn key's own events, and E while Fn is down, never reach another application; every
    // other key pressed with Fn does.
    const std::vector<XIGrabModifiers> any{{static_cast<int>(XIAnyModifier), 0}};
    const int wantFn = onFnEvent ? fnKeycode : 0;
    if (grabbedFn != wantFn) {
        if (grabbedFn)
            ungrabKey(grabbedFn, any);
        if (!wantFn)
            letHeldKeyboardsGo();
        if (wantFn)
            grabKey(wantFn, any, true);
        grabbedFn = wantFn;
    }
    const int wantE = wantFn && classifier.fnIsDown ? eKeycode : 0;
    if (grabbedE != wantE) {
        if (grabbedE)
            ungrabKey(grabbedE, any);
        if (wantE)
            grabKey(wantE, any, true);
        grabbedE = wantE;
    }
}

void X11InputObserver::Private::releaseGrabs()
{
    for (auto &[name, shortcut] : shortcuts)
        shortcut.keycode = 0;
    escapeArmed = false;
    spaceLock.reset();
    mouseRule.bound.reset();
    onFnEvent = nullptr;
    updateGrabs();
}

void X11InputObserver::Private::reportFnStatus()
{
    if (!onFnStatus)
        return;
    const bool installed = fnKeycode != 0;
    if (fnReported && fnReportedInstalled == installed)
        return;
    fnReported = true;
    fnReportedInstalled = installed;
    onFnStatus(installed);
}

// ---- public setters: each runs on the observer thread ----

void X11InputObserver::setEscapeHandlers(std::function<void()> onEscape, std::function<void()> onSpaceLock)
{
    d->post([p = d.get(), onEscape = std::move(onEscape), onSpaceLock = std::move(onSpaceLock)]() mutable {
        p->onEscape = std::move(onEscape);
        p->onSpaceLock = std::move(onSpaceLock);
    });
}

void X11InputObserver::setSpaceLockStatusHandler(std::function<void(bool)> handler)
{
    d->post([p = d.get(), handler = std::move(handler)]() mutable { p->onSpaceLockStatus = std::move(handler); });
}

void X11InputObserver::setEscapeArmed(bool armed)
{
    d->post([p = d.get(), armed] {
        p->escapeArmed = armed;
        p->updateGrabs();
    });
}

void X11InputObserver::setSpaceLock(std::optional<quint32> allowedModifiers)
{
    d->post([p = d.get(), allowedModifiers] {
        p->spaceLock = allowedModifiers;
        p->updateGrabs();
    });
}

void X11InputObserver::setButtonHandler(std::function<void(bool, double)> handler)
{
    d->post([p = d.get(), handler = std::move(handler)]() mutable {
        p->onButton = std::move(handler);
        p->updateGrabs();
    });
}

void X11InputObserver::setPressListener(std::function<void(const Press &)> listener)
{
    d->post([p = d.get(), listener = std::move(listener)]() mutable { p->onPress = std::move(listener); });
}

void X11InputObserver::setMouseButton(std::optional<MouseButton> button)
{
    d->post([p = d.get(), button] {
        if (p->mouseRule.bound == button)
            return;
        // A new button starts from a fresh rule: nothing held.
        const bool suspended = p->mouseRule.isSuspended;
        p->mouseRule = MouseButtonTapRule{button, suspended, std::nullopt};
        p->updateGrabs();
    });
}

void X11InputObserver::setMouseSuspended(bool suspended)
{
    d->post([p = d.get(), suspended] {
        // Buttons the server sent before this moment came under the earlier state: the click
        // that bound the button while the settings suspended it, not yet read here, must not
        // dictate once the suspension ends.
        if (p->mouseRule.isSuspended != suspended)
            p->handleEventsSentBefore();
        p->mouseRule.isSuspended = suspended;
        p->updateGrabs();
    });
}

void X11InputObserver::setWatchedKey(const QString &keysymName, std::function<void(const QString &, bool, double)> handler)
{
    d->post([p = d.get(), keysymName, handler = std::move(handler)]() mutable {
        p->watchedName = keysymName;
        p->onWatched = std::move(handler);
        p->refreshKeycodes();
        p->updateGrabs();
    });
}

void X11InputObserver::clearWatchedKey()
{
    d->post([p = d.get()] {
        p->watchedName.clear();
        p->onWatched = nullptr;
        p->watchedKeycodes.clear();
        p->updateGrabs();
    });
}

void X11InputObserver::setFnHandler(std::function<void(double, FnHotkeyInputEvent::Kind)> onEvent,
                                    std::function<void(bool)> onStatus)
{
    d->post([p = d.get(), onEvent = std::move(onEvent), onStatus = std::move(onStatus)]() mutable {
        p->onFnEvent = std::move(onEvent);
        p->onFnStatus = std::move(onStatus);
        p->classifier = {};
        p->fnReported = false;
        p->updateGrabs();
        p->reportFnStatus();
    });
}

void X11InputObserver::clearFnHandler()
{
    d->post([p = d.get()] {
        p->onFnEvent = nullptr;
        p->onFnStatus = nullptr;
        p->classifier = {};
        p->updateGrabs();
    });
}

void X11InputObserver::setShortcut(const QString &name, const QString &keysymName, quint32 modifiers,
                                   std::function<void(double)> onDown, std::function<void(double)> onUp)
{
    d->post([p = d.get(), name, keysymName, modifiers, onDown = std::move(onDown), onUp = std::move(onUp)]() mutable {
        auto &shortcut = p->shortcuts[name];
        const int keycode = p->keycodeOf(keysymName.toLatin1().constData());
        if (keycode && shortcut.grabbedKeycode == keycode && shortcut.keysymName == keysymName
            && shortcut.modifiers == (modifiers & ModifierFlag::All)) {
            // The same combination again: only the handlers change. The grab never lapses, and
            // the release of a press already reported is still reported.
            shortcut.onDown = std::move(onDown);
            shortcut.onUp = std::move(onUp);
            return;
        }
        // Keys the server sent before this moment belong to the earlier state: the keystroke that
        // recorded this very combination, not yet read here, must not press it.
        p->handleEventsSentBefore();
        p->releaseShortcutKey(name, shortcut.grabbedKeycode, shortcut.modifiers);
        shortcut = {};
        shortcut.keysymName = keysymName;
        shortcut.modifiers = modifiers & ModifierFlag::All;
        shortcut.keycode = keycode;
        shortcut.onDown = std::move(onDown);
        shortcut.onUp = std::move(onUp);
        p->updateGrabs();
    });
}

void X11InputObserver::removeShortcut(const QString &name)
{
    d->post([p = d.get(), name] {
        auto it = p->shortcuts.find(name);
        if (it == p->shortcuts.end())
            return;
        p->releaseShortcutKey(name, it->second.grabbedKeycode, it->second.modifiers);
        p->shortcuts.erase(it);
    });
}

bool X11InputObserver::grabShortcut(const QString &name, const QString &keysymName, quint32 modifiers,
                                    std::function<void(double)> onDown, std::function<void(double)> onUp)
{
    if (std::this_thread::get_id() == d->thread.get_id())
        return false;
    std::promise<bool> done;
    auto future = done.get_future();
    const bool posted = d->post([p = d.get(), &done, name, keysymName, modifiers, onDown = std::move(onDown), onUp = std::move(onUp)]() mutable {
        const quint32 wanted = modifiers & ModifierFlag::All;
        const QByteArray keysym = keysymName.toLatin1();
        if (XStringToKeysym(keysym.constData()) == NoSymbol) {
            done.set_value(false);
            return;
        }
        const int keycode = p->keycodeOf(keysym.constData());
        auto it = p->shortcuts.find(name);
        // The shortcut as it now stands: grabbed on `grabbed`, or held for its key (0).
        const auto keep = [&](int grabbed) {
            auto &shortcut = p->shortcuts[name];
            shortcut = {};
            shortcut.keysymName = keysymName;
            shortcut.modifiers = wanted;
            shortcut.keycode = grabbed;
            shortcut.grabbedKeycode = grabbed;
            shortcut.onDown = std::move(onDown);
            shortcut.onUp = std::move(onUp);
            XSync(p->dpy, False);
            done.set_value(true);
        };
        if (!keycode) {
            // No key has it in the keymap now: under sway, XWayland keeps the keymap of the virtual
            // keyboard that pasted (ours, of a run before) until the user types again. Held for
            // the key, as a shortcut set while the key is missing is: the pass after the keymap's
            // change grabs it.
            if (it != p->shortcuts.end())
                p->releaseShortcutKey(name, it->second.grabbedKeycode, it->second.modifiers);
            keep(0);
            return;
        }
        const bool same = it != p->shortcuts.end() && it->second.grabbedKeycode == keycode && it->second.modifiers == wanted;
        if (!same) {
            const auto combos = modifierCombos(0, xMaskOf(wanted));
            // The new grab first: when another client holds any form of it, the old one stays.
            if (heldByAnotherClient(p->dpy, p->root, keycode, xMaskOf(wanted))) {
                done.set_value(false);
                return;
            }
            if (!p->grabKey(keycode, combos)) {
                p->ungrabKey(keycode, combos);
                XSync(p->dpy, False);
                done.set_value(false);
                return;
            }
            if (it != p->shortcuts.end())
                p->releaseShortcutKey(name, it->second.grabbedKeycode, it->second.modifiers);
        }
        keep(keycode);
    });
    return posted && future.get();
}

void X11InputObserver::Private::handleEventsSentBefore()
{
    XSync(dpy, False);
    // The events the server sent before the round trip are in Xlib's queue now.
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        handleEvent(event);
    }
}

bool X11InputObserver::rightAltIsAltGr() const
{
    return d->rightAltIsAltGr.load();
}

void X11InputObserver::sync()
{
    if (std::this_thread::get_id() == d->thread.get_id())
        return;
    std::promise<void> done;
    auto future = done.get_future();
    // Whatever those events report is then on its way to the main thread.
    const bool posted = d->post([p = d.get(), &done] {
        p->handleEventsSentBefore();
        done.set_value();
    });
    if (posted)
        future.wait();
}

} // namespace qh
