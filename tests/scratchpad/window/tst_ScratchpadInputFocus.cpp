/*
 * Checks when ScratchpadInputFocus gives up its claim because of input elsewhere, and when
 * ScratchpadCopyWatch takes a key press for a paste of the armed copy. Both listen to a
 * FakeDesktop, whose click, activate and press call the handler registered last. The desktop holds
 * handlers by weak pointer only, so the object under test owns the lasting reference, and an
 * expired pointer proves that it dropped its watch. Claims take their time from the desktop, while
 * the copy watch expires by a ManualClock.
 */
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "scratchpad/session/ScratchpadInputFocus.h"

#include <QTest>

using namespace qh;
using KeyStroke = ScratchpadDesktopEvents::KeyStroke;

// Lets a test data column carry an optional process id, including the empty one.
Q_DECLARE_METATYPE(std::optional<qint32>)

namespace {

// The desktop, driven by hand: counts its live watchers and delivers to them.
class FakeDesktop final : public ScratchpadDesktopEvents {
public:
    // The tests count on these defaults: a claim is made at 100 with process 10 in front, 99 is
    // this application and 55 is the keycode that pastes.
    double time = 100;
    std::optional<qint32> front = 10;
    qint32 self = 99;
    std::optional<quint32> vKey = 55;
    std::weak_ptr<std::function<void(double)>> mouse;
    std::weak_ptr<std::function<void(std::optional<qint32>)>> activation;
    std::weak_ptr<std::function<void(const KeyStroke &)>> keys;
    int mouseWatches = 0, activationWatches = 0, keyWatches = 0;

    double now() const override { return time; }
    std::optional<qint32> frontmostProcess() const override { return front; }
    qint32 ownProcess() const override { return self; }
    // Mutable because pasteKeycode() is const; it shows whether a key press cost a keymap lookup.
    mutable int keymapReads = 0;
    std::optional<quint32> pasteKeycode() const override
    {
        ++keymapReads;
        return vKey;
    }
    Watch watchMouseDowns(std::function<void(double)> handler) override
    {
        ++mouseWatches;
        // The returned pointer is the only strong reference left after this call. Storing a strong
        // one in the desktop would keep the handler alive and make the expired() checks fail.
        auto h = std::make_shared<std::function<void(double)>>(std::move(handler));
        mouse = h;
        return h;
    }
    Watch watchActivations(std::function<void(std::optional<qint32>)> handler) override
    {
        ++activationWatches;
        auto h = std::make_shared<std::function<void(std::optional<qint32>)>>(std::move(handler));
        activation = h;
        return h;
    }
    Watch watchKeyPresses(std::function<void(const KeyStroke &)> handler) override
    {
        ++keyWatches;
        auto h = std::make_shared<std::function<void(const KeyStroke &)>>(std::move(handler));
        keys = h;
        return h;
    }

    void click(double at)
    {
        // The locked copy keeps the handler alive during the call, even if the handler ends the
        // claim and so releases its own watch. Once the watch is gone, the click reaches nobody.
        if (auto h = mouse.lock())
            (*h)(at);
    }
    void activate(std::optional<qint32> pid)
    {
        // The front changes before the notice goes out, so a handler that asks for the frontmost
        // process finds the one just activated.
        front = pid;
        if (auto h = activation.lock())
            (*h)(pid);
    }
    void press(quint32 keycode, Qt::KeyboardModifiers m, bool posted = false)
    {
        if (auto h = keys.lock())
            (*h)(KeyStroke{keycode, m, posted, time});
    }
};

const QUuid sessionA = QUuid::fromString(QStringLiteral("{0A000000-0000-0000-0000-000000000001}"));
const QUuid noteA = QUuid::fromString(QStringLiteral("{0A000000-0000-0000-0000-000000000002}"));
const QUuid sessionB = QUuid::fromString(QStringLiteral("{0B000000-0000-0000-0000-000000000001}"));

} // namespace

