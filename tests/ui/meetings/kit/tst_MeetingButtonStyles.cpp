#include "ui/meetings/kit/MeetingButtonStyles.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"

#include <QTest>

using namespace qh;

class tst_MeetingButtonStyles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void disabledInlineActionUnderThePointer()
    {
        ManualClock clock;
        QWidget row;
        auto *action = new InlineRowActionButton(QStringLiteral("Retry"), QHTextStyle::caption, &row, clock);
        action->setRestColor(QHDynamicColor(QHColor::neutral500));
        action->setEnabled(false);
        QCOMPARE(action->currentOpacity(), 0.5);
        QVERIFY(!QHPointerModifier::showsHand(action));
        action->hoverTracker()->setHovered(true);
        clock.advance(1s);
        action->hoverTracker()->findChild<QHAnimator *>()->tick();
        QCOMPARE(action->currentTextColor(), QHColor::foreground.resolve(QHAppearance::light));
    }

    void pointerSettingOffKeepsTheArrow()
    {
        QWidget row;
        env::set(&row, qhPointerCursor, false);
        auto *action = new InlineRowActionButton(QStringLiteral("Write notes"), QHTextStyle::caption, &row);
        row.show();
        QVERIFY(!QHPointerModifier::showsHand(action));
        env::set(&row, qhPointerCursor, true);
        QVERIFY(QHPointerModifier::showsHand(action));
    }

    void restColourUntilHovered()
    {
        InlineRowActionButton action(QStringLiteral("Retry"), QHTextStyle::caption);
        action.setRestColor(QHDynamicColor(QHColor::neutral500));
        QCOMPARE(action.currentTextColor(), QHColor::neutral500.resolve(QHAppearance::light));
    }
};

QTEST_MAIN(tst_MeetingButtonStyles)
#include "tst_MeetingButtonStyles.moc"
