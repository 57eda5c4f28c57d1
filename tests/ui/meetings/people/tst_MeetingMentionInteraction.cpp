#include "ui/meetings/people/MeetingMentionButton.h"
#include "ui/meetings/people/MeetingMentionInteraction.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

using namespace qh;
using Panel = MeetingMentionInteraction::Panel;

class tst_MeetingMentionInteraction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each step: the pointer over the label or the panel, then time passing.
    void hover_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("expected"); // -1: closed, else the previewed panel
        QTest::newRow("card after 120 ms") << true << QStringList{"label+", "119", "1"} << int(Panel::card);
        QTest::newRow("not before") << true << QStringList{"label+", "119"} << -1;
        QTest::newRow("picker for an unlinked mention") << false << QStringList{"label+", "120"} << int(Panel::picker);
        QTest::newRow("leaving within 120 ms shows nothing") << true << QStringList{"label+", "100", "label-", "500"} << -1;
        QTest::newRow("into the popover within 240 ms keeps it") << true << QStringList{"label+", "120", "label-", "200", "panel+", "1000"} << int(Panel::card);
        QTest::newRow("outside both for 240 ms closes") << true << QStringList{"label+", "120", "label-", "239"} << int(Panel::card);
        QTest::newRow("closed at 240 ms") << true << QStringList{"label+", "120", "label-", "240"} << -1;
        QTest::newRow("moving between keeps the open preview") << true << QStringList{"label+", "120", "panel+", "label-", "1000"} << int(Panel::card);
    }
    void hover()
    {
        QFETCH(bool, linked);
        QFETCH(QStringList, steps);
        QFETCH(int, expected);
        ManualClock clock;
        MeetingMentionInteraction interaction(clock);
        for (const QString &step : steps) {
            if (step == QLatin1String("label+") || step == QLatin1String("label-"))
                interaction.setOverLabel(step.endsWith(u'+'), linked);
            else if (step == QLatin1String("panel+") || step == QLatin1String("panel-"))
                interaction.setOverPanel(step.endsWith(u'+'), linked);
            else
                clock.advance(std::chrono::milliseconds(step.toInt()));
        }
        QCOMPARE(interaction.preview() ? int(*interaction.preview()) : -1, expected);
        QVERIFY(!interaction.pinned());
    }

    void pinnedIgnoresHoverUntilClosed()
    {
        ManualClock clock;
        MeetingMentionInteraction interaction(clock);
        interaction.setOverLabel(true, true);
        clock.advance(std::chrono::milliseconds(120));
        QCOMPARE(interaction.preview(), std::optional(Panel::card));
        interaction.pin(Panel::form);
        QCOMPARE(interaction.shown(), std::optional(Panel::form));
        QVERIFY(!interaction.preview());
        interaction.setOverLabel(false, true);
        interaction.setOverPanel(false, true);
        QVERIFY(!interaction.hasPendingTransition());
        clock.advance(std::chrono::seconds(5));
        QCOMPARE(interaction.pinned(), std::optional(Panel::form));
        interaction.setOverPanel(true, true);
        interaction.close(false);
        QVERIFY(!interaction.isOpen());
        QVERIFY(!interaction.overPanel());
    }

    void closingRestoresFocusOnlyFromAPinnedPanel()
    {
        ManualClock clock;
        MeetingMentionInteraction interaction(clock);
        QWidget window;
        auto *other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        auto *button = new MeetingMentionButton(&window);
        button->setInteraction(&interaction);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        interaction.setOverLabel(true, false);
        clock.advance(std::chrono::milliseconds(120));
        interaction.close(true);
        QVERIFY(other->hasFocus());
        interaction.pin(Panel::picker);
        interaction.close(true);
        QVERIFY(button->hasFocus());
    }

    void buttonPresses()
    {
        ManualClock clock;
        auto interaction = std::make_unique<MeetingMentionInteraction>(clock);
        MeetingMentionButton button;
        button.setLabel(QStringLiteral("Ana"));
        button.setHint(QStringLiteral("Change contact"));
        button.setInteraction(interaction.get());
        QCOMPARE(interaction->anchor(), &button);

        // A click pins the picker even while the card is previewed.
        interaction->setOverLabel(true, true);
        clock.advance(std::chrono::milliseconds(120));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(interaction->pinned(), std::optional(Panel::picker));
        interaction->close(false);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Ana"));
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Change contact"));
        QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(interaction->pinned(), std::optional(Panel::picker));
        interaction->close(false);

        button.setEnabled(false);
        QVERIFY(!button.accessibilityPress());
        QVERIFY(!interaction->isOpen());
        button.setEnabled(true);
        interaction.reset();
        QVERIFY(!button.accessibilityPress());
        button.openPicker(); // nothing to pin, nothing breaks
    }
};

QTEST_MAIN(tst_MeetingMentionInteraction)
#include "tst_MeetingMentionInteraction.moc"
