// Keys posted through XTest reach a reader that selected XInput2 raw key events on the root window,
// which is how the hotkey code observes keys system-wide; the event's source device is the XTEST
// keyboard, where the application looks for the keys it announced as its own.

#include <QtTest>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <memory>
#include <optional>

namespace {

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct RawKey {
    int type = 0;
    int keycode = 0;
    int deviceId = 0;
    int sourceId = 0;
};

// Waits up to timeoutMs for a raw key event of the given type and key. Other events are skipped.
std::optional<RawKey> waitForRawKey(Display *display, int xiOpcode, int type, int keycode, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(timeoutMs)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            XGenericEventCookie *cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != xiOpcode || !XGetEventData(display, cookie))
                continue;
            std::optional<RawKey> found;
            if (cookie->evtype == type) {
                const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
                if (raw->detail == keycode)
                    found = RawKey{cookie->evtype, raw->detail, raw->deviceid, raw->sourceid};
            }
            XFreeEventData(display, cookie);
            if (found)
                return found;
        }
        pollfd pfd{ConnectionNumber(display), POLLIN, 0};
        poll(&pfd, 1, 50);
    }
    return std::nullopt;
}

// The slave keyboard the server attaches for XTest ("Virtual core XTEST keyboard").
// The XTEST keyboard of the core keyboard, through which XTestFakeKeyEvent posts: a master
// another test added (and did not remove, when it was ended) has an XTEST keyboard of its own.
int xtestKeyboardId(Display *display)
{
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
    int core = 0;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XIMasterKeyboard && QByteArray(devices[i].name) == "Virtual core keyboard")
            core = devices[i].deviceid;
    }
    int id = 0;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XISlaveKeyboard && devices[i].attachment == core && QByteArray(devices[i].name).contains("XTEST"))
            id = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    return id;
}

} // namespace

class TestXInputRaw : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("QUILLHAVEN_TEST_ENV") == QLatin1String("1"),
                 "this test posts keys: it only runs inside scripts/test-env");
        m_reader.reset(XOpenDisplay(nullptr));
        m_poster.reset(XOpenDisplay(nullptr));
        QVERIFY2(m_reader && m_poster, "cannot open the X display: run inside scripts/test-env");
        int event = 0, error = 0;
        QVERIFY2(XQueryExtension(m_reader.get(), "XInputExtension", &m_xiOpcode, &event, &error),
                 "no XInput extension");
        int major = 2, minor = 2;
        QCOMPARE(XIQueryVersion(m_reader.get(), &major, &minor), Success);

        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
        XISelectEvents(m_reader.get(), DefaultRootWindow(m_reader.get()), &mask, 1);
        XSync(m_reader.get(), False);
    }

    void rawKeyFromXTest_data()
    {
        QTest::addColumn<KeySym>("keysym");
        // A plain letter and a modifier: the hotkey code watches both kinds.
        QTest::newRow("letter") << KeySym(XK_q);
        QTest::newRow("right control") << KeySym(XK_Control_R);
    }

    void rawKeyFromXTest()
    {
        QFETCH(KeySym, keysym);
        Display *poster = m_poster.get();
        const int keycode = XKeysymToKeycode(poster, keysym);
        QVERIFY2(keycode != 0, "the key is not on the keyboard map");
        const int xtestId = xtestKeyboardId(m_reader.get());
        QVERIFY2(xtestId != 0, "no XTEST keyboard device");

        QVERIFY(XTestFakeKeyEvent(poster, keycode, True, CurrentTime));
        XFlush(poster);
        const std::optional<RawKey> press = waitForRawKey(m_reader.get(), m_xiOpcode, XI_RawKeyPress, keycode, 5000);
        QVERIFY(XTestFakeKeyEvent(poster, keycode, False, CurrentTime));
        XFlush(poster);
        const std::optional<RawKey> release =
            waitForRawKey(m_reader.get(), m_xiOpcode, XI_RawKeyRelease, keycode, 5000);

        QVERIFY2(press, "no raw key press arrived for a key posted through XTest");
        QVERIFY2(release, "no raw key release arrived for a key posted through XTest");
        QCOMPARE(press->sourceId, xtestId);
        QCOMPARE(release->sourceId, xtestId);
        // Selected for the master devices: the master keyboard delivers, the XTEST slave is the source.
        QVERIFY(press->deviceId != press->sourceId);
    }

private:
    DisplayPtr m_reader;
    DisplayPtr m_poster;
    int m_xiOpcode = 0;
};

QTEST_GUILESS_MAIN(TestXInputRaw)
#include "tst_XInputRaw.moc"
