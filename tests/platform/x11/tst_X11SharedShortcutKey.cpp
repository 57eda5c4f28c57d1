/*
 * Checks that a key grab shared by two shortcut names outlives the loss of one of them. Each row
 * takes Ctrl+Alt+D under one name, lets a second name take and give up the same chord, and then
 * asks for that grab from a separate X connection. A refusal there means the observer still holds
 * the key. The observer is synced before each such look.
 */
#include "input/HotkeyTypes.h"
#include "platform/x11/X11InputObserver.h"

#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <functional>

using namespace qh;

namespace {

// An Xlib error handler gets no user pointer, so the refusal comes back through this flag.
bool sharedKeyRefused = false;
int sharedKeyRefuseHandler(Display *, XErrorEvent *error)
{
    if (error->error_code == BadAccess)
        sharedKeyRefused = true;
    return 0;
}

// Whether the key with Ctrl+Alt is still grabbed by someone else: another client's grab of it
// (of the same kind as ours) is refused.
bool heldAgainstAnotherClient(const char *keysym)
{
    Display *other = XOpenDisplay(nullptr);
    // Without a connection the answer is false, which fails the checks that expect the key to be
    // held.
    if (!other)
        return false;
    const int keycode = XKeysymToKeycode(other, XStringToKeysym(keysym));
    const Window root = DefaultRootWindow(other);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XIGrabModifiers modifiers{int(ControlMask | Mod1Mask), 0};
    // Errors of earlier requests arrive here, before the flag is cleared and the handler swapped.
    XSync(other, False);
    sharedKeyRefused = false;
    auto *previous = XSetErrorHandler(sharedKeyRefuseHandler);
    const int failed = XIGrabKeycode(other, XIAllMasterDevices, keycode, root, XIGrabModeAsync, XIGrabModeAsync, False,
                                     &mask, 1, &modifiers);
    XSync(other, False);
    // A grab that succeeded is given back; the XSync after it brings any error in while the quiet
    // handler is still installed, as Xlib's default one would end the process.
    XIUngrabKeycode(other, XIAllMasterDevices, keycode, root, 1, &modifiers);
    XSync(other, False);
    XSetErrorHandler(previous);
    XCloseDisplay(other);
    // One modifier set is asked for, so the failure count is 0 or 1; a refusal may also show in
    // its status or as BadAccess.
    return failed > 0 || modifiers.status != 0 || sharedKeyRefused;
}

// Must stay the same chord as ControlMask | Mod1Mask in the probe above, or the probe would test
// another grab.
constexpr quint32 sharedKeyModifiers = ModifierFlag::Control | ModifierFlag::Option;

} // namespace

// Two named shortcuts on the same chord (the meeting-notes shortcut recorded as the dictation's,
// which is allowed, with a warning): the one X grab they share stays while either still wants it.
class tst_X11SharedShortcutKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theOtherNameKeepsTheKey_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("the second is cleared") << 0;
        QTest::newRow("the second moves to another key") << 1;
        QTest::newRow("a probe of the chord is released") << 2;
    }
    void theOtherNameKeepsTheKey()
    {
        QFETCH(int, step);
        auto made = X11InputObserver::create();
        QVERIFY2(made, qPrintable(made ? QString() : made.error().detail));
        X11InputObserver &observer = **made;
        observer.setShortcut(QStringLiteral("toggleRecording"), QStringLiteral("d"), sharedKeyModifiers, {}, {});
        observer.sync();
        QVERIFY(heldAgainstAnotherClient("d"));

        switch (step) {
        case 0:
            observer.setShortcut(QStringLiteral("toggleMeetingNotes"), QStringLiteral("d"), sharedKeyModifiers, {}, {});
            observer.removeShortcut(QStringLiteral("toggleMeetingNotes"));
            break;
        case 1:
            observer.setShortcut(QStringLiteral("toggleMeetingNotes"), QStringLiteral("d"), sharedKeyModifiers, {}, {});
            // Setting the same name again moves it from "d" to "e", leaving "d" to toggleRecording
            // alone.
            observer.setShortcut(QStringLiteral("toggleMeetingNotes"), QStringLiteral("e"), sharedKeyModifiers, {}, {});
            break;
        case 2:
            QVERIFY(observer.grabShortcut(QStringLiteral("probe"), QStringLiteral("d"), sharedKeyModifiers, {}, {}));
            observer.removeShortcut(QStringLiteral("probe"));
            break;
        }
        observer.sync();
        QVERIFY(heldAgainstAnotherClient("d"));

        // Once no name wants it, the key is free again.
        observer.removeShortcut(QStringLiteral("toggleRecording"));
        observer.sync();
        QVERIFY(!heldAgainstAnotherClient("d"));
        // Only the row that moved to "e" still has this name set here.
        observer.removeShortcut(QStringLiteral("toggleMeetingNotes"));
        observer.sync();
    }
};

QTEST_GUILESS_MAIN(tst_X11SharedShortcutKey)
#include "tst_X11SharedShortcutKey.moc"
