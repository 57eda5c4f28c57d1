/*
 * Checks the Hunspell-backed spell checker, first against installed dictionaries and then against
 * tiny ones written to a temporary folder. The small dictionaries make exact answers possible and
 * let the tests follow a dictionary as it is opened, released and opened again. They also cover
 * background preparation, whose callback depends on a context object still being alive, and
 * dictionaries stored in 8-bit encodings.
 */
#include "vocabulary/correction/HunspellSpellChecker.h"
#include "vocabulary/correction/TermCorrector.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qh;

// Runs against the installed hunspell-en-us and hunspell-es dictionaries.
class tst_HunspellSpellChecker : public QObject {
    Q_OBJECT

    HunspellSpellChecker m_checker;

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them if it fails, so a missing package
    // shows up as one clear message and not as many wrong answers.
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
        // A number counts as known although no dictionary word matches it, so figures in a text
        // are not reported.
        QTest::newRow("digits") << "2024" << "en" << true;
        // A phrase is known only if none of its words is misspelled.
        QTest::newRow("phrase with one bad word") << "hello wrld" << "en" << false;
    }
    void knownWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, language);
        QFETCH(bool, known);
        QCOMPARE(isKnownWord(word, language, m_checker), known);
    }

    // Without a dictionary for the language nothing is called misspelled and nothing is suggested.
    // Callers therefore cannot tell a correct word from an unchecked one by this answer alone;
    // hasDictionary tells them apart.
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
        // Constructing the checker with a folder opens nothing; the cost of loading is put off
        // until a word is checked.
        QVERIFY(!checker.hasOpenDictionary());
        QVERIFY(!checker.isReady("en"));

        // A range is a start and a length: "dgo" begins at index 4, after "cat" and the blank, and
        // is 3 long.
        QCOMPARE(checker.misspelledRanges("cat dgo", "en"), Ranges({{4, 3}}));
        QVERIFY(checker.hasOpenDictionary());
        QVERIFY(checker.isReady("en"));

        checker.releaseDictionaries();
        QVERIFY(!checker.hasOpenDictionary());
        QVERIFY(!checker.isReady("en"));
        // A release is not final. The next check loads the dictionary again by itself and must
        // find the same kind of range as before.
        QCOMPARE(checker.misspelledRanges("dog cta", "en"), Ranges({{4, 3}}));
        QVERIFY(checker.hasOpenDictionary());

        checker.releaseDictionaries();
        QObject context;
        int readyCalls = 0;
        checker.prepare("en", &context, [&] { ++readyCalls; });
        // The callback arrives through the event loop, which this macro keeps running while it
        // waits. The counter, unlike a flag, can also show a second call.
        QTRY_COMPARE(readyCalls, 1);
        QVERIFY(checker.isReady("en"));
        QVERIFY(checker.hasOpenDictionary());
        QVERIFY(checker.hasNoMisspelling("dog cat", "en"));
        // Both answers are needed: a checker without a dictionary would also accept "dog cat", so
        // only the rejected "cta" proves that the words were loaded.
        QVERIFY(!checker.hasNoMisspelling("dog cta", "en"));
    }

    // The one who asked is gone when the dictionary is open: nothing is called.
    void preparedForNobodyCallsNothing()
    {
        QTemporaryDir dir;
        QVERIFY(writeEnglishDictionary(dir, {"cat"}));
        HunspellSpellChecker checker({dir.path()});
        // Held by pointer so that it can be destroyed in the middle of the test, before the
        // preparation has reported back.
        auto context = std::make_unique<QObject>();
        bool called = false;
        checker.prepare("en", context.get(), [&] { called = true; });
        // The context goes before this thread returns to its event loop, so a callback queued for
        // it has not been delivered yet.
        context.reset();
        // The dictionary still becomes ready for later checks; only the call to the vanished
        // context is dropped.
        QTRY_VERIFY(checker.isReady("en"));
        // Gives a callback still waiting in the queue the chance to run. Without this the flag
        // could be read too early and the test would pass for the wrong reason.
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    // A dictionary in the 8-bit encoding its SET names, as Debian ships several: its words are
    // known, a near miss is not, and the suggestions come back as text.
    void dictionaryInItsOwnEncoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("nearMiss");
        QTest::addColumn<QString>("guess");
        // Each near miss is a listed word with one letter changed, often only in its accent, as in
        // gęśla for gęślą. If letters were lost or mixed up in the conversion, the two could no
        // longer be told apart.
        QTest::newRow("Polish, ISO8859-2") << "pl_PL" << QByteArray("ISO8859-2") << QStringList{QStringLiteral(u"zażółć"), QStringLiteral(u"gęślą")}
                                           << QStringLiteral(u"gęśla") << QStringLiteral(u"gęślą");
        QTest::newRow("Czech, ISO8859-2") << "cs_CZ" << QByteArray("ISO8859-2") << QStringList{QStringLiteral(u"příliš"), QStringLiteral(u"žluťoučký")}
                                          << QStringLiteral(u"přílis") << QStringLiteral(u"příliš");
        QTest::newRow("Greek, ISO8859-7") << "el_GR" << QByteArray("ISO8859-7") << QStringList{QStringLiteral(u"καλημέρα"), QStringLiteral(u"κόσμος")}
                                          << QStringLiteral(u"καλημερα") << QStringLiteral(u"καλημέρα");
        QTest::newRow("Russian, KOI8-R") << "ru_RU" << QByteArray("KOI8-R") << QStringList{QStringLiteral(u"привет"), QStringLiteral(u"мир")}
                                         << QStringLiteral(u"привят") << QStringLiteral(u"привет");
        QTest::newRow("Ukrainian, Hunspell's name of cp1251") << "uk_UA" << QByteArray("microsoft-cp1251") << QStringList{QStringLiteral(u"привіт")}
                                                              << QStringLiteral(u"привит") << QStringLiteral(u"привіт");
    }
    void dictionaryInItsOwnEncoding()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, set);
        QFETCH(QStringList, words);
        QFETCH(QString, nearMiss);
        QFETCH(QString, guess);
        QTemporaryDir dir;
        // Qt and Hunspell name this code page differently. The encoder gets Qt's name, while the
        // SET line below keeps Hunspell's, because translating that name is part of what the
        // checker must do.
        QStringEncoder encoder(set == "microsoft-cp1251" ? "windows-1251" : set.constData());
        // Qt may be built without a given 8-bit encoding; the test then stops here instead of
        // writing files with broken words.
        QVERIFY(encoder.isValid());
        // Collects each letter of the words once for the TRY line. Hunspell tries these letters
        // when it builds suggestions, so without ą in the line it could not get from gęśla to
        // gęślą by swapping a letter.
        QString letters;
        for (const QString &word : words)
            for (QChar c : word)
                if (!letters.contains(c))
                    letters += c;
        QFile aff(dir.filePath(name + ".aff"));
        QFile dic(dir.filePath(name + ".dic"));
        QVERIFY(aff.open(QIODevice::WriteOnly) && dic.open(QIODevice::WriteOnly));
        aff.write("SET " + set + "\nTRY " + QByteArray(encoder.encode(letters)) + "\n");
        // A .dic file starts with the number of its words, then has one word to a line.
        dic.write(QByteArray::number(words.size()) + '\n' + QByteArray(encoder.encode(words.join('\n'))) + '\n');
        // Checked after both writes, as the encoder remembers an error: a letter the encoding
        // lacks in either file is noticed here.
        QVERIFY(!encoder.hasError());
        // Closing flushes the buffered bytes, which must be on disk before the checker opens the
        // files.
        aff.close();
        dic.close();

        // The checker is asked for "pl" while the files are named pl_PL, so it has to find a
        // regional dictionary from the language alone.
        const QString language = name.left(2);
        HunspellSpellChecker checker({dir.path()});
        for (const QString &word : words)
            QVERIFY2(isKnownWord(word, language, checker), qPrintable(word));
        QVERIFY(checker.hasNoMisspelling(words.join(' '), language));
        QVERIFY(!isKnownWord(nearMiss, language, checker));
        // Positions refer to the text, not to its encoded bytes. In the Polish row "zażółć" has 6
        // letters, so the near miss starts at 7 and is 5 long.
        QCOMPARE(checker.misspelledRanges(words.first() + ' ' + nearMiss, language),
                 (QList<std::pair<qsizetype, qsizetype>>{{words.first().size() + 1, nearMiss.size()}}));
        QVERIFY2(checker.guesses(nearMiss, language).contains(guess), qPrintable(checker.guesses(nearMiss, language).join(' ')));
        // A word the encoding cannot hold is no word of the dictionary.
        QVERIFY(!isKnownWord(QStringLiteral(u"日本"), language, checker));
    }

private:
    // An en_US.aff/.dic pair of the words, in UTF-8, without affix rules.
    static bool writeEnglishDictionary(const QTemporaryDir &dir, const QList<QByteArray> &words)
    {
        QFile aff(dir.filePath("en_US.aff"));
        QFile dic(dir.filePath("en_US.dic"));
        // The word count goes first, as the format asks. It is taken from the list, so it matches
        // however many words a test passes.
        const QByteArray list = QByteArray::number(words.size()) + '\n' + words.join('\n') + '\n';
        // The order of the chain matters: each file is opened before it is written, and a failure
        // ends the chain with false. Both files are closed when the function returns, so the
        // caller's checker finds them complete.
        return aff.open(QIODevice::WriteOnly) && aff.write("SET UTF-8\n") > 0 && dic.open(QIODevice::WriteOnly)
            && dic.write(list) == list.size();
    }
};

// The main without a GUI still creates a QCoreApplication, which the queued callback and the
// waiting macros need.
QTEST_GUILESS_MAIN(tst_HunspellSpellChecker)
#include "tst_HunspellSpellChecker.moc"
