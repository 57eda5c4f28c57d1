#include "meetings/detection/CallWindowOwners.h"

#include <QTest>

using namespace qh;

using Owners = QList<RunningApplication>;
using Accessible = QList<AccessibleWindowOwner>;
Q_DECLARE_METATYPE(Owners)
Q_DECLARE_METATYPE(Accessible)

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
};

QTEST_GUILESS_MAIN(tst_CallWindowOwners)
#include "tst_CallWindowOwners.moc"
