/*
 * Checks the global shortcut that opens the scratchpad: its stored text form, which combinations
 * it accepts, how a binding registers and releases it, and how presses become actions. Bindings
 * work on a settings file in a temporary folder and on two fakes, a registrar and a component,
 * that init() renews before each test. A binding registers nothing until its first check, which
 * setDictationKey() or refresh() brings about. The gesture tests need no binding: they feed a
 * short script of presses, releases and timer times to the state machine and compare the actions
 * it returns.
 */
#include "ScratchpadFakes.h"

#include "core/AppDefaults.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

using Gesture = ScratchpadShortcutGesture;
using Action = Gesture::Action;
using State = Gesture::State;
Q_DECLARE_METATYPE(QList<qh::ScratchpadShortcutGesture::Action>)
Q_DECLARE_METATYPE(qh::ScratchpadShortcutGesture::State)

namespace {
constexpr quint32 kS = 0x73, kA = 0x61, kQ = 0x71, kComma = 0x2c, kF5 = 0xFFC2;
// Stored as "115:2048": the keysym 0x73 is 115, and 2048 is the Alt bit.
const ScratchpadShortcut altS = ScratchpadShortcut::of(kS, ScratchpadShortcut::Alt);
} // namespace

class tst_ScratchpadShortcut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void storedForm_data();
    void storedForm();
    void allowedShortcuts_data();
    void allowedShortcuts();
    void readsTheConfiguredShortcut();
    void conflicts();
    void registration();
    void aShortcutThatFailsItsCheckIsReleased();
    void captureAndEditing();
    void gesture_data();
    void gesture();

private:
    // Declared before m_defaults, so it is destroyed after it: at the very end too, the settings
    // go before their folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    FakeRegistrar m_registrar;
    FakeComponent m_component;
    // The binding works on this object's settings and fakes, so a test can change them afterwards
    // and see the effect. It must not outlive its test, as init() replaces the settings.
    std::unique_ptr<ScratchpadShortcutBinding> makeBinding()
    {
        return std::make_unique<ScratchpadShortcutBinding>(*m_defaults, m_registrar, m_component);
    }
};

void tst_ScratchpadShortcut::init()
{
    // The last test's settings go before their folder: saving on the way out would make it again.
    m_defaults.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("d.conf")), QStringLiteral("Tests"));
    // Registrations, held combinations and counts start from nothing, so the numbers a test
    // compares are its own.
    m_registrar = FakeRegistrar{};
    m_component = FakeComponent{};
}

void tst_ScratchpadShortcut::storedForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // stored form back, or "-"
    QTest::newRow("alt s") << "115:2048" << "115:2048";
    // Empty pieces are dropped before counting, so "1:" leaves one piece and is refused for want
    // of a second.
    QTest::newRow("missing mask") << "1:" << "-";
    QTest::newRow("missing key") << ":2048" << "-";
    QTest::newRow("three parts") << "1:2:3" << "-";
    QTest::newRow("not a number") << "x:1" << "-";
    // 70000 lies above 65535 but below the Unicode keysyms, which start at 16777216, so it is no
    // accepted key.
    QTest::newRow("too large") << "70000:256" << "-";
    // Ctrl+ə on a layout that types it through its Unicode keysym.
    QTest::newRow("unicode keysym") << "16777817:4096" << "16777817:4096";
    // 17891328 is 16777216 + 0x110000, one past the last Unicode code point. The row above is
    // 16777216 + 601, and 601 is U+0259.
    QTest::newRow("beyond unicode keysyms") << "17891328:4096" << "-";
    QTest::newRow("mask too large") << "115:70000" << "-";
    // The two leading empty pieces vanish, which leaves exactly a key and a mask.
    QTest::newRow("empty pieces dropped") << "::1:256" << "1:256";
    QTest::newRow("disabled") << "disabled" << "-";
    // 6144 is 4096 + 2048, Ctrl and Alt together, and both bits survive.
    QTest::newRow("unknown bits dropped") << "115:6144" << "115:6144";
    // 2049 is 2048 + 1. The 1 is no modifier the shortcut keeps, so the text comes back as plain
    // Alt.
    QTest::newRow("other bits go") << "115:2049" << "115:2048";
}

void tst_ScratchpadShortcut::storedForm()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto shortcut = ScratchpadShortcut::fromStored(text);
    // A refused text gives an empty optional, shown as "-". An accepted one is written out again,
    // so the comparison also shows what parsing normalized.
    QCOMPARE(shortcut ? shortcut->stored() : QStringLiteral("-"), expected);
    QCOMPARE(altS.description(), QStringLiteral("Alt+S"));
}

