/*
 * Table tests for the meeting texts: durations, times of day, day headings, countdowns, calendar
 * sync ages and bulleted lines. Nearly all cases are plain strings and numbers; the helpers at()
 * and zoneFor() turn them into instants in New York or Berlin, so results do not depend on the
 * machine's zone. Current time, locale and zone are passed in wherever they matter. Many cases sit
 * right on a limit or across a daylight saving change, where counting hours and counting calendar
 * days disagree.
 */
#include "ui/meetings/kit/MeetingTexts.h"

#include "ui/design/controls/QHTimeText.h"

#include <QScopeGuard>
#include <QTest>

using namespace qh;

namespace {

const QTimeZone kNewYork("America/New_York");
const QTimeZone kBerlin("Europe/Berlin");
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// A wall-clock time in a zone, "2026-03-07 20:00".
QDateTime at(const QString &wall, const QTimeZone &zone)
{
    // Seconds are optional: the longer format is tried first, and the shorter one only if that
    // fails.
    QDateTime local = QDateTime::fromString(wall, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!local.isValid())
        local = QDateTime::fromString(wall, QStringLiteral("yyyy-MM-dd HH:mm"));
    // Takes the date and time as written and places them in the zone. Converting the parsed value
    // instead would shift it by the machine's own offset.
    return QDateTime(local.date(), local.time(), zone);
}

QLocale localeNamed(const QString &name)
{
    // Only "de" is told apart; every other name gives English, and zoneFor pairs with New York in
    // the same way.
    return name == QLatin1String("de") ? kGerman : kEnglish;
}
QTimeZone zoneFor(const QString &name)
{
    return name == QLatin1String("de") ? kBerlin : kNewYork;
}

} // namespace

Q_DECLARE_METATYPE(CountdownTomorrowStyle)
Q_DECLARE_METATYPE(MeetingHourCycle)

