/*
 * Checks the end-of-day line shown once meetings are over: which sentence it picks for a date and
 * a count, how its check mark is drawn, and what a screen reader hears. The text rows call a
 * static function and need no window, while the timing cases show a real one and move a
 * ManualClock by hand. The clock supplies the elapsed time, but a real frame has to pass before
 * the widget reads it, so the tests advance first and then wait.
 */
#include "ui/meetings/upcoming/UpcomingWrapUp.h"

#include "core/Clock.h"
#include "motion/MotionCheck.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHTimingCurve.h"

#include <QAccessible>
#include <QVBoxLayout>
#include <QtTest>

using namespace qh;

// The end-of-day line in its window, not shown yet: the change shows it.
static motion_check::Scene firstShownLine()
{
    auto clock = std::make_shared<ManualClock>();
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    auto *view = new UpcomingWrapUp(1, QDate(2026, 1, 4), nullptr, *clock);
    column->addWidget(view);
    // Hidden explicitly, since Qt otherwise shows children together with their parent, and the
    // change would then have nothing to start.
    view->hide();
    motion_check::Scene scene;
    // The scene shares ownership of the clock, which would otherwise be destroyed on return while
    // the view built on it lives on.
    scene.keep = clock;
    scene.root = motion_check::window(host, {400, 100});
    scene.moves = view;
    scene.change = [view] { view->show(); };
    return scene;
}

class tst_UpcomingWrapUp : public QObject {
    Q_OBJECT
    QList<motion_check::Row> m_rows;

private Q_SLOTS:
    void line_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        // The expected sentences follow the day of the year modulo 4: remainders 1, 2 and 3 have
        // fixed texts, and 0 gives the count. 31 December 2028 is day 366, remainder 2, so it
        // reads like 2 January.
        QTest::newRow("1 January") << QDate(2026, 1, 1) << 2 << QStringLiteral("That’s a wrap for today’s meetings.");
        QTest::newRow("2 January") << QDate(2026, 1, 2) << 2 << QStringLiteral("Nothing left on the calendar today.");
        QTest::newRow("3 January") << QDate(2026, 1, 3) << 2 << QStringLiteral("Your meetings are done for the day.");
        QTest::newRow("4 January, one") << QDate(2026, 1, 4) << 1 << QStringLiteral("1 meeting finished today. Nice work.");
        QTest::newRow("4 January, three") << QDate(2026, 1, 4) << 3 << QStringLiteral("3 meetings finished today. Nice work.");
        QTest::newRow("only exactly 1 is singular") << QDate(2026, 1, 4) << 0 << QStringLiteral("0 meetings finished today. Nice work.");
        QTest::newRow("31 December of a leap year") << QDate(2028, 12, 31) << 2 << QStringLiteral("Nothing left on the calendar today.");
        // An invalid QDate has dayOfYear() 0, which lands on the remainder that gives the count.
        QTest::newRow("no date: the count") << QDate() << 2 << QStringLiteral("2 meetings finished today. Nice work.");
    }
    void line()
    {
        QFETCH(QDate, date);
        QFETCH(int, count);
        QFETCH(QString, line);
        QCOMPARE(UpcomingWrapUp::line(count, date), line);
    }

    void staticRenderingDrawsTheWholeCheck()
    {
        QWidget host;
        env::set(&host, qhStaticRendering, true);
        auto *wrap = new UpcomingWrapUp(1, QDate(2026, 1, 4), &host);
        QCOMPARE(wrap->checkProgress(), 1.0);
        // Has no parent, so the host's static rendering does not reach it; never shown, it has not
        // begun its stroke.
        UpcomingWrapUp moving(1, QDate(2026, 1, 4));
        QCOMPARE(moving.checkProgress(), 0.0);
    }

    // The check waits 0.6 s after the line first shows, then draws itself over 0.3 s; under reduce
    // motion it is whole at once. Shown again, it is not drawn again.
    void theCheckDrawsItselfAfterItsDelay_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    void theCheckDrawsItselfAfterItsDelay()
    {
        QFETCH(bool, reduceMotion);
        ManualClock clock;
        QWidget host;
        env::set(&host, qhReduceMotion, reduceMotion);
        auto *wrap = new UpcomingWrapUp(1, QDate(2026, 1, 4), &host, clock);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        if (reduceMotion) {
            QCOMPARE(wrap->checkProgress(), 1.0);
            env::set(&host, qhReduceMotion, false);
            QCOMPARE(wrap->checkProgress(), 1.0); // done, not started late
            return;
        }
        // 10 ms short of the 600 ms delay.
        clock.advance(590ms);
        QTest::qWait(50); // a few frames, each reading the clock
        QCOMPARE(wrap->checkProgress(), 0.0);
        // 590 + 160 = 750 ms, which is 150 ms into the 300 ms stroke.
        clock.advance(160ms); // halfway through the stroke
        QTRY_VERIFY(wrap->checkProgress() > 0.0);
        QVERIFY(wrap->checkProgress() < 1.0);
        // 950 ms in all, past the end of the stroke at 900 ms.
        clock.advance(200ms);
        QTRY_COMPARE(wrap->checkProgress(), 1.0);
        wrap->hide();
        wrap->show();
        QCOMPARE(wrap->checkProgress(), 1.0);
    }

    // The check draws itself when the line first shows; under reduce motion it is there at once.
    void motion_data()
    {
        using namespace motion_check;
        // Kept in a member because only the row's index travels through the test data; motion()
        // looks the row up again here.
        m_rows = {
            {"end-of-day line", "it first shows", QHAnimation::timingCurve(QHTimingCurve{0.4, 0, 0.2, 1}, 0.3).delayed(0.6),
             "the check's stroke", QHReducedMotion::Instant, firstShownLine},
        };
        addRows(m_rows);
    }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(m_rows.at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A screen reader meets the line as text it reads, as it does the section's other status lines.
    void aReaderReadsTheLineAsText()
    {
        UpcomingWrapUp wrap(3, QDate(2026, 1, 4));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&wrap);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::StaticText);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("3 meetings finished today. Nice work."));
        // The check mark is no separate element for a reader.
        QCOMPARE(face->childCount(), 0);
    }
};

QTEST_MAIN(tst_UpcomingWrapUp)
#include "tst_UpcomingWrapUp.moc"