void tst_ScratchpadShortcut::allowedShortcuts_data()
{
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<bool>("allowed");
    // Shift with a letter is ordinary typing, so Shift alone does not make a letter usable. A
    // function key types nothing and needs no modifier.
    QTest::newRow("shift a") << kA << ScratchpadShortcut::Shift << false;
    QTest::newRow("bare a") << kA << 0u << false;
    QTest::newRow("f5") << kF5 << 0u << true;
    QTest::newRow("shift f5") << kF5 << ScratchpadShortcut::Shift << true;
    QTest::newRow("alt s") << kS << ScratchpadShortcut::Alt << true;
    QTest::newRow("super a") << kA << ScratchpadShortcut::Super << true;
}

void tst_ScratchpadShortcut::allowedShortcuts()
{
    QFETCH(quint32, keysym);
    QFETCH(quint32, mask);
    QFETCH(bool, allowed);
    QCOMPARE(ScratchpadShortcutBinding::isAllowed(ScratchpadShortcut::of(keysym, mask)), allowed);
}

void tst_ScratchpadShortcut::readsTheConfiguredShortcut()
{
    // The settings are still empty here, so the shortcut comes from the component's entry under
    // componentName.
    m_component.named.insert(ScratchpadShortcutBinding::componentName, ScratchpadShortcut::of(kA, ScratchpadShortcut::Ctrl));
    QCOMPARE(makeBinding()->configured(), std::optional(ScratchpadShortcut::of(kA, ScratchpadShortcut::Ctrl)));
    m_defaults->setValue(ScratchpadShortcutBinding::shortcutKey, QStringLiteral("disabled"));
    QVERIFY(!makeBinding()->configured()); // the component is not consulted then
    // A stored shortcut wins over the component, which still offers Ctrl+A.
    m_defaults->setValue(ScratchpadShortcutBinding::shortcutKey, QStringLiteral("115:2048"));
    auto binding = makeBinding();
    QCOMPARE(binding->configured(), std::optional(altS));
    QVERIFY(!binding->active()); // nothing registers before the first check
    QVERIFY(!m_registrar.registered);
}

void tst_ScratchpadShortcut::conflicts()
{
    m_component.named.insert(QStringLiteral("toggleMeetingNotes"), ScratchpadShortcut::of(kA, ScratchpadShortcut::Alt));
    // The menu entry has Ctrl and Shift, so it cannot be what makes plain Ctrl+Q conflict below:
    // that one is reserved by itself, as is Ctrl+comma.
    m_component.menu.append({QStringLiteral("q"), ModifierFlag::Control | ModifierFlag::Shift});
    auto binding = makeBinding();
    QVERIFY(binding->standardConflicts(ScratchpadShortcut::of(kA, ScratchpadShortcut::Alt)));
    QVERIFY(binding->standardConflicts(ScratchpadShortcut::of(kQ, ScratchpadShortcut::Ctrl)));
    QVERIFY(binding->standardConflicts(ScratchpadShortcut::of(kComma, ScratchpadShortcut::Ctrl)));
    // Ctrl+Shift+Q is not a reserved key; only the application's own action claims it.
    QVERIFY(binding->standardConflicts(ScratchpadShortcut::of(kQ, ScratchpadShortcut::Ctrl | ScratchpadShortcut::Shift)));
    // The same binding gives another answer once the menu is empty, so conflicts are looked up at
    // each call and not kept from construction.
    m_component.menu.clear();
    QVERIFY(!binding->standardConflicts(ScratchpadShortcut::of(kQ, ScratchpadShortcut::Ctrl | ScratchpadShortcut::Shift)));
    QVERIFY(!binding->standardConflicts(ScratchpadShortcut::of(kF5, 0)));
}

