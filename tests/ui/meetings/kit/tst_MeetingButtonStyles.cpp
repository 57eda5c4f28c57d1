#include "ui/meetings/kit/MeetingButtonStyles.h"

#include "ui/design/Animator.h"
#include "ui/design/Environment.h"
#include "ui/design/Hover.h"

#include <QTest>

using namespace qh;

class tst_MeetingButtonStyles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chipColours_data()
    {
        QTest::addColumn<int>("which"); // 0 ask pill, 1 plain chip, 2 prominent chip
        QTest::addColumn<QStringList>("tokens"); // text, hovered text, fill, hovered fill, border
        QTest::newRow("ask pill") << 0 << QStringList{"askPill", "foreground", "backgroundTertiary", "mutedHover", "border"};
        QTest::newRow("plain chip") << 1 << QStringList{"chipText", "chipText", "chipSurface", "backgroundTertiary", "chipBorder"};
        QTest::newRow("prominent chip") << 2 << QStringList{"chipTextStrong", "chipTextStrong", "chipSurfaceStrong",
                                                            "backgroundTertiary", "chipBorder"};
    }
    void chipColours()
    {
        QFETCH(int, which);
        QFETCH(QStringList, tokens);
        const CapsuleChipColors c = which == 0 ? CapsuleChipColors::askPill() : CapsuleChipColors::promptChip(which == 2);
        const QStringList names{c.text->name, c.hoveredText->name, c.fill->name, c.hoveredFill->name, c.border->name};
        QCOMPARE(names, tokens);
    }

    void hoveringAProminentChip()
    {
        ManualClock clock;
        PromptChipButton chip(QStringLiteral("Summarize"), true, nullptr, clock);
        const QColor restText = chip.currentTextColor();
        chip.hoverTracker()->setHovered(true);
        clock.advance(1s);
        chip.hoverTracker()->findChild<QHAnimator *>()->tick();
        QVERIFY(chip.isHovered());
        QCOMPARE(chip.currentFillColor(), QHColor::backgroundTertiary.resolve(QHAppearance::light));
        QCOMPARE(chip.currentTextColor(), restText);
    }

    void longLabelIsCutNotGrown()
    {
        PromptChipButton chip(QStringLiteral("What did we decide about the launch date and the pricing page?"));
        chip.resize(120, 28);
        QVERIFY(chip.shownText().endsWith(QChar(0x2026)));
        QCOMPARE(chip.height(), 28);
    }

    void pillHeightsDifferOnlyInHeight()
    {
        AskPillButton low(QStringLiteral("Recap my week"), 26);
        AskPillButton high(QStringLiteral("Recap my week"), 28);
        QCOMPARE(low.sizeHint().width(), high.sizeHint().width());
        QCOMPARE(low.sizeHint().height(), 26);
        QCOMPARE(high.sizeHint().height(), 28);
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
