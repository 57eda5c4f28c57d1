#include "ui/widget/views/WidgetTooltip.h"

#include <QTest>

using namespace qh;

class tst_WidgetTooltip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizes()
    {
        WidgetTooltip tip;
        tip.setContent(QStringLiteral("Cancel"));
        QVERIFY(tip.height() >= 32);
        const int plain = tip.width();
        tip.setContent(QStringLiteral("Cancel"), QStringLiteral("Esc"));
        QVERIFY(tip.width() > plain);
        tip.setContent(QStringLiteral("Cancel"), std::nullopt, QStringLiteral("a hint"));
        QVERIFY(tip.height() >= 50);

        // A long text stays on one line: the bubble widens, whatever its parent's size.
        QWidget narrow;
        narrow.resize(60, 60);
        auto *inside = new WidgetTooltip(&narrow);
        inside->setContent(QStringLiteral("Drag to move the widget to another edge of the screen"));
        QVERIFY(inside->width() > 300);
        QVERIFY(inside->height() < 50);
    }

    void targetsAndHover()
    {
        WidgetTooltipTargets a;
        a.report(WidgetTooltipTarget::pill, QRectF(0, 0, 40, 8));
        WidgetTooltipTargets b;
        b.report(WidgetTooltipTarget::scratchpadButton, QRectF(50, 0, 30, 30));
        b.report(WidgetTooltipTarget::pill, QRectF(0, 0, 50, 30));
        a.merge(b);
        QCOMPARE(a.bounds.size(), 2);
        QCOMPARE(a.bounds.value(WidgetTooltipTarget::pill), QRectF(0, 0, 50, 30)); // the later report wins
        QVERIFY(WidgetHoverRegions{} == (WidgetHoverRegions{false, false}));
    }
};

QTEST_MAIN(tst_WidgetTooltip)
#include "tst_WidgetTooltip.moc"
