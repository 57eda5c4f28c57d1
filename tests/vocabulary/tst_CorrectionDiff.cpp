/*
 * Checks the text comparison behind correction learning: splitting text into tokens, finding which
 * words were replaced between two versions, and finding a passage inside a longer text. Text goes
 * through tokens() first, and the token lists then feed substitutions(), startsSentence(),
 * joined() or locate(). The data-driven tests turn tokens and substitutions back into plain
 * strings, so a failing row prints something readable. The tests share no state, and each can run
 * alone.
 */
#include "vocabulary/learning/CorrectionDiff.h"

#include <QTest>

using namespace qh;
using namespace qh::CorrectionDiff;

namespace {
// Puts a bar before each token that is not a word, so the kind is compared along with the text: a
// comma comes out as "|,".
QStringList show(const std::vector<Token> &tokens)
{
    QStringList out;
    for (const Token &t : tokens)
        out << (t.kind == Token::Kind::Word ? t.text : QLatin1Char('|') + t.text);
    return out;
}
std::vector<Token> words(const QString &text) { return tokens(text); }
} // namespace

class tst_CorrectionDiff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tokenising_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("apostrophes") << QStringLiteral(u"It’s a well-known fact, isn’t it?")
                                     << QStringList{"It's", "a", "well-known", "fact", "|,", "isn't", "it", "|?"};
        // A dot between letters stays in the word, while the dot at the end becomes a token of its
        // own.
        QTest::newRow("e.g.") << "e.g." << QStringList{"e.g", "|."};
        QTest::newRow("dashes") << "--" << QStringList{"|-", "|-"};
        QTest::newRow("no-break space") << QStringLiteral(u"a\u00A0b") << QStringList{"a", "b"};
        QTest::newRow("numbers") << "3.14 x" << QStringList{"3.14", "x"};
        // U+FFFC is dropped without splitting the word, unlike the no-break space above, which
        // separates a from b.
        QTest::newRow("object replacement") << QStringLiteral(u"a\uFFFCb") << QStringList{"ab"};
    }
    void tokenising()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QCOMPARE(show(CorrectionDiff::tokens(text)), tokens);
    }

    void joining()
    {
        // Closing marks attach to the word before them, but an opening bracket keeps the space
        // after it, hence "( x)".
        QCOMPARE(joined(words("hello , world ( x ) !")), QStringLiteral("hello, world ( x)!"));
        QCOMPARE(joined({}), QString());
    }

    void substitutions_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("result"); // old => new, per substitution
        QTest::newRow("names") << "I met john smith today" << "I met John Smith today" << true
                               << QStringList{"john smith => John Smith"};
        QTest::newRow("joined") << "We deploy nova tec today" << "We deploy NovaTec today" << true
                                << QStringList{"nova tec => NovaTec"};
        // An empty list with a value means the texts were compared and gave nothing to report; a
        // missing value means the comparison was refused.
        QTest::newRow("punctuation only") << "Hello, world today" << "Hello; world today" << true << QStringList{};
        QTest::newRow("first token") << "Helo world today" << "Hello world today" << true << QStringList{};
        QTest::newRow("last token") << "Hello world todya" << "Hello world today" << true << QStringList{};
        QTest::newRow("too different") << "one two three four five" << "six seven eight four five" << false << QStringList{};
        // b, d, f and h change, so 9 of 13 tokens still match, yet four separate places are too
        // many.
        QTest::newRow("four places") << "a b c d e f g h i j k l m" << "a X c X e X g X i j k l m" << false << QStringList{};
        // Only smyth differs, but the unchanged capitalised Anna before it is taken in, so the
        // whole name is reported.
        QTest::newRow("widened back") << "I saw Anna smyth there" << "I saw Anna Smith there" << true
                                      << QStringList{"Anna smyth => Anna Smith"};
        // John follows a full stop here, and the substitution is not widened to it.
        QTest::newRow("not across sentence") << "Yes. John smyth came" << "Yes. John Smith came" << true
                                             << QStringList{"smyth => Smith"};
        QTest::newRow("both empty") << "" << "" << true << QStringList{};
    }
    void substitutions()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, present);
        QFETCH(QStringList, result);
        const auto subs = CorrectionDiff::substitutions(words(before), words(after));
        QCOMPARE(subs.has_value(), present);
        if (!present)
            return;
        QStringList got;
        for (const Substitution &s : *subs)
            got << s.old + " => " + s.replacement;
        QCOMPARE(got, result);
    }

    void substitutionFields()
    {
        const auto subs = CorrectionDiff::substitutions(words("I met john smith today"), words("I met John Smith today"));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(subs->front(), (Substitution{"john smith", "John Smith", {"john", "smith"}, {"John", "Smith"}, false}));
        const auto start = CorrectionDiff::substitutions(words("Ok. zen tool works"), words("Ok. Zentool works"));
        QVERIFY(start->front().startsSentence);
    }

    void sentenceStarts()
    {
        // The tokens are a, ¿, b, :, c, the comma and d, so indexes 2, 4 and 6 are the words after
        // each mark.
        const auto t = words(QStringLiteral(u"a ¿b : c , d"));
        QVERIFY(startsSentence(0, t));
        QVERIFY(startsSentence(2, t));
        QVERIFY(startsSentence(4, t));
        QVERIFY(!startsSentence(6, t));
    }

    void fieldText()
    {
        QCOMPARE(cleanedFieldText(QStringLiteral(u"╭──╮\n│ ❯ $ git status │\n╰──╯")), QStringLiteral("git status"));
        QCOMPARE(cleanedFieldText(QStringLiteral("a\r\nb\n\n  c  ")), QStringLiteral("a b c"));
    }

    void locating()
    {
        const auto needle = words("please send the quarterly numbers to Ana");
        const auto hay = words("Hi team, as discussed please send the quartely numbers to Ana by Friday. Thanks");
        // One word of seven differs. The range is half-open: the passage covers tokens 5 to 11 and
        // gives start 5, end 12.
        const Location found = locate(needle, hay, {}, 0.6);
        QCOMPARE(found.kind, Location::Kind::Found);
        QCOMPARE(joined(std::vector<Token>(hay.begin() + found.range.start, hay.begin() + found.range.end)),
                 QStringLiteral("please send the quartely numbers to Ana"));
        QCOMPARE(locate(needle, words("nothing like it at all here"), {}, 0.85).kind, Location::Kind::NotFound);
        QCOMPARE(locate({}, hay, {}, 0.6).kind, Location::Kind::NotFound);
        QCOMPARE(locate(needle, {}, {}, 0.6).kind, Location::Kind::NotFound);
        QCOMPARE(locate(std::vector<Token>(401, Token{"a"}), hay, {}, 0.6).kind, Location::Kind::NotFound);
        std::vector<Token> big;
        for (int i = 0; i < 70; ++i)
            big.push_back({QStringLiteral("w%1").arg(i)});
        // w1 to w5 stand in the text, so GaveUp comes from the callback returning true and not
        // from a failed search.
        QCOMPARE(locate(words("w1 w2 w3 w4 w5"), big, [] { return true; }, 0.6).kind, Location::Kind::GaveUp);
    }

    void locatesInLongNeedles()
    {
        // Needles longer than one machine word exercise the carried addition.
        QStringList text;
        // Tokens repeat every 37 places, so a match shifted by 37 would still line up 113 of 150;
        // the right one starts after the three intro words and ends at 153.
        for (int i = 0; i < 150; ++i)
            text << QStringLiteral("t%1").arg(i % 37);
        const auto needle = words(text.join(' '));
        const auto hay = words("intro words here " + text.join(' ') + " outro");
        const Location found = locate(needle, hay, {}, 0.85);
        QCOMPARE(found.kind, Location::Kind::Found);
        QCOMPARE(found.range, (Range{3, 153}));
    }
};

QTEST_GUILESS_MAIN(tst_CorrectionDiff)
#include "tst_CorrectionDiff.moc"
