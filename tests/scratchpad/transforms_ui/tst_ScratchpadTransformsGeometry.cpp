#include "ui/scratchpad/transforms/ScratchpadTransformsGeometry.h"

#include <QTest>

using namespace qh;
using G = ScratchpadTransformsGeometry;

class tst_ScratchpadTransformsGeometry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void popoverFrame_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QRectF>("expected");
        // Bottom of a tall window: 124 high, 4 above the button, at the button's left edge.
        QTest::newRow("tall window") << QRectF(40, 600, 24, 24) << QSizeF(500, 660) << QRectF(40, 472, 236, 124);
        QTest::newRow("short window") << QRectF(40, 60, 24, 24) << QSizeF(500, 100) << QRectF(40, 8, 236, 52);
        QTest::newRow("narrow window") << QRectF(0, 300, 24, 24) << QSizeF(200, 420) << QRectF(8, 172, 184, 124);
        QTest::newRow("near the right edge") << QRectF(460, 300, 24, 24) << QSizeF(500, 420) << QRectF(256, 172, 236, 124);
        QTest::newRow("room below") << QRectF(40, 140, 24, 24) << QSizeF(500, 660) << QRectF(40, 168, 236, 124);
        QTest::newRow("at the very top") << QRectF(40, 2, 24, 24) << QSizeF(500, 420) << QRectF(40, 30, 236, 1);
    }
    void popoverFrame()
    {
        QFETCH(QRectF, anchor);
        QFETCH(QSizeF, window);
        QFETCH(QRectF, expected);
        QCOMPARE(G::popoverFrame(anchor, window), expected);
    }

    void chipRows()
    {
        // 60, 70 and 80 wide with spacing 6 in 150: [60, 70] (136) and [80].
        const QList<QSizeF> chips{{60, 24}, {70, 24}, {80, 22}};
        const QList<G::Row> rows = G::chipRows(chips, 6, 150);
        QCOMPARE(rows, (QList<G::Row>{{{0, 1}, 136, 24}, {{2}, 80, 22}}));
        QCOMPARE(G::chipFlowSize(chips, 6, 150), QSizeF(150, 24 + 22 + 6));
        // Ideal size: one row.
        QCOMPARE(G::chipFlowSize(chips, 6, std::nullopt), QSizeF(222, 24));
        // A chip wider than the room keeps its width in a row of its own.
        QCOMPARE(G::chipRows({{40, 24}, {200, 24}, {30, 24}}, 6, 100),
                 (QList<G::Row>{{{0}, 40, 24}, {{1}, 200, 24}, {{2}, 30, 24}}));
        QCOMPARE(G::chipFlowSize({}, 6, std::nullopt), QSizeF(0, 0));
        QCOMPARE(G::chipFlowSize({}, 6, 120), QSizeF(120, 0));
    }

    void chipFramesCentreEachRow()
    {
        // A chip 22 high beside a button 26 high sits 2 lower; the next row starts below.
        const QList<QRectF> frames = G::chipFrames({{60, 22}, {26, 26}, {90, 22}}, 6, QRectF(10, 5, 100, 200));
        QCOMPARE(frames, (QList<QRectF>{{10, 7, 60, 22}, {76, 5, 26, 26}, {10, 37, 90, 22}}));
    }

    void workingDots()
    {
        for (int i = 0; i < 3; ++i)
            QCOMPARE(G::workingDotOpacity(12.3, i, true), 0.7);
        QCOMPARE(G::workingDotOpacity(0, 0, false), 0.3);
        QVERIFY(qFuzzyCompare(G::workingDotOpacity(0.6, 0, false), 1.0));
        // Dot 1 shows what dot 0 showed 0.2 s before; the period is 1.2 s.
        for (double t : {0.25, 1.0, 7.77}) {
            QVERIFY(qFuzzyCompare(G::workingDotOpacity(t, 1, false), G::workingDotOpacity(t - 0.2, 0, false)));
            QVERIFY(qFuzzyCompare(G::workingDotOpacity(t + 1.2, 2, false), G::workingDotOpacity(t, 2, false)));
            const qreal o = G::workingDotOpacity(t, 2, false);
            QVERIFY(o >= 0.3 && o <= 1.0);
        }
    }
};

QTEST_APPLESS_MAIN(tst_ScratchpadTransformsGeometry)
#include "tst_ScratchpadTransformsGeometry.moc"
