#include "vocabulary/correction/HunspellSpellChecker.h"
#include "vocabulary/correction/TermCorrector.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

    // A two-word dictionary: opened at the first check, closed by releaseDictionaries(), and
    // opened again by the next check or, off the thread, by prepare() with right answers after.
    void releasesAndOpensAgain()
    {
        QTemporaryDir dir;
        QVERIFY(writeEnglishDictionary(dir, {"cat", "dog"}));
        HunspellSpellChecker checker({dir.path()});
        using Ranges = QList<std::pair<qsizetype, qsizetype>>;
        QVERIFY(!checker.hasOpenDictionary());
        QVERIFY(!checker.isReady("en"));

        QCOMPARE(checker.misspelledRanges("cat dgo", "en"), Ranges({{4, 3}}));
        QVERIFY(checker.hasOpenDictionary());
        QVERIFY(checker.isReady("en"));

        checker.releaseDictionaries();
        QVERIFY(!checker.hasOpenDictionary());
        QVERIFY(!checker.isReady("en"));
        QCOMPARE(checker.misspelledRanges("dog cta", "en"), Ranges({{4, 3}}));
        QVERIFY(checker.hasOpenDictionary());

        checker.releaseDictionaries();
        QObject context;
        int readyCalls = 0;
        checker.prepare("en", &context, [&] { ++readyCalls; });
        QTRY_COMPARE(readyCalls, 1);
        QVERIFY(checker.isReady("en"));
        QVERIFY(checker.hasOpenDictionary());
        QVERIFY(checker.hasNoMisspelling("dog cat", "en"));
        QVERIFY(!checker.hasNoMisspelling("dog cta", "en"));
    }

    // The one who asked is gone when the dictionary is open: nothing is called.
    void preparedForNobodyCallsNothing()
    {
        QTemporaryDir dir;
        QVERIFY(writeEnglishDictionary(dir, {"cat"}));
        HunspellSpellChecker checker({dir.path()});
        auto context = std::make_unique<QObject>();
        bool called = false;
        checker.prepare("en", context.get(), [&] { called = true; });
        context.reset();
        QTRY_VERIFY(checker.isReady("en"));
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

private:
    // An en_US.aff/.dic pair of the words, in UTF-8, without affix rules.
    static bool writeEnglishDictionary(const QTemporaryDir &dir, const QList<QByteArray> &words)
    {
        QFile aff(dir.filePath("en_US.aff"));
        QFile dic(dir.filePath("en_US.dic"));
        const QByteArray list = QByteArray::number(words.size()) + '\n' + words.join('\n') + '\n';
        return aff.open(QIODevice::WriteOnly) && aff.write("SET UTF-8\n") > 0 && dic.open(QIODevice::WriteOnly)
            && dic.write(list) == list.size();
    }
};

QTEST_GUILESS_MAIN(tst_HunspellSpellChecker)
#include "tst_HunspellSpellChecker.moc"
