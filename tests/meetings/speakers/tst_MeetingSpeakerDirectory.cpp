#include "core/Clock.h"
#include "meetings/speakers/MeetingManualSpeakerBinding.h"
#include "meetings/speakers/MeetingSpeakerDirectory.h"
#include "platform/atspi/AtspiSpeakerTree.h"

#include "StandinCallWindow.h"

#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

using namespace qh;
using qh::test::zoomCall;

namespace {

const QUuid kAnn = QUuid::fromString(QLatin1String("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
const QUuid kBob = QUuid::fromString(QLatin1String("0A0B0C0D-0000-4000-8000-000000000001"));
const QUuid kTwin1 = QUuid::createUuid();
const QUuid kTwin2 = QUuid::createUuid();

MeetingSpeakerDirectory directory()
{
    return MeetingSpeakerDirectory({{kAnn, QStringLiteral("Ann  Lee"), QStringLiteral("ann@example.org")},
                                    {kBob, QStringLiteral("Bob Stone"), std::nullopt},
                                    {kTwin1, QStringLiteral("Sam"), std::nullopt},
                                    {kTwin2, QStringLiteral("sam"), std::nullopt}});
}

// The Meet call "abc-defg-hij" in Chrome, on the page element `page` of a MemoryTree.
MeetingSpeakerCall meetCall(int page)
{
    MeetingSpeakerCall call;
    call.bundleID = QStringLiteral("google-chrome");
    call.service = MeetingService::Browser;
    call.webProvider = MeetingService::Meet;
    call.code = QStringLiteral("abc-defg-hij");
    call.mainPID = 42;
    call.contextID = QStringLiteral("42:1:") + QString::number(page + 1);
    call.confirmedActive = true;
    return call;
}

// A call window's tree held in memory: element n hashes to n + 1, so the window is "1" and the
// elements after it follow in the order they were added.
class MemoryTree : public SpeakerAXTree {
public:
    struct Node {
        QString role;
        QString title;
        QString description;
        QStringList classes;
        QString url;
        std::vector<int> children;
    };
    std::vector<Node> nodes;
    // Told of each element whose attributes are read, by its index.
    std::function<void(int)> onBasics;

    int add(Node node, int parent = -1)
    {
        nodes.push_back(std::move(node));
        const int at = int(nodes.size()) - 1;
        if (parent >= 0)
            nodes[size_t(parent)].children.push_back(at);
        return at;
    }

    std::optional<AXElement> application(qint32, double) override { return element(-1); }
    Value windows(const AXElement &, double) override { return Value{.elements = std::vector<AXElement>{element(0)}}; }
    quint64 hash(const AXElement &e) const override { return quint64(e.hash()); }
    std::array<Value, 5> basics(const AXElement &e, double) override
    {
        if (onBasics)
            onBasics(static_cast<const Handle *>(e.handle())->index);
        const Node &n = node(e);
        std::array<Value, 5> values;
        values[0].text = n.role;
        values[1].error = values[2].error = values[3].error = AXErrorCode::NoValue;
        values[4].texts = n.classes;
        return values;
    }
    std::array<Value, 2> texts(const AXElement &e, double) override
    {
        const Node &n = node(e);
        return {Value{.text = n.title}, Value{.text = n.description}};
    }
    Value url(const AXElement &e, double) override { return Value{.text = node(e).url}; }
    Value children(const AXElement &e, double) override
    {
        std::vector<AXElement> list;
        for (const int child : node(e).children)
            list.push_back(element(child));
        return Value{.elements = list};
    }

private:
    struct Handle : AXElementHandle {
        explicit Handle(int at) : index(at) {}
        int index;
        bool equals(const AXElementHandle &other) const override { return static_cast<const Handle &>(other).index == index; }
        std::size_t hash() const override { return std::size_t(index + 1); }
    };
    static AXElement element(int at) { return AXElement(std::make_shared<Handle>(at)); }
    const Node &node(const AXElement &e) const { return nodes[size_t(static_cast<const Handle *>(e.handle())->index)]; }
};

} // namespace

class tst_MeetingSpeakerDirectory : public QObject {
    Q_OBJECT
private:
    std::vector<std::unique_ptr<QProcess>> m_calls;

    // Starts a stand-in call window; its process id, or -1.
    qint32 startCall(const QStringList &tiles)
    {
        QStringList arguments;
        for (const QString &tile : tiles)
            arguments << QStringLiteral("--tile") << tile;
        m_calls.push_back(std::make_unique<QProcess>());
        return test::startStandinCall(*m_calls.back(), arguments);
    }

    // The call as detection reports it: the window's context for this process.
    std::optional<MeetingSpeakerCall> callOf(AtspiSpeakerTree &tree, qint32 pid)
    {
        const auto context = test::standinCallContext(tree, pid);
        if (!context)
            return std::nullopt;
        return zoomCall(pid, *context);
    }

    // Reads until the walk sees the tiles (AT-SPI fills the tree a little after the window shows).
    MeetingSpeakerDirectory::Reading read(AtspiSpeakerTree &tree, const MeetingSpeakerCall &call, int tiles)
    {
        MeetingSpeakerDirectory::Reading reading;
        (void)QTest::qWaitFor([&] {
            reading = MeetingSpeakerDirectory::activeSpeaker(call, directory(), [](qint32) { return QStringLiteral("zoom"); }, tree);
            return reading.tiles >= tiles;
        }, 15000);
        return reading;
    }

private Q_SLOTS:
    void cleanup()
    {
        for (auto &p : m_calls) {
            p->kill();
            p->waitForFinished(5000);
        }
        m_calls.clear();
    }

    void names()
    {
        const auto d = directory();
        QCOMPARE(MeetingSpeakerDirectory::normalized(QStringLiteral("  Jos\u0065\u0301   Ruiz ")), QStringLiteral("jos\u00e9 ruiz"));
        QCOMPARE(d.contact(QStringLiteral("ANN LEE")), kAnn);
        QCOMPARE(d.contact(QStringLiteral("Ann\tLee")), kAnn);
        QCOMPARE(d.contact(QStringLiteral("ann@example.org")), kAnn);
        QVERIFY(!d.contact(QStringLiteral("Sam"))); // two contacts share the name
        QVERIFY(!d.contact(QStringLiteral("Nobody")));
        QCOMPARE(d.contacts({QStringLiteral("Sam"), QStringLiteral("bob stone")}), std::vector<QUuid>{kBob});
    }

    void textReaders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");   // localised active-speaker label, "" none
        QTest::addColumn<QString>("active");  // "!" none
        QTest::addColumn<QString>("speaking"); // "!" none
        QTest::newRow("bare label") << "active speaker" << "" << "" << "";
        QTest::newRow("label and name") << "active speaker: ann lee" << "" << "ann lee" << "!";
        QTest::newRow("spanish label") << "orador activo:bob" << "" << "bob" << "!";
        QTest::newRow("localised with a slot") << "ann lee habla ahora" << "%1$@ habla ahora" << "ann lee" << "!";
        QTest::newRow("localised literal") << "sprecher" << "Sprecher" << "" << "!";
        QTest::newRow("speaking suffix") << "bob stone is speaking" << "" << "!" << "bob stone";
        QTest::newRow("bare marker") << "talking" << "" << "!" << "";
        QTest::newRow("suffix only") << " is talking" << "" << "!" << "!";
        QTest::newRow("plain name") << "ann lee" << "" << "!" << "!";
    }
    void textReaders()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(QString, active);
        QFETCH(QString, speaking);
        const auto a = MeetingSpeakerDirectory::activeSpeakerName(text, label.isEmpty() ? std::nullopt : std::optional<QString>(label));
        QCOMPARE(a.value_or(QStringLiteral("!")), active);
        QCOMPARE(MeetingSpeakerDirectory::speakingName(text).value_or(QStringLiteral("!")), speaking);
        QVERIFY(MeetingSpeakerDirectory::containsSelfLabel({QStringLiteral("x"), QStringLiteral(" You ")}));
        QVERIFY(!MeetingSpeakerDirectory::containsSelfLabel({QStringLiteral("young")}));
    }

