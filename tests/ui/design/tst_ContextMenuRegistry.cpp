/*
 * Checks which region a point belongs to and how the registry turns that answer into a presented
 * menu, with no window involved. The resolver is fed tables of regions directly, while the
 * registry gets a recording presenter through setPopovers. Callbacks of the entries and of the
 * presenter write to one shared log, so the tests can compare their order as well as their number.
 * Entry frames and clicked points share one coordinate space; the presented point is relative to
 * the origin of the host frame.
 */
#include "ui/design/overlays/QHContextMenuRegistry.h"

#include <QTest>

using namespace qh;
using Region = QHContextMenuResolver::Region;

namespace {

// Stands in for the window's popover centre: one menu at a time, the replaced one's onDismiss
// first.
class FakePopovers final : public QHMenuPresenter {
public:
    // Grows with every presentation: a replaced menu stays in the list and only dismissMenu takes
    // one out. The size therefore counts presentations, and right after one the last element is
    // the open menu.
    QList<QHMenuPresentation> shown;
    // Borrowed and optional: a null log records nothing, and a list that is set must outlive the
    // presenter's use.
    QStringList *log = nullptr;

    void presentMenu(const QHMenuPresentation &menu) override
    {
        // Only the last menu is told, since the ones before it heard of their end when they were
        // replaced.
        if (!shown.isEmpty() && shown.last().onDismiss)
            shown.last().onDismiss();
        if (log)
            *log << QStringLiteral("present");
        shown.append(menu);
    }
    void dismissMenu(const QUuid &id) override
    {
        // An id other than the last menu's is ignored, so a late dismissal of a replaced menu
        // can't close its successor.
        if (shown.isEmpty() || shown.last().id != id)
            return;
        // Taken out before its callback runs, so the callback meets a list without this menu; the
        // local copy keeps the callback alive while it runs.
        const QHMenuPresentation gone = shown.takeLast();
        if (gone.onDismiss)
            gone.onDismiss();
        // Written after onDismiss, so anything the view logs on dismissal stands before this
        // entry.
        if (log)
            *log << QStringLiteral("dismissed");
    }
};

QList<QHMenuItem> rows(const QString &title)
{
    // The title fills the first two fields, and the tests recognise a menu by reading it back
    // through id().
    return {QHMenuItem{QHMenuItem::Action{title, title, {}, {}, {}, false, true, {}}}};
}

// Region names are their ids' first byte, so tables stay readable.
QUuid idOf(char name)
{
    // The letter's code fills the leading 32-bit field: 'a' is 0x61, giving
    // 00000061-0000-0000-0000-000000000000. Different letters give different ids.
    return QUuid(uint(name), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

} // namespace

class tst_ContextMenuRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolve_data()
    {
        QTest::addColumn<QList<Region>>("regions");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("owner"); // region name, or empty for none

        // Fields are id, frame, layer and whether the region is an occluder. Here a has an area of
        // 10000 and b, spanning 20 to 50 both ways, one of 900.
        const Region a{idOf('a'), QRectF(0, 0, 100, 100), 0, false};
        const Region b{idOf('b'), QRectF(20, 20, 30, 30), 0, false};
        // Frames are half-open: x = 0 belongs to a, x = 100 does not, and the same goes for y.
        QTest::newRow("left/top edge inside") << QList<Region>{a} << QPointF(0, 0) << "a";
        QTest::newRow("right edge outside") << QList<Region>{a} << QPointF(100, 50) << "";
        QTest::newRow("bottom edge outside") << QList<Region>{a} << QPointF(50, 100) << "";
        // The point lies on the left edge of z, whose area of 0 would beat a's 10000 if an empty
        // frame could be hit.
        QTest::newRow("zero width never wins")
            << QList<Region>{a, {idOf('z'), QRectF(10, 10, 0, 50), 0, false}} << QPointF(10, 20) << "a";
        QTest::newRow("smaller of a layer wins") << QList<Region>{a, b} << QPointF(25, 25) << "b";
        QTest::newRow("smaller wins in any order") << QList<Region>{b, a} << QPointF(25, 25) << "b";
        QTest::newRow("only the larger") << QList<Region>{a, b} << QPointF(60, 60) << "a";
        // Both frames have an area of 100 and hold (7, 7), so only the position in the list can
        // decide.
        QTest::newRow("equal areas: first met")
            << QList<Region>{{idOf('c'), QRectF(0, 0, 10, 10), 0, false}, {idOf('d'), QRectF(5, 5, 10, 10), 0, false}}
            << QPointF(7, 7) << "c";

        // A modal: a layer-1 backdrop over the window with the modal's own region inside.
        const Region backdrop{idOf('o'), QRectF(0, 0, 800, 600), 1, true};
        const Region modal{idOf('m'), QRectF(200, 150, 400, 300), 1, false};
        const Region page{idOf('p'), QRectF(0, 0, 800, 600), 0, false};
        const Region row{idOf('r'), QRectF(0, 500, 800, 40), 0, false};
        // Page, backdrop and modal all hold the point. Layer 1 rules out the page, then the
        // modal's area of 120000 beats the backdrop's 480000.
        QTest::newRow("modal region opens") << QList<Region>{page, row, backdrop, modal} << QPointF(300, 200) << "m";
        // The row covers y from 500 to 540 and holds the point, but the backdrop is the only
        // layer-1 region there; as an occluder it yields no owner instead of letting the search go
        // down a layer.
        QTest::newRow("backdrop blocks lower layers")
            << QList<Region>{page, row, backdrop, modal} << QPointF(10, 510) << "";
        // The layer counts before the area: the layer-10 occluder wins although the modal is
        // smaller.
        QTest::newRow("coach marks block everything")
            << QList<Region>{page, modal, {idOf('t'), QRectF(0, 0, 800, 600), 10, true}} << QPointF(300, 200) << "";
        // An occluder inside a larger region of its own layer blocks only itself.
        const Region hole{idOf('h'), QRectF(40, 40, 10, 10), 0, true};
        // The hole's area of 100 beats a's 10000, and the result is no owner, not a fallback to a.
        QTest::newRow("inside a smaller occluder") << QList<Region>{a, hole} << QPointF(45, 45) << "";
        QTest::newRow("beside a smaller occluder") << QList<Region>{a, hole} << QPointF(60, 60) << "a";
        QTest::newRow("smaller region inside an occluder")
            << QList<Region>{{idOf('o'), QRectF(0, 0, 100, 100), 0, true}, b} << QPointF(25, 25) << "b";
        QTest::newRow("nothing") << QList<Region>{} << QPointF(1, 1) << "";
    }
    void resolve()
    {
        QFETCH(QList<Region>, regions);
        QFETCH(QPointF, point);
        QFETCH(QString, owner);
        const std::optional<QUuid> found = QHContextMenuResolver::resolve(regions, point);
        // No owner means an empty optional. This case must branch off first, because owner.at(0)
        // needs a character.
        if (owner.isEmpty())
            QVERIFY(!found);
        else
            QCOMPARE(found, std::optional(idOf(owner.at(0).toLatin1())));
    }

    void showMenuAtOpensTheOwnersMenu()
    {
        QStringList log;
        FakePopovers popovers;
        popovers.log = &log;
        QHContextMenuRegistry registry;
        registry.setPopovers(&popovers);
        // The origin (10, 40) is what gets subtracted from every point before it reaches the
        // presenter.
        registry.setHostFrame(QRectF(10, 40, 800, 600));

        auto first = std::make_shared<QHContextMenuRegistry::Entry>();
        first->frame = QRectF(10, 40, 400, 100);
        first->items = [] { return rows(QStringLiteral("Copy")); };
        first->onPresent = [&log] { log << QStringLiteral("first presented"); };
        first->onDismiss = [&log] { log << QStringLiteral("first dismissed"); };
        // The copy brings the callbacks along, so this entry's onDismiss also logs "first
        // dismissed". The log is compared before the second menu is replaced.
        auto second = std::make_shared<QHContextMenuRegistry::Entry>(*first);
        second->frame = QRectF(10, 140, 400, 100);
        second->items = [] { return rows(QStringLiteral("Delete")); };
        second->onPresent = [&log] { log << QStringLiteral("second presented"); };
        // Sets no items: the region owns its points but has nothing to open.
        auto empty = std::make_shared<QHContextMenuRegistry::Entry>();
        empty->frame = QRectF(10, 240, 400, 100);
        registry.addEntry(QUuid::createUuid(), first);
        const QUuid secondId = QUuid::createUuid();
        registry.addEntry(secondId, second);
        registry.addEntry(QUuid::createUuid(), empty);

        QVERIFY(registry.showMenuAt(QPointF(50, 60)));
        QCOMPARE(popovers.shown.size(), 1);
        // (50, 60) less the host origin (10, 40).
        QCOMPARE(popovers.shown[0].point, QPointF(40, 20)); // overlay space
        QCOMPARE(popovers.shown[0].items[0].id(), QStringLiteral("Copy"));

        // A second region while the first menu is open: its dismissal runs first.
        QVERIFY(registry.showMenuAt(QPointF(50, 150)));
        // onPresent follows the presenter's own "present", so a view hears of its menu only once
        // the menu is up.
        QCOMPARE(log, (QStringList{QStringLiteral("present"), QStringLiteral("first presented"),
                                   QStringLiteral("first dismissed"), QStringLiteral("present"),
                                   QStringLiteral("second presented")}));

        // Items are asked for when the menu opens: an empty list opens nothing.
        QVERIFY(!registry.showMenuAt(QPointF(50, 250)));
        QVERIFY(!registry.showMenuAt(QPointF(900, 900)));
        // Still 2: neither failed attempt reached the presenter.
        QCOMPARE(popovers.shown.size(), 2);

        // "Show Menu" opens at the region's bottom-left corner, whatever covers it.
        auto cover = std::make_shared<QHContextMenuRegistry::Entry>();
        // Holds every point used here on a higher layer, so a lookup by point finds no owner while
        // one by id is unaffected.
        cover->frame = QRectF(0, 0, 1000, 1000);
        cover->layer = 10;
        cover->isOccluder = true;
        registry.addEntry(QUuid::createUuid(), cover);
        QVERIFY(!registry.showMenuAt(QPointF(50, 150)));
        registry.showMenuFor(secondId);
        QCOMPARE(popovers.shown.size(), 3);
        // The region's bottom-left corner is (10, 240), less the origin (10, 40).
        QCOMPARE(popovers.shown.last().point, QPointF(0, 200));

        // Views with their own clicks show their own items, with no entry involved.
        registry.showItemsAt(rows(QStringLiteral("Quote")), {}, QPointF(110, 140));
        QCOMPARE(popovers.shown.last().point, QPointF(100, 100));
        QCOMPARE(popovers.shown.last().items[0].id(), QStringLiteral("Quote"));
    }

    // A row that leaves the list while its menu is open takes the menu with it, and the menu's
    // dismiss no longer reaches the view that is going; another region going leaves it open.
    void aRegionThatGoesTakesItsOpenMenu()
    {
        QStringList log;
        FakePopovers popovers;
        popovers.log = &log;
        QHContextMenuRegistry registry;
        registry.setPopovers(&popovers);
        // The name is captured by value because the callbacks outlive this call. Both regions
        // share one frame, which does no harm as the menus are opened by id.
        const auto region = [&log](const QString &name) {
            auto entry = std::make_shared<QHContextMenuRegistry::Entry>();
            entry->frame = QRectF(0, 0, 100, 100);
            entry->items = [name] { return rows(name); };
            entry->onDismiss = [&log, name] { log << name + QStringLiteral(" told"); };
            return entry;
        };
        const QUuid row = QUuid::createUuid();
        const QUuid other = QUuid::createUuid();
        registry.addEntry(row, region(QStringLiteral("row")));
        registry.addEntry(other, region(QStringLiteral("other")));
        registry.showMenuFor(row);
        QCOMPARE(popovers.shown.size(), 1);
        registry.removeEntry(other);
        QCOMPARE(popovers.shown.size(), 1);
        registry.removeEntry(row);
        QVERIFY(popovers.shown.isEmpty());
        // No "row told": the view's callback has to be cut off before the presenter is asked to
        // dismiss, since the presenter runs onDismiss before it logs "dismissed".
        QCOMPARE(log, (QStringList{QStringLiteral("present"), QStringLiteral("dismissed")}));

        // A menu closed the usual way still tells its view.
        const QUuid again = QUuid::createUuid();
        registry.addEntry(again, region(QStringLiteral("again")));
        registry.showMenuFor(again);
        // Closed through the presenter while the entry is still registered, so its onDismiss is
        // still connected.
        popovers.dismissMenu(popovers.shown.last().id);
        QVERIFY(log.contains(QStringLiteral("again told")));
    }

    void nothingOpensWithoutAPopoverCentre()
    {
        QHContextMenuRegistry registry;
        bool presented = false;
        auto entry = std::make_shared<QHContextMenuRegistry::Entry>();
        entry->frame = QRectF(0, 0, 100, 100);
        entry->items = [] { return rows(QStringLiteral("Copy")); };
        entry->onPresent = [&presented] { presented = true; };
        registry.addEntry(QUuid::createUuid(), entry);
        QVERIFY(!registry.showMenuAt(QPointF(5, 5)));

        auto *popovers = new FakePopovers;
        registry.setPopovers(popovers);
        // Deleted without a setPopovers(nullptr), so the registry has to notice by itself that its
        // presenter is gone.
        delete popovers;
        QVERIFY(!registry.showMenuAt(QPointF(5, 5)));
        // Gives no result to compare; the call must simply return without reaching for the deleted
        // presenter.
        registry.showItemsAt(rows(QStringLiteral("Copy")), {}, QPointF(5, 5));
        QVERIFY(!presented);
    }
};

// Creates no application object, so tests added here can't use widgets.
QTEST_APPLESS_MAIN(tst_ContextMenuRegistry)
#include "tst_ContextMenuRegistry.moc"