void tst_ScratchpadShortcut::registration()
{
    m_defaults->setValue(ScratchpadShortcutBinding::shortcutKey, altS.stored());
    auto binding = makeBinding();
    int resets = 0;
    binding->onReset = [&] { ++resets; };
    // The right Alt key dictates: Alt+S cannot be used, until the dictation key changes.
    binding->setDictationKey(HotkeyOption::RightOption);
    QVERIFY(binding->unavailable());
    QVERIFY(!binding->active());
    // The change of key runs the check again. Nothing clashes now, so Alt+S is registered without
    // the user choosing it again.
    binding->setDictationKey(HotkeyOption::Fn);
    QVERIFY(!binding->unavailable());
    QCOMPARE(binding->active(), std::optional(altS));
    QCOMPARE(resets, 1);
    // The active shortcut again: nothing registers again.
    QVERIFY(binding->setShortcut(altS));
    QCOMPARE(m_registrar.registrations, 1);
    QCOMPARE(resets, 1);

    // A combination another client holds is refused and the earlier one keeps working.
    const ScratchpadShortcut ctrlAltN = ScratchpadShortcut::of(0x6e, ScratchpadShortcut::Ctrl | ScratchpadShortcut::Alt);
    // The registrar refuses what is in its held list, as if another client owned the combination.
    m_registrar.held.append(ctrlAltN);
    QVERIFY(!binding->setShortcut(ctrlAltN));
    QCOMPARE(binding->active(), std::optional(altS));
    QCOMPARE(m_registrar.registered, std::optional(altS));
    // The refused combination must not reach the settings either, or the next start would read a
    // shortcut that cannot register.
    QCOMPARE(m_defaults->stringValue(ScratchpadShortcutBinding::shortcutKey), altS.stored());

    QList<std::pair<bool, double>> presses;
    binding->onPress = [&](bool p, double t) { presses.append({p, t}); };
    // receive is the callback the binding leaves with the registrar. Presses and releases both go
    // through it, with their time unchanged.
    m_registrar.receive(true, 10.0);
    m_registrar.receive(false, 10.2);
    QCOMPARE(presses.size(), 2);
    QCOMPARE(presses[1], std::make_pair(false, 10.2));

    const ScratchpadShortcut f5 = ScratchpadShortcut::of(kF5, 0);
    QVERIFY(binding->setShortcut(f5));
    // The last shortcut is stored under a key of its own. Disabling overwrites only the main key
    // with "disabled", so F5 can still be offered again.
    QCOMPARE(m_defaults->stringValue(ScratchpadShortcutBinding::lastShortcutKey), f5.stored());
    binding->disable();
    QVERIFY(!binding->active() && !binding->configured() && !m_registrar.registered);
    QCOMPARE(m_defaults->stringValue(ScratchpadShortcutBinding::shortcutKey), QStringLiteral("disabled"));
    QCOMPARE(m_defaults->stringValue(ScratchpadShortcutBinding::lastShortcutKey), f5.stored());
}

// A shortcut in service that a new dictation key rules out stops firing and frees its keys for
// the other applications, while it stays the user's choice for when the key changes back.
void tst_ScratchpadShortcut::aShortcutThatFailsItsCheckIsReleased()
{
    m_defaults->setValue(ScratchpadShortcutBinding::shortcutKey, altS.stored());
    auto binding = makeBinding();
    binding->setDictationKey(HotkeyOption::Fn);
    QCOMPARE(m_registrar.registered, std::optional(altS));
    binding->setDictationKey(HotkeyOption::RightOption);
    QVERIFY(binding->unavailable());
    QVERIFY(!binding->active());
    QVERIFY(!m_registrar.registered);
    // The callback goes together with the registration, so no late event can reach the binding.
    QVERIFY(!m_registrar.receive);
    QCOMPARE(binding->configured(), std::optional(altS));
    QCOMPARE(m_defaults->stringValue(ScratchpadShortcutBinding::shortcutKey), altS.stored());
    binding->setDictationKey(HotkeyOption::Fn);
    QCOMPARE(m_registrar.registered, std::optional(altS));
    QVERIFY(!binding->unavailable());
}

void tst_ScratchpadShortcut::captureAndEditing()
{
    m_defaults->setValue(ScratchpadShortcutBinding::shortcutKey, altS.stored());
    auto binding = makeBinding();
    // The first check, which registers Alt+S and sets the callback used below.
    binding->refresh();
    QList<bool> captures;
    binding->captureChanged = [&](bool c) { captures.append(c); };
    int presses = 0;
    binding->onPress = [&](bool, double) { ++presses; };

    // Editing alone keeps the registration but swallows the presses. Capturing goes further: it
    // disables the component and releases the shortcut, so that the keys being typed trigger
    // neither.
    binding->beginEditing();
    m_registrar.receive(true, 1);
    QCOMPARE(presses, 0);
    binding->beginCapture();
    QVERIFY(!m_component.enabled);
    QVERIFY(!m_registrar.registered);
    binding->setDictationKey(HotkeyOption::LeftOption); // remembered, checked at the end
    QVERIFY(!binding->unavailable());
    // Ends the capture as well, hence the false in captures. Only now is the left Alt key, set
    // during the capture, checked against Alt+S.
    binding->endEditing();
    QCOMPARE(captures, (QList<bool>{true, false}));
    QVERIFY(m_component.enabled);
    QVERIFY(binding->unavailable());
}

