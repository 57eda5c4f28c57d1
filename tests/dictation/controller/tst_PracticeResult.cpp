/*
 * Checks what is worked out from one practice dictation: the stickers earned by comparing raw with
 * final text, the split into words, the speaking rate and the text of a multiplier. The stickers,
 * words and speed slots run once per row of their matching _data slot, which Qt Test calls first,
 * so the columns named there must match the ones fetched in name and type. The slots share no
 * state, so each can run alone.
 */
#include "dictation/controller/PracticeResult.h"
#include "core/UnicodeText.h"

#include <QTest>

using namespace qh;

class tst_PracticeResult : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stickers_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("final");
        QTest::addColumn<int>("corrections");
        QTest::addColumn<QList<PracticeSticker>>("expected");
        using S = QList<PracticeSticker>;
        // The words agree once capitals and punctuation are set aside, so this counts as
        // formatting and not as a fix.
        QTest::newRow("formatting only") << "hello world how are you" << "Hello world, how are you?" << 0 << S{PracticeSticker::Formatted};
        QTest::newRow("correction, same text") << "call anna" << "call anna" << 1 << S{PracticeSticker::Fixed};
        // A changed word outranks its new capital: with no line break in the final text, Fixed
        // stands alone.
        QTest::newRow("words differ, one line") << "call ana" << "call Anna" << 0 << S{PracticeSticker::Fixed};
        QTest::newRow("words differ, a list") << "eggs milk" << "- Eggs\n- Milk and bread" << 0
                                              << S{PracticeSticker::Fixed, PracticeSticker::Formatted};
        QTest::newRow("only outer spaces") << "  hi there " << "hi there" << 0 << S{};
        // Any line break the clean-up writes counts, the paragraph separator too.
        QTest::newRow("words differ, paragraphs") << "eggs milk" << QString::fromUtf16(u"Eggs\u2029Milk and bread") << 0
                                                  << S{PracticeSticker::Fixed, PracticeSticker::Formatted};
    }

    void stickers()
    {
        QFETCH(QString, raw);
        QFETCH(QString, final);
        QFETCH(int, corrections);
        QFETCH(QList<PracticeSticker>, expected);
        // Lists compare element by element, so order matters too: Fixed has to come before
        // Formatted.
        QCOMPARE(PracticeDictationResult::stickersFor(raw, final, corrections), expected);
    }

    void words_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("punctuation and capitals") << "Hello, World! 2 cats" << QStringList{"hello", "world", "2", "cats"};
        // Vowel signs and viramas belong to their letter; a zero-width non-joiner stays inside
        // its Persian word.
        QTest::newRow("hindi") << QString::fromUtf16(u"हिन्दी में") << QStringList{QString::fromUtf16(u"हिन्दी"), QString::fromUtf16(u"में")};
        QTest::newRow("persian") << QString::fromUtf16(u"می\u200Cخواهم بروم")
                                 << QStringList{QString::fromUtf16(u"می\u200Cخواهم"), QString::fromUtf16(u"بروم")};
        // Punctuation alone gives an empty list, not a list holding an empty string.
        QTest::newRow("blank") << "  ..." << QStringList{};
    }

    void words()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(PracticeDictationResult::words(text), expected);
    }

    void speed_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<double>("audio");
        QTest::addColumn<double>("speech"); // < 0: none
        QTest::addColumn<int>("wpm");       // -1: no speed
        // Speech time is preferred to audio length: 12 / 4 * 60 = 180, while the whole 10 s would
        // give 72.
        QTest::newRow("12 words in 4 s of speech") << 12 << 10.0 << 4.0 << 180;
        // 4 words in 4 s would be 60 a minute, a rate accepted below, so here the low word count
        // rules the speed out.
        QTest::newRow("4 words") << 4 << 4.0 << -1.0 << -1;
        QTest::newRow("too short") << 10 << 1.2 << -1.0 << -1;
        // 30 / 5 * 60 = 360, above the 320 that is still accepted.
        QTest::newRow("too fast") << 30 << 5.0 << -1.0 << -1;
        QTest::newRow("exactly 60") << 10 << 10.0 << -1.0 << 60;
        QTest::newRow("exactly 320") << 16 << 3.0 << -1.0 << 320;
        // 0.8 s of speech would give 750 a minute; falling back to the 6 s of audio gives 100.
        QTest::newRow("short speech ignored") << 10 << 6.0 << 0.8 << 100;
    }

    void speed()
    {
        QFETCH(int, words);
        QFETCH(double, audio);
        QFETCH(double, speech);
        QFETCH(int, wpm);
        QStringList list;
        for (int i = 0; i < words; ++i)
            list << QStringLiteral("word");
        PracticeDictationResult result{list.join(QLatin1Char(' ')), {}, audio, speech < 0 ? std::nullopt : std::optional(speech)};
        const auto speed = PracticeSpeed::from(result);
        // Compared before the value, so a missing speed fails here instead of slipping past the
        // check below.
        QCOMPARE(speed.has_value(), wpm >= 0);
        if (speed)
            QCOMPARE(speed->wordsPerMinute, wpm);
    }

    // A language written without spaces still has words: they are counted as the history counts
    // them, so a Chinese practice gets its speed card too.
    void speedOfTextWithoutSpaces()
    {
        const QString text = QStringLiteral(u"我们今天去公园散步吧，天气很好。");
        const qsizetype words = unicode::wordCount(text);
        // Splitting at spaces would find a single word. The test asks for a minimum because the
        // exact count depends on the word segmentation.
        QVERIFY(words >= 5);
        const auto speed = PracticeSpeed::from(PracticeDictationResult{text, {}, 3.0, std::nullopt});
        QVERIFY(speed.has_value());
        // 3 s is a twentieth of a minute, so 5 words would make 100 a minute.
        QCOMPARE(speed->wordsPerMinute, int(words * 20));
    }

    void multiplierText()
    {
        // A fixed locale keeps the decimal point the same whatever the machine's settings.
        const QLocale c(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(PracticeSpeed::formattedMultiplier(4.5, c), QStringLiteral("4.5"));
        QCOMPARE(PracticeSpeed::formattedMultiplier(15.0, c), QStringLiteral("15"));
    }
};

QTEST_GUILESS_MAIN(tst_PracticeResult)
#include "tst_PracticeResult.moc"
