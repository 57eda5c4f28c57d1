#include "X11TestInput.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "input/ExternalKeyTriggers.h"
#include "input/HotkeyTypes.h"
#include "platform/x11/X11GlobalShortcuts.h"
#include "platform/x11/X11InputObserver.h"
#include "platform/x11/X11ScratchpadHotkey.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace qh;
using namespace qh::test;

// The scratchpad's exclusive grab on a real X server: timed presses and releases, auto-repeat
// ignored, and a combination another client holds refused while the earlier grab keeps working.
class tst_X11ScratchpadHotkey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grabsReportsAndRefuses();
    void recordingAShortcutSilencesTheNamedOnes();
    void recordingAShortcutSilencesTheKeysFromOutside();
};

void tst_X11ScratchpadHotkey::grabsReportsAndRefuses()
{
    auto observer = X11InputObserver::create();
    QVERIFY2(observer.ok(), qPrintable(observer.ok() ? QString() : observer.error().message));
    QTemporaryDir dir;
    AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Tests"));
    X11GlobalShortcuts shortcuts(**observer, defaults);
    X11TestInput input;
    QVERIFY(input.isValid());

    QList<std::pair<bool, double>> events;
    auto record = [&](bool pressed, double time) { events.append({pressed, time}); };
    const double before = X11InputObserver::monotonicSeconds();
    QVERIFY(shortcuts.grabExclusive(QStringLiteral("openScratchpad"), XK_s, ModifierFlag::Option, record));

    input.key("Alt_L", true);
    input.key("s", true);
    input.key("s", true); // auto-repeat: not a second press
    input.key("s", false);
    input.key("Alt_L", false);
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 10000);
    QCOMPARE(events[0].first, true);
    QCOMPARE(events[1].first, false);
    QVERIFY(events[0].second >= before);
    QVERIFY(events[1].second >= events[0].second);

    // Another client holds Ctrl+Alt+N.
    Display *other = XOpenDisplay(nullptr);
    QVERIFY(other);
    const KeyCode n = XKeysymToKeycode(other, XK_n);
    XGrabKey(other, n, ControlMask | Mod1Mask, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    QVERIFY(!shortcuts.grabExclusive(QStringLiteral("openScratchpad"), XK_n, ModifierFlag::Control | ModifierFlag::Option, record));

    // The earlier grab still answers.
    events.clear();
    input.key("Alt_L", true);
    input.key("s", true);
    input.key("s", false);
    input.key("Alt_L", false);
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 10000);

    // Once that client lets go, the combination can be taken.
    XUngrabKey(other, n, ControlMask | Mod1Mask, DefaultRootWindow(other));
    XSync(other, False);
    XCloseDisplay(other);
    QVERIFY(shortcuts.grabExclusive(QStringLiteral("openScratchpad"), XK_n, ModifierFlag::Control | ModifierFlag::Option, record));
    events.clear();
    input.key("Alt_L", true);
    input.key("s", true);
    input.key("s", false);
    input.key("Alt_L", false);
    QTest::qWait(200);
    QVERIFY(events.isEmpty()); // Alt+S was released with the new grab
    shortcuts.releaseExclusive(QStringLiteral("openScratchpad"));
}

