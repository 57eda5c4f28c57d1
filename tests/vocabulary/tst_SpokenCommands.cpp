/*
 * Checks how spoken phrases such as "question mark" turn into punctuation and line breaks. The
 * language choice selects the English phrases, the Spanish ones or both. Besides the replacement
 * itself, the rows pin the tidying around it: spaces, capitals and a leftover full stop. The last
 * tests cover how a language code becomes a choice and what the reference list contains.
 */
#include "vocabulary/dictionary/SpokenCommands.h"

#include <QTest>

using namespace qh;
using Choice = SpokenCommands::LanguageChoice;
// Lets Qt Test store the optional in a data column. It must stand outside any namespace and before
// the first use of the type there.
Q_DECLARE_METATYPE(Choice)

class tst_SpokenCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void apply_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<QString>("expected");
        // False means English, true Spanish, and an empty optional both.
        const Choice en = false, es = true, both = std::nullopt;
        // The mark joins the word before it, and the next sentence gets a capital.
        QTest::newRow("question") << "hello question mark how are you" << en << "hello? How are you";
        // A full stop right after the phrase is dropped, while the next row keeps punctuation that
        // stands before it.
        QTest::newRow("dropped full stop") << "really question mark." << en << "really?";
        QTest::newRow("punctuation before") << "wait, question mark" << en << "wait,?";
        QTest::newRow("new line") << "first line new line second line" << en << "first line\nSecond line";
        QTest::newRow("break at end") << "done new paragraph" << en << "done";
        // This phrase writes a full stop and a break. At the end of the text the break is dropped
        // and the stop remains.
        QTest::newRow("punto y aparte") << "hecho punto y aparte" << es << "hecho.";
        // An opening mark keeps the space before it and takes none after it, the reverse of a
        // closing mark.
        QTest::newRow("opening after word") << QStringLiteral(u"hola abre interrogación qué tal cierra interrogación") << es
                                            << QStringLiteral(u"hola ¿qué tal?");
        QTest::newRow("opening at start") << QStringLiteral(u"abre exclamación hola cierra exclamación") << es << QStringLiteral(u"¡Hola!");
        QTest::newRow("opening past break") << QStringLiteral(u"hola nuevo párrafo abre interrogación qué tal") << es
                                            << QStringLiteral(u"hola\n\n¿qué tal");
        QTest::newRow("semicolon") << "uno punto y coma dos" << es << "uno; dos";
        QTest::newRow("ellipsis") << QStringLiteral(u"bueno puntos suspensivos quizá") << es << QStringLiteral(u"bueno… quizá");
        // The digits come first in the new sentence, so abc behind them gets no capital.
        QTest::newRow("digit first") << "x full stop 123 abc" << en << "x. 123 abc";
        QTest::newRow("letter follows") << "question marks" << en << "question marks";
        QTest::newRow("newline no space") << "newline" << en << "newline";
        QTest::newRow("case ignored") << "ok Question Mark" << en << "ok?";
        QTest::newRow("english ignores spanish") << "punto y coma" << en << "punto y coma";
        QTest::newRow("spanish ignores english") << "question mark" << es << "question mark";
        // Without a command the text comes back unchanged, double spaces included. The next row
        // has a command, so its spacing is tidied throughout.
        QTest::newRow("no command keeps spacing") << "  a  b  " << both << "  a  b  ";
        QTest::newRow("spacing tidied") << "a  b new line  c" << en << "a b\nC";
        // The break at the start is dropped, but the word after it still gets its capital.
        QTest::newRow("accentless") << "nuevo parrafo x" << both << "X";
        QTest::newRow("long form") << "cierrar signo de exclamacion" << both << "!";
        QTest::newRow("exclamation point") << "wow exclamation point" << en << "wow!";
        // Case is ignored for accented letters too, and a capital accented letter is a letter
        // next to the phrase like any other.
        QTest::newRow("capitals with accents") << QStringLiteral(u"ok NUEVA LÍNEA sí") << es << QStringLiteral(u"ok\nSí");
        // The É directly after the phrase makes it part of a longer word, so nothing is replaced.
        QTest::newRow("capital accent after") << QStringLiteral(u"punto y comaÉ") << es << QStringLiteral(u"punto y comaÉ");
    }
    void apply()
    {
        QFETCH(QString, text);
        QFETCH(Choice, choice);
        QFETCH(QString, expected);
        QCOMPARE(SpokenCommands::apply(text, choice), expected);
    }

    void languageCodes()
    {
        QCOMPARE(SpokenCommands::languageChoice(QStringLiteral("en")), Choice(false));
        QCOMPARE(SpokenCommands::languageChoice(QStringLiteral("EN")), Choice(false));
        QCOMPARE(SpokenCommands::languageChoice(QStringLiteral("es")), Choice(true));
        // A code with a region is not matched, so the choice stays empty, as it does with no code.
        QCOMPARE(SpokenCommands::languageChoice(QStringLiteral("en-US")), Choice());
        QCOMPARE(SpokenCommands::languageChoice(std::nullopt), Choice());
    }

    void reference()
    {
        QCOMPARE(SpokenCommands::referenceEntries(false).size(), size_t(5));
        // With no language chosen the list holds both sets: 5 English and 10 Spanish entries.
        QCOMPARE(SpokenCommands::referenceEntries(std::nullopt).size(), size_t(15));
        const auto spanish = SpokenCommands::referenceEntries(true);
        QCOMPARE(spanish.size(), size_t(10));
        QCOMPARE(spanish.front().id(), QStringLiteral("punto y aparte"));
        QCOMPARE(spanish.front().writes.mark, std::optional<QString>(QStringLiteral(".")));
        // One entry can list several phrases with the same effect. The indexes used here also pin
        // the order of the list.
        QCOMPARE(spanish[2].phrases, (QStringList{QStringLiteral(u"nueva línea"), QStringLiteral(u"salto de línea")}));
        QCOMPARE(spanish[2].writes.kind, SpokenCommands::ReferenceEntry::Writes::Kind::LineBreak);
        QCOMPARE(spanish[1].writes.mark, std::nullopt);
        QCOMPARE(spanish[4].writes.mark, std::optional<QString>(QStringLiteral(";")));
    }
};

QTEST_GUILESS_MAIN(tst_SpokenCommands)
#include "tst_SpokenCommands.moc"
