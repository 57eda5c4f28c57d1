/*
 * Builds an HTML string from note blocks in one forward pass. Each run of text is escaped and
 * wrapped in its tags first, runs are joined into the inside of a block, and the block adds its
 * own element around them. The only state carried from block to block is the tag of the list still
 * open, which lets neighbouring list items share one list element. A toggle renders its children
 * by calling the same block function again.
 */
#include "scratchpad/notes/ScratchpadHtmlWriter.h"

namespace qh {

namespace {

// Replaces the double quote as well as the three markup characters, so the result fits both
// element text and a double-quoted attribute such as the link's href. An apostrophe passes
// through, so the result must not go into a single-quoted attribute.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// The leading space lets callers append the result straight after a tag name. Indent 2 gives a
// left margin of 48px; zero or less gives no attribute.
QString indentAttribute(qint64 indent)
{
    if (indent < 1)
        return {};
    return QStringLiteral(" style=\"margin-left:%1px\"").arg(indent * 24);
}

// Empties the caller's variable while building the end tag, so a second call in a row adds
// nothing.
QString closeList(QString &open)
{
    if (open.isEmpty())
        return {};
    return QStringLiteral("</%1>").arg(std::exchange(open, QString()));
}

} // namespace

QString scratchpadRunHTML(const ScratchpadRun &run)
{
    QString html = escaped(run.text);
    // This comes after escaping; the other way round, the br tags would be escaped into visible
    // text.
    html.replace(kScratchpadLineSeparator, QLatin1String("<br>"));
    // Innermost tag first, since each pass wraps what is already there: a run that is bold and
    // italic becomes strong around em around the text.
    const struct {
        qint64 mark;
        const char *tag;
    } order[] = {{ScratchpadMarks::Code, "code"}, {ScratchpadMarks::Italic, "em"}, {ScratchpadMarks::Bold, "strong"},
                 {ScratchpadMarks::Strikethrough, "s"}, {ScratchpadMarks::Underline, "u"}};
    for (const auto &row : order) {
        if (run.marks & row.mark)
            html = QStringLiteral("<%1>").arg(QLatin1String(row.tag)) + html + QStringLiteral("</%1>").arg(QLatin1String(row.tag));
    }
    if (run.link)
        html = QStringLiteral("<a href=\"") + escaped(run.link->toString(QUrl::FullyEncoded)) + QStringLiteral("\">") + html
            + QStringLiteral("</a>");
    return html;
}

QString scratchpadInlineHTML(const QList<ScratchpadRun> &runs)
{
    QString html;
    for (const ScratchpadRun &run : runs)
        html += scratchpadRunHTML(run);
    return html;
}

QString scratchpadHTML(const ScratchpadBlocks &blocks)
{
    QString html;
    QString openList;
    for (const ScratchpadBlock &block : blocks) {
        if (block.kind == ScratchpadBlock::Kind::ListItem) {
            const QString tag = block.list.kind == ScratchpadListKind::Kind::Ordered ? QStringLiteral("ol") : QStringLiteral("ul");
            // Bullet and check items both use ul, so they can share a list; a change to or from ol
            // closes one list and opens the next.
            if (openList != tag) {
                html += closeList(openList);
                html += QLatin1Char('<') + tag + QLatin1Char('>');
                openList = tag;
            }
            html += QStringLiteral("<li") + indentAttribute(block.indent) + QLatin1Char('>');
            // The check box is written as a ballot box character in the item's text, ticked or
            // empty.
            if (block.list.kind == ScratchpadListKind::Kind::Check)
                html += block.list.done ? QStringLiteral(u"\u2611 ") : QStringLiteral(u"\u2610 ");
            html += scratchpadInlineHTML(block.content.runs) + QStringLiteral("</li>");
            continue;
        }
        // Every block other than a list item ends the open list, even an image, which writes
        // nothing itself.
        html += closeList(openList);
        switch (block.kind) {
        case ScratchpadBlock::Kind::Paragraph: {
            // A line break gives an empty paragraph some content, so it keeps its height when
            // shown.
            const QString inner = block.content.isEmpty() ? QStringLiteral("<br>") : scratchpadInlineHTML(block.content.runs);
            html += QStringLiteral("<p") + indentAttribute(block.indent) + QLatin1Char('>') + inner + QStringLiteral("</p>");
            break;
        }
        case ScratchpadBlock::Kind::Heading:
            html += QStringLiteral("<h%1>").arg(block.level) + scratchpadInlineHTML(block.content.runs) + QStringLiteral("</h%1>").arg(block.level);
            break;
        case ScratchpadBlock::Kind::Quote:
            html += QStringLiteral("<blockquote>") + scratchpadInlineHTML(block.content.runs) + QStringLiteral("</blockquote>");
            break;
        case ScratchpadBlock::Kind::Image:
            break;
        case ScratchpadBlock::Kind::Table: {
            html += QStringLiteral("<table>");
            for (qsizetype r = 0; r < block.table.rows.size(); ++r) {
                // The first row is written as header cells.
                const char *cell = r == 0 ? "th" : "td";
                html += QStringLiteral("<tr>");
                for (const ScratchpadInline &c : block.table.rows[r])
                    html += QStringLiteral("<%1>").arg(QLatin1String(cell)) + scratchpadInlineHTML(c.runs) + QStringLiteral("</%1>").arg(QLatin1String(cell));
                html += QStringLiteral("</tr>");
            }
            html += QStringLiteral("</table>");
            break;
        }
        case ScratchpadBlock::Kind::Toggle:
            // The nested call keeps its own open-list state, so a list among the children is
            // closed before the details element ends.
            html += QStringLiteral("<details open><summary>") + scratchpadInlineHTML(block.content.runs) + QStringLiteral("</summary>")
                + scratchpadHTML(block.children) + QStringLiteral("</details>");
            break;
        case ScratchpadBlock::Kind::Rule:
            html += QStringLiteral("<hr>");
            break;
        case ScratchpadBlock::Kind::ListItem:
            break;
        }
    }
    // Closes a list that runs to the last block.
    html += closeList(openList);
    return html;
}

} // namespace qh
