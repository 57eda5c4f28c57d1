#include "ui/meetings/kit/MeetingButtonStyles.h"
#include "ui/meetings/kit/CitationPills.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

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

// The meetings' small buttons that take Tab focus, each with a point of its ring: inside the
// ring's 2-point line at the top of its shape, where nothing else is drawn but the shape's edge.
struct FocusableCase {
    std::function<QAbstractButton *(QWidget *)> make;
    std::function<bool(const QAbstractButton *)> showsRing;
    std::function<QPoint(const QAbstractButton *)> ringPoint;
};

} // namespace

Q_DECLARE_METATYPE(FocusableCase)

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

    // A row's action or a citation pill the keyboard reaches wears the kit's focus ring; one a
    // click focused, or that the keyboard left, wears none. Without it, Tab through a meeting's
    // rows or a summary's sources shows no place at all.
    void theKeyboardsButtonWearsTheFocusRing_data()
    {
        QTest::addColumn<FocusableCase>("control");
        QTest::newRow("inline row action")
            << FocusableCase{[](QWidget *parent) -> QAbstractButton * {
                                 auto *b = new InlineRowActionButton(QStringLiteral("Write notes"), QHTextStyle::microNumeric, parent);
                                 b->setRestColor(QHDynamicColor(QHColor::neutral500));
                                 return b;
                             },
                             [](const QAbstractButton *b) { return static_cast<const InlineRowActionButton *>(b)->showsFocusRing(); },
                             [](const QAbstractButton *b) { return QPoint(b->width() / 2, 1); }};
        QTest::newRow("citation pill")
            << FocusableCase{[](QWidget *parent) -> QAbstractButton * { return new CitationPillButton(QStringLiteral("03:12"), parent); },
                             [](const QAbstractButton *b) { return static_cast<const CitationPillButton *>(b)->showsFocusRing(); },
                             // The pill rests 20 high in the middle of its room.
                             [](const QAbstractButton *b) { return QPoint(b->width() / 2, b->height() / 2 - 9); }};
    }
    void theKeyboardsButtonWearsTheFocusRing()
    {
        QFETCH(FocusableCase, control);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        QAbstractButton *button = control.make(&window);
        layout->addWidget(before);
        layout->addWidget(button);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QPoint edge = control.ringPoint(button);
        button->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->hasFocus());
        QVERIFY(!control.showsRing(button));
        const QRgb plain = button->grab().toImage().pixel(edge);
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(control.showsRing(button));
        QVERIFY(button->grab().toImage().pixel(edge) != plain);
        QTest::keyClick(button, Qt::Key_Backtab);
        QTRY_VERIFY(before->hasFocus());
        QCOMPARE(button->grab().toImage().pixel(edge), plain);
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