class tst_ScratchpadInputFocus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A second claim renews the time, from 100 to 150, but keeps the existing watches and the
    // front of the first claim, 10 rather than 20.
    void claimTwiceKeepsOneWatchAndTheFirstFront()
    {
        FakeDesktop desktop;
        ScratchpadInputFocus focus(desktop);
        focus.release(); // harmless without a claim
        focus.claim();
        desktop.front = 20;
        desktop.time = 150;
        focus.claim();
        QVERIFY(focus.claimed());
        QCOMPARE(desktop.mouseWatches, 1);
        QCOMPARE(desktop.activationWatches, 1);
        QCOMPARE(focus.claimedAt(), 150.0);
        QCOMPARE(focus.originalFront(), std::optional<qint32>(10));
    }

    void clickElsewhereEndsTheClaimOnce()
    {
        FakeDesktop desktop;
        ScratchpadInputFocus focus(desktop);
        focus.claim();
        desktop.click(99.5); // before the claim
        QVERIFY(focus.claimed());
        // A click at exactly the time of the claim, 100, already ends it; only earlier ones such
        // as 99.5 are ignored.
        desktop.click(100);
        QVERIFY(!focus.claimed());
        QCOMPARE(focus.observedExternalInputs(), 1);
        QVERIFY(desktop.mouse.expired());
        QVERIFY(desktop.activation.expired());
        // Both watches are released by now, so this click finds no handler and the count stays at
        // 1.
        desktop.click(101);
        QCOMPARE(focus.observedExternalInputs(), 1);
    }

    // The claim starts with 10 in front and 99 as this application. It ends only for a different,
    // known process that is still in front when the notice is handled.
    void activations_data()
    {
        QTest::addColumn<std::optional<qint32>>("activated");
        QTest::addColumn<bool>("staleNotice");
        QTest::addColumn<bool>("stillClaimed");
        QTest::newRow("the application in front at the claim") << std::optional<qint32>(10) << false << true;
        QTest::newRow("another application") << std::optional<qint32>(20) << false << false;
        QTest::newRow("this application") << std::optional<qint32>(99) << false << true;
        QTest::newRow("no longer in front when it arrives") << std::optional<qint32>(20) << true << true;
        QTest::newRow("without a process") << std::optional<qint32>() << false << true;
    }
    void activations()
    {
        QFETCH(std::optional<qint32>, activated);
        QFETCH(bool, staleNotice);
        QFETCH(bool, stillClaimed);
        FakeDesktop desktop;
        ScratchpadInputFocus focus(desktop);
        focus.claim();
        if (staleNotice) {
            // Yet another window came to the front before the notice was read.
            desktop.front = 30;
            // Calls the handler directly, because activate() would set the front to the activated
            // process. Here the notice names 20 while 30 is in front, so the claim stays.
            if (auto h = desktop.activation.lock())
                (*h)(activated);
        } else {
            desktop.activate(activated);
        }
        QCOMPARE(focus.claimed(), stillClaimed);
        QCOMPARE(focus.observedExternalInputs(), stillClaimed ? 0 : 1);
    }

    // Without a front at the claim there is no process whose activation could be excused as the
    // original one, so process 10 ends it.
    void noFrontAtTheClaimEndsOnAnyOtherActivation()
    {
        FakeDesktop desktop;
        desktop.front.reset();
        ScratchpadInputFocus focus(desktop);
        focus.claim();
        desktop.activate(10);
        QVERIFY(!focus.claimed());
    }

    void pasteChords_data()
    {
        QTest::addColumn<quint32>("keycode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<bool>("counts");
        // Plain ints, because the column is declared as int and combining the Qt enum values
        // directly would give a flags type that the column does not accept.
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier, meta = Qt::MetaModifier;
        // Control is required and Shift may join it. Alt is accepted only together with Shift, and
        // Meta rules the chord out.
        QTest::newRow("ctrl v") << 55u << ctrl << false << true;
        QTest::newRow("ctrl shift v") << 55u << (ctrl | shift) << false << true;
        QTest::newRow("ctrl alt shift v") << 55u << (ctrl | alt | shift) << false << true;
        QTest::newRow("ctrl alt v") << 55u << (ctrl | alt) << false << false;
        QTest::newRow("ctrl super v") << 55u << (ctrl | meta) << false << false;
        QTest::newRow("plain v") << 55u << 0 << false << false;
        QTest::newRow("ctrl on the physical V of another layout") << 56u << ctrl << false << false;
        QTest::newRow("our own posted ctrl v") << 55u << ctrl << true << false;
    }
    void pasteChords()
    {
        QFETCH(quint32, keycode);
        QFETCH(int, modifiers);
        QFETCH(bool, posted);
        QFETCH(bool, counts);
        const int ctrl = Qt::ControlModifier;
        FakeDesktop desktop;
        ManualClock clock;
        // Equal to the count passed to arm(), so the copy is still the current one and only the
        // key press decides the outcome.
        qint64 changeCount = 7;
        ScratchpadCopyWatch watch(desktop, [&] { return changeCount; }, clock);
        QList<std::pair<QUuid, QUuid>> pasted;
        watch.onPasted = [&](const QUuid &s, const QUuid &n) { pasted.append({s, n}); };
        watch.arm(7, sessionA, noteA);
        // An expected message that never appears fails the test, so it is announced only for the
        // rows that should close the Scratchpad.
        if (counts)
            QTest::ignoreMessage(QtInfoMsg, "Scratchpad closed after paste");
        desktop.press(keycode, Qt::KeyboardModifiers(modifiers), posted);
        QCOMPARE(pasted.size(), counts ? 1 : 0);
        QCOMPARE(watch.armed().has_value(), !counts); // anything else leaves it armed
        // Typing while armed does not read the server's keymap at every key.
        if (!(modifiers & ctrl) || posted)
            QCOMPARE(desktop.keymapReads, 0);
        // A counted paste reports the armed session and note, then drops the key watch, so one
        // copy cannot be reported twice.
        if (counts) {
            QCOMPARE(pasted[0], std::make_pair(sessionA, noteA));
            QVERIFY(desktop.keys.expired());
        }
    }

    void noPasteKeyInTheLayoutNeverCounts()
    {
        FakeDesktop desktop;
        desktop.vKey.reset();
        ManualClock clock;
        // The change count matches the armed one, which leaves the missing paste keycode as the
        // only reason for the press not to count.
        ScratchpadCopyWatch watch(desktop, [] { return 1; }, clock);
        int pasted = 0;
        watch.onPasted = [&](const QUuid &, const QUuid &) { ++pasted; };
        watch.arm(1, sessionA, noteA);
        desktop.press(55, Qt::ControlModifier);
        QCOMPARE(pasted, 0);
    }

    void anotherCopyOrTheExpiryEndsTheWatch()
    {
        FakeDesktop desktop;
        ManualClock clock;
        qint64 changeCount = 7;
        ScratchpadCopyWatch watch(desktop, [&] { return changeCount; }, clock);
        int pasted = 0;
        watch.onPasted = [&](const QUuid &, const QUuid &) { ++pasted; };

        watch.arm(7, sessionA, noteA);
        // The armed copy was number 7, so a paste at count 8 would insert something else. The
        // press is not reported, and it also ends the watch.
        changeCount = 8; // copied elsewhere
        desktop.press(55, Qt::ControlModifier);
        QCOMPARE(pasted, 0);
        QVERIFY(!watch.armed());

        watch.arm(8, sessionA, noteA);
        // The watch lasts 600 seconds: it is still armed at 599 and gone one second later, without
        // any key press.
        clock.advance(599s);
        QVERIFY(watch.armed());
        clock.advance(1s);
        QVERIFY(!watch.armed());
        QVERIFY(desktop.keys.expired());
        desktop.press(55, Qt::ControlModifier);
        QCOMPARE(pasted, 0);
    }

    void rearmingWatchesOnlyTheSecondCopy()
    {
        FakeDesktop desktop;
        ManualClock clock;
        qint64 changeCount = 9;
        ScratchpadCopyWatch watch(desktop, [&] { return changeCount; }, clock);
        QList<QUuid> pasted;
        watch.onPasted = [&](const QUuid &s, const QUuid &) { pasted.append(s); };
        // Count 8 is already outdated, as the clipboard stands at 9. Only the second arming can
        // match, so a report for sessionA would mean that the first one survived.
        watch.arm(8, sessionA, noteA);
        watch.arm(9, sessionB, noteA);
        // Arming again takes a new key watch instead of reusing the old one, and the desktop then
        // delivers to the new handler alone.
        QCOMPARE(desktop.keyWatches, 2);
        watch.disarm(std::optional<QUuid>(sessionA)); // not the armed tab: stays
        QVERIFY(watch.armed());
        QTest::ignoreMessage(QtInfoMsg, "Scratchpad closed after paste");
        desktop.press(55, Qt::ControlModifier);
        QCOMPARE(pasted, QList<QUuid>{sessionB});
        QVERIFY(!watch.armed());
        watch.disarm(std::nullopt); // idle and none: harmless
        watch.arm(9, sessionB, noteA);
        watch.disarm(std::optional<QUuid>(sessionB));
        QVERIFY(!watch.armed());
    }
};

// No GUI application is needed: desktop events come from the fake and the clipboard is reduced to
// a change count.
QTEST_GUILESS_MAIN(tst_ScratchpadInputFocus)
#include "tst_ScratchpadInputFocus.moc"
