/*
 * Checks the hotkey value types by calling them directly and comparing the results, with no
 * application object. The option and mouse button cases test plain conversions. The arbiter, the
 * tap rule and the Fn classifier keep state between calls, so there each expected value depends on
 * the calls before it and the lines cannot be reordered. Each case builds its own object, so
 * nothing carries over from one case to another.
 */
#include "input/FnHotkeyTypes.h"
#include "input/HotkeyTypes.h"

#include <QTest>

using namespace qh;

class tst_HotkeyTypes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void optionsRoundTripTheirStoredText()
    {
        // Covers just the options that allHotkeyOptions() returns. Text that is not recognised
        // fails here too, because an empty result never equals an option.
        for (HotkeyOption option : allHotkeyOptions())
            QCOMPARE(hotkeyOptionFromRawValue(hotkeyOptionRawValue(option)), option);
        QCOMPARE(hotkeyOptionFromRawValue(QStringLiteral("rightControl")), HotkeyOption::RightControl);
        QVERIFY(!hotkeyOptionFromRawValue(QStringLiteral("capsLock")));
        QCOMPARE(hotkeyOptionKeysymName(HotkeyOption::RightControl), QStringLiteral("Control_R"));
        QCOMPARE(hotkeyOptionKeysymName(HotkeyOption::LeftOption), QStringLiteral("Alt_L"));
        QVERIFY(!hotkeyOptionShortLabel(HotkeyOption::None));
        QVERIFY(!hotkeyOptionShortLabel(HotkeyOption::Custom));
    }

    void mouseButtonsMapToX11Numbers()
    {
        // X11 uses buttons 4 to 7 for scrolling, so stored number 3 skips ahead to 8 and 4 to 9.
        // Display names count from one instead, which makes stored 3 "Mouse 4".
        QCOMPARE(MouseButton{2}.x11Button(), 2);
        QCOMPARE(MouseButton{3}.x11Button(), 8);
        QCOMPARE(MouseButton{4}.x11Button(), 9);
        QCOMPARE(MouseButton::fromX11Button(8), MouseButton{3});
        QVERIFY(!MouseButton::fromX11Button(1));
        QVERIFY(!MouseButton::fromX11Button(4)); // wheel
        QCOMPARE(MouseButton{3}.name(), QStringLiteral("Mouse 4"));
        QCOMPARE(MouseButton{2}.name(), QStringLiteral("Middle Button"));
        QVERIFY(!MouseButton::isValidStoredNumber(1));
        QVERIFY(!MouseButton::isValidStoredNumber(32));
    }

    void arbiterKeepsOneOwner()
    {
        HotkeySourceArbiter arbiter;
        QVERIFY(arbiter.tryPress(HotkeySource::Key));
        QVERIFY(!arbiter.tryPress(HotkeySource::Mouse));
        QVERIFY(!arbiter.tryRelease(HotkeySource::Mouse));
        QVERIFY(arbiter.tryRelease(HotkeySource::Key));
        QVERIFY(!arbiter.owner);
        QVERIFY(arbiter.tryPress(HotkeySource::Mouse));
        // A repeated press from the current owner is accepted, so true does not mean that
        // ownership has just changed.
        QVERIFY(arbiter.tryPress(HotkeySource::Mouse));
        QVERIFY(!arbiter.tryRelease(HotkeySource::Key));
    }

    void mouseRule()
    {
        MouseButtonTapRule rule{MouseButton{3}, false, std::nullopt};
        using R = MouseButtonTapRule::Result;
        using E = MouseButtonTapRule::Event;
        // The second argument is the stored number, not the X11 one: this rule reacts to 3,
        // although that button is 8 in X11. Another button gives the default result, not taken and
        // without an event.
        QCOMPARE(rule.handle(true, 4), R{});
        QCOMPARE(rule.handle(true, 3), (R{true, E::Down}));
        QCOMPARE(rule.handle(true, 4), R{});
        rule.isSuspended = true;
        // A release owed from before the suspension is still taken.
        QCOMPARE(rule.handle(false, 3), (R{true, E::Up}));
        // This press is not taken while suspended, so its release is not owed and passes through
        // as well.
        QCOMPARE(rule.handle(true, 3), R{});
        QCOMPARE(rule.handle(false, 3), R{});
    }

    void fnClassifier()
    {
        using T = FnHotkeyKeyEvent::Type;
        using K = FnHotkeyKeyEvent::Key;
        using Kind = FnHotkeyInputEvent::Kind;
        FnHotkeyEventClassifier c;
        auto flags = [](K key, bool fn, bool other) { return FnHotkeyKeyEvent{T::FlagsChanged, key, fn, other, false}; };
        // A release with no press before it is swallowed but reports nothing.
        QCOMPARE(c.classify(flags(K::Fn, false, false)), (FnHotkeyClassification{true, std::nullopt}));
        QCOMPARE(c.classify(flags(K::Fn, true, false)), (FnHotkeyClassification{true, Kind::KeyDown}));
        QCOMPARE(c.classify(flags(K::Fn, true, false)), (FnHotkeyClassification{true, std::nullopt}));
        QCOMPARE(c.classify(flags(K::Other, true, true)), (FnHotkeyClassification{false, Kind::Chord}));
        // The event itself says Fn is up; the chord comes from the Fn press remembered above. E is
        // swallowed, while the other key below gives a chord and still passes through.
        QCOMPARE(c.classify({T::KeyDown, K::E, false, false, false}), (FnHotkeyClassification{true, Kind::Chord}));
        // With the last field set, E is still swallowed but does not report a second chord.
        QCOMPARE(c.classify({T::KeyDown, K::E, false, false, true}), (FnHotkeyClassification{true, std::nullopt}));
        QCOMPARE(c.classify({T::KeyDown, K::Other, false, false, false}), (FnHotkeyClassification{false, Kind::Chord}));
        QCOMPARE(c.classify(flags(K::Fn, false, false)), (FnHotkeyClassification{true, Kind::KeyUp}));
        // The E release is swallowed even after Fn went up.
        QCOMPARE(c.classify({T::KeyUp, K::E, false, false, false}), (FnHotkeyClassification{true, std::nullopt}));
        // The first release used up the swallowed press, so a second one passes through.
        QCOMPARE(c.classify({T::KeyUp, K::E, false, false, false}), FnHotkeyClassification{});
        QCOMPARE(c.classify({T::KeyDown, K::Other, false, false, false}), FnHotkeyClassification{});
        // Fn pressed while another modifier is down is a chord; its release still a key up.
        QCOMPARE(c.classify(flags(K::Fn, true, true)), (FnHotkeyClassification{true, Kind::Chord}));
        QCOMPARE(c.classify(flags(K::Fn, false, true)), (FnHotkeyClassification{true, Kind::KeyUp}));
        // A key-down carrying the Fn flag counts as pressed with Fn.
        QCOMPARE(c.classify({T::KeyDown, K::Other, true, false, false}), (FnHotkeyClassification{false, Kind::Chord}));
    }
};

QTEST_APPLESS_MAIN(tst_HotkeyTypes)
#include "tst_HotkeyTypes.moc"
