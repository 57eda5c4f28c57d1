/*
 * Checks the wording the Home window shows (greetings, shortened numbers, day titles, transcript
 * rows, countdowns) and the outline drawn around table rows. Fixed inputs go straight into free
 * functions and the returned text, action list or path is compared, so no window is opened. Where
 * a text depends on the present, the test passes its own "now", which keeps results independent of
 * the clock. The tests share process-wide settings: the default locale set at the start, and a
 * translator that one test installs and takes away again.
 */
#include "ui/main/home/HistoryList.h"
#include "ui/main/home/HomePresentation.h"

#include <QPainterPath>
#include <QTest>
#include <QTimeZone>
#include <QTranslator>

using namespace qh;
namespace hp = qh::HomePresentation;

// Qt Test finds the tests through the private slots. A slot ending in _data fills a table, and its
// namesake then runs once per row, fetching columns by the names given there.
class tst_HomePresentation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. Expectations such as "9.9K" or "Thursday, Dec 4" are US English,
    // so without this they would depend on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void greetings_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<bool>("first");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("before the first dictation") << "Zezer Dudo" << true << "Welcome, Zezer";
        QTest::newRow("after it") << "Zezer Dudo" << false << "Welcome back, Zezer";
        QTest::newRow("one word") << "Madonna" << false << "Welcome back, Madonna";
        QTest::newRow("leading spaces") << "   Ana  Lopez" << true << "Welcome, Ana";
        // With no usable name the comma goes too: "Welcome", not "Welcome, ".
        QTest::newRow("spaces only") << "   " << true << "Welcome";
        QTest::newRow("unknown") << "" << false << "Welcome back";
    }
    void greetings()
    {
        QFETCH(QString, fullName);
        QFETCH(bool, first);
        QFETCH(QString, greeting);
        QCOMPARE(hp::greeting(hp::firstName(fullName), first), greeting);
    }

    void compactNumbers_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1,000") << qint64(1000) << "1K";
        // One decimal is kept below ten units: 9.949 rounds to 9.9. The next row's 9.95 rounds to
        // 10.0, which has reached ten and so loses its decimal.
        QTest::newRow("9,949") << qint64(9949) << "9.9K";
        QTest::newRow("9,950") << qint64(9950) << "10K";
        // Exact halves round up: 10.5 gives 11, where rounding half to even would give 10. The
        // 1,250,000 row pins the same rule for decimals, 1.25 giving 1.3.
        QTest::newRow("10,500") << qint64(10500) << "11K";
        QTest::newRow("999,499") << qint64(999499) << "999K";
        // 999.5 rounds to 1000 thousands, so the unit must be chosen with rounding in mind, or
        // this would read "1000K".
        QTest::newRow("999,500 rolls over") << qint64(999500) << "1M";
        QTest::newRow("1,000,000") << qint64(1000000) << "1M";
        QTest::newRow("1,250,000") << qint64(1250000) << "1.3M";
        QTest::newRow("12,345,678") << qint64(12345678) << "12M";
    }
    void compactNumbers()
    {
        QFETCH(qint64, value);
        QFETCH(QString, shown);
        QCOMPARE(hp::formattedValue(value), shown);
    }

    void compactNumbersFollowTheLocale()
    {
        QCOMPARE(hp::formattedValue(9949, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("9,9K"));
    }

    // Wednesday 10 December; in Berlin the clocks went back on 26 October and go forward in March.
    void dayTitles_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("today");
        QTest::addColumn<QString>("title");
        const QTimeZone berlin("Europe/Berlin");
        // Half past midnight puts calendar days and elapsed hours at odds: 00:01 the day before is
        // over 24 hours ago yet still yesterday, and 23:59 lies ahead yet is still today.
        const QDateTime wednesday(QDate(2025, 12, 10), QTime(0, 30), berlin);
        QTest::newRow("today") << QDateTime(QDate(2025, 12, 10), QTime(23, 59), berlin) << wednesday << "Today";
        QTest::newRow("yesterday") << QDateTime(QDate(2025, 12, 9), QTime(0, 1), berlin) << wednesday << "Yesterday";
        // Six days back is the last day titled with its weekday. Seven days back is a Wednesday
        // again, the same weekday as today, so it gets the date alone.
        QTest::newRow("six days back") << QDateTime(QDate(2025, 12, 4), QTime(12, 0), berlin) << wednesday << "Thursday, Dec 4";
        QTest::newRow("seven days back") << QDateTime(QDate(2025, 12, 3), QTime(12, 0), berlin) << wednesday << "Dec 3";
        QTest::newRow("an earlier year") << QDateTime(QDate(2024, 12, 8), QTime(12, 0), berlin) << wednesday << "Dec 8, 2024";
        // Days ahead get a plain date, with no weekday.
        QTest::newRow("a later day") << QDateTime(QDate(2025, 12, 11), QTime(12, 0), berlin) << wednesday << "Dec 11";
        // Across the autumn change 25 October 23:30 is 24 hours and one day before 26 October
        // 22:30, but two calendar days before 27 October 00:30 (less than 49 hours).
        const QDateTime monday(QDate(2025, 10, 27), QTime(0, 30), berlin);
        // The repeated hour makes this 25 hours 20 minutes ago.
        QTest::newRow("yesterday across the change") << QDateTime(QDate(2025, 10, 26), QTime(0, 10), berlin) << monday
                                                      << "Yesterday";
        QTest::newRow("two days across the change") << QDateTime(QDate(2025, 10, 25), QTime(23, 50), berlin) << monday
                                                     << "Saturday, Oct 25";
        const QDateTime springMonday(QDate(2026, 3, 30), QTime(0, 10), berlin);
        // The skipped hour leaves only 23 hours 5 minutes between the two moments, so counting
        // whole 24-hour spans would call this today.
        QTest::newRow("the short day before") << QDateTime(QDate(2026, 3, 29), QTime(0, 5), berlin) << springMonday
                                              << "Yesterday";
        // Six calendar days, though only 5 days 23 hours 10 minutes have passed.
        QTest::newRow("the week's edge after the spring change")
            << QDateTime(QDate(2026, 3, 24), QTime(0, 0), berlin) << springMonday << "Tuesday, Mar 24";
    }
    void dayTitles()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, today);
        QFETCH(QString, title);
        HistoryCalendar calendar;
        calendar.timeZone = QTimeZone("Europe/Berlin");
        // Both moments go in as UTC, so the day must come from the calendar's zone: 00:30 on 10
        // December in Berlin is still 23:30 on 9 December in UTC.
        QCOMPARE(hp::historyDayTitle(date.toUTC(), today.toUTC(), calendar), title);
    }

    // The locale orders and punctuates the date's fields, as every other date of the window.
    void dayTitlesFollowTheLocale_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("title");
        QTest::newRow("within the week") << QDate(2025, 12, 4) << QStringLiteral("Donnerstag, 4. Dez.");
        QTest::newRow("this year") << QDate(2025, 12, 3) << QStringLiteral("3. Dez.");
        QTest::newRow("an earlier year") << QDate(2024, 12, 8) << QStringLiteral("8. Dez. 2024");
    }
    void dayTitlesFollowTheLocale()
    {
        QFETCH(QDate, day);
        QFETCH(QString, title);
        const QTimeZone berlin("Europe/Berlin");
        HistoryCalendar calendar;
        calendar.timeZone = berlin;
        const QDateTime wednesday(QDate(2025, 12, 10), QTime(9, 0), berlin);
        QCOMPARE(hp::historyDayTitle(QDateTime(day, QTime(12, 0), berlin), wednesday, calendar,
                                     QLocale(QLocale::German, QLocale::Germany)),
                 title);
    }

    void rowsShowAndOfferTheRightText()
    {
        HistoryTranscript t;
        t.rawText = QStringLiteral("um send it");
        t.localCleanText = QStringLiteral("Send it.");
        // Without an enhancement the local clean text shows whatever is asked.
        QCOMPARE(hp::displayText(t, true), QStringLiteral("Send it."));
        // With no enhancement there is no second version to copy or switch to, so only the pin,
        // hide and remove actions remain.
        QCOMPARE(hp::rowActions(t, false), (QList<hp::RowAction>{hp::RowAction::pin, hp::RowAction::hide, hp::RowAction::remove}));
        t.enhancedText = QStringLiteral("Send it now.");
        // Once an enhancement exists, asking for the original gives the raw text, not the local
        // clean text.
        QCOMPARE(hp::displayText(t, true), QStringLiteral("um send it"));
        // The copy and show actions offer the version not on screen: the enhanced one while the
        // original shows, and the reverse below.
        QCOMPARE(hp::rowActions(t, true).mid(0, 2), (QList<hp::RowAction>{hp::RowAction::copyEnhanced, hp::RowAction::showEnhanced}));
        t.pinned = true;
        QCOMPARE(hp::rowActions(t, false),
                 (QList<hp::RowAction>{hp::RowAction::copyOriginal, hp::RowAction::showOriginal, hp::RowAction::unpin,
                                       hp::RowAction::hide, hp::RowAction::remove}));
        // An enhancement equal to the raw text offers nothing to switch to, so the copy and show
        // pair disappears and unpin comes first.
        t.enhancedText = t.rawText;
        QCOMPARE(hp::rowActions(t, true).first(), hp::RowAction::unpin);
        QCOMPARE(hp::pinLimitMessage(), QStringLiteral("You can pin up to 3 transcripts. Unpin one first."));
    }

    void countdowns()
    {
        const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        QCOMPARE(hp::countdownText(now.addSecs(30), now), QStringLiteral("now"));
        QCOMPARE(hp::countdownText(now.addSecs(60), now), QStringLiteral("now"));
        // Minutes round up, and milliseconds count: cutting 60.5 seconds to 60 would wrongly give
        // "now".
        QCOMPARE(hp::countdownText(now.addMSecs(60'500), now), QStringLiteral("in 2 min"));
        QCOMPARE(hp::countdownText(now.addSecs(61), now), QStringLiteral("in 2 min"));
        QCOMPARE(hp::countdownText(now.addSecs(2 * 3600 - 1), now), QStringLiteral("in 1 h")); // hours round down
        // 3590 seconds round up to 60 minutes, which must read as an hour rather than "in 60 min".
        QCOMPARE(hp::countdownText(now.addSecs(3590), now), QStringLiteral("in 1 h"));
        QCOMPARE(hp::countdownText(now.addSecs(3 * 3600 + 1800), now), QStringLiteral("in 3 h"));
    }

    // The Home card and the tray say the same words: a translation made for the tray's countdown
    // reaches the Home card too.
    void countdownsSpeakTheTraysTranslation()
    {
        class CountdownTranslator : public QTranslator {
        public:
            QString translate(const char *context, const char *source, const char *, int) const override
            {
                // An empty result means no translation, so a text looked up under another context
                // would stay English and fail the comparisons.
                if (QByteArray(context) != "NextMeeting")
                    return {};
                const QByteArray text(source);
                // The sources still hold %1, so the number has to be filled in after the lookup; a
                // text with the number already in it would match nothing here.
                return text == "now" ? QStringLiteral("jetzt")
                    : text == "in %1 min" ? QStringLiteral("in %1 Min.")
                    : text == "in %1 h" ? QStringLiteral("in %1 Std.")
                                         : QString();
            }
            // No translation file is loaded, so the base class would report itself empty and
            // installTranslator would return false.
            bool isEmpty() const override { return false; }
        };
        CountdownTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        const QString soon = hp::countdownText(now.addSecs(30), now);
        const QString minutes = hp::countdownText(now.addSecs(61), now);
        const QString hours = hp::countdownText(now.addSecs(3 * 3600), now);
        // Removed before comparing, because a failing QCOMPARE leaves the function at once and
        // would skip this line.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(soon, QStringLiteral("jetzt"));
        QCOMPARE(minutes, QStringLiteral("in 2 Min."));
        QCOMPARE(hours, QStringLiteral("in 3 Std."));
    }

    void rowOutlinesJoinIntoOneTable()
    {
        const QRectF r(0, 0, 200, 50);
        // The two flags mark the row as first and last in the table; a lone row is both.
        const QPainterPath single = tableRowOutline(r, true, true, 12);
        // A lone row is one closed rounded rectangle: its corners are cut.
        QVERIFY(!single.contains(QPointF(1, 1)));
        QVERIFY(single.contains(QPointF(100, 25)));
        const QPainterPath middle = tableRowOutline(r, false, false, 12);
        // The open outline runs from above the top on the left down, across and up again.
        QCOMPARE(middle.elementAt(0).y, -0.5 + 0.5);
        QCOMPARE(middle.elementAt(middle.elementCount() - 1).y, 0.0);
        // Sides and bottom sit half a pixel inside the row, the top does not: x runs from 0.5 to
        // 199.5 and y from 0 to 49.5. With no top edge of its own, a middle row relies on the
        // bottom line of the row above.
        QCOMPARE(middle.boundingRect(), QRectF(0.5, 0, 199, 49.5));
    }
};

// Also creates the application object that installTranslator needs.
QTEST_MAIN(tst_HomePresentation)
#include "tst_HomePresentation.moc"
