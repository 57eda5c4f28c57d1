/*
 * Pins the size of the floating pill for its kinds and for the screen edge it sits on, and the
 * text form of the edges. A table gives the expected size for a kind and an edge, while plain
 * loops check the list of kinds and the conversion of edges to text and back.
 */
#include "ui/widget/model/WidgetMetrics.h"

#include <QTest>

using namespace qh;
using FloatingWidgetMetrics::PillKind;

class tst_WidgetMetrics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizes_data()
    {
        QTest::addColumn<PillKind>("kind");
        QTest::addColumn<WidgetEdge>("edge");
        QTest::addColumn<QSizeF>("expected");
        // At the bottom the pill lies flat, 40 by 8. At the left or right edge width and height
        // change places, giving 8 by 40.
        QTest::newRow("idle bottom") << PillKind::idle << WidgetEdge::bottom << QSizeF(40, 8);
        QTest::newRow("idle left") << PillKind::idle << WidgetEdge::left << QSizeF(8, 40);
        QTest::newRow("idle right") << PillKind::idle << WidgetEdge::right << QSizeF(8, 40);
        QTest::newRow("hover") << PillKind::idleHover << WidgetEdge::bottom << QSizeF(50, 30);
        QTest::newRow("held") << PillKind::recordingHeld << WidgetEdge::bottom << QSizeF(73, 30);
        // The half must survive: 102.5 stays a fraction, along the left and right edges as well.
        QTest::newRow("buttoned bottom, not rounded") << PillKind::recordingButtoned << WidgetEdge::bottom << QSizeF(102.5, 30);
        QTest::newRow("buttoned left") << PillKind::recordingButtoned << WidgetEdge::left << QSizeF(30, 102.5);
        QTest::newRow("buttoned right") << PillKind::recordingButtoned << WidgetEdge::right << QSizeF(30, 102.5);
        QTest::newRow("processing") << PillKind::processing << WidgetEdge::bottom << QSizeF(98, 30);
        // Success is 36 long against 40 for idle, so a pill can get shorter as it gets thicker.
        QTest::newRow("success, shorter than idle") << PillKind::success << WidgetEdge::bottom << QSizeF(36, 30);
        QTest::newRow("error") << PillKind::error << WidgetEdge::right << QSizeF(30, 91);
        QTest::newRow("meeting") << PillKind::meeting << WidgetEdge::bottom << QSizeF(69, 30);
    }
    void sizes()
    {
        QFETCH(PillKind, kind);
        QFETCH(WidgetEdge, edge);
        QFETCH(QSizeF, expected);
        QCOMPARE(FloatingWidgetMetrics::size(kind, edge), expected);
    }

    void allKindsInDeclarationOrder()
    {
        // Each kind's position in the list equals its enum value, so a kind can serve as an index
        // into it.
        for (size_t i = 0; i < FloatingWidgetMetrics::allPillKinds.size(); ++i)
            QCOMPARE(static_cast<size_t>(FloatingWidgetMetrics::allPillKinds[i]), i);
        // Idle is the one exception, being 8 thick.
        for (PillKind kind : FloatingWidgetMetrics::allPillKinds)
            if (kind != PillKind::idle)
                QCOMPARE(FloatingWidgetMetrics::thickness(kind), 30.0);
    }

    void edgeRawValues()
    {
        for (WidgetEdge edge : {WidgetEdge::bottom, WidgetEdge::left, WidgetEdge::right})
            QCOMPARE(widgetEdgeFromRawValue(widgetEdgeRawValue(edge)), std::optional(edge));
        // Unknown names give no edge instead of a default, and case matters: "Bottom" is not
        // accepted.
        QCOMPARE(widgetEdgeFromRawValue(QStringLiteral("top")), std::nullopt);
        QCOMPARE(widgetEdgeFromRawValue(QStringLiteral("Bottom")), std::nullopt);
    }
};

// Nothing here measures text, so no GUI application is needed.
QTEST_GUILESS_MAIN(tst_WidgetMetrics)
#include "tst_WidgetMetrics.moc"
