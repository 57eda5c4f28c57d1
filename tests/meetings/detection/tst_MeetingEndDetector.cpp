/*
 * Feeds timed events to a state machine that decides when a meeting is over, and compares the
 * effects it returns. No clock runs: time is the number of seconds passed to handle(), so events
 * go in with rising times and later results build on the state left by earlier ones. Scripted
 * scenarios check the visible effects through run() and describe(); the other tests look behind
 * them, at the revision, a pending stop, shifted timers and the next deadline.
 */
#include "meetings/detection/MeetingEndDetector.h"

#include <QTest>

using namespace qh;
using E = MeetingEndDetector;
using EK = MeetingEndDetector::Event::Kind;
using S = MeetingCallState;

namespace {

// One scripted moment: the event handed in at t, in seconds from a start at 0, and the complete,
// ordered effects it must return. An empty list is a claim too: nothing may happen then.
struct Step {
    double t = 0;
    E::Event event;
    QStringList expected;
};

Step at(double t, E::Event e, QStringList expected = {}) { return {t, e, expected}; }
Step tick(double t, QStringList expected = {}) { return at(t, E::Event::of(EK::Tick), expected); }

// Turns an effect into text so that scripts stay readable. The seconds are part of it, so a
// countdown of another length fails the step.
QString describe(const E::Effect &e)
{
    switch (e.kind) {
    case E::Effect::Kind::ShowFinishing: return QStringLiteral("finishing:%1").arg(e.seconds);
    case E::Effect::Kind::ShowUncertainEnd:
        return e.reason == MeetingEndUncertainty::Silence ? QStringLiteral("uncertain:silence") : QStringLiteral("uncertain:missing");
    case E::Effect::Kind::ShowMaximumLengthWarning: return QStringLiteral("warning:%1").arg(e.seconds);
    case E::Effect::Kind::Stop: return e.stopReason == E::StopReason::CallEnded ? QStringLiteral("stop:callEnded") : QStringLiteral("stop:max");
    case E::Effect::Kind::ShowHourlyCheckIn: return QStringLiteral("checkIn");
    case E::Effect::Kind::HideCard: return QStringLiteral("hide");
    }
    // A kind the switch does not list gives an empty string. That still takes a place in the list,
    // so the step fails instead of passing unnoticed.
    return {};
}

struct Setup {
    E::Source source = E::Source::App;
    double maximum = 7200;
    bool stops = true;
};

} // namespace

// Test table columns store their values as metatypes. The macro specialises a Qt template, so it
// has to stand outside the namespaces.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(E::Event)

class tst_MeetingEndDetector : public QObject {
    Q_OBJECT

