/*
 * Checks how stored block styles and marks become what is shown: fonts and colours, paragraph
 * indents, list numbers and the extra formats laid over the text. The static functions textFormat,
 * headIndent and paragraphFormat are asked directly with a style. For the rest a restyler is
 * attached to a document before the document is filled or edited, and the results are read back
 * from the blocks and their layouts, since no further call is made on the restyler itself.
 */
#include "ScratchpadTestSupport.h"

#include "ui/scratchpad/editor/ScratchpadProjection.h"
#include "ui/scratchpad/editor/ScratchpadRestyler.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using namespace qh;
using namespace qh::test;
using Kind = ScratchpadBlockStyle::Kind;

// Test data columns keep their cells in QVariant, so the list type has to be known to the
// meta-type system.
Q_DECLARE_METATYPE(QList<std::optional<qint64>>)

namespace {

QList<std::optional<qint64>> ordinals(const QTextDocument &document)
{
    // Blocks without a number stay in the list as empty optionals, so an index here is also a
    // block number.
    QList<std::optional<qint64>> out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        out.append(scratchpadOrdinal(b));
    return out;
}

QTextCharFormat shownFormat(const QTextBlock &block, int position)
{
    // The shown look lives in the layout's extra formats, not in the document's own character
    // formats. The position counts from the block's start and a range excludes its end: start 5
    // with length 7 covers 5 to 11. With no range over the position an empty format comes back.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length)
            return range.format;
    }
    return {};
}

} // namespace

