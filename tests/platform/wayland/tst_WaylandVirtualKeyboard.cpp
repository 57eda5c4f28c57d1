// The compositor's virtual keyboard against the headless sway of scripts/test-env
// (QUILLHAVEN_TEST_WAYLAND=sway), read from XWayland, whose keymap follows the seat's keyboard.
#include "platform/wayland/WaylandVirtualKeyboard.h"

#include "core/Clock.h"
#include "testenv/TestEnvRelaunch.h"

#include <QGuiApplication>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace qh;
using namespace qh::wayland;

namespace {

// The key code XWayland's keymap gives `sym` now: a connection of its own, as Xlib keeps the
// keymap its connection started with. -1 without XWayland.
int keycodeNow(KeySym sym)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return -1;
    const int keycode = XKeysymToKeycode(dpy, sym);
    XCloseDisplay(dpy);
    return keycode;
}

} // namespace

class tst_WaylandVirtualKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "no sway: run under QUILLHAVEN_TEST_WAYLAND=sway scripts/test-env");
    }

    // Our keyboard holds only the paste keys. Made the seat's keyboard at launch, its keymap would
    // be every client's, XWayland's too, until the user next types: the X11 shortcuts registered
    // meanwhile (the scratchpad's) found no key for their letters and were refused. Only a post
    // makes it the seat's keyboard.
    void theUsersKeymapStaysUntilAPaste()
    {
        // XWayland's own layout: the letters an X11 shortcut is grabbed by.
        QVERIFY(keycodeNow(XK_s) > 0);
        ManualClock clock;
        WaylandVirtualKeyboard keyboard(clock);
        QVERIFY(keyboard.isAvailable());
        QVERIFY2(!QTest::qWaitFor([] { return keycodeNow(XK_s) <= 0; }, 2000),
                 "the virtual keyboard's keymap replaced XWayland's before any paste");
        QVERIFY(QCoro::waitFor(keyboard.postPaste(0, PasteChord::ControlV)));
        // The paste's keymap reaches XWayland as the wait above would have seen it.
        QVERIFY(QTest::qWaitFor([] { return keycodeNow(XK_s) == 0; }, 10000));
    }
};

// Outside sway the test hands itself to a run of scripts/test-env with its own compositor.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") && qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_WAYLAND"))
        return qh::test::relaunchInTestEnv("sway", "tst_WaylandVirtualKeyboard", argc, argv);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    tst_WaylandVirtualKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandVirtualKeyboard.moc"
