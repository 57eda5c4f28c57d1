#include "ui/widget/control/WidgetMouseTransparency.h"

#include <QTest>

using namespace qh::widget;

class tst_WidgetMouseTransparency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules()
    {
        WidgetMouseTransparency transparency;
        const std::vector<QRectF> pill{QRectF(190.5, 120, 79, 30)};
        const std::vector<QRectF> none;
        using In = WidgetMouseTransparency::Inputs;
        // Starts transparent; no regions keeps it so.
        QVERIFY(!transparency.update(In{true, true, false, &none}));
        QVERIFY(!transparency.takesMouse());
        // Shown and completed: the regions, in whole pixels covering them.
        const auto shape = transparency.update(In{true, true, false, &pill});
        QCOMPARE(shape, (std::optional(std::vector<QRect>{QRect(190, 120, 80, 30)})));
        QVERIFY(!transparency.update(In{true, true, false, &pill})); // unchanged: nothing applied again
        // A held button freezes the shape, even when the widget goes.
        QVERIFY(!transparency.update(In{true, true, true, &none}));
        QVERIFY(transparency.takesMouse());
        // Practice onboarding: shown but never takes the mouse.
        QCOMPARE(transparency.update(In{true, false, false, &pill}), std::optional(std::vector<QRect>{}));
        QCOMPARE(transparency.update(In{true, true, false, &pill})->size(), std::size_t(1));
        // Hidden: transparent, a held button notwithstanding.
        QCOMPARE(transparency.update(In{false, true, true, &pill}), std::optional(std::vector<QRect>{}));
        QVERIFY(!transparency.takesMouse());
    }
};

QTEST_GUILESS_MAIN(tst_WidgetMouseTransparency)
#include "tst_WidgetMouseTransparency.moc"
