/*
 * Checks the text given for a byte count against a table of sizes and locales. Units step by
 * 1,000, not 1,024, and precision grows with them: no decimals for kB, up to one for MB, up to two
 * for GB, with trailing zeros dropped.
 */
#include "core/FileSizeText.h"

#include <QTest>

class tst_FileSizeText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        const QString en = QStringLiteral("en_US");
        QTest::newRow("nothing") << qint64(0) << en << QStringLiteral("0 bytes");
        // Sizes below zero read as zero.
        QTest::newRow("negative") << qint64(-5) << en << QStringLiteral("0 bytes");
        QTest::newRow("bytes") << qint64(512) << en << QStringLiteral("512 bytes");
        // 1,500 / 1,000 = 1.5, rounded up to a whole 2.
        QTest::newRow("kilobytes whole") << qint64(1500) << en << QStringLiteral("2 kB");
        QTest::newRow("megabytes without a zero") << qint64(520'000'000) << en << QStringLiteral("520 MB");
        // 547.339 is cut to one decimal, 547.3.
        QTest::newRow("megabytes with a tenth") << qint64(547'339'000) << en << QStringLiteral("547.3 MB");
        QTest::newRow("gigabytes, two digits") << qint64(1'250'000'000) << en << QStringLiteral("1.25 GB");
        QTest::newRow("gigabytes, one digit") << qint64(1'300'000'000) << en << QStringLiteral("1.3 GB");
        QTest::newRow("gigabytes whole") << qint64(2'000'000'000) << en << QStringLiteral("2 GB");
        // The locale changes the decimal separator; the unit stays the same.
        QTest::newRow("decimal comma") << qint64(1'250'000'000) << QStringLiteral("de_DE") << QStringLiteral("1,25 GB");
        QTest::newRow("decimal comma whole")
            << qint64(520'000'000) << QStringLiteral("de_DE") << QStringLiteral("520 MB");
    }
    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        // Passing the locale explicitly keeps the result independent of the machine's own
        // settings.
        QCOMPARE(qh::fileSizeText(bytes, QLocale(locale)), text);
    }
};

QTEST_GUILESS_MAIN(tst_FileSizeText)
#include "tst_FileSizeText.moc"