    void rosterApps_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<int>("service");
        QTest::addColumn<bool>("withCode");
        QTest::addColumn<int>("app"); // -1 none
        QTest::newRow("zoom") << "zoom" << int(MeetingService::Zoom) << false << int(MeetingSpeakerDirectory::RosterApp::Zoom);
        QTest::newRow("teams") << "com.microsoft.teams2" << int(MeetingService::Teams) << false << int(MeetingSpeakerDirectory::RosterApp::Teams);
        QTest::newRow("meet with code") << "google-chrome" << int(MeetingService::Meet) << true << int(MeetingSpeakerDirectory::RosterApp::MeetInChrome);
        QTest::newRow("meet without code") << "google-chrome" << int(MeetingService::Meet) << false << -1;
        QTest::newRow("zoom in another app") << "firefox" << int(MeetingService::Zoom) << false << -1;
        QTest::newRow("browser") << "google-chrome" << int(MeetingService::Browser) << true << -1;
    }
    void rosterApps()
    {
        QFETCH(QString, bundle);
        QFETCH(int, service);
        QFETCH(bool, withCode);
        QFETCH(int, app);
        MeetingSpeakerCall call = zoomCall();
        call.bundleID = bundle;
        call.service = MeetingService(service);
        if (withCode)
            call.code = QStringLiteral("abc-defg-hij");
        const auto found = MeetingSpeakerDirectory::rosterApp(call);
        QCOMPARE(found ? int(*found) : -1, app);
        call.confirmedActive = false;
        QVERIFY(!MeetingSpeakerDirectory::rosterApp(call));
    }

    void manualBinding()
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        auto observe = [](const MeetingSpeakerCall &call) {
            return MeetingSpeakerObservation{call, MeetingCallState::Active, true, false};
        };
        MeetingManualSpeakerBinding binding{{42}, start, std::nullopt, std::nullopt};
        const MeetingSpeakerCall zoom = zoomCall();
        QVERIFY(!binding.candidate({observe(zoom)}, start.addSecs(7)));   // too late
        MeetingSpeakerCall other = zoomCall(43, QStringLiteral("43:1:1"));
        QVERIFY(!binding.candidate({observe(other)}, start.addSecs(2)));  // not holding audio at the start
        QVERIFY(!binding.candidate({observe(zoom), observe(other)}, start.addSecs(2))); // two calls
        auto incomplete = observe(zoom);
        incomplete.isComplete = false;
        QVERIFY(!binding.candidate({incomplete}, start.addSecs(2)));
        QVERIFY(binding.candidate({observe(zoom)}, start.addSecs(6)));    // bound at 6 s
        QVERIFY(binding.bound);
        QVERIFY(binding.candidate({observe(zoom)}, start.addSecs(600)));
        MeetingSpeakerCall otherTab = zoom;
        otherTab.contextID = QStringLiteral("42:1:2");
        QVERIFY(!binding.candidate({observe(otherTab)}, start.addSecs(601)));

        // A recording for a Meet event binds to neither Zoom nor another Meet.
        MeetingManualSpeakerBinding forEvent{{42}, start, MeetingManualSpeakerBinding::Event{MeetingService::Meet, QStringLiteral("abc-defg-hij")}, std::nullopt};
        QVERIFY(!forEvent.candidate({observe(zoom)}, start.addSecs(1)));
        MeetingSpeakerCall meet = zoom;
        meet.bundleID = QStringLiteral("google-chrome");
        meet.service = MeetingService::Browser;
        meet.webProvider = MeetingService::Meet;
        meet.code = QStringLiteral("xyz-wxyz-xyz");
        QVERIFY(!forEvent.candidate({observe(meet)}, start.addSecs(1)));
        meet.code = QStringLiteral("abc-defg-hij");
        QVERIFY(forEvent.candidate({observe(meet)}, start.addSecs(1)));
    }

    // Through AT-SPI, against a stand-in call window.
    // Google Meet in a browser: only the call's tab is read, and only while its page is the
    // call's meeting as detection names meetings.
    void meetReadsOnlyTheCallsPage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("read");
        QTest::newRow("the meeting") << "https://meet.google.com/abc-defg-hij" << true;
        QTest::newRow("the meeting with a query") << "https://meet.google.com/abc-defg-hij?authuser=0" << true;
        QTest::newRow("another meeting") << "https://meet.google.com/xyz-abcd-efg" << false;
        QTest::newRow("not https") << "http://meet.google.com/abc-defg-hij" << false;
        QTest::newRow("another host") << "https://meet.google.com.example.org/abc-defg-hij" << false;
        QTest::newRow("a page under the meeting") << "https://meet.google.com/abc-defg-hij/details" << false;
    }
    void meetReadsOnlyTheCallsPage()
    {
        QFETCH(QString, url);
        QFETCH(bool, read);
        MemoryTree tree;
        const int window = tree.add({.role = QStringLiteral("AXWindow")});
        // Another tab of the same window, on another meeting: skipped, never read.
        tree.add({.role = QStringLiteral("AXWebArea"), .url = QStringLiteral("https://meet.google.com/zzz-zzzz-zzz")}, window);
        const int page = tree.add({.role = QStringLiteral("AXWebArea"), .url = url}, window);
        const int ann = tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Ann Lee"), .classes = {QStringLiteral("oZRSLe")}}, page);
        tree.add({.role = QStringLiteral("AXGroup"), .description = QStringLiteral("speaking"), .classes = {QStringLiteral("kssMZb")}}, ann);
        tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Bob Stone"), .classes = {QStringLiteral("oZRSLe")}}, page);

        const MeetingSpeakerCall call = meetCall(page);
        const auto reading =
            MeetingSpeakerDirectory::activeSpeaker(call, directory(), [](qint32) { return QStringLiteral("google-chrome"); }, tree);
        QCOMPARE(reading.contact.value_or(QUuid()), read ? kAnn : QUuid());
    }

    // On a Meet page the tile with the speaking mark names its contact, unless it is the user's
    // own tile or a speaking text stands outside every tile: then nobody can be named for sure.
    void meetTilesNameOnlyAClearSpeaker_data()
    {
        QTest::addColumn<QString>("annDescription");
        QTest::addColumn<bool>("strayMarker");
        QTest::addColumn<bool>("named");
        QTest::newRow("the speaking tile") << QString() << false << true;
        QTest::newRow("the user's own tile") << QStringLiteral("You") << false << false;
        QTest::newRow("a speaking text outside the tiles") << QString() << true << false;
    }
    void meetTilesNameOnlyAClearSpeaker()
    {
        QFETCH(QString, annDescription);
        QFETCH(bool, strayMarker);
        QFETCH(bool, named);
        MemoryTree tree;
        const int window = tree.add({.role = QStringLiteral("AXWindow")});
        const int page = tree.add({.role = QStringLiteral("AXWebArea"), .url = QStringLiteral("https://meet.google.com/abc-defg-hij")}, window);
        const int ann = tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Ann Lee"), .description = annDescription,
                                  .classes = {QStringLiteral("oZRSLe")}},
                                 page);
        tree.add({.role = QStringLiteral("AXGroup"), .description = QStringLiteral("speaking"), .classes = {QStringLiteral("kssMZb")}}, ann);
        tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Bob Stone"), .classes = {QStringLiteral("oZRSLe")}}, page);
        if (strayMarker)
            tree.add({.role = QStringLiteral("AXGroup"), .description = QStringLiteral("Bob Stone is speaking"),
                      .classes = {QStringLiteral("kssMZb")}},
                     page);

        const MeetingSpeakerCall call = meetCall(page);
        const auto reading =
            MeetingSpeakerDirectory::activeSpeaker(call, directory(), [](qint32) { return QStringLiteral("google-chrome"); }, tree);
        QCOMPARE(reading.contact.value_or(QUuid()), named ? kAnn : QUuid());
    }

    // In Zoom the active-speaker label names the speaker in an element's description; the same
    // text as its title names nobody.
    void zoomNamesTheSpeakerFromTheDescription_data()
    {
        QTest::addColumn<bool>("inTitle");
        QTest::newRow("in the description") << false;
        QTest::newRow("in the title") << true;
    }
    void zoomNamesTheSpeakerFromTheDescription()
    {
        QFETCH(bool, inTitle);
        MemoryTree tree;
        const int window = tree.add({.role = QStringLiteral("AXWindow")});
        const int ann = tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Ann Lee")}, window);
        const QString label = QStringLiteral("Active speaker: Ann Lee");
        tree.add({.role = QStringLiteral("AXGroup"), .title = inTitle ? label : QString(), .description = inTitle ? QString() : label}, ann);
        tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Bob Stone")}, window);
        const MeetingSpeakerCall call = zoomCall(42, QStringLiteral("42:1:1"));
        const auto reading = MeetingSpeakerDirectory::activeSpeaker(call, directory(), [](qint32) { return QStringLiteral("zoom"); }, tree);
        QCOMPARE(reading.contact.value_or(QUuid()), inTitle ? QUuid() : kAnn);
    }

    // A Zoom tile whose title is too long to be a name still starts a tile of its own, one that
    // names nobody: its active-speaker label then gives no answer.
    void aZoomTileWithALongTitleNamesNobody()
    {
        MemoryTree tree;
        const int window = tree.add({.role = QStringLiteral("AXWindow")});
        tree.add({.role = QStringLiteral("AXGroup"), .title = QString(181, u'x'),
                  .description = QStringLiteral("Active speaker: Ann Lee")},
                 window);
        tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Bob Stone")}, window);
        const MeetingSpeakerCall call = zoomCall(42, QStringLiteral("42:1:1"));
        const auto reading = MeetingSpeakerDirectory::activeSpeaker(call, directory(), [](qint32) { return QStringLiteral("zoom"); }, tree);
        QCOMPARE(reading.contact, std::optional<QUuid>());
        QCOMPARE(reading.tiles, 2);
    }

    // A read nobody wants any more (the recording stopped) ends at its next element with no
    // answer, not at the end of its budget: the call scans wait on the same executor.
    void aCancelledReadEndsWithoutAnAnswer_data()
    {
        QTest::addColumn<int>("cancelAt"); // the element whose reading cancels; -1 never
        QTest::addColumn<bool>("named");
        QTest::newRow("not cancelled") << -1 << true;
        QTest::newRow("cancelled before the walk") << 0 << false;
        QTest::newRow("cancelled on the first tile") << 2 << false;
    }
    void aCancelledReadEndsWithoutAnAnswer()
    {
        QFETCH(int, cancelAt);
        QFETCH(bool, named);
        CancellationSource source;
        if (cancelAt == 0)
            source.cancel();
        MemoryTree tree;
        tree.onBasics = [&source, cancelAt](int at) {
            if (at == cancelAt)
                source.cancel();
        };
        const int window = tree.add({.role = QStringLiteral("AXWindow")});
        const int page = tree.add({.role = QStringLiteral("AXWebArea"), .url = QStringLiteral("https://meet.google.com/abc-defg-hij")}, window);
        const int ann = tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Ann Lee"), .classes = {QStringLiteral("oZRSLe")}}, page);
        tree.add({.role = QStringLiteral("AXGroup"), .description = QStringLiteral("speaking"), .classes = {QStringLiteral("kssMZb")}}, ann);
        tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Bob Stone"), .classes = {QStringLiteral("oZRSLe")}}, page);

        const MeetingSpeakerCall call = meetCall(page);
        const auto reading = MeetingSpeakerDirectory::activeSpeaker(
            call, directory(), [](qint32) { return QStringLiteral("google-chrome"); }, tree, std::nullopt, source.token());
        QCOMPARE(reading.contact.value_or(QUuid()), named ? kAnn : QUuid());
        // Cancelled on Ann's tile, the walk reads nothing after it (the window, the page, the tile).
        if (cancelAt == 2)
            QCOMPARE(reading.processed, 3);
    }

    // The budget runs on the clock the read is given, the boot clock in the application: a read
    // the machine slept through, or that the call application held past 0.55 s, ends with no
    // answer at its next element.
    void aReadPastItsDeadlineEndsWithoutAnAnswer_data()
    {
        QTest::addColumn<int>("stallAt"); // the element whose reading takes the time; -1 none
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("named");
        QTest::newRow("in time") << -1 << 0 << true;
        QTest::newRow("a slow element within the budget") << 2 << 400 << true;
        QTest::newRow("asleep on the first tile") << 2 << 60'000 << false;
        QTest::newRow("just past the budget") << 1 << 545 << false;
    }
    void aReadPastItsDeadlineEndsWithoutAnAnswer()
    {
        QFETCH(int, stallAt);
        QFETCH(int, stallMs);
        QFETCH(bool, named);
        ManualClock clock;
        MemoryTree tree;
        tree.onBasics = [&clock, stallAt, stallMs](int at) {
            if (at == stallAt)
                clock.advance(std::chrono::milliseconds(stallMs));
        };
        const int window = tree.add({.role = QStringLiteral("AXWindow")});
        const int page = tree.add({.role = QStringLiteral("AXWebArea"), .url = QStringLiteral("https://meet.google.com/abc-defg-hij")}, window);
        const int ann = tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Ann Lee"), .classes = {QStringLiteral("oZRSLe")}}, page);
        tree.add({.role = QStringLiteral("AXGroup"), .description = QStringLiteral("speaking"), .classes = {QStringLiteral("kssMZb")}}, ann);
        tree.add({.role = QStringLiteral("AXGroup"), .title = QStringLiteral("Bob Stone"), .classes = {QStringLiteral("oZRSLe")}}, page);

        const MeetingSpeakerCall call = meetCall(page);
        const auto reading = MeetingSpeakerDirectory::activeSpeaker(
            call, directory(), [](qint32) { return QStringLiteral("google-chrome"); }, tree, std::nullopt, {}, clock);
        QCOMPARE(reading.contact.value_or(QUuid()), named ? kAnn : QUuid());
        if (stallAt == 2 && !named)
            QCOMPARE(reading.processed, 3); // nothing read after the tile it slept on
    }

    void activeSpeakerFromTiles_data()
    {
        QTest::addColumn<QStringList>("tiles");
        QTest::addColumn<QString>("speaker"); // "" none
        QTest::newRow("one active tile") << QStringList{"Ann Lee:active", "Bob Stone"} << "ann";
        QTest::newRow("two active tiles") << QStringList{"Ann Lee:active", "Bob Stone:active"} << "";
        QTest::newRow("unknown name") << QStringList{"Zed Unknown:active", "Bob Stone"} << "";
        QTest::newRow("shared name") << QStringList{"Sam:active", "Bob Stone"} << "";
        // Which of the two tiles speaks cannot be told: the same contact on both.
        QTest::newRow("one contact on two tiles") << QStringList{"Ann Lee:active", "Ann Lee", "Bob Stone"} << "";
        QTest::newRow("a tile named by e-mail") << QStringList{"ann@example.org:active", "Bob Stone"} << "ann";
    }
    void activeSpeakerFromTiles()
    {
        QFETCH(QStringList, tiles);
        QFETCH(QString, speaker);
        const qint32 pid = startCall(tiles);
        QVERIFY2(pid > 0, "the stand-in call window did not start");
        AtspiSpeakerTree tree;
        const auto call = callOf(tree, pid);
        QVERIFY2(call, "the stand-in call window is not on the accessibility bus");
        const auto reading = read(tree, *call, int(tiles.size()));
        QVERIFY2(reading.tiles >= int(tiles.size()), qPrintable(QString::number(reading.tiles)));
        QCOMPARE(reading.contact.value_or(QUuid()), speaker.isEmpty() ? QUuid() : kAnn);
        // The process must be the call application's.
        QVERIFY(!MeetingSpeakerDirectory::activeSpeaker(*call, directory(), [](qint32) { return QStringLiteral("firefox"); }, tree).contact);
    }
};

QTEST_MAIN(tst_MeetingSpeakerDirectory)
#include "tst_MeetingSpeakerDirectory.moc"
