/*
 * Checks the folding that makes words comparable: text is split into lower-case words without
 * accents, and foldedKey joins such words into one key.
 */
#include "vocabulary/text/Folding.h"

#include <QTest>

using namespace qh;

class tst_Folding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void foldedWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("no letters") << QStringLiteral(" -- !? ") << QStringList();
        // The tilde of ñ and the diaeresis of ü are not simply dropped like other accents: ñ
        // becomes "ny" and ü becomes "w", which keeps "niño" apart from "nino".
        QTest::newRow("enye upper") << QStringLiteral(u"Ñandú") << QStringList{"nyandu"};
        QTest::newRow("gue upper") << QStringLiteral(u"PINGÜINO") << QStringList{"pingwino"};
        QTest::newRow("nino") << QStringLiteral(u"niño") << QStringList{"ninyo"};
        QTest::newRow("accents and hyphen") << QStringLiteral(u"Crème-brûlée") << QStringList{"creme", "brulee"};
        QTest::newRow("apostrophe") << QStringLiteral("don't") << QStringList{"don", "t"};
        QTest::newRow("letters and numbers") << QStringLiteral("iPhone 15") << QStringList{"iphone", "15"};
        // The accent is a separate combining mark here. It must vanish without ending the word, or
        // "jose" would come apart.
        QTest::newRow("decomposed accent") << QStringLiteral(u"Jose\u0301 ok") << QStringList{"jose", "ok"};
        // Unicode gives Ø no decomposition into a base letter and a mark, so it is only
        // lower-cased.
        QTest::newRow("letter without base") << QStringLiteral(u"Øre") << QStringList{QStringLiteral(u"øre")};
    }
    void foldedWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(qh::foldedWords(text), words);
    }

    void foldedKeyJoinsWithSingleSpaces()
    {
        // Outer blanks, runs of blanks, the hyphen and the exclamation mark all act as separators,
        // and none leaves an extra space in the key.
        QCOMPARE(foldedKey(QStringLiteral(u"  Ana   María-Pérez! ")), QStringLiteral("ana maria perez"));
        QCOMPARE(foldedKey(QStringLiteral("...")), QString());
    }
};

QTEST_GUILESS_MAIN(tst_Folding)
#include "tst_Folding.moc"
