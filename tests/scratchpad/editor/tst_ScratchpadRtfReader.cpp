/*
 * Feeds RTF bytes to the reader and compares the blocks it returns, from a whole fixture document
 * down to input it must turn away. The result is optional: a list of blocks on success, nothing on
 * refusal. The tests hold the reader to telling headings from body text by relative font size, and
 * to keeping marks, links, lists and characters outside ASCII.
 */
#include "ScratchpadTestSupport.h"

#include "scratchpad/notes/ScratchpadRtfReader.h"

#include <QFile>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

const qint64 B = ScratchpadMarks::Bold, I = ScratchpadMarks::Italic, U = ScratchpadMarks::Underline,
             S = ScratchpadMarks::Strikethrough, C = ScratchpadMarks::Code;

// text-editor.rtf is what a Cocoa-style text editor writes: one font table group, \fs in half points, lists with
// marker names, check boxes, a field for a link.
QByteArray fixture(const char *name)
{
    // A fixture that cannot be opened gives empty bytes, which the reader refuses, so the test
    // stops at its first check.
    QFile file(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/scratchpad/editor/fixtures/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_ScratchpadRtfReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsATextEditorsRtf()
    {
        const auto blocks = ScratchpadRtfReader::blocks(fixture("text-editor.rtf"));
        QVERIFY(blocks);
        const ScratchpadBlocks expected{
            ScratchpadBlock::heading(1, text("Big Title")), // 21 pt against 12: at least 1.7 times
            ScratchpadBlock::heading(2, text("Second level")), // 20 pt: at least 1.4 times
            ScratchpadBlock::heading(3, text("Third level")),  // 15 pt: 1.25 times
            para("Almost body"),                               // 14 pt
            ScratchpadBlock::paragraph({{run("Body text with "), run("bold", B), run(", "), run("italic", I), run(", "), run("under", U), run(", "),
                                         run("gone", S), run(" and "), run("code", C), run(".")}}),
            ScratchpadBlock::paragraph({{run("docs", 0, QUrl(QStringLiteral("https://example.com/a"))), run(" and files and "),
                                         run("mail", 0, QUrl(QStringLiteral("MAILTO:a@b.example")))}}),
            bullet("Milk"), bullet("Eggs"),
            numbered("Zero start", 1),
            checkItem("Box", false),
            ScratchpadBlock::paragraph({{run("Bold heading line", B)}}),
            para(QStringLiteral(u"caf\u00e9 \u20ac end")),
        };
        QH_COMPARE_BLOCKS(*blocks, expected);
    }

    void longLinesAndHeadingsLoseBold()
    {
        // Sizes are in half points: 300 characters at 12 pt are the body, and 9 bold ones at 21
        // pt, 1.75 times as large, make a level 1 heading whose bold is dropped. The same size on
        // a line of 121 characters stays a paragraph, so length counts as well as size.
        const QByteArray heading = "{\\rtf1{\\fs24 " + QByteArray("body ").repeated(60) + "\\par}{\\fs42\\b A heading\\par}{\\fs42 "
            + QByteArray(121, 'x') + "\\par}}";
        const auto blocks = ScratchpadRtfReader::blocks(heading);
        QVERIFY(blocks);
        QCOMPARE(blocks->size(), size_t(3));
        QVERIFY(blocks->at(1) == ScratchpadBlock::heading(1, text("A heading")));
        QCOMPARE(blocks->at(2).kind, ScratchpadBlock::Kind::Paragraph);
    }

    void refusals()
    {
        QVERIFY(!ScratchpadRtfReader::blocks(QByteArray()));
        QVERIFY(!ScratchpadRtfReader::blocks("plain text, not rtf"));
        QVERIFY(!ScratchpadRtfReader::blocks("{\\rtf1 {\\pict 0123}\\par}"));
        // The wrapper adds 8 bytes to the maximum, so this otherwise readable text is refused for
        // its size.
        QByteArray big = "{\\rtf1 " + QByteArray(ScratchpadRtfReader::maximumBytes, 'a') + "}";
        QVERIFY(!ScratchpadRtfReader::blocks(big));
    }
};

// This main makes no GUI application, so the reader has to work without one.
QTEST_GUILESS_MAIN(tst_ScratchpadRtfReader)
#include "tst_ScratchpadRtfReader.moc"
