#include "core/UnicodeText.h"

#include <QRandomGenerator>
#include <QTest>

using namespace qh;

class tst_UnicodeText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countsWords_data();
    void countsWords();
    void asciiCountMatchesTheSegments();
};

void tst_UnicodeText::countsWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("words");
    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("blank") << QStringLiteral("  \n\t ") << qsizetype(0);
    QTest::newRow("sentence") << QStringLiteral("So we need to send it.") << qsizetype(6);
    QTest::newRow("abbreviation and decimal") << QStringLiteral("e.g. 3.14") << qsizetype(2);
    QTest::newRow("apostrophes") << QStringLiteral("can't 'tis") << qsizetype(2);
    QTest::newRow("mail address; a lone @ is no word") << QStringLiteral("a@b.com @ x") << qsizetype(2);
    QTest::newRow("digit groups, not letter lists") << QStringLiteral("1,000 a,b 1;2") << qsizetype(4);
    QTest::newRow("letters, digits and underscores join") << QStringLiteral("x1y a_b _ __") << qsizetype(2);
    QTest::newRow("a colon splits") << QStringLiteral("a:b 3:00") << qsizetype(4);
    QTest::newRow("hyphen splits") << QStringLiteral("well-known") << qsizetype(2);
    QTest::newRow("accented") << QStringLiteral(u"café au lait") << qsizetype(3);
    QTest::newRow("dash between words") << QStringLiteral(u"yes\u2014no") << qsizetype(2);
}

void tst_UnicodeText::countsWords()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, words);
    QCOMPARE(unicode::wordCount(text), words);
    QCOMPARE(qsizetype(unicode::wordSegments(text).size()), words);
}

// The ASCII count stands in for ICU's segments: every string of up to three characters over
// the characters whose rules differ, and random longer ones, count the same both ways.
void tst_UnicodeText::asciiCountMatchesTheSegments()
{
    const QString alphabet = QStringLiteral("aZ09 .',;:_-@\"!#/\t\n\r");
    const auto check = [](const QString &text) {
        const qsizetype fast = unicode::wordCount(text);
        const qsizetype segments = qsizetype(unicode::wordSegments(text).size());
        if (fast != segments)
            qWarning("\"%s\": %lld words, %lld segments", qPrintable(text), qlonglong(fast), qlonglong(segments));
        return fast == segments;
    };
    for (QChar a : alphabet) {
        for (QChar b : alphabet) {
            QVERIFY(check(QString(a) + b));
            for (QChar c : alphabet)
                QVERIFY(check(QString(a) + b + c));
        }
    }
    QRandomGenerator random(29);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int length = 4 + random.bounded(12);
        for (int j = 0; j < length; ++j)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        QVERIFY(check(text));
    }
}

QTEST_GUILESS_MAIN(tst_UnicodeText)
#include "tst_UnicodeText.moc"
