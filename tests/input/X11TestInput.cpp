/*
 * Drives a test X server over two connections: "user" sends input through a master device pair
 * made for it, "core" sends through the server's default XTEST device and changes the key map. The
 * public class forwards to X11TestInputImpl, which holds both connections, the device ids, the
 * focus window and the press counts. isValid() must be true before the other calls, and
 * createFocusWindow() must have succeeded before publishActiveWindow() or any counting. Key,
 * button and pointer calls only flush; sync() and the counting calls wait for the server.
 */
#include "X11TestInput.h"

#include <QHash>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace qh::test {


struct X11TestInputImpl {
    X11TestInputImpl()
    {
        core = XOpenDisplay(nullptr);
        user = XOpenDisplay(nullptr);
        // masterPointer is still 0 here, so isValid() reports false, and the destructor closes
        // whichever connection did open.
        if (!core || !user)
            return;
        XIAddMasterInfo add{};
        add.type = XIAddMaster;
        add.name = const_cast<char *>("qhtest");
        add.send_core = True;
        add.enable = True;
        XIChangeHierarchy(user, reinterpret_cast<XIAnyHierarchyChangeInfo *>(&add), 1);
        XSync(user, False);
        int count = 0;
        XIDeviceInfo *devices = XIQueryDevice(user, XIAllMasterDevices, &count);
        for (int i = 0; i < count; ++i) {
            // The server makes a pointer and a keyboard from the one name, adding " pointer" and "
            // keyboard" to it.
            if (QString::fromUtf8(devices[i].name) == QLatin1String("qhtest pointer"))
                masterPointer = devices[i].deviceid;
        }
        XIFreeDeviceInfo(devices);
        // XTEST requests act on the device pair of the sender's client pointer. None means this
        // connection itself, so core stays with the default pair.
        if (masterPointer)
            XISetClientPointer(user, None, masterPointer);
        XSync(user, False);
    }

    ~X11TestInputImpl()
    {
        // Master devices outlive the connection that made them, so the pair is removed while user
        // is still open; the keyboard goes with its pointer.
        if (user && masterPointer) {
            XIRemoveMasterInfo remove{};
            remove.type = XIRemoveMaster;
            remove.deviceid = masterPointer;
            remove.return_mode = XIFloating;
            XIChangeHierarchy(user, reinterpret_cast<XIAnyHierarchyChangeInfo *>(&remove), 1);
            XSync(user, False);
        }
        // The key map is server state too: the borrowed keycode is given back empty, as mapFnKey()
        // found it.
        if (fnKeycode) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(core, fnKeycode, 1, &none, 1);
            XSync(core, False);
        }
        if (core && window) {
            // The next test must not find a stale active window.
            XDeleteProperty(core, DefaultRootWindow(core), XInternAtom(core, "_NET_ACTIVE_WINDOW", False));
            XSync(core, False);
        }
        if (user)
            XCloseDisplay(user);
        if (core)
            XCloseDisplay(core);
    }

    bool isValid() const { return core && user && masterPointer; }

    int keycode(const char *keysym) const { return XKeysymToKeycode(core, XStringToKeysym(keysym)); }

    // As the user.
    void key(const char *keysym, bool down) { keycodeEvent(user, keycode(keysym), down); }
    void keycodeEvent(int kc, bool down) { keycodeEvent(user, kc, down); }
    void taps(const char *keysym, int count)
    {
        // One lookup and one flush serve the whole burst; a flush per event would hand the taps
        // over one by one.
        const auto kc = static_cast<unsigned>(keycode(keysym));
        for (int i = 0; i < count; ++i) {
            XTestFakeKeyEvent(user, kc, True, CurrentTime);
            XTestFakeKeyEvent(user, kc, False, CurrentTime);
        }
        XFlush(user);
    }
    void button(int x11Button, bool down)
    {
        XTestFakeButtonEvent(user, static_cast<unsigned>(x11Button), down ? True : False, CurrentTime);
        XFlush(user);
    }
    void movePointer(int x, int y)
    {
        XIWarpPointer(user, masterPointer, None, DefaultRootWindow(user), 0, 0, 0, 0, x, y);
        XFlush(user);
    }
    void click(int x11Button)
    {
        XTestFakeButtonEvent(user, static_cast<unsigned>(x11Button), True, CurrentTime);
        XTestFakeButtonEvent(user, static_cast<unsigned>(x11Button), False, CurrentTime);
        XFlush(user);
    }
    // As another client posting through the core XTEST device.
    void xtestKey(const char *keysym, bool down) { keycodeEvent(core, keycode(keysym), down); }

    // Gives a spare keycode the keysym XF86Fn, as a keyboard with an Fn key reports it.
    int mapFnKey()
    {
        int minKc = 0, maxKc = 0;
        XDisplayKeycodes(core, &minKc, &maxKc);
        int perCode = 0;
        // A flat array with perCode keysyms for each keycode, starting at minKc. With minKc 8 and
        // perCode 7, keycode 255 has the entries from (255 - 8) * 7 = 1729 to 1735.
        KeySym *map = XGetKeyboardMapping(core, static_cast<KeyCode>(minKc), maxKc - minKc + 1, &perCode);
        // Takes the highest keycode whose entries are all NoSymbol, so no key in use loses its
        // meaning. A later call finds fnKeycode set and skips the search.
        for (int kc = maxKc; kc >= minKc && !fnKeycode; --kc) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(kc - minKc) * perCode + i] == NoSymbol;
            if (empty)
                fnKeycode = kc;
        }
        XFree(map);
        KeySym fn = XStringToKeysym("XF86Fn");
        XChangeKeyboardMapping(core, fnKeycode, 1, &fn, 1);
        // The keycode is then sent on the other connection, so the server must have the new
        // mapping before this returns.
        XSync(core, False);
        return fnKeycode;
    }

    bool createFocusWindow()
    {
        int count = 0;
        XIDeviceInfo *devices = XIQueryDevice(user, XIAllMasterDevices, &count);
        for (int i = 0; i < count; ++i) {
            if (QString::fromUtf8(devices[i].name) == QLatin1String("qhtest keyboard"))
                masterKeyboard = devices[i].deviceid;
        }
        XIFreeDeviceInfo(devices);
        if (!masterKeyboard)
            return false;
        window = XCreateSimpleWindow(user, DefaultRootWindow(user), 0, 0, 200, 200, 0, 0, 0);
        // Selected before mapping: otherwise MapNotify could be missed and the loop below would
        // wait forever.
        XSelectInput(user, window, StructureNotifyMask);
        XMapWindow(user, window);
        XEvent event;
        // The server refuses focus to a window that is not viewable, so the mapping must be over
        // first.
        do {
            XNextEvent(user, &event);
        } while (event.type != MapNotify);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XISetMask(bits, XI_ButtonPress);
        // Presses are selected for the test's own two devices only, so input from the default pair
        // is not counted.
        XIEventMask masks[2] = {{masterKeyboard, sizeof bits, bits}, {masterPointer, sizeof bits, bits}};
        XISelectEvents(user, window, masks, 2);
        XISetFocus(user, masterKeyboard, window, CurrentTime);
        // Button presses go to the window under the pointer, so the pointer is put inside the 200
        // by 200 window.
        XIWarpPointer(user, masterPointer, None, window, 0, 0, 0, 0, 50, 50);
        XSync(user, False);
        return true;
    }

    void drain()
    {
        // The round trip brings in the events of all input sent so far on this connection before
        // they are counted.
        XSync(user, False);
        while (XPending(user) > 0) {
            XEvent event;
            XNextEvent(user, &event);
            if (event.type != GenericEvent || !XGetEventData(user, &event.xcookie))
                continue;
            auto *e = static_cast<XIDeviceEvent *>(event.xcookie.data);
            // The detail is a keycode for keys and a button number for buttons. Counts add up and
            // are not reset between calls.
            if (event.xcookie.evtype == XI_KeyPress)
                ++keyPresses[e->detail];
            else if (event.xcookie.evtype == XI_ButtonPress)
                ++buttonPresses[e->detail];
            XFreeEventData(user, &event.xcookie);
        }
    }

    int masterKeyboard = 0;
    Window window = 0;
    QHash<int, int> keyPresses;
    QHash<int, int> buttonPresses;
    Display *core = nullptr;
    Display *user = nullptr;
    int masterPointer = 0;
    int fnKeycode = 0;

    static void keycodeEvent(Display *dpy, int kc, bool down)
    {
        XTestFakeKeyEvent(dpy, static_cast<unsigned>(kc), down ? True : False, CurrentTime);
        XFlush(dpy);
    }
};



