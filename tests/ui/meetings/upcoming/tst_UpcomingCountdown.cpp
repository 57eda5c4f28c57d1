/*
 * Checks the short texts that tell how far off a meeting is, how much of it is left, or how long
 * it lasts. The current time, zone and locale are all passed in, so the results don't depend on
 * the machine's clock or settings. Each row gives the start relative to a fixed noon, and the end
 * follows from the length.
 */
#include "ui/meetings/upcoming/UpcomingCountdown.h"

#include <QtTest>

using namespace qh;

// Countdown texts against a fixed "now" in UTC; the row passes the start of the current minute.
class tst_UpcomingCountdown : public QObject {
    Q_OBJECT

    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<qint64>("startIn"); // seconds from now
        QTest::addColumn<qint64>("length");  // seconds
        QTest::addColumn<QString>("text");   // empty: none
        QTest::newRow("59 minutes before") << qint64(59 * 60) << qint64(3600) << QStringLiteral("in 59 min");
        QTest::newRow("an hour before: hours and minutes") << qint64(3600) << qint64(3600) << QStringLiteral("in 1 hr");
        // Together with the 30 s row this fixes the turning point: 30 still counts as starting, 31
        // as a minute.
        QTest::newRow("31 s rounds up to a minute") << qint64(31) << qint64(3600) << QStringLiteral("in 1 min");
        QTest::newRow("in the minute of the start") << qint64(0) << qint64(3600) << QStringLiteral("Starting now");
        QTest::newRow("30 s ahead is starting") << qint64(30) << qint64(3600) << QStringLiteral("Starting now");
        // 3600 minus the 60 seconds gone leaves 59 minutes.
        QTest::newRow("a minute in: minutes left") << qint64(-60) << qint64(3600) << QStringLiteral("59 min left");
        QTest::newRow("five minutes before the end") << qint64(-55 * 60) << qint64(3600) << QStringLiteral("Ending soon");
        // The end itself is already outside the meeting.
        QTest::newRow("at the end: nothing") << qint64(-3600) << qint64(3600) << QString();
        // At noon, 01:00 tomorrow is 13 hours away and 23:00 today 11: the word against the duration.
        QTest::newRow("next day, 13 h away") << qint64(13 * 3600) << qint64(1800) << QStringLiteral("tomorrow");
        QTest::newRow("same day, 11 h away") << qint64(11 * 3600) << qint64(1800) << QStringLiteral("in 11 hr");
        QTest::newRow("three days away") << qint64(3 * 86400) << qint64(1800) << QStringLiteral("in 3 days");
        QTest::newRow("a week away: the date") << qint64(7 * 86400) << qint64(1800) << QStringLiteral("Tue, Mar 17");
    }
    void texts()
    {
        QFETCH(qint64, startIn);
        QFETCH(qint64, length);
        QFETCH(QString, text);
        const QDateTime start = now.addSecs(startIn);
        const auto got = upcomingCountdownText(start, start.addSecs(length), now, QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates));
        // No text is compared as an empty string, which is how the table writes it.
        QCOMPARE(got.value_or(QString()), text);
    }

    void durations()
    {
        // Ten seconds are raised to the least duration shown, a minute.
        QCOMPARE(upcomingDurationText(10), QStringLiteral("1 min"));
        QCOMPARE(upcomingDurationText(3900), QStringLiteral("1 hr 5 min"));
        // Whole hours drop the minutes instead of showing 0 min.
        QCOMPARE(upcomingDurationText(7200), QStringLiteral("2 hr"));
    }
};

QTEST_MAIN(tst_UpcomingCountdown)
#include "tst_UpcomingCountdown.moc"
