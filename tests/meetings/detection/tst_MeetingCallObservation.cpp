#include "meetings/detection/BrowserMeetingTabReader.h"
#include "meetings/detection/MeetingCallClosure.h"

#include "FakeAXTree.h"

#include <QTest>

using namespace qh;
using namespace qh::BrowserMeetingTabReader;
using test::FakeAXTree;
using Service = MeetingCatalog::Service;
using Kind = MeetingCatalog::Kind;
using State = MeetingCallState;

Q_DECLARE_METATYPE(QList<qh::BrowserMeetingTabReader::Control>)
Q_DECLARE_METATYPE(std::optional<qh::MeetingCatalog::Service>)

namespace {

Control button(const QString &label, QStringList ids = {})
{
    return Control{QStringLiteral("AXButton"), ids, {label}};
}

MeetingCandidate candidateOf(const char *bundle, Kind kind, Service service)
{
    MeetingCandidate c;
    c.bundleID = QString::fromLatin1(bundle);
    c.kind = kind;
    c.service = service;
    c.episode = 1;
    return c;
}

QHash<QString, AXAttributeResult> titled(const QString &title)
{
    return {{QStringLiteral("AXTitle"), FakeAXTree::string(title)}};
}

QHash<QString, AXAttributeResult> page(const QString &url)
{
    return {{QStringLiteral("AXURL"), FakeAXTree::string(url)}};
}

} // namespace

class tst_MeetingCallObservation : public QObject {
    Q_OBJECT

