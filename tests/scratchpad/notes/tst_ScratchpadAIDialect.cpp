/*
 * Checks the conversion between note blocks and Markdown in which images are numbered
 * placeholders. Encoding yields the Markdown together with the list of images it met, and decoding
 * takes a reply plus such a list to rebuild blocks. The rows fix where an image lands: at its
 * first mention if there is one, otherwise after the rest of the blocks, so no listed image is
 * lost.
 */
#include "ScratchpadTestSupport.h"

#include "scratchpad/notes/ScratchpadAIDialect.h"

#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {
const QString A = QStringLiteral("00000000-0000-0000-0000-00000000000A");
const QString B2 = QStringLiteral("00000000-0000-0000-0000-00000000000B");
const QString P1 = ScratchpadAIDialect::placeholder(1), P2 = ScratchpadAIDialect::placeholder(2);
} // namespace

class tst_ScratchpadAIDialect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encodes();
    void decodes_data();
    void decodes();
    void decodesInline();
};

void tst_ScratchpadAIDialect::encodes()
{
    // The indent of "Intro" and the empty paragraph leave no trace in the expected Markdown.
    const ScratchpadBlocks note = ScratchpadDocument::normalize({
        para("Intro", 2), image(A), para(""), ScratchpadBlock::toggle(text("More"), true, {image(B2)}),
        ScratchpadBlock::heading(2, text("H"), 1), bullet("item"), bullet("deeper", 1), para("End"),
    });
    const auto encoded = ScratchpadAIDialect::encode(note);
    QCOMPARE(encoded.images.size(), 2);
    QCOMPARE(encoded.images[0].id, QUuid::fromString(A));
    QCOMPARE(encoded.markdown, "Intro\n\n" + P1 + "\n\n:::toggle More\n\n" + P2 + "\n\n:::\n\n## H\n\n- item\n    - deeper\n\nEnd");
}

void tst_ScratchpadAIDialect::decodes_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<ScratchpadBlocks>("expected");

    using Bs = ScratchpadBlocks;
    QTest::newRow("placeholder in place") << "Intro\n\n" + P1 + "\n\nEnd" << Bs{para("Intro"), image(A), para("End"), image(B2)};
    QTest::newRow("inline placeholder") << "See " + P2 + " here" << Bs{para("See here"), image(B2), image(A)};
    // With two images the valid numbers are 1 and 2, so 3 and 0 are dropped along with the extra
    // spaces.
    QTest::newRow("invalid numbers removed") << "a " + ScratchpadAIDialect::placeholder(3) + " " + ScratchpadAIDialect::placeholder(0) + " b"
                                             << Bs{para("a b"), image(A), image(B2)};
    QTest::newRow("used twice") << P1 + "\n\nx " + P1 << Bs{image(A), para("x"), image(B2)};
    QTest::newRow("none mentioned") << "Just text" << Bs{para("Just text"), image(A), image(B2)};
    QTest::newRow("crlf") << "a\r\n\r\n" + P2 << Bs{para("a"), image(B2), image(A)};
    QTest::newRow("toggle comes back open") << ":::toggle T\n\n" + P1 + "\n\n:::" << Bs{ScratchpadBlock::toggle(text("T"), true, {image(A)}), image(B2)};
    QTest::newRow("empty reply") << "" << Bs{para(""), image(A), image(B2)};
    // The italics end inside the placeholder, which splits it over two runs. It is then not
    // recognized, and image A counts as not mentioned.
    QTest::newRow("split placeholder stays text")
        << QStringLiteral(u"*\u27E6image* 1\u27E7") << Bs{ScratchpadBlock::paragraph({{run(QStringLiteral(u"\u27E6image"), ScratchpadMarks::Italic), run(QStringLiteral(u" 1\u27E7"))}}), image(A), image(B2)};
}

void tst_ScratchpadAIDialect::decodes()
{
    QFETCH(QString, reply);
    QFETCH(ScratchpadBlocks, expected);
    // The sizes must equal the defaults of image(), because block equality includes them.
    const QList<ScratchpadImageRef> images{{QUuid::fromString(A), 320, 240}, {QUuid::fromString(B2), 320, 240}};
    QH_COMPARE_BLOCKS(ScratchpadAIDialect::decode(reply, images), expected);
}

void tst_ScratchpadAIDialect::decodesInline()
{
    QVERIFY(ScratchpadAIDialect::decodeInline(QStringLiteral("Make it\\\nshorter")) == (QList<ScratchpadRun>{run("Make it shorter")}));
    // A blank line also becomes one space here, and that space stays outside the bold run.
    QVERIFY(ScratchpadAIDialect::decodeInline(QStringLiteral("  **a**\r\n\r\nb  ")) == (QList<ScratchpadRun>{run("a", ScratchpadMarks::Bold), run(" b")}));
}

QTEST_GUILESS_MAIN(tst_ScratchpadAIDialect)
#include "tst_ScratchpadAIDialect.moc"
