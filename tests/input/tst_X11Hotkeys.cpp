#include "HotkeyFakes.h"
#include "X11TestInput.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "input/FnHotkeyCoordinator.h"
#include "input/FnSystemActionStores.h"
#include "input/HotkeyManager.h"
#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11GlobalShortcuts.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11InputObserver.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XKeystrokePoster.h"

#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

using namespace qh;
using namespace qh::test;

namespace {

// Another application's passive grab of a mouse button on every master device, as a mouse
// utility or a game holds one.
class ForeignButtonGrab {
public:
    explicit ForeignButtonGrab(int x11Button) : m_dpy(XOpenDisplay(nullptr)), m_button(x11Button)
    {
        if (!m_dpy)
            return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_ButtonPress);
        XISetMask(bits, XI_ButtonRelease);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
        m_held = XIGrabButton(m_dpy, XIAllMasterDevices, m_button, DefaultRootWindow(m_dpy), None, XIGrabModeAsync,
                              XIGrabModeAsync, False, &mask, 1, &any) == 0;
        XSync(m_dpy, False);
    }
    ~ForeignButtonGrab() { release(); }
    ForeignButtonGrab(const ForeignButtonGrab &) = delete;
    ForeignButtonGrab &operator=(const ForeignButtonGrab &) = delete;

    bool isHeld() const { return m_held; }
    void release()
    {
        if (!m_dpy)
            return;
        XCloseDisplay(std::exchange(m_dpy, nullptr)); // the server drops the client's grabs
        m_held = false;
    }

private:
    Display *m_dpy;
    int m_button;
    bool m_held = false;
};

// Another application's passive grab of a key with `modifiers` (X modifier bits) on every
// master device (with or without Lock and NumLock), as a key-binding utility or an input method
// (Ctrl+Space) holds one.
class ForeignKeyGrab {
public:
    explicit ForeignKeyGrab(const char *keysym, unsigned int modifiers = 0) : m_dpy(XOpenDisplay(nullptr))
    {
        if (!m_dpy)
            return;
        const int keycode = XKeysymToKeycode(m_dpy, XStringToKeysym(keysym));
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XISetMask(bits, XI_KeyRelease);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XIGrabModifiers mods[4];
        const unsigned int ignored[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
        for (int i = 0; i < 4; ++i)
            mods[i] = XIGrabModifiers{int(modifiers | ignored[i]), 0};
        m_held = keycode && XIGrabKeycode(m_dpy, XIAllMasterDevices, keycode, DefaultRootWindow(m_dpy), XIGrabModeAsync,
                                          XIGrabModeAsync, False, &mask, 4, mods) == 0;
        XSync(m_dpy, False);
    }
    ~ForeignKeyGrab()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy); // the server drops the client's grabs
    }
    ForeignKeyGrab(const ForeignKeyGrab &) = delete;
    ForeignKeyGrab &operator=(const ForeignKeyGrab &) = delete;

    bool isHeld() const { return m_held; }

private:
    Display *m_dpy;
    bool m_held = false;
};

// Gives one key other keysyms for the length of a test, as another keyboard layout does (the
// right Alt key is AltGr, ISO_Level3_Shift, on most European layouts); the key's own keysyms come
// back when it goes.
class KeyRemap {
public:
    KeyRemap(int keycode, const char *keysym) : m_dpy(XOpenDisplay(nullptr)), m_keycode(keycode)
    {
        if (!m_dpy || keycode <= 0)
            return;
        KeySym *old = XGetKeyboardMapping(m_dpy, static_cast<KeyCode>(keycode), 1, &m_perCode);
        m_old.assign(old, old + m_perCode);
        XFree(old);
        KeySym sym = XStringToKeysym(keysym);
        XChangeKeyboardMapping(m_dpy, keycode, 1, &sym, 1);
        XSync(m_dpy, False);
    }
    ~KeyRemap()
    {
        if (!m_dpy)
            return;
        if (!m_old.empty())
            XChangeKeyboardMapping(m_dpy, m_keycode, m_perCode, m_old.data(), 1);
        XSync(m_dpy, False);
        XCloseDisplay(m_dpy);
    }
    KeyRemap(const KeyRemap &) = delete;
    KeyRemap &operator=(const KeyRemap &) = delete;

private:
    Display *m_dpy;
    int m_keycode;
    int m_perCode = 0;
    std::vector<KeySym> m_old;
};

} // namespace

