/*
 * Lays out the loading placeholders and measures their QHSkeleton bars: widths in reading order,
 * spacing under pressure, and centring in the header. The geometry tests show the widget first,
 * since positions and sizes are settled only once its layout has run. The remaining tests cover
 * what assistive technology sees, one element named "Loading" with its bars hidden, and that the
 * bars hold still under reduce motion.
 */
#include "ui/meetings/kit/MeetingSkeletons.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHSurfaces.h"

#include <QAccessible>
#include <QTest>

#include <memory>

using namespace qh;

namespace {

// The bars' widths in layout order (top to bottom, then left to right).
QList<double> widths(QWidget &skeleton)
{
    // A fixed, roomy size, so that flexible bars get the widths the table expects.
    skeleton.resize(900, 700);
    skeleton.show();
    QCoreApplication::processEvents();
    QList<QHSkeleton *> bars = skeleton.findChildren<QHSkeleton *>();
    // findChildren follows the object tree, not the screen, so the bars are sorted by their
    // position in the skeleton's coordinates: y first, then x.
    std::sort(bars.begin(), bars.end(), [&skeleton](QHSkeleton *a, QHSkeleton *b) {
        const QPoint pa = a->mapTo(&skeleton, QPoint()), pb = b->mapTo(&skeleton, QPoint());
        return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    QList<double> result;
    for (QHSkeleton *bar : bars)
        result << bar->blockRect().width();
    return result;
}

} // namespace

class tst_MeetingSkeletons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layouts_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QList<double>>("bars");
        // Each row gives three widths, and the fourth row repeats the first (36, 260, 140), which
        // shows the pattern starting over after three rows.
        QTest::newRow("meeting rows, period 3") << 0 << QList<double>{36, 260, 140, 36, 200, 120, 36, 230, 160, 36, 260, 140};
        QTest::newRow("upcoming") << 1 << QList<double>{4, 36, 240, 96, 150, 4, 36, 190, 96, 120, 4, 36, 220, 96, 140};
        QTest::newRow("panel") << 2 << QList<double>{190, 110, 220, 200, 150};
        // Two bars a row, with the second bar's width also starting over at 320 in the fourth row.
        QTest::newRow("task rows") << 3 << QList<double>{16, 320, 16, 260, 16, 290, 16, 320};
        // 459.2 is not a whole number, which is why widths are held as doubles and compared with
        // qFuzzyCompare.
        QTest::newRow("page") << 4 << QList<double>{360, 140, 90, 70, 70, 70, 70, 70, 504, 420, 459.2, 336, 392};
    }
    void layouts()
    {
        QFETCH(int, which);
        QFETCH(QList<double>, bars);
        std::unique_ptr<QWidget> skeleton;
        switch (which) {
        case 0: skeleton = std::make_unique<MeetingRowsSkeleton>(4); break;
        case 1: skeleton = std::make_unique<UpcomingSkeleton>(); break;
        case 2: skeleton = std::make_unique<MeetingPanelSkeleton>(); break;
        case 3: skeleton = std::make_unique<TaskRowsSkeleton>(4); break;
        default: skeleton = std::make_unique<MeetingPageSkeleton>(); break;
        }
        const QList<double> shown = widths(*skeleton);
        // Stops at the shorter list to stay in range and names the first bar that differs; a
        // missing or extra bar is caught by the size check after the loop.
        for (int i = 0; i < std::min(shown.size(), bars.size()); ++i)
            QVERIFY2(qFuzzyCompare(shown.at(i), bars.at(i)), qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(shown.at(i))));
        QCOMPARE(shown.size(), bars.size());
    }

    // An upcoming row's flexible space may shrink to nothing, but the row's 12-point spacing
    // stays on both of its sides: squeezed to its least width, the widest row (the first, its
    // title bar 240 wide) keeps its title bar and trailing bar 24 apart.
    void upcomingRowsKeepTheirSpacingWhenSqueezed()
    {
        UpcomingSkeleton skeleton;
        // The least width the layout accepts, so that the flexible space has nothing left to give.
        skeleton.resize(skeleton.minimumSizeHint().width(), 300);
        skeleton.show();
        QVERIFY(QTest::qWaitForWindowExposed(&skeleton));
        QHSkeleton *title = nullptr;
        QHSkeleton *trailing = nullptr;
        for (QHSkeleton *bar : skeleton.bars()) {
            const int y = bar->mapTo(&skeleton, QPoint()).y();
            if (bar->width() == 240)
                title = bar;
            // Every row has a trailing bar 96 wide, so the topmost one is kept to match the title;
            // the title's 240 occurs in the first row only.
            if (bar->width() == 96 && (!trailing || y < trailing->mapTo(&skeleton, QPoint()).y()))
                trailing = bar;
        }
        QVERIFY(title && trailing);
        const auto left = [&skeleton](QHSkeleton *bar) { return bar->mapTo(&skeleton, QPoint()).x(); };
        // 12 points on each side of a flexible space shrunk to 0 make 24.
        QCOMPARE(left(trailing) - (left(title) + title->width()), 24);
    }

    void pastNotesHoldsThreeRows()
    {
        PastNotesSkeleton skeleton;
        QCOMPARE(skeleton.findChildren<MeetingRowsSkeleton *>().size(), 1);
        QCOMPARE(skeleton.findChildren<MeetingRowsSkeleton *>().front()->rows(), 3);
        // In reading order the two tab bars, 84 and 56, come before the first bar below them.
        QCOMPARE(widths(skeleton).mid(0, 3), (QList<double>{84, 56, 110}));
    }

    // The divider lies over the header's bottom edge and takes none of its 44 points: the tab
    // bars stand centred in all of them.
    void pastNotesHeaderBarsCentreOverTheDivider()
    {
        PastNotesSkeleton skeleton;
        skeleton.resize(900, 700);
        skeleton.show();
        QVERIFY(QTest::qWaitForWindowExposed(&skeleton));
        QList<QHSkeleton *> tabs;
        // Picks the tab bars by the width of the block they draw, which can differ from the width
        // of the widget around it.
        for (QHSkeleton *bar : skeleton.bars())
            if (bar->blockRect().width() == 84 || bar->blockRect().width() == 56)
                tabs << bar;
        QCOMPARE(tabs.size(), 2);
        const QList<QHDivider *> dividers = skeleton.findChildren<QHDivider *>();
        QCOMPARE(dividers.size(), 1);
        QWidget *header = dividers.front()->parentWidget();
        QCOMPARE(header->height(), 44);
        // QRect::bottom() is top + height - 1, so a divider on the last line of a 44-high header
        // ends at 43.
        QCOMPARE(dividers.front()->geometry().bottom(), header->height() - 1);
        for (QHSkeleton *bar : tabs) {
            // blockRect() is in the bar's own coordinates; moved into the header's, its centre
            // must lie at 44 / 2 = 22.
            const QRectF block = bar->blockRect().translated(bar->mapTo(header, QPoint()));
            QCOMPARE(block.center().y(), 22.0);
        }
    }

    void zeroRowsStillSaysLoading()
    {
        MeetingRowsSkeleton skeleton(0);
        // With no rows there are no bars either, so the name must come from the skeleton itself.
        QVERIFY(skeleton.bars().isEmpty());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&skeleton);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Loading"));
    }

    void oneElementWithoutItsBars()
    {
        PastNotesSkeleton skeleton;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&skeleton);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Loading"));
        QCOMPARE(face->childCount(), 0);
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(skeleton.bars().front());
        // The bar can still be queried directly, but it reports itself invisible, in line with the
        // child count of 0.
        QVERIFY(bar->state().invisible);
    }

    void barsStandStillUnderReduceMotion()
    {
        QWidget window;
        // Set on the window before the skeleton is created in it, so the skeleton has to pick the
        // setting up from its parent.
        env::set(&window, qhReduceMotion, true);
        auto *skeleton = new MeetingPageSkeleton(&window);
        window.show();
        for (QHSkeleton *bar : skeleton->bars()) {
            QVERIFY(bar->isStill());
            QCOMPARE(bar->fillOpacity(), 0.15);
        }
    }
};

QTEST_MAIN(tst_MeetingSkeletons)
#include "tst_MeetingSkeletons.moc"