    static QList<QStringList> run(E &d, const QList<Step> &steps)
    {
        QList<QStringList> out;
        for (const Step &s : steps) {
            QStringList got;
            for (const auto &e : d.handle(s.event, s.t))
                got << describe(e);
            out << got;
        }
        return out;
    }

private Q_SLOTS:
    void scenarios_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QList<Step>>("steps");
        const E::Event ended = E::Event::callState(S::Ended);
        // Two delays add up: an end is not acted on in the first 15 s, and the finishing card then
        // counts down 4 s. An end at 10 is shown at 15 and stops at 19; the tick at 30 shows that
        // the stop is sent once.
        QTest::newRow("ended within the grace") << Setup{} << QList<Step>{
            at(10, ended), tick(14.9), tick(15, {"finishing:4"}), tick(18.9), tick(19, {"hide", "stop:callEnded"}), tick(30)};
        QTest::newRow("ended after the grace") << Setup{} << QList<Step>{at(20, ended, {"finishing:4"})};
        // Letting go of the card starts the countdown afresh instead of using up the 3 s that were
        // left: released at 30, the stop comes at 34.
        QTest::newRow("held card restarts the countdown") << Setup{} << QList<Step>{
            at(20, ended, {"finishing:4"}), at(21, E::Event::cardHeld(true)), tick(24), at(30, E::Event::cardHeld(false)),
            tick(33.9), tick(34, {"hide", "stop:callEnded"})};
        QTest::newRow("manual recordings never stop on call end") << Setup{E::Source::Manual, 7200, false} << QList<Step>{
            at(5, E::Event::updateStopWhenCallEnds(true)), at(20, ended), tick(100)};
        QTest::newRow("turning the setting off while finishing") << Setup{} << QList<Step>{
            at(20, ended, {"finishing:4"}), at(21, E::Event::updateStopWhenCallEnds(false), {"hide"}), tick(30)};
        // The disruption at 25 opens 10 s of quiet. At 35 the end, still known and not reported
        // again, starts a second countdown.
        QTest::newRow("disruption after the stop detects the end again") << Setup{} << QList<Step>{
            at(20, ended, {"finishing:4"}), tick(24, {"hide", "stop:callEnded"}), at(25, E::Event::of(EK::Disruption)),
            tick(34.9), tick(35, {"finishing:4"})};
        // Keep going settles this end, so the repeated report at 40 brings no new card. The last
        // tick stays below 600, where the silence question would come due.
        QTest::newRow("keep going on the finishing card") << Setup{} << QList<Step>{
            at(20, ended, {"finishing:4"}), at(21, E::Event::of(EK::KeepGoing), {"hide"}), tick(30), at(40, ended), tick(500)};
        QTest::newRow("another state hides the finishing card") << Setup{} << QList<Step>{
            at(20, ended, {"finishing:4"}), at(22, E::Event::callState(S::Active), {"hide"})};
        // Silence counts from the time the speech event carries, not from its arrival. Speech at 0
        // reported at 601 changes nothing; speech at 640 reported at 650 hides the card and puts
        // the next question at 640 + 600 = 1240.
        QTest::newRow("silence question") << Setup{} << QList<Step>{
            tick(599.9), tick(600, {"uncertain:silence"}), at(601, E::Event::speech(0)), at(650, E::Event::speech(640), {"hide"}),
            tick(1239.9), tick(1240, {"uncertain:silence"})};
        QTest::newRow("missing signals need stop on call end") << Setup{} << QList<Step>{
            at(100, E::Event::callState(S::Unknown)), tick(129.9), tick(130, {"uncertain:missing"}),
            at(140, E::Event::holder(true), {"hide"})};
        // A lost or returning audio source is only a disruption: 10 s of quiet, after which a
        // question that came due is asked; the missing-signals period runs on through it.
        const E::Event disruption = E::Event::of(EK::Disruption);
        QTest::newRow("a disruption holds a due question to the end of its quiet") << Setup{} << QList<Step>{
            at(100, E::Event::callState(S::Unknown)), at(125, disruption), tick(130), tick(134.9),
            tick(135, {"uncertain:missing"})};
        // The second disruption does not restart the 30 s: unknown since 101 gives 131, where
        // counting from 110 would give 140.
        QTest::newRow("a source that goes and comes back: the period counts from the first unknown") << Setup{} << QList<Step>{
            at(100, disruption), at(101, E::Event::callState(S::Unknown)), at(110, disruption), tick(120),
            tick(130.9), tick(131, {"uncertain:missing"})};
        QTest::newRow("a source that comes back with the call active: nothing asked") << Setup{} << QList<Step>{
            at(100, disruption), at(101, E::Event::callState(S::Unknown)), at(110, disruption),
            at(111, E::Event::callState(S::Active)), tick(300)};
        // The end arrives inside the quiet from 100 to 110. It is kept, not lost, so the card
        // appears at 110 and the stop follows at 114.
        QTest::newRow("an end read after a disruption") << Setup{} << QList<Step>{
            at(100, disruption), at(101, ended), tick(109.9), tick(110, {"finishing:4"}),
            tick(114, {"hide", "stop:callEnded"})};
        QTest::newRow("no missing-signals question without stop on call end") << Setup{E::Source::App, 7200, false} << QList<Step>{
            at(100, E::Event::callState(S::Unknown)), at(300, E::Event::speech(300)), tick(400)};
        // At 3600 the last speech is 300 s old and the check-in is shown; at 7200 it is 100 s old
        // and the check-in is left out. Handing in speech before the tick also keeps the silence
        // question away.
        QTest::newRow("hourly check-in only after a quiet spell") << Setup{E::Source::App, 14400, true} << QList<Step>{
            at(3300, E::Event::speech(3300)), tick(3600, {"checkIn"}), at(7100, E::Event::speech(7100)), tick(7200)};
        // The warning comes 300 s before the maximum, at 14100. Adding time hides it, but a
        // maximum of 14400 does not grow, so the stop still comes at 14400. Nothing after that
        // stop has an effect.
        QTest::newRow("add time near the cap: no second warning") << Setup{E::Source::App, 14400, false} << QList<Step>{
            at(14090, E::Event::speech(14090)), tick(14100, {"warning:300"}), at(14160, E::Event::of(EK::AddTime), {"hide"}),
            tick(14399), tick(14400, {"hide", "stop:max"}), at(14401, E::Event::of(EK::KeepGoing)), tick(20000)};
        // Here the maximum can grow: a new warning at 8700 means a limit of 8700 + 300 = 9000,
        // which is 1800 s more than before.
        QTest::newRow("add time earlier: a fresh warning") << Setup{E::Source::App, 7200, false} << QList<Step>{
            at(6890, E::Event::speech(6890)), tick(6900, {"warning:300"}), at(6960, E::Event::of(EK::AddTime), {"hide"}),
            at(8690, E::Event::speech(8690)), tick(8700, {"warning:300"})};
        // A dictation holds back the card for the ended call but not the length limit: the warning
        // and the stop keep their times.
        QTest::newRow("maximum length during a dictation") << Setup{E::Source::App, 3600, true} << QList<Step>{
            at(3000, E::Event::of(EK::DictationBegan)), tick(3300, {"warning:300"}), at(3500, ended), tick(3599),
            tick(3600, {"hide", "stop:max"})};
    }

    void scenarios()
    {
        QFETCH(Setup, setup);
        QFETCH(QList<Step>, steps);
        E d(setup.source, 0, setup.maximum, setup.stops);
        const auto got = run(d, steps);
        for (int i = 0; i < steps.size(); ++i)
            if (got[i] != steps[i].expected)
                QFAIL(qPrintable(QStringLiteral("step %1 at %2: got [%3], expected [%4]")
                                     .arg(i).arg(steps[i].t).arg(got[i].join(u", "), steps[i].expected.join(u", "))));
    }

    // Issuing a stop does not finish the detector: it returns to Running and waits for the end to
    // be confirmed. The revision tells whether that stop still stands, so it may change only when
    // something overtakes the stop.
    void stop_bookkeeping()
    {
        E d(E::Source::App, 0, 7200, true);
        d.handle(E::Event::callState(S::Ended), 20);
        const quint64 before = d.revision();
        d.handle(E::Event::of(EK::Tick), 24);
        QVERIFY(d.awaitingEndConfirmation() && d.endHandled());
        QCOMPARE(d.step().kind, E::Step::Kind::Running);
        // Repeated reports of the ended call do not overtake the pending stop.
        d.handle(E::Event::callState(S::Ended), 25);
        QCOMPARE(d.revision(), before);
        d.handle(E::Event::of(EK::Disruption), 26);
        QCOMPARE(d.revision(), before + 1);
        QVERIFY(!d.endHandled() && !d.awaitingEndConfirmation());

        E manual(E::Source::Manual, 0, 7200, false);
        manual.handle(E::Event::updateStopWhenCallEnds(true), 5);
        QCOMPARE(manual.revision(), quint64(0));
    }

    // What each event does to a call-ended stop the caller has not carried out yet: an event
    // that overtakes it raises the revision (the caller then drops the stop) and, keep going
    // apart, lets the same end be detected again; the others leave the stop standing.
    void pending_stop_overtaken_data()
    {
        QTest::addColumn<E::Event>("event");
        QTest::addColumn<bool>("overtakes");
        // Keep going is the one row where this is not the opposite of overtakes: the stop is
        // dropped, yet the end stays settled so that the card does not return.
        QTest::addColumn<bool>("endStaysHandled");
        QTest::newRow("disruption") << E::Event::of(EK::Disruption) << true << false;
        QTest::newRow("holder present") << E::Event::holder(true) << true << false;
        QTest::newRow("call active") << E::Event::callState(S::Active) << true << false;
        QTest::newRow("call unknown") << E::Event::callState(S::Unknown) << true << false;
        QTest::newRow("card held") << E::Event::cardHeld(true) << true << false;
        QTest::newRow("dictation began") << E::Event::of(EK::DictationBegan) << true << false;
        QTest::newRow("setting turned off") << E::Event::updateStopWhenCallEnds(false) << true << false;
        QTest::newRow("keep going") << E::Event::of(EK::KeepGoing) << true << true;
        QTest::newRow("call ended again") << E::Event::callState(S::Ended) << false << true;
        QTest::newRow("card let go") << E::Event::cardHeld(false) << false << true;
        QTest::newRow("speech") << E::Event::speech(25) << false << true;
        QTest::newRow("dictation ended without one") << E::Event::of(EK::DictationEnded) << false << true;
        QTest::newRow("add time") << E::Event::of(EK::AddTime) << false << true;
        QTest::newRow("tick") << E::Event::of(EK::Tick) << false << true;
    }

    void pending_stop_overtaken()
    {
        QFETCH(E::Event, event);
        QFETCH(bool, overtakes);
        QFETCH(bool, endStaysHandled);
        E d(E::Source::App, 0, 7200, true);
        d.handle(E::Event::callState(S::Ended), 20);
        QCOMPARE(d.handle(E::Event::of(EK::Tick), 24).size(), 2); // hide, stop(callEnded)
        QVERIFY(d.awaitingEndConfirmation());
        const quint64 before = d.revision();
        d.handle(event, 26);
        QCOMPARE(d.revision(), overtakes ? before + 1 : before);
        QCOMPARE(d.awaitingEndConfirmation(), !overtakes);
        QCOMPARE(d.endHandled(), endStaysHandled);
    }

    // A dictation must not use up waiting time, so its end moves the running periods later by its
    // length plus 3 s. From 100 to 160 that makes 63 s.
    void dictation_moves_the_timers()
    {
        E d(E::Source::App, 0, 20000, true);
        d.handle(E::Event::callState(S::Unknown), 90); // missing since 90
        d.handle(E::Event::of(EK::DictationBegan), 100);
        QCOMPARE(d.handle(E::Event::of(EK::Tick), 130), E::Effects{}); // no question during the dictation
        d.handle(E::Event::of(EK::DictationEnded), 160);
        // 90 + 63 = 153, and the check-in moves from 3600 to 3663. The last speech is set to the
        // dictation's end instead, and the next deadline is 153 + 30 = 183.
        QCOMPARE(*d.missingSignalsSince(), 153.0);
        QCOMPARE(d.nextCheckIn(), 3663.0);
        QCOMPARE(d.lastSpeech(), 160.0);
        QCOMPARE(d.nextDeadline(), 183.0);

        // The countdown runs out at 100, just as the dictation begins. The dictation wins: no stop
        // is issued and the countdown's end moves to 163.
        E f(E::Source::App, 0, 20000, true);
        f.handle(E::Event::callState(S::Ended), 96); // finishing until 100
        f.handle(E::Event::of(EK::DictationBegan), 100);
        f.handle(E::Event::of(EK::DictationEnded), 160);
        QCOMPARE(f.step().until, 163.0);
    }

    void deadlines()
    {
        E d(E::Source::App, 0, 7200, true);
        QCOMPARE(d.nextDeadline(), 600.0); // the silence question
        d.handle(E::Event::callState(S::Ended), 5);
        QCOMPARE(d.nextDeadline(), 15.0); // the end of the grace
        d.handle(E::Event::of(EK::Disruption), 6);
        QCOMPARE(d.nextDeadline(), 16.0); // the end of the quiet period
        d.handle(E::Event::of(EK::Tick), 16);
        QCOMPARE(d.nextDeadline(), 20.0);
        E lost(E::Source::App, 0, 7200, true);
        lost.handle(E::Event::callState(S::Unknown), 100);
        QCOMPARE(lost.nextDeadline(), 130.0); // the missing-signals question
        lost.handle(E::Event::of(EK::Disruption), 125);
        QCOMPARE(lost.nextDeadline(), 135.0); // held to the end of the quiet period
        E stopped(E::Source::App, 0, 60, false);
        stopped.handle(E::Event::of(EK::Tick), 60);
        // After the stop no timer is left to wait for, and added time cannot revive the recording.
        QCOMPARE(stopped.nextDeadline(), std::nullopt);
        QCOMPARE(stopped.handle(E::Event::of(EK::AddTime), 61), E::Effects{});
    }
};

QTEST_APPLESS_MAIN(tst_MeetingEndDetector)
#include "tst_MeetingEndDetector.moc"
