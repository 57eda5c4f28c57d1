#include "insertion/context/InsertionContext.h"

#include <QTest>

using namespace qh;

namespace {
// Reads the windows of a field holding `text` as the platform would (UTF-16 slices).
CaretTexts readField(const QString &text, const InsertionContext::Windows &w)
{
    CaretTexts t;
    t.before = text.mid(w.before.location, w.before.length);
    if (w.selection)
        t.selection = text.mid(w.selection->location, w.selection->length);
    t.after = text.mid(w.after.location, w.after.length);
    return t;
}
} // namespace

class tst_InsertionContext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windows()
    {
        const auto w = InsertionContext::readWindows({5000, 4000, 301});
        QCOMPARE(w.before, (TextRange{2999, 1001}));
        QVERIFY(!w.selection);
        QCOMPARE(w.after, (TextRange{4301, 201}));
        const auto n = InsertionContext::readWindows({10, -3, -1});
        QCOMPARE(n.before, (TextRange{0, 0}));
        QCOMPARE(n.after, (TextRange{0, 10}));
        QCOMPARE(InsertionContext::readWindows({400, 0, 300}).selection, std::optional(TextRange{0, 300}));
    }
    void caretAtStart()
    {
        const QString text = QStringLiteral("hello world");
        const TextMetrics m{text.size(), 0, 0};
        const auto c = InsertionContext::assemble(readField(text, InsertionContext::readWindows(m)), m, std::nullopt,
                                                  DestinationKind::Document);
        QVERIFY(c);
        QVERIFY(c->before.isEmpty());
        QVERIFY(c->startsField);
        QCOMPARE(c->after, text);
    }
    void longDocumentDropsCutWord()
    {
        QString text;
        while (text.size() < 6000)
            text += QStringLiteral("lorem ipsum ");
        const TextMetrics m{text.size(), 5000, 0};
        const auto c = InsertionContext::assemble(readField(text, InsertionContext::readWindows(m)), m, std::nullopt,
                                                  DestinationKind::Document);
        QVERIFY(c);
        QVERIFY(c->before.size() <= 1000);
        QVERIFY(!c->startsField);
        QVERIFY(c->before.startsWith(u' '));
        QVERIFY(c->after.size() <= 200 && c->after.endsWith(u' '));
    }
    // The windows are one unit wider than the fields: a before window of 1001 units that begins
    // at the field's start cuts no word and starts the field, one unit later it does neither; the
    // same for the after window of 201 units and the field's end.
    void windowEdgesDecideTheCuts_data()
    {
        QTest::addColumn<qint64>("caret");
        QTest::addColumn<qint64>("unitsAfterCaret");
        QTest::addColumn<bool>("startsField");
        QTest::addColumn<bool>("leadingWordCut");
        QTest::addColumn<bool>("trailingWordCut");
        QTest::newRow("before window from the start") << qint64(1001) << qint64(202) << true << false << true;
        QTest::newRow("before window one unit in") << qint64(1002) << qint64(202) << false << true << true;
        QTest::newRow("after window to the end") << qint64(1002) << qint64(201) << false << true << false;
    }
    void windowEdgesDecideTheCuts()
    {
        QFETCH(qint64, caret);
        QFETCH(qint64, unitsAfterCaret);
        QFETCH(bool, startsField);
        QFETCH(bool, leadingWordCut);
        QFETCH(bool, trailingWordCut);
        QString text;
        while (text.size() < caret + unitsAfterCaret)
            text += QStringLiteral("lorem ipsum ");
        text.truncate(caret + unitsAfterCaret);
        // Neither window edge falls on a space, so a kept cut word shows.
        QVERIFY(text.at(1) != u' ' && text.at(caret + 199) != u' ');
        const TextMetrics m{text.size(), caret, 0};
        const auto c = InsertionContext::assemble(readField(text, InsertionContext::readWindows(m)), m, std::nullopt,
                                                  DestinationKind::Document);
        QVERIFY(c);
        QCOMPARE(c->startsField, startsField);
        QCOMPARE(c->before.startsWith(u' '), leadingWordCut);
        QVERIFY(c->before.size() <= 1000);
        if (trailingWordCut) {
            QVERIFY(c->after.endsWith(u' '));
            QVERIFY(c->after.size() < 200);
        } else {
            QCOMPARE(c->after, text.mid(caret, 200));
        }
    }
    // A cut word is dropped only when it is short: a first (or last) word of up to 64 units goes,
    // a longer one (a long URL) stays whole, and a text without whitespace is kept as it is.
    void partialWordsGoUpTo64Units_data()
    {
        QTest::addColumn<bool>("leading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString w64(64, u'a');
        const QString w65(65, u'a');
        QTest::newRow("leading 64 dropped") << true << w64 + QStringLiteral(" next") << QStringLiteral(" next");
        QTest::newRow("leading 65 kept") << true << w65 + QStringLiteral(" next") << w65 + QStringLiteral(" next");
        QTest::newRow("leading no space") << true << w65 << w65;
        QTest::newRow("leading line break counts") << true << QStringLiteral("ab\ncd") << QStringLiteral("\ncd");
        // The distance counts the whitespace itself: a space and 63 units after it are 64.
        const QString w63(63, u'z');
        QTest::newRow("trailing 64 dropped") << false << QStringLiteral("prev ") + w63 << QStringLiteral("prev ");
        QTest::newRow("trailing 65 kept") << false << QStringLiteral("prev ") + w64 << QStringLiteral("prev ") + w64;
        QTest::newRow("trailing no space") << false << w65 << w65;
    }
    void partialWordsGoUpTo64Units()
    {
        QFETCH(bool, leading);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(leading ? InsertionContext::droppingPartialLeadingWord(text)
                         : InsertionContext::droppingPartialTrailingWord(text),
                 expected);
    }
    // Through assemble: a before window that starts mid-document with a long URL keeps the URL.
    void longUrlAtTheWindowStartIsKept()
    {
        // Dots break every run the scrubber would take for a token.
        const QString url = QStringLiteral("https://example.org/") + QStringLiteral("seg.").repeated(20);
        const QString text = QStringLiteral("ab.").repeated(1000) + url + QStringLiteral(" and more");
        const qint64 caret = text.size();
        const TextMetrics m{caret, caret, 0};
        const auto w = InsertionContext::readWindows(m);
        CaretTexts reads{text.mid(w.before.location, w.before.length), std::nullopt, QString()};
        // The window's first word: the tail of the dotted run and the whole URL, over 64 units.
        const auto c = InsertionContext::assemble(reads, m, std::nullopt, DestinationKind::Document);
        QVERIFY(c);
        QVERIFY(!c->startsField);
        QCOMPARE(c->before.size(), 1000);
        QVERIFY(c->before.endsWith(url + QStringLiteral(" and more")));
    }
    void surrogateRepair()
    {
        // Window cut inside an emoji: the platform hands a lone low surrogate or U+FFFD.
        CaretTexts reads{QStringLiteral("\uFFFDabc"), std::nullopt, QString::fromUtf16(u"xyz\xD83D")};
        const TextMetrics m{5000, 2000, 0};
        const auto c = InsertionContext::assemble(reads, m, std::nullopt, DestinationKind::Document);
        QVERIFY(c);
        QCOMPARE(c->before, QStringLiteral("abc"));
        QCOMPARE(c->after, QStringLiteral("xyz"));
    }
    void placeholderCountsAsEmpty()
    {
        const QString text = QStringLiteral("Write a message");
        const TextMetrics m{text.size(), 0, 0};
        const auto reads = readField(text, InsertionContext::readWindows(m));
        auto c = InsertionContext::assemble(reads, m, text, DestinationKind::Chat);
        QVERIFY(c && c->isEmpty() && c->startsField);
        c = InsertionContext::assemble(reads, m, QStringLiteral("Other"), DestinationKind::Chat);
        QCOMPARE(c->after, text);
    }
    void terminalKeepsPromptLine()
    {
        const QString text = QStringLiteral("out 1\nout 2\n$ git commit");
        const TextMetrics m{text.size(), text.size(), 0};
        const auto c = InsertionContext::assemble(readField(text, InsertionContext::readWindows(m)), m, std::nullopt,
                                                  DestinationKind::Terminal);
        QCOMPARE(c->before, QStringLiteral("$ git commit"));
        QVERIFY(!c->startsField);
    }
    void scrubsAndSelection()
    {
        const QString text = QStringLiteral("key sk-abcdefghijklmnop1234 ");
        const TextMetrics m{text.size(), text.size(), 0};
        const auto c = InsertionContext::assemble(readField(text, InsertionContext::readWindows(m)), m, std::nullopt,
                                                  DestinationKind::Document);
        QCOMPARE(c->before, QStringLiteral("key [redacted] "));
        InsertionContext s;
        s.selection = QStringLiteral(" ");
        QVERIFY(!s.isEmpty());
        QVERIFY(!InsertionContext::assemble(CaretTexts{}, m, std::nullopt, DestinationKind::Document));
    }
};

QTEST_GUILESS_MAIN(tst_InsertionContext)
#include "tst_InsertionContext.moc"