class tst_MeetingTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void durations_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // A duration never reads as zero: 0 and the negative case below both give 1 min.
        QTest::newRow("zero reads one minute") << "en" << 0.0 << "1 min";
        QTest::newRow("89 s") << "en" << 89.0 << "1 min";
        // Rounds to the nearest minute: 89 s is 1.48 and gives 1, 90 s is 1.5 and gives 2.
        QTest::newRow("90 s rounds up") << "en" << 90.0 << "2 min";
        QTest::newRow("negative") << "en" << -500.0 << "1 min";
        QTest::newRow("an hour, no zero minutes") << "en" << 3600.0 << "1 hr";
        QTest::newRow("hour and five") << "en" << 3900.0 << "1 hr, 5 min";
        QTest::newRow("de hour and five") << "de" << 3900.0 << "1 Std., 5 Min.";
        QTest::newRow("de minutes") << "de" << 1500.0 << "25 Min.";
    }
    void durations()
    {
        QFETCH(QString, locale);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(meetingDurationText(seconds, localeNamed(locale)), text);
    }

    void timeOfDay_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("wall");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning") << "en" << "2026-03-07 09:30" << "9:30am";
        QTest::newRow("afternoon") << "en" << "2026-03-07 13:05" << "1:05pm";
        QTest::newRow("de 24-hour") << "de" << "2026-03-07 13:05" << "13:05";
    }
    void timeOfDay()
    {
        QFETCH(QString, locale);
        QFETCH(QString, wall);
        QFETCH(QString, text);
        const QTimeZone zone = zoneFor(locale);
        QCOMPARE(meetingTimeText(at(wall, zone), localeNamed(locale), zone), text);
    }

    void timeOfDayUsesTheGivenZone()
    {
        const QDateTime utcNoon(QDate(2026, 7, 1), QTime(12, 0), QTimeZone::utc());
        // In July New York is 4 hours behind UTC and Berlin 2 hours ahead, so noon UTC reads
        // 8:00am and 14:00.
        QCOMPARE(meetingTimeText(utcNoon, kEnglish, kNewYork), QStringLiteral("8:00am"));
        QCOMPARE(meetingTimeText(utcNoon, kGerman, kBerlin), QStringLiteral("14:00"));
    }

    void dayHeadings_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("text");
        QTest::newRow("today") << "en" << "2026-03-07 08:00" << "2026-03-07 23:59" << "Today, Mar 7";
        // Only two minutes apart, yet on different calendar days, so the heading says yesterday.
        QTest::newRow("yesterday") << "en" << "2026-03-06 23:59" << "2026-03-07 00:01" << "Yesterday, Mar 6";
        // 8 March 2026 is 23 hours long in New York, so days have to be counted by date and not in
        // steps of 86400 s.
        QTest::newRow("yesterday across the DST change") << "en" << "2026-03-07 23:30" << "2026-03-08 12:00" << "Yesterday, Mar 7";
        QTest::newRow("two days back") << "en" << "2026-03-05 12:00" << "2026-03-07 12:00" << "Thu, Mar 5";
        QTest::newRow("tomorrow takes the weekday form") << "en" << "2026-03-08 09:00" << "2026-03-07 12:00" << "Sun, Mar 8";
        // Only the date follows the locale; the word Today stays English.
        QTest::newRow("de today") << "de" << "2026-03-07 08:00" << "2026-03-07 12:00" << "Today, 7. März";
        QTest::newRow("de weekday") << "de" << "2026-03-05 08:00" << "2026-03-07 12:00" << "Do., 5. März";
    }
    void dayHeadings()
    {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QFETCH(QString, now);
        QFETCH(QString, text);
        const QTimeZone zone = zoneFor(locale);
        QCOMPARE(meetingDayHeading(at(date, zone), at(now, zone), localeNamed(locale), zone), text);
    }

    void countdowns_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("now");
        // Start and end are given relative to now: a negative lead means the meeting has begun,
        // and lead + length is the time left.
        QTest::addColumn<double>("lead");     // start - now, seconds
        QTest::addColumn<double>("length");   // end - start, seconds
        QTest::addColumn<CountdownTomorrowStyle>("style");
        QTest::addColumn<QString>("text");    // "-" for no text
        const auto with = CountdownTomorrowStyle::WithTime;
        const auto day = CountdownTomorrowStyle::DayOnly;
        const auto omit = CountdownTomorrowStyle::Omitted;
        const char *noon = "2026-03-07 12:00";
        // The start is 600 s ahead but the end is 600 s before it, which is now. The end is what
        // counts, so there is no text.
        QTest::newRow("ended, start still ahead") << "en" << noon << 600.0 << -600.0 << with << "-";
        QTest::newRow("ends right now") << "en" << noon << -1800.0 << 1800.0 << with << "-";
        // 30 s is the last value that reads as starting now; half a second more already gives a
        // minute.
        QTest::newRow("30 s is starting now") << "en" << noon << 30.0 << 1800.0 << with << "Starting now";
        QTest::newRow("30.5 s") << "en" << noon << 30.5 << 1800.0 << with << "in 1 min";
        QTest::newRow("3540 s") << "en" << noon << 3540.0 << 1800.0 << with << "in 59 min";
        // 3541 s is 59.02 minutes and still reads 59, so the lead is not rounded up to a full
        // hour.
        QTest::newRow("3541 s goes long") << "en" << noon << 3541.0 << 1800.0 << with << "in 59 min";
        QTest::newRow("hours") << "en" << noon << 3900.0 << 1800.0 << with << "in 1 hr, 5 min";
        // 20:00 EST to 07:00 EDT the next day is ten hours: under twelve, so hours.
        QTest::newRow("next day within 12 h over DST") << "en" << "2026-03-07 20:00" << 36000.0 << 1800.0 << with << "in 10 hr";
        // 20:00 EST plus 13 hours is 09:00 EST, which the clock shows as 10:00 after the change to
        // daylight time.
        QTest::newRow("next day, 13 h") << "en" << "2026-03-07 20:00" << 46800.0 << 1800.0 << with << "tomorrow at 10:00am";
        QTest::newRow("next day, day only") << "en" << "2026-03-07 20:00" << 46800.0 << 1800.0 << day << "tomorrow";
        QTest::newRow("next day, omitted") << "en" << "2026-03-07 20:00" << 46800.0 << 1800.0 << omit << "-";
        // The same 13 hours as above, but 00:30 plus 13 hours is 13:30 on the same date, so hours
        // are shown however many they are.
        QTest::newRow("same day, 13 h") << "en" << "2026-03-07 00:30" << 46800.0 << 1800.0 << with << "in 13 hr";
        // 09:00 plus 28 hours is 13:00 the next day.
        QTest::newRow("tomorrow at one pm") << "en" << "2026-03-09 09:00" << 100800.0 << 1800.0 << with << "tomorrow at 1:00pm";
        // 23:00 to 01:00 two days on is 25 h (DST), still two calendar days.
        QTest::newRow("calendar days, not 24 h") << "en" << "2026-03-07 23:00" << 90000.0 << 1800.0 << with << "in 2 days";
        // The style affects only the tomorrow text; two days ahead still shows when tomorrow is
        // omitted.
        QTest::newRow("omitted keeps 2 days") << "en" << "2026-03-07 23:00" << 90000.0 << 1800.0 << omit << "in 2 days";
        QTest::newRow("six days") << "en" << noon << 6 * 86400.0 << 1800.0 << with << "in 6 days";
        // An hour short of 7 x 24, because the night of 8 March lost one: the start is at noon
        // again, exactly seven calendar days on.
        QTest::newRow("a week gives the date") << "en" << noon << 7 * 86400.0 - 3600 << 1800.0 << with << "Sat, Mar 14";
        QTest::newRow("started 59 s ago") << "en" << noon << -59.0 << 3600.0 << with << "Starting now";
        // 361 - 60 = 301 s left still reads 5 min; the next case, with 300 s left, is the first to
        // read Ending soon.
        QTest::newRow("60 s in, 301 s left") << "en" << noon << -60.0 << 361.0 << with << "5 min left";
        QTest::newRow("60 s in, 300 s left") << "en" << noon << -60.0 << 360.0 << with << "Ending soon";
        QTest::newRow("running") << "en" << noon << -600.0 << 3600.0 << with << "50 min left";
        // Berlin falls back on 25 October: 20:00 CEST to 09:00 CET is fourteen hours.
        QTest::newRow("de tomorrow over DST") << "de" << "2026-10-24 20:00" << 50400.0 << 1800.0 << with << "tomorrow at 09:00";
        // The duration inside is German while the words around it stay English, as in the tomorrow
        // case above.
        QTest::newRow("de hours") << "de" << noon << 3900.0 << 1800.0 << with << "in 1 Std., 5 Min.";
        QTest::newRow("de a week") << "de" << noon << 8 * 86400.0 << 1800.0 << with << "So., 15. März";
    }
    void countdowns()
    {
        QFETCH(QString, locale);
        QFETCH(QString, now);
        QFETCH(double, lead);
        QFETCH(double, length);
        QFETCH(CountdownTomorrowStyle, style);
        QFETCH(QString, text);
        const QTimeZone zone = zoneFor(locale);
        const QDateTime current = at(now, zone);
        // Works in milliseconds so that the half second of the 30.5 s case survives; whole seconds
        // would cut it to 30.
        const QDateTime start = current.addMSecs(qint64(lead * 1000));
        const QDateTime end = start.addMSecs(qint64(length * 1000));
        const auto result = meetingCountdownText(start, end, current, localeNamed(locale), zone, style);
        QCOMPARE(result.value_or(QStringLiteral("-")), text);
    }

    void hourReadsOne_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<MeetingHourCycle>("cycle");
        QTest::addColumn<bool>("one");
        QTest::newRow("1 am, 12-hour") << 1 << MeetingHourCycle::H12 << true;
        QTest::newRow("1 pm, 12-hour") << 13 << MeetingHourCycle::H12 << true;
        // 13:00 reads as 1 on either 12-hour clock; the two differ only in showing 0 or 12 at noon
        // and midnight.
        QTest::newRow("1 pm, 0-11") << 13 << MeetingHourCycle::H11 << true;
        QTest::newRow("noon, 12-hour") << 12 << MeetingHourCycle::H12 << false;
        QTest::newRow("01:00, 24-hour") << 1 << MeetingHourCycle::H23 << true;
        QTest::newRow("13:00, 24-hour") << 13 << MeetingHourCycle::H23 << false;
        // Hour 0 is displayed as 24 in this cycle, so it does not read as one.
        QTest::newRow("midnight shown as 24") << 0 << MeetingHourCycle::H24 << false;
        QTest::newRow("01:00, 1-24") << 1 << MeetingHourCycle::H24 << true;
    }
    void hourReadsOne()
    {
        QFETCH(int, hour);
        QFETCH(MeetingHourCycle, cycle);
        QFETCH(bool, one);
        QCOMPARE(meetingHourReadsOne(hour, cycle), one);
    }

    void hourCycleOfLocales()
    {
        QCOMPARE(meetingHourCycle(kEnglish), MeetingHourCycle::H12);
        QCOMPARE(meetingHourCycle(kGerman), MeetingHourCycle::H23);
    }

    void syncTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("ago");
        QTest::addColumn<QString>("text");
        QTest::newRow("29.9 s") << "en" << 29.9 << "Synced just now";
        // A sync time ahead of now gives a negative age, which reads as just now and not as a
        // negative count.
        QTest::newRow("clock behind") << "en" << -120.0 << "Synced just now";
        QTest::newRow("30 s") << "en" << 30.0 << "Synced 30 seconds ago";
        // 150 s is two and a half minutes and reads 2, not 3.
        QTest::newRow("2 min") << "en" << 150.0 << "Synced 2 minutes ago";
        QTest::newRow("3 h") << "en" << 3 * 3600.0 << "Synced 3 hours ago";
        QTest::newRow("1 day") << "en" << 86400.0 << "Synced 1 day ago";
        QTest::newRow("de 2 min") << "de" << 120.0 << "Synced vor 2 Minuten";
    }
    void syncTexts()
    {
        QFETCH(QString, locale);
        QFETCH(double, ago);
        QFETCH(QString, text);
        const QDateTime now = at("2026-03-07 12:00", kNewYork);
        QCOMPARE(calendarSyncText(now.addMSecs(qint64(-ago * 1000)), now, localeNamed(locale)), text);
    }

    // Under LANG=C.UTF-8 (containers, minimal installs) Qt's default locale is the C locale, which
    // ICU has no names or patterns for: the meeting texts read as English, with the 24-hour clock
    // that Home shows too, never as ICU's root forms ("Today, M12 27", "Synced -36 s").
    void cLocaleReadsAsEnglish()
    {
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        // A failing QCOMPARE returns from the function at once, so the guard restores the default
        // locale on that path too; otherwise later tests would run under the C locale.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        // A default-constructed QLocale takes the default just set, as code that is given no
        // locale would.
        const QLocale locale;
        QCOMPARE(locale.language(), QLocale::C);
        const QTimeZone utc = QTimeZone::utc();
        const QDateTime now = at(QStringLiteral("2026-12-27 23:23:27"), utc);
        QCOMPARE(meetingDayHeading(now.addSecs(-3600), now, locale, utc), QStringLiteral("Today, Dec 27"));
        QCOMPARE(meetingDayHeading(now.addDays(-3), now, locale, utc), QStringLiteral("Thu, Dec 24"));
        QCOMPARE(meetingTimeText(now, locale, utc), QStringLiteral("23:23"));
        // Compared with shortTimeText itself, so the two clocks cannot drift apart unnoticed.
        QCOMPARE(meetingTimeText(now, locale, utc), shortTimeText(now, locale, utc));
        QCOMPARE(calendarSyncText(now.addSecs(-36), now, locale), QStringLiteral("Synced 36 seconds ago"));
        QCOMPARE(meetingDurationText(3900, locale), QStringLiteral("1 hr, 5 min"));
        // Nine days on from 27 December crosses the year end, and the date is still given without
        // a year.
        QCOMPARE(meetingCountdownText(now.addDays(9), now.addDays(9).addSecs(1800), now, locale, utc, CountdownTomorrowStyle::WithTime),
                 std::optional<QString>(QStringLiteral("Tue, Jan 5")));
        QCOMPARE(meetingHourCycle(locale), MeetingHourCycle::H23);
    }

    void bullets_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << false << "";
        QTest::newRow("only empty") << QStringList{"", ""} << true << "";
        QTest::newRow("plain") << QStringList{"9:30am", "", "45 min"} << false << "9:30am \u2022 45 min";
        // Only truly empty parts are dropped. The single space is kept, so the result ends in two
        // spaces after the bullet.
        QTest::newRow("spaces-only part stays") << QStringList{"a", " "} << false << "a \u2022  ";
        // With keep set, the spaces inside a part and before a bullet become no-break spaces. The
        // one after the bullet stays plain, so the line can wrap only between parts.
        QTest::newRow("kept together") << QStringList{"45 min", "Zoom"} << true << "45\u00A0min\u00A0\u2022 Zoom";
    }
    void bullets()
    {
        QFETCH(QStringList, parts);
        QFETCH(bool, keep);
        QFETCH(QString, text);
        QCOMPARE(bulletJoined(parts, keep), text);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingTexts)
#include "tst_MeetingTexts.moc"