    ManualClock clock;
    AXReadBudget budget() const { return AXReadBudget::within(clock, 1.0, 0.25f); }

private Q_SLOTS:
    void callStates_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<QList<Control>>("controls");
        QTest::addColumn<int>("expected");
        QTest::newRow("teams hang-up id alone") << int(Service::Teams) << QList<Control>{Control{QStringLiteral("AXGroup"), {QStringLiteral("hangup-button")}, {}}} << int(State::Active);
        QTest::newRow("teams pre-join") << int(Service::Teams) << QList<Control>{button(QStringLiteral("Join"), {QStringLiteral("prejoin-join-button")})} << int(State::NotJoined);
        QTest::newRow("webex end without mute") << int(Service::Webex) << QList<Control>{button(QStringLiteral("End call"))} << int(State::Unknown);
        QTest::newRow("webex end and mute box") << int(Service::Webex)
            << QList<Control>{button(QStringLiteral("Hang up")), Control{QStringLiteral("AXCheckBox"), {}, {QStringLiteral("Mute")}}} << int(State::Active);
        QTest::newRow("label trimmed") << int(Service::Meet) << QList<Control>{button(QStringLiteral(" Leave call\n"))} << int(State::Active);
        QTest::newRow("label with a shortcut hint") << int(Service::Meet) << QList<Control>{button(QStringLiteral("Leave call (Ctrl+D)"))} << int(State::Unknown);
        QTest::newRow("meet left heading") << int(Service::Meet)
            << QList<Control>{Control{QStringLiteral("AXHeading"), {}, {QStringLiteral("You left the meeting")}}} << int(State::Ended);
        QTest::newRow("zoho leave meeting without mute") << int(Service::Zoho) << QList<Control>{button(QStringLiteral("Leave meeting"))} << int(State::Unknown);
        QTest::newRow("zoom leave meeting is not generic") << int(Service::Zoom)
            << QList<Control>{button(QStringLiteral("Leave meeting")), button(QStringLiteral("Mute"))} << int(State::Unknown);
        QTest::newRow("zoom id") << int(Service::Zoom) << QList<Control>{button(QStringLiteral("x"), {QStringLiteral("leave")})} << int(State::Active);
        QTest::newRow("ringcentral join") << int(Service::RingCentral) << QList<Control>{button(QStringLiteral("Join meeting"))} << int(State::NotJoined);
        QTest::newRow("ringcentral in call") << int(Service::RingCentral)
            << QList<Control>{button(QStringLiteral("Mute")), button(QStringLiteral("Leave meeting"))} << int(State::Active);
    }
    void callStates()
    {
        QFETCH(int, service);
        QFETCH(QList<Control>, controls);
        QFETCH(int, expected);
        QCOMPARE(int(callState(controls, Service(service))), expected);
    }

    void app_window()
    {
        FakeAXTree ax;
        const int hangUp = ax.add(QStringLiteral("AXButton"), {}, {{QStringLiteral("AXIdentifier"), FakeAXTree::string(QStringLiteral("hangup-button"))}});
        const int field = ax.add(QStringLiteral("AXTextField"), {ax.add(QStringLiteral("AXButton"))});
        const int window = ax.add(QStringLiteral("AXWindow"), {ax.add(QStringLiteral("AXGroup"), {hangUp}), field}, titled(QStringLiteral("Meeting")));
        ax.setWindows(40, {window}, window);
        const auto candidate = candidateOf("teams", Kind::Conferencing, Service::Teams);
        const auto result = MeetingCallObservation::scan(candidate, 40, {}, budget(), ax);
        QCOMPARE(result.size(), 1);
        const auto &o = result.first();
        QCOMPARE(o.state, State::Active);
        QVERIFY(o.isComplete && o.candidate.confirmedActive && !o.hasCompetingCall);
        const QString windowKey = elementKey(40, ax.element(window));
        QCOMPARE(o.contextID, windowKey + u':' + QString::number(ax.element(window).hash()));
        QCOMPARE(o.candidate.surface->window, windowKey);
        QCOMPARE(o.candidate.surface->windows, QSet<QString>{windowKey});
        QVERIFY(o.candidate.surface->complete);
    }

    void limits()
    {
        // Twelve windows: eight walked, incomplete.
        FakeAXTree ax;
        QList<int> windows;
        for (int i = 0; i < 12; ++i)
            windows << ax.add(QStringLiteral("AXWindow"));
        ax.setWindows(41, windows);
        auto result = MeetingCallObservation::scan(candidateOf("zoom", Kind::Conferencing, Service::Zoom), 41, {}, budget(), ax);
        QCOMPARE(result.size(), 8);
        QVERIFY(!result.first().isComplete);

        // The 180-element limit turns a seen call-ended screen into unknown.
        FakeAXTree big;
        QList<int> filler;
        for (int i = 0; i < 200; ++i)
            filler << big.add(QStringLiteral("AXGroup"));
        const int heading = big.add(QStringLiteral("AXHeading"), {}, titled(QStringLiteral("You left the meeting")));
        const int area = big.add(QStringLiteral("AXWebArea"), {heading, big.add(QStringLiteral("AXGroup"), filler)},
                                 page(QStringLiteral("https://meet.google.com/abc-defg-hij")));
        big.setWindows(42, {big.add(QStringLiteral("AXWindow"), {area})});
        result = MeetingCallObservation::scan(candidateOf("firefox", Kind::Browser, Service::Browser), 42, {}, budget(), big);
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().state, State::Unknown);
        QVERIFY(!result.first().isComplete);
        QCOMPARE(result.first().candidate.service, Service::Meet);

        // No time left: nothing read.
        FakeAXTree none;
        AXReadBudget spent = AXReadBudget::within(clock, 0.005, 0.25f);
        result = MeetingCallObservation::scan(candidateOf("zoom", Kind::Conferencing, Service::Zoom), 43, {}, spent, none);
        QCOMPARE(result.size(), 1);
        QVERIFY(!result.first().isComplete && result.first().state == State::Unknown);
        QCOMPARE(none.reads, 0);
    }

    void unreadable_and_empty_window_lists()
    {
        FakeAXTree ax;
        ax.setWindowsError(50, AXErrorCode::NoValue);
        ax.setWindows(51, {});
        auto result = MeetingCallObservation::scan(candidateOf("zoom", Kind::Conferencing, Service::Zoom), 50, {}, budget(), ax);
        QVERIFY(result.size() == 1 && !result.first().isComplete && !result.first().contextID);
        result = MeetingCallObservation::scan(candidateOf("zoom", Kind::Conferencing, Service::Zoom), 51, {}, budget(), ax);
        QVERIFY(result.size() == 1 && result.first().isComplete && result.first().state == State::Unknown);
    }

    void browser_pages_and_tabs()
    {
        FakeAXTree ax;
        const auto leave = [&] { return ax.add(QStringLiteral("AXButton"), {}, titled(QStringLiteral("Leave call"))); };
        const int meetA = ax.add(QStringLiteral("AXWebArea"), {leave()}, page(QStringLiteral("https://meet.google.com/abc-defg-hij")));
        const int meetB = ax.add(QStringLiteral("AXWebArea"), {leave()}, page(QStringLiteral("https://meet.google.com/xyz-abcd-efg")));
        const int tab1 = ax.add(QStringLiteral("AXTab"), {}, {{QStringLiteral("AXValue"), FakeAXTree::boolean(true)}});
        const int tab2 = ax.add(QStringLiteral("AXTab"), {}, {{QStringLiteral("AXValue"), FakeAXTree::boolean(false)}});
        const int strip = ax.add(QStringLiteral("AXTabGroup"), {tab1, tab2});
        const int toolbarButton = ax.add(QStringLiteral("AXButton"), {}, titled(QStringLiteral("Mute")));
        const int window = ax.add(QStringLiteral("AXWindow"), {strip, toolbarButton, meetA, meetB});
        ax.setWindows(60, {window});

        auto candidate = candidateOf("chromium", Kind::Browser, Service::Browser);
        auto result = MeetingCallObservation::scan(candidate, 60, {}, budget(), ax);
        QCOMPARE(result.size(), 2);
        for (const auto &o : result) {
            QCOMPARE(o.state, State::Active);
            QVERIFY(o.hasCompetingCall);
            QCOMPARE(o.candidate.service, Service::Meet);
            QCOMPARE(o.candidate.surface->tab, elementKey(60, ax.element(tab1)));
            QCOMPARE(o.candidate.surface->tabs.size(), 2);
            QVERIFY(o.candidate.surface->complete);
        }
        // With a code, only its own page is chosen.
        candidate.code = QStringLiteral("abc-defg-hij");
        candidate.webProvider.reset();
        const auto chosen = MeetingCallObservation::select(result, candidate, 60);
        QCOMPARE(chosen.candidate.code, QStringLiteral("abc-defg-hij"));
        // Without a code or context, two active pages are ambiguous.
        const auto ambiguous = MeetingCallObservation::select(result, candidateOf("chromium", Kind::Browser, Service::Browser), 60);
        QCOMPARE(ambiguous.state, State::Unknown);
        QVERIFY(ambiguous.isComplete);

        // A hidden element outside the pages leaves the strip unread there: surfaces incomplete.
        const int hidden =
            ax.add(QStringLiteral("AXGroup"), {}, {{QStringLiteral("AXHidden"), FakeAXTree::boolean(true)}});
        ax.node(window).children << hidden;
        result = MeetingCallObservation::scan(candidateOf("chromium", Kind::Browser, Service::Browser), 60, {},
                                              budget(), ax);
        QCOMPARE(result.first().candidate.surface->tab, elementKey(60, ax.element(tab1)));
        QVERIFY(!result.first().candidate.surface->complete);
        ax.node(window).children.removeAll(hidden);

        // Two tabs in front: no surface, surfaces incomplete.
        ax.node(tab2).attributes[QStringLiteral("AXValue")] = FakeAXTree::boolean(true);
        result = MeetingCallObservation::scan(candidateOf("chromium", Kind::Browser, Service::Browser), 60, {}, budget(), ax);
        QVERIFY(!result.first().candidate.surface);

        // A WebKit or Gecko browser reads no tab strip: no surfaces.
        result = MeetingCallObservation::scan(candidateOf("firefox", Kind::Browser, Service::Browser), 60, {}, budget(), ax);
        QVERIFY(!result.first().candidate.surface);
    }

    void missing_surface()
    {
        FakeAXTree ax;
        const int home = ax.add(QStringLiteral("AXWindow"));
        const int call = ax.add(QStringLiteral("AXWindow"));
        ax.setWindows(70, {home, call});
        auto candidate = candidateOf("ringcentral", Kind::Conferencing, Service::RingCentral);
        const auto first = MeetingCallObservation::scan(candidate, 70, {}, budget(), ax);
        QCOMPARE(first.size(), 2);
        candidate = first.last().candidate; // the call window's surface, complete
        QVERIFY(candidate.surface && candidate.surface->complete);

        ax.setWindows(70, {home});
        ax.markGone(call);
        auto result = MeetingCallObservation::scan(candidate, 70, {}, budget(), ax);
        QCOMPARE(result.size(), 1);
        QVERIFY(result.first().surfaceMissing && result.first().isComplete);

        // The closure reports the call gone once the window stayed missing for a second.
        MeetingCallClosure closure;
        QVERIFY(!closure.update(result.first(), 100.0));
        QVERIFY(!closure.update(result.first(), 100.4));
        QVERIFY(closure.update(result.first(), 101.0));
    }

    // A browser whose tabs are not read (Firefox here) never reports its call's window as
    // missing: without the tabs the walk cannot know the call did not just move to another one.
    void missing_surface_needs_the_tabs()
    {
        FakeAXTree ax;
        const int home = ax.add(QStringLiteral("AXWindow"));
        const int call = ax.add(QStringLiteral("AXWindow"));
        ax.setWindows(75, {home, call});
        auto candidate = candidateOf("firefox", Kind::Browser, Service::Browser);
        MeetingCallSurface surface;
        surface.window = elementKey(75, ax.element(call));
        surface.windows = {elementKey(75, ax.element(home)), surface.window};
        surface.complete = true;
        surface.anchor = ax.element(call);
        candidate.surface = surface;

        ax.setWindows(75, {home});
        ax.markGone(call);
        const auto result = MeetingCallObservation::scan(candidate, 75, {}, budget(), ax);
        for (const auto &o : result)
            QVERIFY(!o.surfaceMissing);
    }

    // Chromium draws an installed web app's window in the browser's own process, without tabs.
    void web_app_window_in_the_browser_process()
    {
        FakeAXTree ax;
        const int leave = ax.add(QStringLiteral("AXButton"), {}, titled(QStringLiteral("Leave call")));
        const int call =
            ax.add(QStringLiteral("AXWebArea"), {leave}, page(QStringLiteral("https://meet.google.com/abc-defg-hij")));
        const int callTab =
            ax.add(QStringLiteral("AXTab"), {}, {{QStringLiteral("AXValue"), FakeAXTree::boolean(true)}});
        const int otherTab =
            ax.add(QStringLiteral("AXTab"), {}, {{QStringLiteral("AXValue"), FakeAXTree::boolean(false)}});
        const int strip = ax.add(QStringLiteral("AXTabGroup"), {callTab, otherTab});
        const int browserWindow = ax.add(QStringLiteral("AXWindow"), {strip, call});
        const int appPage = ax.add(QStringLiteral("AXWebArea"), {}, page(QStringLiteral("https://music.example.com/")));
        const int appWindow = ax.add(QStringLiteral("AXWindow"), {ax.add(QStringLiteral("AXGroup"), {appPage})});
        ax.setWindows(80, {browserWindow, appWindow});

        auto candidate = candidateOf("chromium", Kind::Browser, Service::Browser);
        const auto first = MeetingCallObservation::scan(candidate, 80, {}, budget(), ax);
        QCOMPARE(first.size(), 2);
        for (const auto &o : first) {
            QVERIFY(o.candidate.surface && o.candidate.surface->complete);
            if (o.state == State::Active) {
                candidate = o.candidate; // the call's tab
                QCOMPARE(o.candidate.surface->tab, elementKey(80, ax.element(callTab)));
            } else {
                QCOMPARE(o.candidate.surface->tab, std::nullopt);
                QCOMPARE(o.candidate.surface->window, elementKey(80, ax.element(appWindow)));
            }
        }

        // The call's tab closes while the web app stays open: its end is seen.
        ax.node(strip).children = {otherTab};
        ax.node(otherTab).attributes[QStringLiteral("AXValue")] = FakeAXTree::boolean(true);
        ax.node(browserWindow).children = {strip};
        ax.markGone(callTab);
        auto result = MeetingCallObservation::scan(candidate, 80, {}, budget(), ax);
        QCOMPARE(result.size(), 1);
        QVERIFY(result.first().surfaceMissing);

        // A tab-less window that was not read in full is no web app's: no end can be told.
        ax.node(appWindow).children << ax.add(QStringLiteral("AXGroup"), {},
                                              {{QStringLiteral("AXHidden"), FakeAXTree::boolean(true)}});
        result = MeetingCallObservation::scan(candidate, 80, {}, budget(), ax);
        QVERIFY(!result.first().surfaceMissing);
        QVERIFY(!result.first().candidate.surface || !result.first().candidate.surface->complete);
    }

    void web_app_processes()
    {
        const QList<RunningApplication> running{
            {QStringLiteral("chromium"), 10},
            {QStringLiteral("brave-browser"), 20},
            {QStringLiteral("Chromium.app.crx_kjgfgldnnfoeklkmfkjfagphfepbbdan"), 11},
            {QStringLiteral("brave-browser.app.crx_kjgfgldnnfoeklkmfkjfagphfepbbdan"), 21}};
        QCOMPARE(webAppProcessIDs(QStringLiteral("chromium"), running), QList<qint32>{11});
        QCOMPARE(webAppProcessIDs(QStringLiteral("brave-browser"), running), QList<qint32>{21});
        QCOMPARE(webAppProcessIDs(QStringLiteral("firefox"), running), QList<qint32>{});
        const auto found = MeetingCallObservation::processes(QStringLiteral("chromium"), 0, running);
        QCOMPARE(found.pid, 10);
        QCOMPARE(found.otherPIDs, QList<qint32>{11});
    }

    void selection()
    {
        auto observed = [](const char *code, State state, const char *context, Service service = Service::Meet) {
            MeetingCallObservation o;
            o.candidate = candidateOf("chromium", Kind::Browser, service);
            if (code)
                o.candidate.code = QString::fromLatin1(code);
            o.state = state;
            o.isComplete = true;
            o.contextID = QString::fromLatin1(context);
            o.mainPID = 60;
            return o;
        };
        // A Zoom candidate never takes a Teams observation.
        auto zoom = candidateOf("zoom", Kind::Conferencing, Service::Zoom);
        auto result = MeetingCallObservation::select({observed(nullptr, State::Active, "1:1:1", Service::Teams)}, zoom, 9);
        QCOMPARE(result.state, State::Unknown);
        QCOMPARE(result.mainPID, 9);

        // The remembered context wins.
        auto withContext = candidateOf("chromium", Kind::Browser, Service::Browser);
        withContext.contextID = QStringLiteral("1:1:2");
        result = MeetingCallObservation::select({observed(nullptr, State::Unknown, "1:1:1"), observed(nullptr, State::NotJoined, "1:1:2")},
                                                withContext, 60);
        QCOMPARE(result.contextID, QStringLiteral("1:1:2"));

        // An incomplete single active page of a code-less browser candidate is not trusted.
        auto lone = observed(nullptr, State::Active, "1:1:3");
        lone.isComplete = false;
        result = MeetingCallObservation::select({lone}, candidateOf("chromium", Kind::Browser, Service::Browser), 60);
        QCOMPARE(result.state, State::Unknown);
        QVERIFY(!result.isComplete);
    }

    // The selection's code and surface tests, and the ambiguous passes that fall back to the
    // candidate's own unknown observation.
    void selectionByCodeAndSurface()
    {
        const auto meet = [](const char *code, State state, const char *tab) {
            MeetingCallObservation o;
            o.candidate = candidateOf("chromium", Kind::Browser, Service::Browser);
            o.candidate.webProvider = Service::Meet;
            if (code)
                o.candidate.code = QString::fromLatin1(code);
            if (tab) {
                MeetingCallSurface surface;
                surface.window = QStringLiteral("w1");
                surface.tab = QString::fromLatin1(tab);
                o.candidate.surface = surface;
            }
            o.state = state;
            o.isComplete = true;
            o.mainPID = 60;
            return o;
        };
        MeetingCandidate coded = candidateOf("chromium", Kind::Browser, Service::Browser);
        coded.webProvider = Service::Meet;
        coded.code = QStringLiteral("abc-defg-hij");
        // Two active Meet pages: the one with the candidate's code is the result.
        auto result = MeetingCallObservation::select(
            {meet("abc-defg-hij", State::Active, nullptr), meet("xyz-wxyz-xyz", State::Active, nullptr)}, coded, 60);
        QCOMPARE(result.state, State::Active);
        QCOMPARE(result.candidate.code, QStringLiteral("abc-defg-hij"));

        // The page dropped its code after the call ended: only an ended page on the remembered
        // tab stands for it.
        MeetingCandidate remembered = coded;
        MeetingCallSurface tab;
        tab.window = QStringLiteral("w1");
        tab.tab = QStringLiteral("t1");
        remembered.surface = tab;
        result = MeetingCallObservation::select({meet(nullptr, State::Ended, "t1")}, remembered, 60);
        QCOMPARE(result.state, State::Ended);
        for (const auto &other : {meet(nullptr, State::Ended, "t2"), meet(nullptr, State::Active, "t1")}) {
            result = MeetingCallObservation::select({other}, remembered, 60);
            QCOMPARE(result.state, State::Unknown);
            QCOMPARE(result.candidate, remembered);
        }

        // Two active calls of the candidate's service and no context: its own unknown
        // observation, complete only when the whole pass was.
        MeetingCandidate plain = candidateOf("chromium", Kind::Browser, Service::Browser);
        plain.webProvider = Service::Meet;
        auto second = meet("xyz-wxyz-xyz", State::Active, nullptr);
        result = MeetingCallObservation::select({meet("abc-defg-hij", State::Active, nullptr), second}, plain, 7);
        QCOMPARE(result.state, State::Unknown);
        QVERIFY(result.isComplete);
        QCOMPARE(result.mainPID, 7);
        second.isComplete = false;
        result = MeetingCallObservation::select({meet("abc-defg-hij", State::Active, nullptr), second}, plain, 7);
        QVERIFY(!result.isComplete);
    }

    // A candidate that remembers a context no observation carries any more: the one call left
    // that is plainly it (its surface active or ended; without a surface, active with the
    // candidate's code in the candidate's process), else its own unknown observation under that
    // context.
    void selectionOfARememberedContext_data()
    {
        QTest::addColumn<bool>("surface");
        QTest::addColumn<bool>("coded");
        QTest::addColumn<QList<int>>("observedPIDs"); // one active Zoom call each
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("observedTab");
        QTest::addColumn<bool>("taken");
        const QList<int> one{60};
        QTest::newRow("coded, its process") << false << true << one << int(State::Active) << "" << true;
        QTest::newRow("coded, another process") << false << true << QList<int>{61} << int(State::Active) << "" << false;
        QTest::newRow("coded, two calls") << false << true << QList<int>{60, 60} << int(State::Active) << "" << false;
        QTest::newRow("coded, not active") << false << true << one << int(State::NotJoined) << "" << false;
        QTest::newRow("no code, no surface") << false << false << one << int(State::Active) << "" << false;
        QTest::newRow("its tab, ended") << true << false << one << int(State::Ended) << "t1" << true;
        QTest::newRow("its tab, active") << true << false << one << int(State::Active) << "t1" << true;
        QTest::newRow("its tab, unknown") << true << false << one << int(State::Unknown) << "t1" << false;
        QTest::newRow("another tab") << true << false << one << int(State::Active) << "t2" << false;
    }
    void selectionOfARememberedContext()
    {
        QFETCH(bool, surface);
        QFETCH(bool, coded);
        QFETCH(QList<int>, observedPIDs);
        QFETCH(int, state);
        QFETCH(QString, observedTab);
        QFETCH(bool, taken);
        const auto tabSurface = [](const QString &tab) {
            MeetingCallSurface s;
            s.window = QStringLiteral("w1");
            s.tab = tab;
            return s;
        };
        MeetingCandidate candidate = candidateOf("zoom", Kind::Conferencing, Service::Zoom);
        candidate.contextID = QStringLiteral("60:1:1");
        candidate.mainPID = 60;
        if (coded)
            candidate.code = QStringLiteral("123456789");
        if (surface)
            candidate.surface = tabSurface(QStringLiteral("t1"));
        QList<MeetingCallObservation> observations;
        for (int i = 0; i < observedPIDs.size(); ++i) {
            MeetingCallObservation o;
            o.candidate = candidate;
            o.candidate.contextID = QStringLiteral("60:2:%1").arg(i);
            if (surface)
                o.candidate.surface = tabSurface(observedTab);
            o.candidate.mainPID = observedPIDs.at(i);
            o.state = State(state);
            o.isComplete = true;
            o.mainPID = observedPIDs.at(i);
            o.contextID = o.candidate.contextID;
            observations << o;
        }
        const auto result = MeetingCallObservation::select(observations, candidate, 60);
        if (taken) {
            QCOMPARE(result.contextID, observations.first().contextID);
            QCOMPARE(int(result.state), state);
        } else {
            QCOMPARE(result.state, State::Unknown);
            QCOMPARE(result.contextID, candidate.contextID);
            QCOMPARE(result.candidate, candidate);
        }
    }

    void hostServices_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<Service>>("service");
        const std::optional<Service> none;
        QTest::newRow("meet") << "https://meet.google.com/landing" << std::optional(Service::Meet);
        QTest::newRow("teams work") << "https://teams.microsoft.com/v2/" << std::optional(Service::Teams);
        QTest::newRow("teams home") << "https://teams.live.com/" << std::optional(Service::Teams);
        QTest::newRow("teams cloud") << "https://TEAMS.cloud.microsoft/" << std::optional(Service::Teams);
        QTest::newRow("teams cloud subdomain") << "https://gov.teams.cloud.microsoft/" << std::optional(Service::Teams);
        // Outlook and the Microsoft 365 pages share the cloud domain but hold no calls.
        QTest::newRow("outlook") << "https://outlook.cloud.microsoft/mail/" << none;
        QTest::newRow("microsoft 365") << "https://m365.cloud.microsoft/" << none;
        QTest::newRow("look-alike") << "https://fakteams.cloud.microsoft/" << none;
        QTest::newRow("not https") << "http://meet.google.com/abc-defg-hij" << none;
        QTest::newRow("with a user") << "https://someone:secret@meet.google.com/abc-defg-hij" << none;
    }

    void hostServices()
    {
        QFETCH(QString, url);
        QFETCH(std::optional<Service>, service);
        QCOMPARE(hostService(QUrl(url)), service);
    }

    void surfaceCandidates()
    {
        const auto base = candidateOf("chromium", Kind::Browser, Service::Browser);
        auto c = surfaceCandidate(base, std::nullopt, QUrl(QStringLiteral("https://v.ringcentral.com/join/123")), std::nullopt);
        QVERIFY(c.service == Service::Browser && c.webProvider == Service::RingCentral && c.code == QStringLiteral("123"));
        c = surfaceCandidate(base, std::nullopt, QUrl(QStringLiteral("https://zoom.us/wc/123456789/join")), std::nullopt);
        QCOMPARE(c.service, Service::Zoom);
        c = surfaceCandidate(base, std::nullopt, QUrl(QStringLiteral("https://teams.microsoft.com/calendar")), std::nullopt);
        QVERIFY(c.service == Service::Teams && !c.code);
        const QString room(43, u'r');
        const auto talk = surfaceCandidate(base, std::nullopt, QUrl(QStringLiteral("https://talk.brave.com/") + room), std::nullopt);
        QCOMPARE(talk.webProvider, Service::BraveTalk);
        c = surfaceCandidate(base, talk, QUrl(QStringLiteral("https://8x8.vc/some/frame")), std::nullopt);
        QVERIFY(c.webProvider == Service::BraveTalk && c.code == room);
        c = surfaceCandidate(base, std::nullopt, std::nullopt, QStringLiteral("Meet - abc-defg-hij"));
        QVERIFY(c.service == Service::Meet && c.code == QStringLiteral("abc-defg-hij"));
    }

    void closure_runs()
    {
        MeetingCallObservation gone;
        gone.isComplete = true;
        gone.surfaceMissing = true;
        gone.candidate.surface = MeetingCallSurface{QStringLiteral("1:2"), std::nullopt, {}, {}, true, std::nullopt};
        MeetingCallClosure closure;
        QVERIFY(!closure.update(gone, 0));
        QVERIFY(!closure.update(gone, 0.4));
        QVERIFY(!closure.update(gone, 0.8));
        QVERIFY(closure.update(gone, 1.2));
        QVERIFY(closure.update(gone, 7.2)); // exactly 6 s later: the run goes on

        MeetingCallClosure gaps;
        QVERIFY(!gaps.update(gone, 0));
        QVERIFY(!gaps.update(gone, 7)); // more than 6 s apart: a new run each time
        QVERIFY(!gaps.update(gone, 14));
        QVERIFY(!gaps.update(gone, 13.5)); // a clock set back restarts the run

        MeetingCallObservation other = gone;
        other.candidate.surface->complete = false;
        MeetingCallClosure changing;
        QVERIFY(!changing.update(gone, 0));
        QVERIFY(!changing.update(other, 2)); // another surface restarts
        MeetingCallObservation present = gone;
        present.surfaceMissing = false;
        QVERIFY(!changing.update(present, 3));
        QCOMPARE(changing, MeetingCallClosure{});
    }
};

QTEST_GUILESS_MAIN(tst_MeetingCallObservation)
#include "tst_MeetingCallObservation.moc"