X11TestInput::X11TestInput() : d(std::make_unique<X11TestInputImpl>()) {}
X11TestInput::~X11TestInput() = default;
bool X11TestInput::isValid() const { return d->isValid(); }
void X11TestInput::key(const char *keysym, bool down) { d->key(keysym, down); }
void X11TestInput::keycodeEvent(int kc, bool down) { d->keycodeEvent(kc, down); }
void X11TestInput::taps(const char *keysym, int count) { d->taps(keysym, count); }
void X11TestInput::button(int x11Button, bool down) { d->button(x11Button, down); }
void X11TestInput::sync() { XSync(d->user, False); }
void X11TestInput::movePointer(int x, int y) { d->movePointer(x, y); }
void X11TestInput::click(int x11Button) { d->click(x11Button); }
void X11TestInput::xtestKey(const char *keysym, bool down) { d->xtestKey(keysym, down); }
int X11TestInput::mapFnKey() { return d->mapFnKey(); }
bool X11TestInput::createFocusWindow() { return d->createFocusWindow(); }
int X11TestInput::pressesReceived(const char *keysym)
{
    d->drain();
    // Keysyms on the same keycode share one count, and a key that never arrived gives 0.
    return d->keyPresses.value(d->keycode(keysym));
}
void X11TestInput::publishActiveWindow(const char *instance, const char *windowClass, long pid, const char *gtkApplicationId)
{
    Display *dpy = d->user;
    XClassHint hint{const_cast<char *>(instance), const_cast<char *>(windowClass)};
    XSetClassHint(dpy, d->window, &hint);
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits; the window id
    // below is passed as a long for the same reason.
    XChangeProperty(dpy, d->window, pidAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
    const Atom gtkId = XInternAtom(dpy, "_GTK_APPLICATION_ID", False);
    if (gtkApplicationId) {
        XChangeProperty(dpy, d->window, gtkId, XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(gtkApplicationId), static_cast<int>(qstrlen(gtkApplicationId)));
    } else {
        XDeleteProperty(dpy, d->window, gtkId);
    }
    long window = static_cast<long>(d->window);
    XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&window), 1);
    XSync(dpy, False);
}

int X11TestInput::buttonPressesReceived(int x11Button)
{
    d->drain();
    return d->buttonPresses.value(x11Button);
}

} // namespace qh::test