void tst_ScratchpadShortcut::gesture_data()
{
    // In the expected text each step gives one part, and the last part is the state at the end. A
    // time after r is there for the reader only, as release() takes none.
    QTest::addColumn<QString>("script"); // p<time>[v][f][d] r t<time>, separated by spaces
    QTest::addColumn<QString>("expected");

    QTest::newRow("tap on hidden") << "p10 r" << "show timer10.35 | - | idle";
    // The press at 10 sets the hold timer for 10 + 0.35, and its release sets the end of the wait
    // for 10 + 0.5. A second press at exactly 10.5 still counts as a double press.
    QTest::newRow("double press in front") << "p10vf r10.1 p10.5vf r" << "timer10.35 | timer10.5 | handsfree | - | idle";
    QTest::newRow("second press too late") << "p10vf r p10.6vf" << "timer10.35 | timer10.5 | timer10.95 | pressed";
    // The timer may fire slightly early: 10.4995 is 0.0005 before 10.5 and hides, while 10.498 in
    // the next row is 0.002 before it and does nothing.
    QTest::newRow("hide within tolerance") << "p10vf r t10.4995" << "timer10.35 | timer10.5 | hide | idle";
    QTest::newRow("timer too early") << "p10vf r t10.498" << "timer10.35 | timer10.5 | - | awaiting";
    // The timer at 10.2 is too early for 10.35 and is ignored. 10.3495 is near enough and starts
    // the hold, which the release stops.
    QTest::newRow("hold") << "p10 t10.2 t10.3495 r" << "show timer10.35 | - | hold | stop | idle";
    // The press stops the dictation at once, so its release has nothing left to do.
    QTest::newRow("press while dictating") << "p10vf r p10.2vfd r" << "timer10.35 | timer10.5 | stop | - | idle";
    QTest::newRow("release when idle") << "r" << "- | idle";
}

void tst_ScratchpadShortcut::gesture()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    Gesture g;
    QStringList out;
    auto text = [](const QList<Action> &actions) {
        QStringList words;
        for (const Action &a : actions) {
            switch (a.kind) {
            // QString::number() gives six significant digits, which hides the rounding error of
            // sums such as 10.6 + 0.35.
            case Action::Kind::ScheduleTimer: words << QStringLiteral("timer") + QString::number(a.at); break;
            case Action::Kind::ShowOrFocus: words << QStringLiteral("show"); break;
            case Action::Kind::Hide: words << QStringLiteral("hide"); break;
            case Action::Kind::StartHold: words << QStringLiteral("hold"); break;
            case Action::Kind::StartHandsFree: words << QStringLiteral("handsfree"); break;
            case Action::Kind::StopDictation: words << QStringLiteral("stop"); break;
            }
        }
        return words.isEmpty() ? QStringLiteral("-") : words.join(QLatin1Char(' '));
    };
    for (const QString &step : script.split(QLatin1Char(' '))) {
        if (step.startsWith(QLatin1Char('p'))) {
            QString t = step.mid(1);
            Gesture::PressContext c;
            while (!t.isEmpty() && t.back().isLetter()) {
                const QChar f = t.back();
                t.chop(1);
                c.visible |= f == QLatin1Char('v');
                c.focused |= f == QLatin1Char('f');
                c.dictating |= f == QLatin1Char('d');
            }
            out << text(g.press(t.toDouble(), c));
        } else if (step.startsWith(QLatin1Char('r'))) {
            out << text(g.release());
        } else {
            out << text(g.timerFired(step.mid(1).toDouble()));
        }
    }
    static const QHash<State::Kind, QString> names{{State::Kind::Idle, "idle"}, {State::Kind::Pressed, "pressed"},
                                                   {State::Kind::AwaitingSecond, "awaiting"}, {State::Kind::Holding, "holding"},
                                                   {State::Kind::IgnoringRelease, "ignoring"}};
    // The state closes the output, so a row also fails when the actions are right but the machine
    // ends in the wrong place.
    out << names.value(g.state.kind);
    QCOMPARE(out.join(QStringLiteral(" | ")), expected);
}

// Runs with an event loop but without a display, as the fakes replace everything that would need
// one.
QTEST_GUILESS_MAIN(tst_ScratchpadShortcut)
#include "tst_ScratchpadShortcut.moc"
