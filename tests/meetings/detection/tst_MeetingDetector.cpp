#include "meetings/detection/MeetingDetector.h"

#include <QTest>

using namespace qh;
using D = MeetingDetector;
using EK = MeetingDetector::Event::Kind;
using Kind = MeetingCatalog::Kind;
using Service = MeetingCatalog::Service;

namespace {

// One step of a scenario: at time t, an event (or new settings), and the effects expected.
struct Step {
    double t = 0;
    std::optional<D::Event> event;
    std::optional<D::Settings> settings;
    QStringList expected;
};

Step at(double t, D::Event e, QStringList expected = {}) { return {t, e, std::nullopt, expected}; }
Step tick(double t, QStringList expected = {}) { return at(t, D::Event::of(EK::Tick), expected); }
Step settingsAt(double t, D::Settings s, QStringList expected = {}) { return {t, std::nullopt, s, expected}; }

QString describe(const D::Effect &e)
{
    switch (e.kind) {
    case D::Effect::Kind::Classify: return QStringLiteral("classify");
    case D::Effect::Kind::ShowPrompt: return e.flag ? QStringLiteral("prompt:weak") : QStringLiteral("prompt");
    case D::Effect::Kind::ShowCountdown: return QStringLiteral("countdown:%1").arg(e.seconds);
    case D::Effect::Kind::StartNotes: return e.flag ? QStringLiteral("start:auto") : QStringLiteral("start:user");
    case D::Effect::Kind::SaveStats: return QStringLiteral("save");
    case D::Effect::Kind::HideCard: return QStringLiteral("hide");
    case D::Effect::Kind::OfferTurnOff: return QStringLiteral("offerTurnOff");
    case D::Effect::Kind::TurnOff: return QStringLiteral("turnOff");
    case D::Effect::Kind::Trace:
        switch (e.trace.type) {
        case D::Trace::Type::HolderSeen: return QStringLiteral("seen:") + MeetingCatalog::kindName(e.trace.kind);
        case D::Trace::Type::Debounced: return QStringLiteral("debounced:") + MeetingCatalog::kindName(e.trace.kind);
        case D::Trace::Type::Offered:
            return QStringLiteral("offered:%1:%2:%3")
                .arg(D::rawValue(e.trace.reason), e.trace.weak ? QStringLiteral("weak") : QStringLiteral("strong"))
                .arg(qint64(std::llround(e.trace.after * 1000)));
        }
    }
    return {};
}

MeetingCandidate candidate(const char *bundle, Kind kind, Service service, bool confirmed = false)
{
    MeetingCandidate c;
    c.bundleID = QString::fromLatin1(bundle);
    c.kind = kind;
    c.service = service;
    c.confirmedActive = confirmed;
    c.isRunningInput = true;
    c.episode = 1;
    return c;
}

const MeetingCandidate zoom = candidate("zoom", Kind::Conferencing, Service::Zoom);
const MeetingCandidate zoomInCall = candidate("zoom", Kind::Conferencing, Service::Zoom, true);
const MeetingCandidate chrome = candidate("google-chrome", Kind::Browser, Service::Browser);
const MeetingCandidate recorder = candidate("audacity", Kind::Other, Service::Unknown);
const MeetingCandidate phone = [] {
    MeetingCandidate c = candidate("linphone", Kind::Other, Service::Unknown);
    c.isRunningOutput = true;
    return c;
}();

D::Event holder(const MeetingCandidate &c) { return D::Event::holder(c); }
D::Event noHolder() { return D::Event::holder(std::nullopt); }
D::Event ev(EK kind) { return D::Event::of(kind); }

const D::Settings ask{true, D::WhenDetected::Ask};
const D::Settings start{true, D::WhenDetected::Start};
const D::Settings off{false, D::WhenDetected::Ask};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(D::Settings)
Q_DECLARE_METATYPE(D::Stats)

class tst_MeetingDetector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scenarios_data()
    {
        QTest::addColumn<D::Settings>("settings");
        QTest::addColumn<D::Stats>("stats");
        QTest::addColumn<QList<Step>>("steps");

