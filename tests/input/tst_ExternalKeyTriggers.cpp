/*
 * Feeds ExternalKeyTriggers the presses, releases and taps that a desktop portal or compositor
 * binding would send, and checks both the outcome returned for each event and the down and up
 * calls the handler gets. A ManualClock stands in for time, so waits cost nothing and hold times
 * are exact. The rule behind most cases is that each down is followed by one up, even when events
 * repeat, arrive out of order or stop because their source went away. The last table checks how
 * action names are parsed.
 */
#include "input/ExternalKeyTriggers.h"

#include "core/Clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

class tst_ExternalKeyTriggers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A portal or binding sequence as letters: p press, r release, t tap, x the source went away,
    // w two seconds pass. Each event's outcome and the handler's calls (D down, U up) are checked.
    void sequences_data()
    {
        // Outcomes have one character per event: d delivered, r repeat, u unbound, a dot for
        // passed time and a dash for a source that went away.
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QString>("handled");
        QTest::newRow("hold and let go") << "pr" << "dd" << "DU";
        // The first press is delivered, the next three are only repeats, and the release is
        // delivered, so the handler sees one down and one up.
        QTest::newRow("GNOME repeats Activated while held") << "ppppr" << "drrrd" << "DU";
        // The early release is remembered only briefly: after two seconds the press starts a
        // normal hold that waits for its own release.
        QTest::newRow("release without a press, long before") << "rwpr" << "r.dd" << "DU";
        // The binding pair's two processes raced: the key must not stay held.
        QTest::newRow("release overtook its press") << "rp" << "rd" << "DU";
        // A stray release cancels one press only. The first pair gives DU at once, and the later
        // press and release give a second DU.
        QTest::newRow("overtaken press, then a hold") << "rpwpr" << "rd.dd" << "DUDU";
        QTest::newRow("tap after a stray release") << "rt" << "rd" << "DU";
        // Each tap is one delivered event but two handler calls, down and then up.
        QTest::newRow("binding on press only: taps toggle") << "tt" << "dd" << "DUDU";
        QTest::newRow("tap while held only lets go") << "pt" << "dd" << "DU";
        // The source going away already sent the up, so the late release counts as a repeat and
        // the handler does not get a second one.
        QTest::newRow("portal restarts mid-press") << "pxr" << "d-r" << "DU";
        QTest::newRow("press after restart starts over") << "pxpr" << "d-dd" << "DUDU";
    }
    void sequences()
    {
        QFETCH(QString, events);
        QFETCH(QString, outcomes);
        QFETCH(QString, handled);
        ManualClock clock;
        ExternalKeyTriggers triggers(clock);
        QString calls;
        triggers.setHandler(ExternalTrigger::Dictation, [&](bool down, double) { calls += down ? u'D' : u'U'; });
        QString seen;
        // No row expects u, so an event that found no handler fails the comparison.
        const auto code = [](ExternalKeyDelivery d) {
            return d == ExternalKeyDelivery::Delivered ? u'd' : d == ExternalKeyDelivery::Repeat ? u'r' : u'u';
        };
        const ExternalKeySource portal = ExternalKeySource::Portal;
        for (QChar e : events) {
            if (e == u'p')
                seen += code(triggers.press(ExternalTrigger::Dictation, portal));
            else if (e == u'r')
                seen += code(triggers.release(ExternalTrigger::Dictation, portal));
            else if (e == u't')
                seen += code(triggers.tap(ExternalTrigger::Dictation, portal));
            else if (e == u'w') {
                clock.advance(2s);
                seen += u'.';
            } else {
                triggers.releaseAll(portal);
                seen += u'-';
            }
        }
        QCOMPARE(seen, outcomes);
        QCOMPARE(calls, handled);
    }

    // Nobody listening must be reported, never taken as working.
    void unboundIsReported()
    {
        ManualClock clock;
        ExternalKeyTriggers triggers(clock);
        // Only Dictation gets a handler, which leaves the other two triggers without a listener.
        triggers.setHandler(ExternalTrigger::Dictation, [](bool, double) {});
        QCOMPARE(triggers.press(ExternalTrigger::Scratchpad, ExternalKeySource::CompositorBinding),
                 ExternalKeyDelivery::Unbound);
        QCOMPARE(triggers.tap(ExternalTrigger::MeetingNotes, ExternalKeySource::CompositorBinding),
                 ExternalKeyDelivery::Unbound);
        // Events that reached nobody must not mark their source as the one in use.
        QCOMPARE(triggers.lastSource(), ExternalKeySource::None);
    }

    // The hold time the gesture machine measures is the clock's.
    void timesComeFromTheClock()
    {
        ManualClock clock;
        ExternalKeyTriggers triggers(clock);
        QList<double> times;
        triggers.setHandler(ExternalTrigger::Dictation, [&](bool, double t) { times << t; });
        triggers.press(ExternalTrigger::Dictation, ExternalKeySource::CompositorBinding);
        clock.advance(750ms);
        triggers.release(ExternalTrigger::Dictation, ExternalKeySource::CompositorBinding);
        QCOMPARE(times.size(), 2);
        // Times are in seconds, so 750 ms is 0.75. Comparing the difference keeps the test
        // independent of the clock's starting value.
        QCOMPARE(times[1] - times[0], 0.75);
    }

    // Only the source that holds a key lets go of it when it goes away; the layer in use is told.
    void sourcesAreKeptApart()
    {
        ManualClock clock;
        ExternalKeyTriggers triggers(clock);
        QSignalSpy spy(&triggers, &ExternalKeyTriggers::lastSourceChanged);
        triggers.setHandler(ExternalTrigger::Scratchpad, [](bool, double) {});
        triggers.press(ExternalTrigger::Scratchpad, ExternalKeySource::CompositorBinding);
        // The portal does not hold this key, so its going away must leave the key down.
        triggers.releaseAll(ExternalKeySource::Portal);
        QVERIFY(triggers.isDown(ExternalTrigger::Scratchpad));
        triggers.release(ExternalTrigger::Scratchpad, ExternalKeySource::CompositorBinding);
        // One signal for the whole sequence: the source changes from none to the binding once, and
        // the release from the same source is no change.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(triggers.lastSource(), ExternalKeySource::CompositorBinding);
    }

    void actionNames_data()
    {
        QTest::addColumn<QString>("name");
        // The numbers are the enum's own values, so reordering ExternalTrigger breaks these rows.
        QTest::addColumn<int>("trigger"); // -1: not a key action
        QTest::addColumn<int>("down");    // 1 press, 0 release, -1 tap
        QTest::newRow("dictation press") << "dictation-press" << 0 << 1;
        QTest::newRow("dictation release") << "dictation-release" << 0 << 0;
        QTest::newRow("dictation toggle") << "dictation-toggle" << 0 << -1;
        QTest::newRow("scratchpad press") << "scratchpad-press" << 1 << 1;
        QTest::newRow("scratchpad release") << "scratchpad-release" << 1 << 0;
        QTest::newRow("meeting notes") << "meeting-notes" << 2 << -1;
        // For names that do not parse the down column is not looked at, as the test returns before
        // comparing it.
        QTest::newRow("other action") << "dictate" << -1 << 0;
        QTest::newRow("prefix only") << "dictation-" << -1 << 0;
        QTest::newRow("wrong case") << "Dictation-Press" << -1 << 0;
    }
    void actionNames()
    {
        QFETCH(QString, name);
        QFETCH(int, trigger);
        QFETCH(int, down);
        const auto parsed = parseExternalKeyAction(name);
        QCOMPARE(parsed.has_value(), trigger >= 0);
        if (!parsed)
            return;
        QCOMPARE(static_cast<int>(parsed->trigger), trigger);
        QCOMPARE(parsed->isDown.has_value() ? int(*parsed->isDown) : -1, down);
    }
};

QTEST_GUILESS_MAIN(tst_ExternalKeyTriggers)
#include "tst_ExternalKeyTriggers.moc"
