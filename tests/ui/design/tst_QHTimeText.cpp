#include "ui/design/controls/QHTimeText.h"

#include <QScopeGuard>
#include <QTest>

using namespace qh;

class tst_QHTimeText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compactDayPeriod_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString us = QStringLiteral("en_US");
        QTest::newRow("narrow no-break space") << us << QStringLiteral(u"2:05\u202FPM") << QStringLiteral("2:05pm");
        QTest::newRow("plain space") << us << QStringLiteral("2:05 PM") << QStringLiteral("2:05pm");
        QTest::newRow("range") << us << QStringLiteral(u"10:00 \u2013 11:30 AM") << QStringLiteral(u"10:00 \u2013 11:30am");
        QTest::newRow("both markers") << us << QStringLiteral(u"9:00 AM \u2013 5:00 PM") << QStringLiteral(u"9:00am \u2013 5:00pm");
        QTest::newRow("the same marker twice") << us << QStringLiteral("9:00 AM, 10:30 AM") << QStringLiteral("9:00am, 10:30am");
        QTest::newRow("24-hour unchanged") << QStringLiteral("en_GB") << QStringLiteral("14:05") << QStringLiteral("14:05");
        QTest::newRow("other case untouched") << us << QStringLiteral("2:05 pm") << QStringLiteral("2:05 pm");
        QTest::newRow("marker first loses the space after") << us << QStringLiteral("PM 2:05") << QStringLiteral("pm2:05");
        QTest::newRow("only the separator before") << us << QStringLiteral(u"2:05 PM\u00A0later") << QStringLiteral(u"2:05pm\u00A0later");
        QTest::newRow("no separator") << us << QStringLiteral("2:05PM") << QStringLiteral("2:05pm");
        QTest::newRow("other spaces stay") << us << QStringLiteral(u"2:05\u2009PM") << QStringLiteral(u"2:05\u2009pm");
        QTest::newRow("empty") << us << QString() << QString();
    }
    void compactDayPeriod()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(qh::compactDayPeriod(text, QLocale(locale)), expected);
    }

    void localeSymbols()
    {
        // Symbols already compact keep their text and only lose the separator beside them.
        const QLocale lower(QStringLiteral("en_AU"));
        const QString pm = lower.pmText();
        if (pm != pm.toLower() || pm.contains(QLatin1Char('.')))
            QSKIP("en_AU has no compact day-period texts in this Qt");
        QCOMPARE(qh::compactDayPeriod(QStringLiteral("2:05 ") + pm, lower), QStringLiteral("2:05") + pm);
        // A script without case: the marker stays, the space goes.
        const QLocale korean(QStringLiteral("ko_KR"));
        QCOMPARE(qh::compactDayPeriod(korean.pmText() + QStringLiteral(" 2:05"), korean), korean.pmText() + QStringLiteral("2:05"));
    }

    void shortTimeText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("US afternoon") << QStringLiteral("en_US") << QByteArray("UTC") << QStringLiteral("2:05pm");
        QTest::newRow("US, New York morning") << QStringLiteral("en_US") << QByteArray("America/New_York")
                                              << QStringLiteral("9:05am");
        QTest::newRow("British 24-hour") << QStringLiteral("en_GB") << QByteArray("UTC") << QStringLiteral("14:05");
        QTest::newRow("German, Berlin") << QStringLiteral("de_DE") << QByteArray("Europe/Berlin") << QStringLiteral("15:05");
        // Hours and minutes only, also where the locale's short format carries seconds.
        QTest::newRow("C locale") << QStringLiteral("C") << QByteArray("UTC") << QStringLiteral("14:05");
        QTest::newRow("Korean afternoon") << QStringLiteral("ko_KR") << QByteArray("UTC") << QStringLiteral("오후2:05");
        // The markers the formatter writes, where Qt's locale tables name others ("PM", and
        // "बाद दपैहर" with its words the other way round): still compacted.
        QTest::newRow("Konkani afternoon") << QStringLiteral("kok_IN") << QByteArray("UTC") << QStringLiteral("2:05सांज");
        QTest::newRow("Dogri afternoon") << QStringLiteral("doi_IN") << QByteArray("UTC") << QStringLiteral("2:05दपैहरबाद");
    }
    void shortTimeText()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, zone);
        QFETCH(QString, expected);
        // 2026-01-15 14:05:30 UTC: winter time in New York and Berlin.
        const QDateTime date(QDate(2026, 1, 15), QTime(14, 5, 30), Qt::UTC);
        QCOMPARE(qh::shortTimeText(date, QLocale(locale), QTimeZone(zone)), expected);
    }

    // The system locale counts hours as the user's time locale does (LC_ALL, else LC_TIME), which
    // Linux keeps apart from the language: a 12-hour clock in a C or German session, a 24-hour
    // one under English words. A locale asked for by name keeps its own clock.
    void systemClockFollowsTheTimeLocale_data()
    {
        QTest::addColumn<bool>("system");
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcTime");
        QTest::addColumn<QString>("expected");
        QTest::newRow("American clock") << true << QByteArray() << QByteArray("en_US.UTF-8") << QStringLiteral("2:05pm");
        QTest::newRow("German clock") << true << QByteArray() << QByteArray("de_DE.UTF-8") << QStringLiteral("14:05");
        QTest::newRow("POSIX clock") << true << QByteArray() << QByteArray("C.UTF-8") << QStringLiteral("14:05");
        QTest::newRow("LC_ALL wins") << true << QByteArray("en_US.UTF-8") << QByteArray("de_DE.UTF-8") << QStringLiteral("2:05pm");
        QTest::newRow("named locale keeps its clock") << false << QByteArray() << QByteArray("de_DE.UTF-8")
                                                      << QStringLiteral("2:05pm");
    }
    void systemClockFollowsTheTimeLocale()
    {
        QFETCH(bool, system);
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcTime);
        QFETCH(QString, expected);
        const auto set = [](const char *name, const QByteArray &value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        const QByteArray allBefore = qgetenv("LC_ALL"), timeBefore = qgetenv("LC_TIME");
        const auto restore = qScopeGuard([&] {
            set("LC_ALL", allBefore);
            set("LC_TIME", timeBefore);
        });
        set("LC_ALL", lcAll);
        set("LC_TIME", lcTime);
        const QDateTime date(QDate(2026, 1, 15), QTime(14, 5, 30), Qt::UTC);
        // As the views ask: the default locale, which is the system one.
        const QLocale locale = system ? QLocale() : QLocale(QStringLiteral("en_US"));
        QCOMPARE(qh::shortTimeText(date, locale, QTimeZone("UTC")), expected);
    }
};

QTEST_MAIN(tst_QHTimeText)
#include "tst_QHTimeText.moc"