        const QStringList weakAppOffer{"debounced:conferencing", "prompt:weak", "save", "offered:app:weak:1000"};
        QTest::newRow("unconfirmed app: prompt, then ignored") << ask << D::Stats{} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(100.5), tick(101, weakAppOffer), tick(120.9),
            tick(121, {"hide", "save"})};
        QTest::newRow("confirmed app with start: countdown at once") << start << D::Stats{} << QList<Step>{
            at(100, holder(zoomInCall), {"countdown:10", "offered:page:strong:0"}), tick(109.9),
            tick(110, {"hide", "start:auto"})};
        QTest::newRow("browser page read, then offered weakly") << ask << D::Stats{} << QList<Step>{
            at(100, holder(chrome), {"seen:browser"}), tick(101.5, {"debounced:browser", "classify"}),
            at(102, D::Event::classified(std::nullopt)), tick(102.4), tick(102.5, {"classify"}), tick(105),
            tick(110, {"prompt:weak", "save", "offered:unreadPage:weak:10000"})};
        QTest::newRow("browser page confirms the call") << ask << D::Stats{} << QList<Step>{
            at(100, holder(chrome), {"seen:browser"}), tick(101.5, {"debounced:browser", "classify"}),
            at(102, D::Event::classified([] { auto c = chrome; c.confirmedActive = true; c.webProvider = Service::Meet; return c; }()),
               {"prompt:weak", "save", "offered:page:weak:2000"})};
        QTest::newRow("other that only records goes quiet") << ask << D::Stats{} << QList<Step>{
            at(100, holder(recorder), {"seen:other"}), tick(110), tick(500)};
        QTest::newRow("other that records and plays") << ask << D::Stats{} << QList<Step>{
            at(100, holder(phone), {"seen:other"}), tick(110, {"debounced:other", "prompt:weak", "save", "offered:unreadPage:weak:10000"})};
        QTest::newRow("second application keeps the later debounce end") << ask << D::Stats{} << QList<Step>{
            at(100, holder(recorder), {"seen:other"}), at(101, holder(zoom), {"seen:conferencing"}), tick(102), tick(109.9),
            tick(110, {"debounced:conferencing", "prompt:weak", "save", "offered:app:weak:9000"})};
        QTest::newRow("declined call stays quiet for four hours") << ask << D::Stats{} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, weakAppOffer), at(105, ev(EK::NotNow), {"hide", "save"}), at(106, noHolder()),
            at(200, holder(zoom), {"seen:conferencing"}), tick(201, {"debounced:conferencing"}), at(202, holder(zoom)),
            at(300, noHolder()), at(14506, holder(zoom), {"seen:conferencing"}),
            tick(14507, {"debounced:conferencing", "prompt:weak", "save", "offered:app:weak:1000"})};
        // A decline runs out at its very instant: the call is offered again then, not a moment later.
        QTest::newRow("declined call is offered again when the four hours end") << ask << D::Stats{} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, weakAppOffer), at(105, ev(EK::NotNow), {"hide", "save"}),
            at(106, noHolder()), at(14504, holder(zoom), {"seen:conferencing"}),
            tick(14505, {"debounced:conferencing", "prompt:weak", "save", "offered:app:weak:1000"})};
        QTest::newRow("held card never times out") << ask << D::Stats{} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, weakAppOffer), at(102, D::Event::cardHeld(true)), tick(500),
            at(500, D::Event::cardHeld(false)), tick(519.9), tick(520, {"hide", "save"})};
        QTest::newRow("later snoozes; the re-offer has no trace") << ask << D::Stats{} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, weakAppOffer), at(102, ev(EK::Later), {"hide"}), tick(221.9),
            tick(222, {"prompt:weak", "save"})};
        QTest::newRow("recording stopped declines the call") << ask << D::Stats{} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, weakAppOffer), at(102, ev(EK::TakeNotes), {"hide", "start:user"}),
            at(103, ev(EK::RecordingStarted), {"save"}), tick(200), at(300, ev(EK::RecordingStopped)), at(301, noHolder()),
            at(400, holder(zoom), {"seen:conferencing"}), tick(401, {"debounced:conferencing"})};
        QTest::newRow("failed start returns to idle") << ask << D::Stats{} << QList<Step>{
            at(100, holder(zoomInCall), {"prompt", "save", "offered:page:strong:0"}), at(101, ev(EK::TakeNotes), {"hide", "start:user"}),
            at(102, D::Event::startFailed(zoomInCall)), at(103, holder(zoom), {"seen:conferencing"})};
        QTest::newRow("switched off during a prompt, on again") << ask << D::Stats{} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, weakAppOffer), settingsAt(102, off, {"hide"}), tick(200),
            settingsAt(300, ask, {"seen:conferencing"})};
        QTest::newRow("start to ask during a countdown") << start << D::Stats{} << QList<Step>{
            at(100, holder(zoomInCall), {"countdown:10", "offered:page:strong:0"}), settingsAt(105, ask, {"hide", "prompt", "save"})};
        QTest::newRow("third dismissal offers to turn off, once") << ask << D::Stats{2, 0, 0, true, false} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, {"debounced:conferencing", "prompt:weak", "save", "offered:app:weak:1000"}),
            at(102, ev(EK::NotNow), {"hide", "offerTurnOff", "save"}), at(103, noHolder()),
            at(104, holder(phone), {"seen:other"}), tick(114, {"debounced:other", "prompt:weak", "save", "offered:unreadPage:weak:10000"}),
            at(115, ev(EK::NotNow), {"hide", "save"})};
        // One short of either threshold: the statistics are saved, and nothing is offered yet.
        QTest::newRow("second dismissal offers nothing") << ask << D::Stats{1, 0, 0, true, false} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, {"debounced:conferencing", "prompt:weak", "save", "offered:app:weak:1000"}),
            at(102, ev(EK::NotNow), {"hide", "save"})};
        QTest::newRow("fourth ignored prompt offers nothing") << ask << D::Stats{0, 3, 0, true, false} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, {"debounced:conferencing", "prompt:weak", "save", "offered:app:weak:1000"}),
            tick(121, {"hide", "save"})};
        QTest::newRow("fifth ignored prompt offers to turn off") << ask << D::Stats{0, 4, 0, true, false} << QList<Step>{
            at(100, holder(zoom), {"seen:conferencing"}), tick(101, {"debounced:conferencing", "prompt:weak", "save", "offered:app:weak:1000"}),
            tick(121, {"hide", "offerTurnOff", "save"})};
        QTest::newRow("later on a countdown does nothing") << start << D::Stats{} << QList<Step>{
            at(100, holder(zoomInCall), {"countdown:10", "offered:page:strong:0"}), at(101, ev(EK::Later)),
            at(102, ev(EK::CancelCountdown), {"hide"}), tick(200)};
    }

    void scenarios()
    {
        QFETCH(D::Settings, settings);
        QFETCH(D::Stats, stats);
        QFETCH(QList<Step>, steps);
        D detector(settings, stats);
        for (int i = 0; i < steps.size(); ++i) {
            const Step &s = steps[i];
            const D::Effects effects = s.event ? detector.handle(*s.event, s.t) : detector.apply(*s.settings, s.t);
            QStringList got;
            for (const auto &e : effects)
                got << describe(e);
            // Every save carries the statistics as they now stand.
            for (const auto &e : effects)
                if (e.kind == D::Effect::Kind::SaveStats)
                    QCOMPARE(e.stats, detector.stats());
            if (got != s.expected)
                QFAIL(qPrintable(QStringLiteral("step %1 at %2: got [%3], expected [%4]")
                                     .arg(i).arg(s.t).arg(got.join(u", "), s.expected.join(u", "))));
        }
    }

    void deadlines()
    {
        D detector(ask, {});
        QCOMPARE(detector.nextDeadline(), std::nullopt);
        detector.handle(holder(chrome), 100);
        QCOMPARE(detector.nextDeadline(), 101.5);
        detector.handle(ev(EK::Tick), 101.5);
        QCOMPARE(detector.nextDeadline(), 110.0); // reading: only the give-up time
        detector.handle(D::Event::classified(std::nullopt), 102);
        QCOMPARE(detector.nextDeadline(), 102.5);
        detector.handle(ev(EK::Tick), 110);
        QCOMPARE(detector.nextDeadline(), 130.0);
        detector.handle(D::Event::cardHeld(true), 111);
        QCOMPARE(detector.nextDeadline(), std::nullopt);
    }

    void prompts_counted_until_first_recording()
    {
        D detector(ask, {});
        detector.handle(holder(zoomInCall), 0);
        QCOMPARE(detector.stats().promptsWithoutRecording, 1);
        detector.handle(ev(EK::TakeNotes), 1);
        detector.handle(ev(EK::RecordingStarted), 2);
        detector.handle(ev(EK::RecordingStopped), 3);
        detector.handle(noHolder(), 4);
        MeetingCandidate again = zoomInCall;
        again.episode = 2;
        detector.handle(holder(again), 5);
        QCOMPARE(detector.state().kind, D::State::Kind::Prompting);
        QCOMPARE(detector.stats().promptsWithoutRecording, 1);
        QVERIFY(detector.stats().everRecorded);
    }

    void stats_json()
    {
        const D::Stats stats{3, 1, 7, true, false};
        QCOMPARE(D::Stats::fromJson(stats.toJson()), stats);
        QCOMPARE(D::Stats::fromJson(R"({"consecutiveDismissals":1,"consecutiveIgnores":0,"promptsWithoutRecording":0,"everRecorded":true})"),
                 std::nullopt);
        QCOMPARE(D::Stats::fromJson(R"({"consecutiveDismissals":"1","consecutiveIgnores":0,"promptsWithoutRecording":0,"everRecorded":true,"offeredTurnOff":false})"),
                 std::nullopt);
    }

    void trace_lines()
    {
        D::Trace t;
        t.type = D::Trace::Type::Offered;
        t.kind = Kind::Browser;
        t.reason = D::OfferReason::UnreadPage;
        t.weak = true;
        t.after = 3.0625;
        QCOMPARE(t.message(), QStringLiteral("Call offered: browser reason=unreadPage weak=true ms=3063 since the holder was seen"));
        t.after = 0;
        QVERIFY(t.message().contains(QLatin1String("ms=0 ")));
        QCOMPARE((D::Trace{D::Trace::Type::HolderSeen, Kind::Huddle}).message(), QStringLiteral("Holder seen: huddle"));
    }
};

QTEST_APPLESS_MAIN(tst_MeetingDetector)
#include "tst_MeetingDetector.moc"
