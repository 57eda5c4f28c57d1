#include "input/HotkeyTypes.h"
#include "platform/x11/X11InputObserver.h"

#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <vector>

using namespace qh;

// A shortcut whose key the keymap lacks when it is taken: under sway, XWayland keeps the keymap
// of the virtual keyboard that last pasted (only the paste keys) until the user types again, so a
// start right after a paste finds no key for the scratchpad's letter.
class tst_X11ShortcutKeymap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Taken all the same, and answering once the keymap has the key again; a keysym that does not
    // exist is still refused.
    void aKeyTheKeymapLacksIsTakenOnceItIsBack()
    {
        auto made = X11InputObserver::create();
        QVERIFY2(made, qPrintable(made ? QString() : made.error().detail));
        X11InputObserver &observer = **made;
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        const KeyCode s = XKeysymToKeycode(dpy, XK_s);
        const KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
        QVERIFY(s && alt);
        int perCode = 0;
        KeySym *saved = XGetKeyboardMapping(dpy, s, 1, &perCode);
        std::vector<KeySym> original(saved, saved + perCode);
        XFree(saved);
        KeySym other = XK_F20;
        XChangeKeyboardMapping(dpy, s, 1, &other, 1);
        XSync(dpy, False);
        QCOMPARE(XKeysymToKeycode(dpy, XK_s), KeyCode(0));
        observer.sync();

        QVERIFY(!observer.grabShortcut(QStringLiteral("unknown"), QStringLiteral("NoSuchKeysym"), ModifierFlag::Option, {}, {}));
        std::atomic<int> downs = 0, ups = 0;
        const bool taken = observer.grabShortcut(QStringLiteral("openScratchpad"), QStringLiteral("s"), ModifierFlag::Option,
                                                 [&](double) { ++downs; }, [&](double) { ++ups; });
        XChangeKeyboardMapping(dpy, s, perCode, original.data(), 1);
        XSync(dpy, False);
        QVERIFY2(taken, "a key missing from the keymap was refused");

        observer.sync();
        XTestFakeKeyEvent(dpy, alt, True, CurrentTime);
        XTestFakeKeyEvent(dpy, s, True, CurrentTime);
        XTestFakeKeyEvent(dpy, s, False, CurrentTime);
        XTestFakeKeyEvent(dpy, alt, False, CurrentTime);
        XSync(dpy, False);
        QTRY_COMPARE_WITH_TIMEOUT(downs.load(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ups.load(), 1, 10000);
        observer.removeShortcut(QStringLiteral("openScratchpad"));
        observer.sync();
        XCloseDisplay(dpy);
    }
};

QTEST_GUILESS_MAIN(tst_X11ShortcutKeymap)
#include "tst_X11ShortcutKeymap.moc"