// The hotkeys end to end in the test X server: keys and buttons posted with XTest from another
// master device, seen through XInput2 raw events, with the real grabs; the application's own
// paste keys through the real keystroke poster.
class tst_X11Hotkeys : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<X11TestInput> m_input;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<X11Hotkeys> m_x11;
    std::unique_ptr<FakeDictationController> m_controller;
    std::unique_ptr<HotkeyManager> m_manager;

    // A press and its release in one burst: a busy machine cannot turn the tap into a hold.
    void tap(const char *keysym) { m_input->taps(keysym, 1); }

    // An event that should do nothing has been heard once the server made it, the observer
    // handled it and what that handed the main thread ran.
    void expectNothing()
    {
        m_input->sync();
        m_x11->observer()->sync();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents(); // and what that queued in turn
    }

    // Space can lock once the manager has seen the key held (a queued step after the phase
    // change) and the observer has taken the Space grab it asked for.
    void awaitSpaceLockArmed()
    {
        QCoreApplication::processEvents();
        m_x11->observer()->sync();
    }

    // Holds the observer's thread inside one of its commands, as a busy machine keeps it from
    // running: what the server sends and what is posted meanwhile waits behind it. The observer
    // goes on when the returned handle goes.
    std::shared_ptr<void> holdObserver()
    {
        auto stalled = std::make_shared<std::promise<void>>();
        auto resume = std::make_shared<std::promise<void>>();
        auto once = std::make_shared<std::once_flag>();
        std::shared_future<void> resumed = resume->get_future().share();
        m_x11->observer()->setFnHandler([](double, FnHotkeyInputEvent::Kind) {}, [stalled, resumed, once](bool) {
            std::call_once(*once, [&] {
                stalled->set_value();
                resumed.wait();
            });
        });
        stalled->get_future().wait();
        return std::shared_ptr<void>(nullptr, [resume](void *) { resume->set_value(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("These tests need the test X server: run them through scripts/test-env (DISPLAY is not set).");
        m_input = std::make_unique<X11TestInput>();
        QVERIFY2(m_input->isValid(), "The test X server does not allow an extra master device.");
    }

    void init()
    {
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Test"));
        m_defaults->remove(QLatin1String(HotkeyManager::selectedHotkeyKey));
        m_defaults->remove(QLatin1String(HotkeyManager::mouseButtonKey));
        m_defaults->remove(QLatin1String(HotkeyManager::lockHintsKey));
        QFile::remove(m_dir.filePath(QStringLiteral("FnUsage.json")));
        QFile::remove(m_dir.filePath(QStringLiteral("FnKeyLease.json")));
        X11Hotkeys::Paths paths{m_dir.filePath(QStringLiteral("FnUsage.json")), m_dir.filePath(QStringLiteral("FnKeyLease.json")), {}};
        m_x11 = std::make_unique<X11Hotkeys>(SystemClock::monotonic(), *m_defaults, paths);
        QVERIFY2(m_x11->isAvailable(), qPrintable(m_x11->unavailableReason()));
        m_controller = std::make_unique<FakeDictationController>();
        m_manager = std::make_unique<HotkeyManager>(*m_controller, *m_defaults, SystemClock::monotonic(), true, m_x11->listeners());
        m_manager->refreshMonitoring();
        m_x11->observer()->sync();
    }

    void cleanup()
    {
        m_manager.reset();
        m_controller.reset();
        m_x11.reset();
        m_defaults.reset();
    }

    void rightControlIsTheDefaultKey()
    {
        QCOMPARE(m_manager->selectedHotkey(), HotkeyOption::RightControl);
        QCOMPARE(m_manager->hotkeysUnavailableReason(), QString());
    }

    void holdToTalk()
    {
        m_input->key("Control_R", true);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QTest::qWait(600);
        m_input->key("Control_R", false);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Idle);
        QCOMPARE(m_controller->toggles, 2);
    }

    // The key chosen is the physical key: on a layout where the right Alt key is AltGr it still
    // dictates when Right Alt is chosen, and it is still no other option's key.
    void rightAltThatIsAltGrIsStillRightAlt_data()
    {
        QTest::addColumn<HotkeyOption>("option");
        QTest::addColumn<int>("toggles");
        QTest::newRow("Right Alt chosen") << HotkeyOption::RightOption << 2;
        QTest::newRow("Left Alt chosen") << HotkeyOption::LeftOption << 0;
        QTest::newRow("Right Ctrl chosen") << HotkeyOption::RightControl << 0;
    }

    void rightAltThatIsAltGrIsStillRightAlt()
    {
        QFETCH(HotkeyOption, option);
        QFETCH(int, toggles);
        Display *probe = XOpenDisplay(nullptr);
        QVERIFY(probe);
        const int rightAlt = XKeysymToKeycode(probe, XStringToKeysym("Alt_R"));
        XCloseDisplay(probe);
        QVERIFY(rightAlt > 0);
        KeyRemap altGr(rightAlt, "ISO_Level3_Shift");
        m_x11->observer()->sync(); // the observer has read the new layout
        m_manager->setSelectedHotkey(option);
        m_x11->observer()->sync();

        m_input->keycodeEvent(rightAlt, true);
        if (toggles > 0) {
            QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
            QTest::qWait(600); // held past a brief press
        }
        m_input->keycodeEvent(rightAlt, false);
        expectNothing();
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Idle);
        QCOMPARE(m_controller->toggles, toggles);
    }

    // Held as AltGr, Right Alt sets the modifier the layout binds to the key (Mod5 on European
    // layouts), not the one Alt_R would: Escape still cancels and Space still locks, and neither
    // reaches the focused application.
    void altGrHeldTakesEscapeAndSpace_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Escape cancels") << QStringLiteral("Escape");
        QTest::newRow("Space locks") << QStringLiteral("space");
    }

    void altGrHeldTakesEscapeAndSpace()
    {
        QFETCH(QString, key);
        const QByteArray keysym = key.toLatin1();
        Display *probe = XOpenDisplay(nullptr);
        QVERIFY(probe);
        const int rightAlt = XKeysymToKeycode(probe, XStringToKeysym("Alt_R"));
        XCloseDisplay(probe);
        QVERIFY(rightAlt > 0);
        KeyRemap altGr(rightAlt, "ISO_Level3_Shift");
        m_x11->observer()->sync();
        QVERIFY(m_input->createFocusWindow());
        m_manager->setSelectedHotkey(HotkeyOption::RightOption);
        m_x11->observer()->sync();

        m_input->keycodeEvent(rightAlt, true);
        const auto release = qScopeGuard([&] { m_input->keycodeEvent(rightAlt, false); });
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QTRY_VERIFY(m_manager->escapeArmReasons().contains(HotkeyManager::EscapeArmReason::Dictation));
        awaitSpaceLockArmed();
        const int before = m_input->pressesReceived(keysym.constData());
        tap(keysym.constData());
        if (key == QLatin1String("Escape"))
            QTRY_COMPARE(m_controller->cancels, QList<bool>{true});
        else
            QTRY_VERIFY(m_manager->gestureState().isHandsFreeMode);
        expectNothing();
        QCOMPARE(m_input->pressesReceived(keysym.constData()), before);
    }

    void tapToToggleHandsFree()
    {
        tap("Control_R");
        QTRY_VERIFY(m_manager->gestureState().isHandsFreeMode);
        QCOMPARE(m_controller->currentPhase, DictationPhase::Recording);
        tap("Control_L"); // the other Control key is not the dictation key
        expectNothing();
        QCOMPARE(m_controller->toggles, 1);
        tap("Control_R");
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Idle);
        QCOMPARE(m_controller->toggles, 2);
    }

    void escapeCancels()
    {
        tap("Control_R");
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QTRY_VERIFY(m_manager->escapeArmReasons().contains(HotkeyManager::EscapeArmReason::Dictation));
        m_x11->observer()->sync();
        m_input->key("Shift_L", true);
        tap("Escape"); // with Shift: passes, no cancel
        m_input->key("Shift_L", false);
        expectNothing();
        QVERIFY(m_controller->cancels.isEmpty());
        tap("Escape");
        QTRY_COMPARE(m_controller->cancels, QList<bool>{true});
        QCOMPARE(m_controller->currentPhase, DictationPhase::Idle);
    }

    // The default key, Right Ctrl, locks with Space as Right Shift does: Space carries the held
    // key's own modifier.
    void spaceLocksAHeldDictation_data()
    {
        QTest::addColumn<HotkeyOption>("option");
        QTest::addColumn<QString>("key");
        QTest::newRow("right shift") << HotkeyOption::RightShift << QStringLiteral("Shift_R");
        QTest::newRow("right ctrl") << HotkeyOption::RightControl << QStringLiteral("Control_R");
    }
    void spaceLocksAHeldDictation()
    {
        QFETCH(HotkeyOption, option);
        QFETCH(QString, key);
        const QByteArray keysym = key.toLatin1();
        m_manager->setSelectedHotkey(option);
        m_x11->observer()->sync();
        m_input->key(keysym.constData(), true);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        awaitSpaceLockArmed();
        QCoreApplication::processEvents(); // the grab's answer
        QVERIFY(m_manager->hasLockHintTask());
        tap("space");
        QTRY_VERIFY(m_manager->gestureState().isHandsFreeMode);
        QTest::qWait(600);
        m_input->key(keysym.constData(), false);
        expectNothing();
        QCOMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QCOMPARE(m_controller->toggles, 1);
    }

    // A key another application holds goes to that application: Escape there must not also
    // cancel the dictation, nor Space also lock it.
    void escapeAndSpaceHeldElsewhereDoNothingHere_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("Space") << QStringLiteral("space");
    }
    void escapeAndSpaceHeldElsewhereDoNothingHere()
    {
        QFETCH(QString, key);
        const QByteArray keysym = key.toLatin1();
        ForeignKeyGrab foreign(keysym.constData());
        QVERIFY(foreign.isHeld());
        m_manager->setSelectedHotkey(HotkeyOption::RightShift);
        m_x11->observer()->sync();
        m_input->key("Shift_R", true);
        const auto release = qScopeGuard([&] { m_input->key("Shift_R", false); });
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QTRY_VERIFY(m_manager->escapeArmReasons().contains(HotkeyManager::EscapeArmReason::Dictation));
        awaitSpaceLockArmed();
        tap(keysym.constData());
        expectNothing();
        QVERIFY(m_controller->cancels.isEmpty());
        QVERIFY(!m_manager->gestureState().isHandsFreeMode);
        QCOMPARE(m_controller->currentPhase, DictationPhase::Recording);
    }

    // Another client holds Space with the held key's modifier (an input method's Ctrl+Space
    // under the default Right Ctrl): Space cannot lock, so no hint may promise that it does.
    void spaceHeldElsewhereWithTheKeysModifierOffersNoLock()
    {
        ForeignKeyGrab foreign("space", ControlMask);
        QVERIFY(foreign.isHeld());
        QCOMPARE(m_manager->selectedHotkey(), HotkeyOption::RightControl);
        m_input->key("Control_R", true);
        const auto release = qScopeGuard([&] { m_input->key("Control_R", false); });
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        awaitSpaceLockArmed();
        QTRY_VERIFY(!m_manager->hasLockHintTask());
        tap("space");
        expectNothing();
        QVERIFY(!m_manager->gestureState().isHandsFreeMode);
        QCOMPARE(m_controller->hintRequests, 0);
    }

    void tripleTapReachesMeetingNotes()
    {
        int meetingToggles = 0;
        m_manager->setTripleTapEnabled([] { return true; });
        m_manager->setOnTripleTap([&] { ++meetingToggles; });
        // In one burst: taps spaced by the test's own sleeps drifted past the 0.3 s gap on a busy
        // machine.
        m_input->taps("Control_R", 3);
        QTRY_COMPARE(meetingToggles, 1);
        QCOMPARE(m_controller->cancels, QList<bool>{false});
        QCOMPARE(m_controller->currentPhase, DictationPhase::Idle);
    }

    void mouseButtonRecordsAndTriggers()
    {
        m_manager->setMouseButton(MouseButton{3}); // X11 button 8, "back"
        m_x11->observer()->sync();
        QCOMPARE(m_defaults->storedInt(QLatin1String(HotkeyManager::mouseButtonKey), m_defaults->domain()), std::optional<qint64>(3));
        m_input->button(9, true); // another side button: not ours
        m_input->button(9, false);
        expectNothing();
        QCOMPARE(m_controller->toggles, 0);
        m_input->button(8, true);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QTest::qWait(600);
        m_input->button(8, false);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Idle);
    }

    // A button another application holds is not the application's: it must not dictate while
    // it acts there. Once that application lets go, the grab is taken and the button dictates.
    void mouseButtonHeldElsewhereWaitsForItsGrab()
    {
        ForeignButtonGrab foreign(9);
        QVERIFY(foreign.isHeld());
        m_manager->setMouseButton(MouseButton{4}); // X11 button 9, "forward"
        m_x11->observer()->sync();
        m_input->button(9, true);
        m_input->button(9, false);
        expectNothing();
        QCOMPARE(m_controller->toggles, 0);
        QCOMPARE(m_controller->currentPhase, DictationPhase::Idle);

        foreign.release();
        bool dictates = false;
        for (int attempt = 0; attempt < 60 && !dictates; ++attempt) {
            m_input->button(9, true);
            dictates = QTest::qWaitFor([&] { return m_controller->currentPhase == DictationPhase::Recording; }, 250);
            if (!dictates)
                m_input->button(9, false);
        }
        QVERIFY2(dictates, "the button's grab was never taken again");
        QTest::qWait(600);
        m_input->button(9, false);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Idle);
    }

    // On XWayland the button is seen over X11 windows only, and the monitor says so for the
    // settings to tell the user.
    void mouseMonitorKnowsItsReach()
    {
        QVERIFY(m_x11->listeners().mouseMonitor->seesEveryWindow());
        const QByteArray session = qgetenv("XDG_SESSION_TYPE");
        const auto restore = qScopeGuard([&] { qputenv("XDG_SESSION_TYPE", session); });
        qputenv("XDG_SESSION_TYPE", "wayland");
        X11Hotkeys::Paths paths{m_dir.filePath(QStringLiteral("FnUsage.json")), m_dir.filePath(QStringLiteral("FnKeyLease.json")), {}};
        X11Hotkeys onXWayland(SystemClock::monotonic(), *m_defaults, paths);
        QVERIFY2(onXWayland.isAvailable(), qPrintable(onXWayland.unavailableReason()));
        QVERIFY(!onXWayland.listeners().mouseMonitor->seesEveryWindow());
    }

    // Through XWayland the interceptor sees keys only while an X11 window has the focus; the
    // window manager names none as active while a Wayland-native window has it. Asked afresh
    // each time: the focus is published after the listeners were built.
    void escapeInterceptorSeesKeysUnderAnX11Window_data()
    {
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<bool>("x11WindowActive");
        QTest::addColumn<bool>("seen");
        QTest::newRow("X11 session") << QByteArray("x11") << QByteArray() << false << true;
        QTest::newRow("Wayland, a Wayland-native window in front") << QByteArray("wayland") << QByteArray() << false << false;
        QTest::newRow("Wayland, an X11 window in front") << QByteArray("wayland") << QByteArray() << true << true;
        // A compositor started by hand names its socket and no session type.
        QTest::newRow("Wayland socket only, a Wayland-native window in front")
            << QByteArray() << QByteArray("wayland-1") << false << false;
    }
    void escapeInterceptorSeesKeysUnderAnX11Window()
    {
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(bool, x11WindowActive);
        QFETCH(bool, seen);
        Display *wm = XOpenDisplay(nullptr);
        QVERIFY(wm);
        const Atom activeAtom = XInternAtom(wm, "_NET_ACTIVE_WINDOW", False);
        const auto cleanUp = qScopeGuard([&] {
            XDeleteProperty(wm, DefaultRootWindow(wm), activeAtom);
            XCloseDisplay(wm);
        });
        const auto setOrUnset = [](const char *name, const std::optional<QByteArray> &value) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        };
        const auto saved = [](const char *name) {
            return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        };
        const std::optional<QByteArray> session = saved("XDG_SESSION_TYPE"), socket = saved("WAYLAND_DISPLAY");
        const auto restore = qScopeGuard([&] {
            setOrUnset("XDG_SESSION_TYPE", session);
            setOrUnset("WAYLAND_DISPLAY", socket);
        });
        setOrUnset("XDG_SESSION_TYPE", sessionType.isEmpty() ? std::nullopt : std::optional(sessionType));
        setOrUnset("WAYLAND_DISPLAY", waylandDisplay.isEmpty() ? std::nullopt : std::optional(waylandDisplay));
        X11Hotkeys::Paths paths{m_dir.filePath(QStringLiteral("FnUsage.json")), m_dir.filePath(QStringLiteral("FnKeyLease.json")), {}};
        X11Hotkeys hotkeys(SystemClock::monotonic(), *m_defaults, paths, x11::X11Connection::open());
        QVERIFY2(hotkeys.isAvailable(), qPrintable(hotkeys.unavailableReason()));
        if (x11WindowActive) {
            QVERIFY(m_input->createFocusWindow());
            m_input->publishActiveWindow("editor", "Editor", 4321, nullptr);
        } else {
            long none = 0; // as mutter, KWin and wlroots write it
            XChangeProperty(wm, DefaultRootWindow(wm), activeAtom, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&none), 1);
            XSync(wm, False);
        }
        QCOMPARE(hotkeys.listeners().escapeInterceptor->seesKeysNow(), seen);
    }

    void sourcesAreArbitrated()
    {
        m_manager->setMouseButton(MouseButton{2});
        m_x11->observer()->sync();
        m_input->key("Control_R", true);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        m_input->button(2, true);
        m_input->button(2, false);
        expectNothing();
        QCOMPARE(m_controller->toggles, 1);
        QTest::qWait(600); // a hold, not a tap
        m_input->key("Control_R", false);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Idle);
        QCOMPARE(m_controller->toggles, 2);
    }

    void keyTestCountsPresses()
    {
        QVERIFY(m_manager->beginKeyTest());
        tap("Control_R");
        tap("Control_R");
        QTRY_COMPARE(m_manager->keyTest().pressCount(), 2);
        QCOMPARE(m_controller->toggles, 0);
        m_manager->endKeyTest();
    }

    void pausedApplicationGetsItsKeyBack()
    {
        FakePausedApps paused;
        paused.ids = {QStringLiteral("org.example.Game")};
        m_manager->bindPausedApps(&paused);
        paused.setFrontmost(QStringLiteral("org.example.Game"));
        QTRY_VERIFY(m_manager->isPassingKeysThrough());
        tap("Control_R");
        expectNothing();
        QCOMPARE(m_controller->toggles, 0);
        paused.setFrontmost(QStringLiteral("org.example.Editor"));
        QTRY_VERIFY(!m_manager->isPassingKeysThrough());
        tap("Control_R");
        QTRY_COMPARE(m_controller->toggles, 1);
        m_manager->bindPausedApps(nullptr);
    }

    void onlyTheRulesSwallow()
    {
        QVERIFY(m_input->createFocusWindow());
        tap("Escape"); // not armed: reaches the application
        QTRY_COMPARE(m_input->pressesReceived("Escape"), 1);
        tap("Control_R"); // the dictation key is observed, never swallowed
        QTRY_COMPARE(m_input->pressesReceived("Control_R"), 1);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QTRY_VERIFY(m_manager->escapeArmReasons().contains(HotkeyManager::EscapeArmReason::Dictation));
        m_x11->observer()->sync();
        m_input->key("Shift_L", true);
        tap("Escape"); // with Shift: passes
        m_input->key("Shift_L", false);
        QTRY_COMPARE(m_input->pressesReceived("Escape"), 2);
        tap("Escape"); // armed: swallowed, and cancels
        QTRY_COMPARE(m_controller->cancels.size(), 1);
        expectNothing();
        QCOMPARE(m_input->pressesReceived("Escape"), 2);
        QTRY_VERIFY(m_manager->escapeArmReasons().isEmpty());
        m_x11->observer()->sync();
        tap("Escape"); // disarmed again
        QTRY_COMPARE(m_input->pressesReceived("Escape"), 3);

        m_manager->setMouseButton(MouseButton{2});
        m_x11->observer()->sync();
        m_input->button(2, true);
        m_input->button(2, false);
        QTRY_COMPARE(m_controller->toggles, 2);
        expectNothing();
        QCOMPARE(m_input->buttonPressesReceived(2), 0);
        m_input->button(3, true); // right button: never taken
        m_input->button(3, false);
        QTRY_COMPARE(m_input->buttonPressesReceived(3), 1);
    }

    // After onlyTheRulesSwallow, which counts the focus window's Escapes from the start.
    // The held dictation key is itself a modifier: its own modifier must not keep Escape from
    // cancelling (nor let the focused application get Ctrl+Escape). Any other modifier, or the
    // key's modifier pressed on another key of a hands-free dictation, lets Escape through.
    void escapeWithTheDictationKeyDown_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("dictationKey");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("otherModifier");
        QTest::addColumn<bool>("cancels");
        const int rightControl = int(HotkeyOption::RightControl);
        QTest::newRow("Right Ctrl held") << rightControl << "Control_R" << true << QString() << true;
        QTest::newRow("Right Shift held") << int(HotkeyOption::RightShift) << "Shift_R" << true << QString() << true;
        QTest::newRow("Right Ctrl held, Shift too") << rightControl << "Control_R" << true << "Shift_L" << false;
        QTest::newRow("hands-free, Left Ctrl") << rightControl << "Control_R" << false << "Control_L" << false;
    }
    void escapeWithTheDictationKeyDown()
    {
        QFETCH(int, option);
        QFETCH(QString, dictationKey);
        QFETCH(bool, held);
        QFETCH(QString, otherModifier);
        QFETCH(bool, cancels);
        const QByteArray key = dictationKey.toLatin1();
        const QByteArray other = otherModifier.toLatin1();
        QVERIFY(m_input->createFocusWindow());
        m_manager->setSelectedHotkey(HotkeyOption(option));
        m_x11->observer()->sync();
        if (held)
            m_input->key(key.constData(), true);
        else
            tap(key.constData());
        // A failed row must not leave the key down for the next one.
        const auto release = qScopeGuard([&] {
            if (held)
                m_input->key(key.constData(), false);
        });
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QTRY_VERIFY(m_manager->escapeArmReasons().contains(HotkeyManager::EscapeArmReason::Dictation));
        m_x11->observer()->sync();
        const int before = m_input->pressesReceived("Escape");
        if (!other.isEmpty())
            m_input->key(other.constData(), true);
        tap("Escape");
        if (!other.isEmpty())
            m_input->key(other.constData(), false);
        if (cancels) {
            QTRY_COMPARE(m_controller->cancels, QList<bool>{true});
            expectNothing();
            QCOMPARE(m_input->pressesReceived("Escape"), before);
        } else {
            QTRY_COMPARE(m_input->pressesReceived("Escape"), before + 1);
            QVERIFY(m_controller->cancels.isEmpty());
            QCOMPARE(m_controller->currentPhase, DictationPhase::Recording);
        }
    }

    void customShortcutDrivesDictation()
    {
        m_x11->shortcuts()->setShortcut(QLatin1String(HotkeyManager::toggleShortcutName),
                                        X11GlobalShortcuts::Definition{QStringLiteral("d"), ModifierFlag::Control | ModifierFlag::Option});
        m_manager->setSelectedHotkey(HotkeyOption::Custom);
        QCOMPARE(m_manager->selectedHotkeyShortLabel(), std::optional<QString>(QStringLiteral("Ctrl+Alt+D")));
        QVERIFY(!m_manager->spaceLockModifiers()); // Ctrl in the shortcut: no Space lock
        m_x11->observer()->sync();
        tap("d"); // without the modifiers: just a key
        m_input->key("Control_L", true);
        m_input->key("Alt_L", true);
        tap("d");
        m_input->key("Alt_L", false);
        m_input->key("Control_L", false);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QTRY_VERIFY(m_manager->gestureState().isHandsFreeMode);
        QCOMPARE(m_controller->toggles, 1);

        // Paused frontmost application while idle: the shortcut is let through.
        m_controller->setPhase(DictationPhase::Idle);
        FakePausedApps paused;
        paused.ids = {QStringLiteral("org.example.Game")};
        paused.frontmost = QStringLiteral("org.example.Game");
        m_manager->bindPausedApps(&paused);
        QTRY_VERIFY(m_manager->isPassingKeysThrough());
        m_x11->observer()->sync();
        m_input->key("Control_L", true);
        m_input->key("Alt_L", true);
        tap("d");
        m_input->key("Alt_L", false);
        m_input->key("Control_L", false);
        expectNothing();
        QCOMPARE(m_controller->toggles, 1);
        m_manager->bindPausedApps(nullptr);
    }

    // A shortcut on Space itself: holding it makes the Space lock possible, and the lock's grab of
    // Space goes again at the release. The shortcut must stay taken from the focused application.
    void spaceShortcutStaysTakenAfterAHold()
    {
        QVERIFY(m_input->createFocusWindow());
        m_x11->shortcuts()->setShortcut(QLatin1String(HotkeyManager::toggleShortcutName),
                                        X11GlobalShortcuts::Definition{QStringLiteral("space"), ModifierFlag::Shift});
        m_manager->setSelectedHotkey(HotkeyOption::Custom);
        QCOMPARE(m_manager->spaceLockModifiers(), std::optional<quint32>(ModifierFlag::Shift));
        m_x11->observer()->sync();
        const auto shiftSpace = [&](bool hold) {
            m_input->key("Shift_L", true);
            m_input->key("space", true);
            if (hold)
                QTRY_VERIFY(m_manager->spaceLockModifiers() && m_manager->gestureState().isKeyHeld());
            QTest::qWait(hold ? 700 : 0);
            m_input->key("space", false);
            m_input->key("Shift_L", false);
        };
        shiftSpace(true); // held: starts, and stops at the release
        QTRY_COMPARE(m_controller->toggles, 2);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Idle);
        m_x11->observer()->sync();
        QCOMPARE(m_input->pressesReceived("space"), 0);
        shiftSpace(false);
        QTRY_COMPARE(m_controller->toggles, 3);
        expectNothing();
        QCOMPARE(m_input->pressesReceived("space"), 0);
    }

    // The orders that lost a press or a release: the listeners are installed again (the
    // manager's start-up refresh 100 ms after it is made, the key chosen again in Settings) while
    // a press or release the observer has seen still waits for the main thread, or while the key
    // is held. Each must still reach the dictation.
    void keySurvivesTheListenersInstalledAgain_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("when");
        for (const bool custom : {false, true}) {
            const char *key = custom ? "custom shortcut" : "Right Ctrl";
            for (const char *when : {"press on its way", "held", "release on its way"})
                QTest::addRow("%s, %s", key, when) << custom << QString::fromLatin1(when);
        }
    }
    void keySurvivesTheListenersInstalledAgain()
    {
        QFETCH(bool, custom);
        QFETCH(QString, when);
        const char *key = custom ? "d" : "Control_R";
        QTest::qWait(200); // past the manager's own start-up refresh: the ones below are the only ones
        if (custom) {
            m_x11->shortcuts()->setShortcut(QLatin1String(HotkeyManager::toggleShortcutName),
                                            X11GlobalShortcuts::Definition{QStringLiteral("d"), ModifierFlag::Control | ModifierFlag::Option});
            m_manager->setSelectedHotkey(HotkeyOption::Custom);
            m_input->key("Control_L", true);
            m_input->key("Alt_L", true);
        }
        const auto releaseKeys = qScopeGuard([&] {
            m_input->key(key, false);
            if (custom) {
                m_input->key("Alt_L", false);
                m_input->key("Control_L", false);
            }
        });
        m_x11->observer()->sync();
        // After sync() the observer has handled the key, and its report waits for this thread.
        auto reinstallAt = [&](const char *moment) {
            if (when != QLatin1String(moment))
                return;
            m_manager->refreshMonitoring();
            m_x11->observer()->sync();
        };
        m_input->key(key, true);
        m_x11->observer()->sync();
        reinstallAt("press on its way");
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        reinstallAt("held");
        QTest::qWait(600); // a hold, not a tap
        m_input->key(key, false);
        m_x11->observer()->sync();
        reinstallAt("release on its way");
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Idle);
        QCOMPARE(m_controller->toggles, 2);
    }

    // Starting a recording can keep the main thread away from the keyboard for a while: the
    // shortcut's release then arrives late, but the time the key went up decides, so a tap stays a
    // tap (hands-free) instead of a hold that ends the recording at once.
    void customShortcutTapReachedLateStaysATap()
    {
        m_x11->shortcuts()->setShortcut(QLatin1String(HotkeyManager::toggleShortcutName),
                                        X11GlobalShortcuts::Definition{QStringLiteral("d"), ModifierFlag::Control | ModifierFlag::Option});
        m_manager->setSelectedHotkey(HotkeyOption::Custom);
        m_x11->observer()->sync();
        const QMetaObject::Connection stall = connect(m_controller.get(), &DictationControlling::phaseChanged, this, [this] {
            if (m_controller->currentPhase != DictationPhase::Recording)
                return;
            m_input->key("d", false);
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
        });
        m_input->key("Control_L", true);
        m_input->key("Alt_L", true);
        m_input->key("d", true);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        disconnect(stall);
        m_input->key("Alt_L", false);
        m_input->key("Control_L", false);
        QTRY_VERIFY(m_manager->gestureState().isHandsFreeMode);
        expectNothing();
        QCOMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QCOMPARE(m_controller->toggles, 1);
    }

    // The keystroke that records a shortcut (Ctrl+Alt+D typed into the recorder) can still be
    // unread on the observer's thread when the recorded shortcut reaches it on a busy machine: it
    // must not press the shortcut it just recorded.
    void theKeystrokeThatRecordsAShortcutDoesNotPressIt()
    {
        m_x11->shortcuts()->setShortcut(QLatin1String(HotkeyManager::toggleShortcutName), std::nullopt); // none recorded yet
        m_manager->setSelectedHotkey(HotkeyOption::Custom);
        m_x11->observer()->sync();
        // Hold the observer's thread inside one of its commands while the keystroke is typed.
        auto resumeObserver = holdObserver();
        Display *typist = XOpenDisplay(nullptr);
        QVERIFY(typist);
        const auto closeTypist = qScopeGuard([typist] { XCloseDisplay(typist); });
        auto key = [typist](const char *keysym, bool down) {
            XTestFakeKeyEvent(typist, XKeysymToKeycode(typist, XStringToKeysym(keysym)), down ? True : False, CurrentTime);
        };
        key("Control_L", true);
        key("Alt_L", true);
        key("d", true);
        key("d", false);
        key("Alt_L", false);
        key("Control_L", false);
        XSync(typist, False); // the server has sent the observer every raw event of it
        m_x11->shortcuts()->setShortcut(QLatin1String(HotkeyManager::toggleShortcutName),
                                        X11GlobalShortcuts::Definition{QStringLiteral("d"), ModifierFlag::Control | ModifierFlag::Option});
        resumeObserver.reset();
        m_x11->observer()->sync();
        expectNothing();
        QCOMPARE(m_controller->toggles, 0);

        // Typed again, the recorded shortcut dictates.
        m_input->key("Control_L", true);
        m_input->key("Alt_L", true);
        tap("d");
        m_input->key("Alt_L", false);
        m_input->key("Control_L", false);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QCOMPARE(m_controller->toggles, 1);
    }

    // Likewise the click that binds the dictation mouse button in the settings: the row binds the
    // button and lifts its suspension on the press, and a busy machine can leave both raw events of
    // that click unread until then. The click must not start a dictation, whether it binds a new
    // button or the one already bound (then only the suspension changes).
    void theClickThatBindsTheMouseButtonDoesNotDictate_data()
    {
        QTest::addColumn<bool>("alreadyBound");
        QTest::newRow("a new button") << false;
        QTest::newRow("the bound button again") << true;
    }
    void theClickThatBindsTheMouseButtonDoesNotDictate()
    {
        QFETCH(bool, alreadyBound);
        if (alreadyBound)
            m_manager->setMouseButton(MouseButton{3});
        m_manager->setRecordingMouseButton(true); // the row listens for a button
        m_x11->observer()->sync();
        auto resumeObserver = holdObserver();
        Display *clicker = XOpenDisplay(nullptr);
        QVERIFY(clicker);
        const auto closeClicker = qScopeGuard([clicker] { XCloseDisplay(clicker); });
        XTestFakeButtonEvent(clicker, 8, True, CurrentTime);
        XTestFakeButtonEvent(clicker, 8, False, CurrentTime);
        XSync(clicker, False); // the server has sent the observer both raw events
        m_manager->setMouseButton(MouseButton{3}); // X11 button 8, "back"
        m_manager->setRecordingMouseButton(false);
        resumeObserver.reset();
        m_x11->observer()->sync();
        expectNothing();
        QCOMPARE(m_controller->toggles, 0);
        QCOMPARE(m_controller->currentPhase, DictationPhase::Idle);

        // Pressed afterwards, the bound button dictates.
        m_input->button(8, true);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        m_input->button(8, false);
        QCOMPARE(m_controller->toggles, 1);
    }

    void frontmostApplicationIsKnown()
    {
        auto active = ActiveWindow::open();
        QVERIFY(active);
        m_input->publishActiveWindow("editor", "Editor", 4321, "org.example.Editor");
        auto info = active->query();
        QVERIFY(info);
        QCOMPARE(info->pid, std::optional<qint32>(4321));
        QCOMPARE(info->wmClassClass, QStringLiteral("Editor"));
        QCOMPARE(active->frontmostApplicationId(), std::optional<QString>(QStringLiteral("org.example.Editor")));
        m_input->publishActiveWindow("game", "Game", 4321, nullptr);
        QCOMPARE(active->frontmostApplicationId(), std::optional<QString>(QStringLiteral("Game")));
    }

    // Input-sharing tools, remote desktops, on-screen keyboards and xdotool post through the same
    // core XTEST device as our paste keys: their dictation key counts, our own Ctrl+V never does.
    void xtestKeysOfOtherClientsCount_data()
    {
        QTest::addColumn<bool>("xdotool");
        QTest::newRow("another connection") << false;
        QTest::newRow("xdotool") << true;
    }
    void xtestKeysOfOtherClientsCount()
    {
        QFETCH(bool, xdotool);
        // Left Control: the key our paste chord holds.
        m_manager->setSelectedHotkey(HotkeyOption::LeftControl);
        m_manager->refreshMonitoring();
        m_x11->observer()->sync();
        XKeystrokePoster poster(x11::X11Connection::open(), SystemClock::monotonic());
        QVERIFY(poster.isAvailable());
        const auto key = poster.resolvePasteKey();
        QVERIFY(key);

        QVERIFY(QCoro::waitFor(poster.postPaste(key->keyCode, PasteChord::ControlV)));
        expectNothing();
        QCOMPARE(m_controller->toggles, 0);

        const auto otherClientTaps = [&] {
            if (xdotool) {
                QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Control_L")}), 0);
                QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Control_L")}), 0);
            } else {
                m_input->xtestKey("Control_L", true);
                m_input->xtestKey("Control_L", false);
            }
        };
        otherClientTaps();
        QTRY_COMPARE(m_controller->toggles, 1);
        QTRY_VERIFY(m_manager->gestureState().isHandsFreeMode);

        // While recording, our paste keys still do nothing; the other client's tap stops it.
        QVERIFY(QCoro::waitFor(poster.postPaste(key->keyCode, PasteChord::ControlShiftV)));
        expectNothing();
        QCOMPARE(m_controller->toggles, 1);
        otherClientTaps();
        QTRY_COMPARE(m_controller->toggles, 2);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Idle);
    }

    void fnKeyDrivesDictationUnderALease()
    {
        const int fnKeycode = m_input->mapFnKey();
        QVERIFY(fnKeycode > 0);
        m_manager->setSelectedHotkey(HotkeyOption::Fn);
        QTRY_COMPARE(m_manager->fnMonitoringStatus(), FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::SystemActionRequired));
        m_manager->authorizeFnSystemAction();
        QTRY_COMPARE(m_manager->fnMonitoringStatus(), FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::Active));
        QCOMPARE(FileFnUsageStore::readFile(m_dir.filePath(QStringLiteral("FnUsage.json"))), FnSystemActionPreferenceValue::integer(0));
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("FnKeyLease.json"))));

        m_input->keycodeEvent(fnKeycode, true);
        m_input->keycodeEvent(fnKeycode, false);
        QTRY_COMPARE(m_controller->currentPhase, DictationPhase::Recording);
        QTRY_VERIFY(m_manager->gestureState().isHandsFreeMode);

        // Fn as a modifier of another key starts nothing.
        m_input->keycodeEvent(fnKeycode, true);
        tap("a");
        m_input->keycodeEvent(fnKeycode, false);
        expectNothing();
        QCOMPARE(m_controller->toggles, 1);

        // Only Fn itself and E under Fn are swallowed: every other key pressed with Fn reaches the
        // focused application, before and after a swallowed E, with a modifier too; E is still
        // swallowed after a key that passed; and a grab that Fn's release ended leaves nothing
        // behind for the next one.
        QVERIFY(m_input->createFocusWindow());
        m_x11->observer()->sync();
        QHash<QByteArray, int> before;
        for (const char *key : {"a", "b", "c", "d", "e", "Shift_L", "XF86Fn"})
            before[key] = m_input->pressesReceived(key);
        const auto received = [&](const char *key) { return m_input->pressesReceived(key) - before.value(key); };
        m_input->keycodeEvent(fnKeycode, true);
        tap("a");
        QTRY_COMPARE(received("a"), 1);
        tap("e");
        tap("b");
        QTRY_COMPARE(received("b"), 1);
        m_input->key("Shift_L", true);
        tap("c");
        m_input->key("Shift_L", false);
        QTRY_COMPARE(received("c"), 1);
        QCOMPARE(received("Shift_L"), 1);
        tap("e");
        m_input->keycodeEvent(fnKeycode, false);
        for (int round = 0; round < 2; ++round) {
            m_input->keycodeEvent(fnKeycode, true);
            tap("e");
            if (round == 1)
                tap("d");
            m_input->keycodeEvent(fnKeycode, false);
        }
        QTRY_COMPARE(received("d"), 1);
        QCOMPARE(received("e"), 0);
        QCOMPARE(received("XF86Fn"), 0);
        // Without Fn, E is the application's again.
        tap("e");
        QTRY_COMPARE(received("e"), 1);
        QCOMPARE(m_controller->toggles, 1);
        QCOMPARE(m_controller->currentPhase, DictationPhase::Recording);

        // Escape under Fn is still ours while it cancels: the replayed keys pass our grabs by.
        QTRY_VERIFY(m_manager->escapeArmReasons().contains(HotkeyManager::EscapeArmReason::Dictation));
        m_x11->observer()->sync();
        const int escapes = m_input->pressesReceived("Escape");
        m_input->keycodeEvent(fnKeycode, true);
        tap("Escape");
        tap("a");
        m_input->keycodeEvent(fnKeycode, false);
        QTRY_COMPARE(m_controller->cancels.size(), 1);
        QTRY_COMPARE(received("a"), 2);
        QCOMPARE(m_input->pressesReceived("Escape"), escapes);

        // Leaving Fn gives the setting back.
        m_manager->setSelectedHotkey(HotkeyOption::RightControl);
        QCOMPARE(FileFnUsageStore::readFile(m_dir.filePath(QStringLiteral("FnUsage.json"))), FnSystemActionPreferenceValue::absent());
    }

    void missingDisplayIsReportedClearly()
    {
        auto observer = X11InputObserver::create(QStringLiteral(":987"));
        QVERIFY(!observer);
        QCOMPARE(observer.error().code, QStringLiteral("hotkeys_no_display"));
        QVERIFY(!observer.error().message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_X11Hotkeys)
#include "tst_X11Hotkeys.moc"
