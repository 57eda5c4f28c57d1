#include "meetings/detection/CallWindowOwners.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace qh;

using Owners = QList<RunningApplication>;
using Accessible = QList<AccessibleWindowOwner>;
using Windows = QList<WindowOwner>;
Q_DECLARE_METATYPE(Owners)
Q_DECLARE_METATYPE(Accessible)
Q_DECLARE_METATYPE(Windows)

class tst_CallWindowOwners : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void merges_data()
    {
        QTest::addColumn<Owners>("x11");
        QTest::addColumn<Accessible>("accessible");
        QTest::addColumn<Owners>("expected");
        const RunningApplication zoomX11{QStringLiteral("zoom"), 10};
        QTest::newRow("X11 only") << Owners{zoomX11} << Accessible{} << Owners{zoomX11};
        // A Wayland-native call window: only the accessibility bus sees it.
        QTest::newRow("Wayland client by its name")
            << Owners{zoomX11} << Accessible{{40, QStringLiteral("ringcentral"), QStringLiteral("rc-bin")}}
            << Owners{zoomX11, {QStringLiteral("ringcentral"), 40}};
        QTest::newRow("by its executable when the name is not an id")
            << Owners{} << Accessible{{40, QStringLiteral("Video Chat"), QStringLiteral("ringcentral")}}
            << Owners{{QStringLiteral("ringcentral"), 40}};
        // An XWayland application is on both lists: its X11 id wins, and it is there once.
        QTest::newRow("X11 owner also on the bus")
            << Owners{zoomX11} << Accessible{{10, QStringLiteral("Zoom Meetings"), QStringLiteral("zoom")}}
            << Owners{zoomX11};
        QTest::newRow("one process, two bus entries")
            << Owners{} << Accessible{{40, QStringLiteral("ringcentral"), {}}, {40, QStringLiteral("other"), {}}}
            << Owners{{QStringLiteral("ringcentral"), 40}};
        QTest::newRow("no process or no name")
            << Owners{} << Accessible{{0, QStringLiteral("ringcentral"), {}}, {41, {}, {}}} << Owners{};
        QTest::newRow("unknown application keeps its name")
            << Owners{} << Accessible{{42, QStringLiteral("gedit"), QStringLiteral("gedit")}}
            << Owners{{QStringLiteral("gedit"), 42}};
    }
    void merges()
    {
        QFETCH(Owners, x11);
        QFETCH(Accessible, accessible);
        QFETCH(Owners, expected);
        QCOMPARE(callWindowOwners(x11, accessible), expected);
    }

    void windowsApplications_data()
    {
        QTest::addColumn<Windows>("windows");
        QTest::addColumn<Owners>("expected");
        const QString chrome = QStringLiteral("Google-chrome");
        const QString meet = QStringLiteral("crx_kjgfgldnnfoeklkmfkjfagphfepbbdan");
        QTest::newRow("one per id and process")
            << Windows{{chrome, {}, 5}, {chrome, {}, 5}, {QStringLiteral("zoom"), {}, 6}}
            << Owners{{chrome, 5}, {QStringLiteral("zoom"), 6}};
        // Opened before any browser window, the web app still names its process as the browser.
        QTest::newRow("a web app's window is its browser's")
            << Windows{{chrome, meet, 5}, {chrome, {}, 5}}
            << Owners{{chrome, 5}, {chrome + QStringLiteral(".app.") + meet, 5}};
        QTest::newRow("without its id or process") << Windows{{{}, {}, 7}, {chrome, {}, 0}} << Owners{};
    }
    void windowsApplications()
    {
        QFETCH(Windows, windows);
        QFETCH(Owners, expected);
        QCOMPARE(windowApplications(windows), expected);
    }

    // An application that does not answer holds up the reading, never a caller.
    void feed_never_waits_for_a_reading()
    {
        ManualClock clock;
        std::atomic<bool> release{false};
        std::atomic<int> readings{0};
        std::atomic<bool> timeLimited{false};
        const Accessible bus{{40, QStringLiteral("ringcentral"), {}}};
        AccessibleWindowOwnersFeed feed(
            [&](const AXReadBudget &budget) {
                timeLimited = budget.nextCallTimeout() == 0.25f;
                // Waits for the test, within a bound so that a caller wrongly waiting here is seen.
                for (int i = 0; i < 10000 && !release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++readings;
                return bus;
            },
            clock);
        QCOMPARE(feed.owners(), Accessible{});
        QCOMPARE(readings.load(), 0); // answered while the reading was still under way
        release = true;
        QTRY_COMPARE(feed.owners(), bus);
        QVERIFY(timeLimited);
        QCOMPARE(readings.load(), 1);

        // Read again once the last reading is old enough.
        clock.advance(std::chrono::seconds(2));
        QCOMPARE(feed.owners(), bus);
        QTRY_COMPARE(readings.load(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_CallWindowOwners)
#include "tst_CallWindowOwners.moc"