// While the scratchpad records a new shortcut none of the named ones fires, even when the
// dictation key switches its own shortcut on meanwhile (a paused application left the front);
// and the end of the recording leaves a shortcut its owner switched off still off.
void tst_X11ScratchpadHotkey::recordingAShortcutSilencesTheNamedOnes()
{
    auto observer = X11InputObserver::create();
    QVERIFY2(observer.ok(), qPrintable(observer.ok() ? QString() : observer.error().message));
    QTemporaryDir dir;
    AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Tests"));
    X11GlobalShortcuts shortcuts(**observer, defaults);
    X11ScratchpadComponent component(&shortcuts);
    X11TestInput input;
    QVERIFY(input.isValid());

    const QString name = QStringLiteral("toggleRecording");
    shortcuts.setShortcut(name, X11GlobalShortcuts::Definition{QStringLiteral("d"), ModifierFlag::Control | ModifierFlag::Option});
    int presses = 0;
    shortcuts.setHandlers(name, [&](double) { ++presses; }, [](double) {});
    // Each change reaches the observer's thread before the keys do.
    const auto press = [&] {
        (**observer).sync();
        input.key("Control_L", true);
        input.key("Alt_L", true);
        input.key("d", true);
        input.key("d", false);
        input.key("Alt_L", false);
        input.key("Control_L", false);
    };
    press();
    QTRY_COMPARE_WITH_TIMEOUT(presses, 1, 10000);
    // A press that must fire nothing has been heard once the server made its keys, the observer
    // handled them and what it handed the main thread ran.
    const auto settled = [&] {
        input.sync();
        (**observer).sync();
        QCoreApplication::processEvents();
    };

    // Recording begins; the dictation key then switches its shortcut on.
    QVERIFY(component.isEnabled());
    component.setEnabled(false);
    QVERIFY(!component.isEnabled());
    shortcuts.setEnabled({name}, true);
    press();
    settled();
    QCOMPARE(presses, 1);

    // Recording ends: the shortcut answers again.
    component.setEnabled(true);
    press();
    QTRY_COMPARE_WITH_TIMEOUT(presses, 2, 10000);

    // Its owner switches it off; a recording begun and ended meanwhile leaves it off.
    shortcuts.setEnabled({name}, false);
    component.setEnabled(false);
    component.setEnabled(true);
    press();
    settled();
    QCOMPARE(presses, 2);
    shortcuts.removeHandlers(name);
}

// In a Wayland session the same keys come from the portal or the desktop's bindings: while a
// shortcut is recorded they fire nothing either, a key already held is still let go, and a
// release heard meanwhile does not turn the next press into a tap.
void tst_X11ScratchpadHotkey::recordingAShortcutSilencesTheKeysFromOutside()
{
    ManualClock clock;
    ExternalKeyTriggers external(clock);
    X11ScratchpadComponent component(nullptr, &external);
    QList<bool> dictation;
    int notes = 0;
    external.setHandler(ExternalTrigger::Dictation, [&](bool isDown, double) { dictation << isDown; });
    external.setHandler(ExternalTrigger::MeetingNotes, [&](bool isDown, double) { notes += isDown ? 0 : 1; });
    QCOMPARE(external.press(ExternalTrigger::Dictation, ExternalKeySource::Portal), ExternalKeyDelivery::Delivered);

    component.setEnabled(false);
    QVERIFY(!component.isEnabled());
    external.tap(ExternalTrigger::MeetingNotes, ExternalKeySource::CompositorBinding);
    QCOMPARE(notes, 0);
    // Held before the recording began: its release still comes through.
    external.release(ExternalTrigger::Dictation, ExternalKeySource::Portal);
    QCOMPARE(dictation, (QList<bool>{true, false}));
    // Not claimed as unbound: the key is there, only quiet for now.
    QVERIFY(external.press(ExternalTrigger::Dictation, ExternalKeySource::Portal) != ExternalKeyDelivery::Unbound);
    external.release(ExternalTrigger::Dictation, ExternalKeySource::Portal);
    external.release(ExternalTrigger::MeetingNotes, ExternalKeySource::Portal);
    QCOMPARE(dictation, (QList<bool>{true, false}));

    component.setEnabled(true);
    external.press(ExternalTrigger::Dictation, ExternalKeySource::Portal);
    QCOMPARE(dictation, (QList<bool>{true, false, true})); // a press, not a tap
    external.tap(ExternalTrigger::MeetingNotes, ExternalKeySource::CompositorBinding);
    QCOMPARE(notes, 1);
}

QTEST_GUILESS_MAIN(tst_X11ScratchpadHotkey)
#include "tst_X11ScratchpadHotkey.moc"
