#include "scratchpad/editor/ScratchpadEditorController.h"
#include "scratchpad/editor/ScratchpadEditorView.h"
#include "scratchpad/views/ScratchpadContentCard.h"
#include "scratchpad/views/ScratchpadRail.h"
#include "scratchpad/views/ScratchpadViewsWorld.h"
#include "scratchpad/views/ScratchpadWindowView.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

using namespace qh;

namespace {

struct ViewFixture {
    ManualClock clock;
    ScratchpadViewsWorld world{clock, [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); }};
    QObject panel;
    ScratchpadWindowView view{&world.model, &panel, world.services, clock, {}, {}};

    explicit ViewFixture(QSize size)
    {
        view.resize(size);
        view.show();
    }
};

} // namespace

class tst_ScratchpadWindowView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void railWidthsAndOverlay_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("rail");
        QTest::addColumn<bool>("overlay");
        QTest::newRow("387") << 387.0 << 168.0 << true;
        QTest::newRow("388") << 388.0 << 168.0 << false;
        QTest::newRow("500") << 500.0 << 173.0 << false;
        QTest::newRow("920") << 920.0 << 248.0 << false;
    }
    void railWidthsAndOverlay()
    {
        QFETCH(double, width);
        QFETCH(double, rail);
        QFETCH(bool, overlay);
        QCOMPARE(ScratchpadWindowView::openRailWidth(width), rail);
        QCOMPARE(ScratchpadWindowView::overlayMode(width), overlay);
    }

    void wideWindowInsetsByTheSavedRail()
    {
        ViewFixture f({500, 420});
        QCOMPARE(f.view.leadingInset(), 48.0);
        ScratchpadSidebarToggle::post(&f.panel);
        QVERIFY(f.view.isRailOpen());
        QCOMPARE(f.view.leadingInset(), 173.0);
        QVERIFY(f.view.rail()->isOpen());
        QCOMPARE(f.view.rail()->width(), 173);
        // Another window's toggle is not ours.
        QObject other;
        ScratchpadSidebarToggle::post(&other);
        QVERIFY(f.view.isRailOpen());
    }

    void narrowWindowDrawer()
    {
        ViewFixture f({360, 420});
        f.world.open(std::nullopt);
        f.view.setRailOpen(true); // a drawer: the window's own state
        QVERIFY(f.view.drawerShown());
        QCOMPARE(f.view.leadingInset(), 48.0);
        QVERIFY(f.view.scrim()->isVisible());
        f.view.scrim()->click();
        QVERIFY(!f.view.drawerShown());
        QVERIFY(f.view.drawerOpen().has_value());
        // Widening out of overlay mode forgets the drawer.
        f.view.resize(500, 420);
        QTRY_VERIFY(!f.view.drawerOpen().has_value());
    }

    void cardFollowsTheActiveTab()
    {
        ViewFixture f({500, 420});
        QVERIFY(!f.view.card());
        ScratchpadSession *first = f.world.open(std::nullopt);
        QCOMPARE(f.view.card()->session(), first);
        QPointer<ScratchpadContentCard> firstCard = f.view.card();
        ScratchpadSession *second = f.world.open(std::nullopt);
        QCOMPARE(f.view.card()->session(), second);
        QVERIFY(!firstCard); // a fresh card for each tab
        // Back to the first tab: its editor's text view survived the card that showed it.
        f.world.model.activate(first->id());
        QCOMPARE(f.view.card()->session(), first);
        QVERIFY(f.view.card()->editorView()->isAncestorOf(qobject_cast<ScratchpadEditorController *>(first->editor())->textView()));
        QCOMPARE(f.view.card()->geometry().left(), 48);
    }

    void aTabThatLeavesKeepsItsText()
    {
        ViewFixture f({500, 420});
        ScratchpadSession *first = f.world.open(std::nullopt);
        f.world.open(std::nullopt); // the first tab's editor view waits in the window
        QPointer<ScratchpadTextView> text = qobject_cast<ScratchpadEditorController *>(first->editor())->textView();
        // The tab moves to another window: its text view is let go, not deleted with our views.
        std::unique_ptr<ScratchpadSession> moved = f.world.model.removeSession(first->id());
        QVERIFY(text);
        QVERIFY(!text->parent());
        // A tab that closes takes its text view with it.
        moved.reset();
        QVERIFY(!text);
    }
};

QTEST_MAIN(tst_ScratchpadWindowView)
#include "tst_ScratchpadWindowView.moc"
