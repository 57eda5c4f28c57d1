#include "ui/meetings/kit/MeetingButtonStyles.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"

#include <QTest>

#include "motion/MotionCheck.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

using namespace qh;

namespace {

// An inline row action alone in a window, its label at the row's rest colour; the change is the
// pointer's.
motion_check::Scene inlineActionScene(bool hover)
{
    auto *button = new InlineRowActionButton(QStringLiteral("Rename"), QHTextStyle::caption);
    button->setRestColor(QHColor::neutral500);
    motion_check::Scene scene;
    scene.root = motion_check::window(button, {140, 60});
    scene.moves = button;
    if (!hover) {
        button->hoverTracker()->setHovered(true);
        (void)QTest::qWaitFor([button] { return button->hoverTracker()->progress() >= 1; });
    }
    QPointer<InlineRowActionButton> shown = button;
    scene.change = [shown, hover] {
        if (shown)
            shown->hoverTracker()->setHovered(hover);
    };
    return scene;
}

const QList<motion_check::Row> &inlineActionMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        // The hover motion's own curve, which reduce motion leaves as it is.
        {"inline row action", "the pointer enters", QHMotion::ease150(), "the label, to the foreground colour",
         QHReducedMotion::Keep, [] { return inlineActionScene(true); }},
        {"inline row action", "the pointer leaves", QHMotion::ease150(), "the label, back to its rest colour",
         QHReducedMotion::Keep, [] { return inlineActionScene(false); }},
    };
    return table;
}

} // namespace

class tst_MeetingButtonStyles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { motion_check::addRows(inlineActionMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(inlineActionMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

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
