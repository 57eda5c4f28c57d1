/*
 * Checks the scratchpad window's layout arithmetic: tab and rail widths, what a tab drag amounts
 * to, and which cells of the table picker light up. The first three are table driven: a _data slot
 * fills the rows and QtTest runs the slot of the same name once per row, where QFETCH reads the
 * columns by name and type. The functions are called on the class itself with plain values, so no
 * window is created and no row depends on another.
 */
#include "scratchpad/session/ScratchpadWindowMetrics.h"

#include <QTest>

using namespace qh;
using M = ScratchpadWindowMetrics;
using Drag = M::TabDrag;

// addColumn and QFETCH carry cells through QMetaType, hence these declarations, at global scope,
// for the column types Qt does not bring itself.
Q_DECLARE_METATYPE(qh::ScratchpadWindowMetrics::TabDrag)
Q_DECLARE_METATYPE(QList<std::optional<qreal>>)

class tst_ScratchpadWindowMetrics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fit (window - 184 - 2 * (tabs - 1)) / tabs, capped at 160 and, below a window of
    // 400, raised to at least 84. For 360 and 2 that is 174 / 2 = 87; for 399 and 5 it is 41.4,
    // raised to 84; at 400 the floor is gone and 41.6 stands.
    void tabWidth_data()
    {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<qreal>("width");
        QTest::newRow("360, 1") << 360.0 << 1 << 160.0;
        QTest::newRow("360, 2") << 360.0 << 2 << 87.0;
        QTest::newRow("380, 3") << 380.0 << 3 << 84.0;
        QTest::newRow("399, 5: the narrow floor") << 399.0 << 5 << 84.0;
        QTest::newRow("400, 5") << 400.0 << 5 << 41.6;
        QTest::newRow("600, 3") << 600.0 << 3 << 412.0 / 3;
        QTest::newRow("600, 5") << 600.0 << 5 << 81.6;
        QTest::newRow("900, 5") << 900.0 << 5 << 141.6;
        QTest::newRow("no tabs counts as one") << 360.0 << 0 << 160.0;
        QTest::newRow("tiny window") << 100.0 << 2 << 84.0;
    }
    void tabWidth()
    {
        QFETCH(qreal, window);
        QFETCH(int, tabs);
        QFETCH(qreal, width);
        // Doubles are compared with a relative tolerance, so 412.0 / 3 need not match to the last
        // bit.
        QCOMPARE(M::tabMaxWidth(window, tabs), width);
    }

    // The open widths fit 48 + window / 4, held between 168 and 248: 640 gives 208, 400 would give
    // 148 and is raised, 1000 would give 298 and is cut. The rail overlays once less than 220 is
    // left: 387 - 168 = 219.
    void railWidth_data()
    {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("open");
        QTest::addColumn<bool>("overlays");
        QTest::newRow("300") << 300.0 << 168.0 << true;
        QTest::newRow("388: 220 left, beside") << 388.0 << 168.0 << false;
        QTest::newRow("387: under 220 left") << 387.0 << 168.0 << true;
        QTest::newRow("400") << 400.0 << 168.0 << false;
        QTest::newRow("480") << 480.0 << 168.0 << false;
        QTest::newRow("640") << 640.0 << 208.0 << false;
        QTest::newRow("800") << 800.0 << 248.0 << false;
        QTest::newRow("1000") << 1000.0 << 248.0 << false;
    }
    void railWidth()
    {
        QFETCH(qreal, window);
        QFETCH(qreal, open);
        QFETCH(bool, overlays);
        QCOMPARE(M::railWidth(window, true), open);
        QCOMPARE(M::railWidth(window, false), 48.0);
        QCOMPARE(M::railOverlaysEditor(window), overlays);
    }

    // In these rows location x is the dragged tab's middle plus translation x. Drag{} means
    // nothing happens yet, and target is -1 for the kinds that have no new index.
    void tabDrag_data()
    {
        QTest::addColumn<QList<std::optional<qreal>>>("middles");
        QTest::addColumn<int>("dragged");
        QTest::addColumn<QPointF>("translation");
        QTest::addColumn<QPointF>("location");
        QTest::addColumn<Drag>("decision");
        const QList<std::optional<qreal>> one{50.0};
        const QList<std::optional<qreal>> three{50.0, 150.0, 250.0};
        QTest::newRow("one tab, exactly 8") << one << 0 << QPointF(8, 0) << QPointF(58, 10) << Drag{};
        // Neither axis passes 8 by itself; together they do, about 8.49 in a straight line.
        QTest::newRow("one tab moves the window") << one << 0 << QPointF(6, 6) << QPointF(56, 16) << Drag{Drag::Kind::MoveWindow, -1};
        QTest::newRow("exactly 40 down does not tear off") << three << 0 << QPointF(0, 40) << QPointF(50, 50) << Drag{};
        QTest::newRow("41 up tears off") << three << 1 << QPointF(30, -41) << QPointF(180, -30) << Drag{Drag::Kind::Detach, -1};
        QTest::newRow("exactly 4 across") << three << 0 << QPointF(4, 0) << QPointF(54, 10) << Drag{};
        QTest::newRow("first past the second") << three << 0 << QPointF(120, 0) << QPointF(170, 10) << Drag{Drag::Kind::Reorder, 1};
        QTest::newRow("first past both") << three << 0 << QPointF(220, 0) << QPointF(270, 10) << Drag{Drag::Kind::Reorder, 2};
        QTest::newRow("last to the front") << three << 2 << QPointF(-220, 0) << QPointF(30, 10) << Drag{Drag::Kind::Reorder, 0};
        QTest::newRow("not far enough") << three << 1 << QPointF(30, 0) << QPointF(180, 10) << Drag{};
        // 270 lies past the middle at 250, but only measured tabs count: one is passed, so the
        // target is 1 and not 2.
        QTest::newRow("an unmeasured tab is never passed")
            << QList<std::optional<qreal>>{50.0, std::nullopt, 250.0} << 0 << QPointF(220, 0) << QPointF(270, 10)
            << Drag{Drag::Kind::Reorder, 1};
    }
    void tabDrag()
    {
        QFETCH(QList<std::optional<qreal>>, middles);
        QFETCH(int, dragged);
        QFETCH(QPointF, translation);
        QFETCH(QPointF, location);
        QFETCH(Drag, decision);
        const Drag d = M::tabDrag(middles, dragged, translation, location);
        QCOMPARE(int(d.kind), int(decision.kind));
        QCOMPARE(d.target, decision.target);
    }

    void tablePicker()
    {
        QCOMPARE(M::pickerStart, QSize(1, 2));
        QVERIFY(M::pickerHighlights(M::pickerStart, 1, 2));
        QVERIFY(!M::pickerHighlights(M::pickerStart, 2, 1));
        QCOMPARE(M::pickerSize(4, 1), QSize(4, 2)); // the first row counts as two
        QVERIFY(M::pickerHighlights(M::pickerSize(4, 1), 4, 2));
        QVERIFY(!M::pickerHighlights(M::pickerSize(4, 1), 4, 3));
        QCOMPARE(M::pickerSize(1, 1), QSize(1, 2));
        const QSize all = M::pickerSize(10, 5);
        QCOMPARE(all, QSize(10, 5));
        // Fails if the picker's grid outgrows the 10 by 5 written out above, since the largest
        // choice has to light up the whole grid.
        for (int c = 1; c <= M::pickerColumns; ++c)
            for (int r = 1; r <= M::pickerRows; ++r)
                QVERIFY(M::pickerHighlights(all, c, r));
    }
};

QTEST_APPLESS_MAIN(tst_ScratchpadWindowMetrics)
#include "tst_ScratchpadWindowMetrics.moc"
