#include "vocabulary/correction/HunspellSpellChecker.h"
#include "vocabulary/correction/TermCorrector.h"

#include <QTest>

using namespace qh;

// Runs against the installed hunspell-en-us and hunspell-es dictionaries.
class tst_HunspellSpellChecker : public QObject {
    Q_OBJECT

    HunspellSpellChecker m_checker;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_checker.hasDictionary("en"), "hunspell-en-us is not installed");
        QVERIFY2(m_checker.hasDictionary("es"), "hunspell-es is not installed");
    }

    void knownWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("known");
        QTest::newRow("en word") << "hello" << "en" << true;
        QTest::newRow("en contraction") << "don't" << "en" << true;
        QTest::newRow("en misspelled") << "kubernetis" << "en" << false;
        QTest::newRow("es word") << QStringLiteral(u"canción") << "es" << true;
        QTest::newRow("es misspelled") << "zentul" << "es" << false;
        QTest::newRow("digits") << "2024" << "en" << true;
        QTest::newRow("phrase with one bad word") << "hello wrld" << "en" << false;
    }
    void knownWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, language);
        QFETCH(bool, known);
        QCOMPARE(isKnownWord(word, language, m_checker), known);
    }

    void missingLanguageKnowsEverything()
    {
        QVERIFY(m_checker.hasNoMisspelling("qwxz", "xx"));
        QVERIFY(m_checker.guesses("qwxz", "xx").isEmpty());
    }

    void guesses()
    {
        QVERIFY(m_checker.guesses("recieve", "en").contains("receive"));
    }
};

QTEST_GUILESS_MAIN(tst_HunspellSpellChecker)
#include "tst_HunspellSpellChecker.moc"