class tst_ScratchpadRestyler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runLooks()
    {
        const QColor grey = QHColor::neutral500.resolve(QHAppearance::light);
        const auto done = ScratchpadRestyler::textFormat(ScratchpadBlockStyle(Kind::check(true), 0), 0, false, QHAppearance::light);
        QVERIFY(done.fontStrikeOut());
        QCOMPARE(done.foreground().color(), grey);
        QVERIFY(!ScratchpadRestyler::textFormat(ScratchpadBlockStyle(Kind::check(false), 0), 0, false, QHAppearance::light).fontStrikeOut());

        // Code wins over both the block and the other mark: a level 1 heading with Code and Bold
        // still comes out at 13 pixels and below bold weight.
        const auto code = ScratchpadRestyler::textFormat(ScratchpadBlockStyle(Kind::heading(1), 0), ScratchpadMarks::Code | ScratchpadMarks::Bold,
                                                         false, QHAppearance::light);
        QCOMPARE(code.font().pixelSize(), 13);
        QVERIFY(code.font().weight() < QFont::Bold);
        QCOMPARE(code.background().color(), QHColor::neutral200.resolve(QHAppearance::light));

        const auto heading = ScratchpadRestyler::textFormat(ScratchpadBlockStyle(Kind::heading(2), 0), 0, false, QHAppearance::light);
        QVERIFY(heading.font().weight() >= QFont::Bold);
        QVERIFY(!heading.background().style());

        const auto link = ScratchpadRestyler::textFormat(ScratchpadBlockStyle(), 0, true, QHAppearance::dark);
        QVERIFY(link.fontUnderline());
        QCOMPARE(link.foreground().color(), QHColor::noteLink.resolve(QHAppearance::dark));
        QCOMPARE(ScratchpadRestyler::textFormat(ScratchpadBlockStyle(Kind::quote(), 0), 0, false, QHAppearance::light).foreground().color(),
                 QHColor::neutral600.resolve(QHAppearance::light));
    }

    void paragraphIndents()
    {
        // Indent 2 gives 48, the one enclosing toggle id 20 and the bullet's marker 24, so the
        // text starts at 92.
        QCOMPARE(ScratchpadRestyler::headIndent(ScratchpadBlockStyle(Kind::bullet(), 2, {QUuid::createUuid()})), 24.0 * 2 + 20 + 24);
        QCOMPARE(ScratchpadRestyler::headIndent(ScratchpadBlockStyle(Kind::quote(), 0)), 14.0);
        QCOMPARE(ScratchpadRestyler::paragraphFormat(ScratchpadBlockStyle(Kind::attachment(), 0)).lineHeightType(),
                 int(QTextBlockFormat::MinimumHeight)); // a tall image or table is never clipped
        QCOMPARE(ScratchpadRestyler::paragraphFormat(ScratchpadBlockStyle()).lineHeight(), 28.0);
    }

    void numbering_data()
    {
        QTest::addColumn<ScratchpadBlocks>("blocks");
        QTest::addColumn<QList<std::optional<qint64>>>("expected");
        using O = QList<std::optional<qint64>>;
        // The first item of a list sets the start and the stored numbers after it are not used: 3,
        // 1, 1 shows as 3, 4, 5. A bullet or heading in between ends the list, so the next item
        // starts from its own stored number. A deeper item counts by itself and leaves the outer
        // count running, 1 then 2 around the nested 7.
        QTest::newRow("counts on") << ScratchpadBlocks{numbered("a", 3), numbered("b", 1), numbered("c", 1)} << O{3, 4, 5};
        QTest::newRow("bullet restarts") << ScratchpadBlocks{numbered("a", 1), numbered("b", 1), bullet("c"), numbered("d", 1)} << O{1, 2, std::nullopt, 1};
        QTest::newRow("nested") << ScratchpadBlocks{numbered("a", 1), numbered("x", 7, 1), numbered("b", 1)} << O{1, 7, 2};
        QTest::newRow("heading restarts") << ScratchpadBlocks{numbered("a", 1), ScratchpadBlock::heading(1, text("h")), numbered("b", 5)}
                                          << O{1, std::nullopt, 5};
    }
    void numbering()
    {
        QFETCH(ScratchpadBlocks, blocks);
        QFETCH(QList<std::optional<qint64>>, expected);
        QTextDocument document;
        ScratchpadRestyler restyler(&document);
        ScratchpadProjection::setBlocks(document, blocks);
        QCOMPARE(ordinals(document), expected);
    }

    void editsRestyleWithoutTouchingTheDocument()
    {
        QTextDocument document;
        ScratchpadRestyler restyler(&document);
        ScratchpadProjection::setBlocks(document, {numbered("one", 1), numbered("two", 1), para("plain")});
        // Read after loading, so that the difference below is the edit plus whatever the restyler
        // might add to the history.
        const int undoSteps = document.availableUndoSteps();
        QTextCursor cursor(document.findBlockByNumber(0));
        // The first item becomes a paragraph: the second now starts its own list.
        cursor.setBlockFormat(ScratchpadRestyler::paragraphFormat(ScratchpadBlockStyle()));
        QCOMPARE(ordinals(document), (QList<std::optional<qint64>>{std::nullopt, 1, std::nullopt}));
        QCOMPARE(document.availableUndoSteps(), undoSteps + 1); // only the user's change

        // Bold typed into the plain paragraph is shown bold; the stored format holds only the mark.
        QTextCursor end(document.findBlockByNumber(2));
        end.movePosition(QTextCursor::EndOfBlock);
        QTextCharFormat bold;
        bold.setProperty(ScratchpadFormat::Marks, ScratchpadMarks::Bold);
        end.insertText(QStringLiteral(" strong"), bold);
        const QTextBlock block = document.findBlockByNumber(2);
        // In "plain strong" position 7 is the t of the inserted word and position 1 lies in the
        // old text.
        QVERIFY(shownFormat(block, 7).font().weight() >= QFont::Bold);
        QVERIFY(shownFormat(block, 1).font().weight() < QFont::Bold);
        QTextCursor probe(block);
        // A cursor reports the format of the character before it, so offset 8 reads the character
        // at 7, the one shown bold above.
        probe.setPosition(block.position() + 8);
        QVERIFY(!probe.charFormat().hasProperty(QTextFormat::FontWeight));
    }
};

QTEST_MAIN(tst_ScratchpadRestyler)
#include "tst_ScratchpadRestyler.moc"
