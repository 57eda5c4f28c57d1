// The empty meetings home's welcome: its three actions and the Take Notes button's readiness.

#include "ui/design/controls/QHButton.h"
#include "ui/meetings/setup/MeetingsWelcome.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace qh;

class tst_MeetingsWelcome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonsReportTheirActions()
    {
        // The first argument says whether the calendar button is offered, the second whether notes
        // can be taken. Both are true here so that all three buttons can be clicked.
        MeetingsWelcome welcome(true, true);
        // Simulated clicks land at the centre of a button, so the window gets a size that gives
        // each one room.
        welcome.resize(760, 400);
        welcome.show();
        QSignalSpy notes(&welcome, &MeetingsWelcome::takeNotes);
        QSignalSpy calendar(&welcome, &MeetingsWelcome::connectCalendar);
        QSignalSpy tour(&welcome, &MeetingsWelcome::tour);
        QTest::mouseClick(welcome.takeNotesButton(), Qt::LeftButton);
        QTest::mouseClick(welcome.connectCalendarButton(), Qt::LeftButton);
        QTest::mouseClick(welcome.tourButton(), Qt::LeftButton);
        QCOMPARE(notes.count(), 1);
        QCOMPARE(calendar.count(), 1);
        QCOMPARE(tour.count(), 1);
    }

    void takeNotesWaitsForTheModels()
    {
        MeetingsWelcome welcome(true, false);
        welcome.show();
        QSignalSpy notes(&welcome, &MeetingsWelcome::takeNotes);
        QVERIFY(!welcome.takeNotesButton()->isEnabled());
        QCOMPARE(welcome.takeNotesButton()->accessibleDescription(), QStringLiteral("Download what meeting notes need first."));
        // The click is sent on purpose while the button is disabled: it must be swallowed, so the
        // count stays at zero.
        QTest::mouseClick(welcome.takeNotesButton(), Qt::LeftButton);
        QCOMPARE(notes.count(), 0);
        // Readiness can change while the welcome is on screen, and the description has to change
        // along with the enabled state.
        welcome.setCanTakeNotes(true);
        QVERIFY(welcome.takeNotesButton()->isEnabled());
        QCOMPARE(welcome.takeNotesButton()->accessibleDescription(), QStringLiteral("Take notes now (Ctrl+N)"));
    }

    void theDisabledTakeNotesStillHearsThePointer()
    {
        // Its help says why it is disabled, so pointing at it must reach its tooltip.
        MeetingsWelcome welcome(true, false);
        welcome.resize(760, 400);
        welcome.show();
        QVERIFY(QTest::qWaitForWindowExposed(&welcome));
        // The filter only counts and returns false, so the button still gets each event. It needs
        // no Q_OBJECT, as it merely overrides a virtual method.
        struct Entered : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                count += e->type() == QEvent::Enter;
                return false;
            }
        } entered;
        welcome.takeNotesButton()->installEventFilter(&entered);
        // The pointer is first parked in the corner. If it already rested over the button, the
        // next move would bring no Enter event.
        QTest::mouseMove(&welcome, QPoint(2, 2));
        QTest::mouseMove(welcome.takeNotesButton(), welcome.takeNotesButton()->rect().center());
        QTRY_COMPARE(entered.count, 1);
    }

    // The disc in its round tile is decoration: a reader meets the title, the line and the
    // buttons, and no unnamed element beside them.
    void theMarkIsNoElementAReaderMeets()
    {
        MeetingsWelcome welcome(true, true);
        welcome.resize(760, 400);
        welcome.show();
        QStringList unnamed;
        const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *element) {
            // Only elements without children are checked, because a container may rightly be
            // unnamed. An interface can lack an object, in which case "?" is listed instead of a
            // class name.
            if (element->childCount() == 0 && element->text(QAccessible::Name).isEmpty())
                unnamed << QString::fromLatin1(element->object() ? element->object()->metaObject()->className() : "?");
            for (int i = 0; i < element->childCount(); ++i)
                if (QAccessibleInterface *child = element->child(i))
                    walk(child);
        };
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&welcome);
        QVERIFY(root);
        walk(root);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    void connectCalendarGoesOnceConnected()
    {
        // isHidden() reports the button's own setting, so the welcome need not be shown. The
        // button can also come back, as when a calendar is no longer connected.
        MeetingsWelcome welcome(false, true);
        QVERIFY(welcome.connectCalendarButton()->isHidden());
        welcome.setShowsConnectCalendar(true);
        QVERIFY(!welcome.connectCalendarButton()->isHidden());
    }
};

QTEST_MAIN(tst_MeetingsWelcome)
#include "tst_MeetingsWelcome.moc"
