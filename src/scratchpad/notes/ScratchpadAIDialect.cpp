/*
 * Writes blocks as Markdown for the AI service and reads its reply back, with images replaced by
 * numbered placeholders. encode collects the images in the order of their numbers, and decode
 * needs that same list to put them back. The reply may move, repeat, drop or invent placeholders;
 * each known image still comes back exactly once for its number. A set of used numbers, shared by
 * the whole recursion, ensures this. decodeInline serves replies that belong inside one paragraph
 * and knows no images.
 */
#include "scratchpad/notes/ScratchpadAIDialect.h"

#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadText.h"

#include <QRegularExpression>

namespace qh::ScratchpadAIDialect {

namespace {

// Must stay the literal beginning of what placeholder() writes and placeholderPattern() matches;
// extractPlaceholders skips text without it.
const QString kPlaceholderStart = QStringLiteral(u"\u27E6image ");

// With Unicode properties on, \d also accepts digits of other scripts. The number is therefore
// checked after the match, not trusted from the pattern.
const QRegularExpression &placeholderPattern()
{
    static const QRegularExpression pattern(QStringLiteral(u"\u27E6image (\\d+)\u27E7"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The image list is shared with the recursion, so numbers follow reading order across toggles: an
// image, a toggle holding one and a third after it become 1, 2 and 3. Paragraphs, headings and
// quotes lose their indentation, while list items keep theirs.
ScratchpadBlocks encodeList(const ScratchpadBlocks &blocks, QList<ScratchpadImageRef> &images)
{
    ScratchpadBlocks out;
    out.reserve(blocks.size());
    for (const ScratchpadBlock &block : blocks) {
        switch (block.kind) {
        case ScratchpadBlock::Kind::Paragraph: {
            // Paragraphs without text are left out of the Markdown and do not come back on
            // decoding.
            const bool hasText = std::any_of(block.content.runs.cbegin(), block.content.runs.cend(),
                                             [](const ScratchpadRun &r) { return !r.text.isEmpty(); });
            if (hasText)
                out.push_back(ScratchpadBlock::paragraph(block.content, 0));
            break;
        }
        case ScratchpadBlock::Kind::Heading:
            out.push_back(ScratchpadBlock::heading(block.level, block.content, 0));
            break;
        case ScratchpadBlock::Kind::Quote:
            out.push_back(ScratchpadBlock::quote(block.content, 0));
            break;
        case ScratchpadBlock::Kind::Image:
            // Appending first makes the new size the image's number, so numbering starts at 1.
            images.append(block.image);
            out.push_back(ScratchpadBlock::paragraph({{ScratchpadRun(placeholder(images.size()))}}, 0));
            break;
        case ScratchpadBlock::Kind::Toggle:
            out.push_back(ScratchpadBlock::toggle(block.content, false, encodeList(block.children, images)));
            break;
        case ScratchpadBlock::Kind::ListItem:
        case ScratchpadBlock::Kind::Table:
        case ScratchpadBlock::Kind::Rule:
            out.push_back(block);
            break;
        }
    }
    return out;
}

// Takes the placeholders out of the runs and adds to found the numbers whose images the caller
// must place. A number counts once and only from 1 to imageCount: with 2 images, placeholders 2, 2
// and 5 add just 2, yet all three vanish from the text.
QList<ScratchpadRun> extractPlaceholders(const QList<ScratchpadRun> &runs, QSet<qsizetype> &used, qsizetype imageCount,
                                         QList<qsizetype> &found)
{
    QString joined;
    for (const ScratchpadRun &run : runs)
        joined += run.text;
    // Text without a placeholder goes back untouched, double spaces included. restoreImages relies
    // on this to tell whether anything was taken out.
    if (!joined.contains(kPlaceholderStart))
        return runs;
    QList<ScratchpadRun> out = runs;
    for (ScratchpadRun &run : out) {
        QRegularExpressionMatchIterator it = placeholderPattern().globalMatch(run.text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            bool ok = false;
            const qsizetype number = m.captured(1).toLongLong(&ok);
            if (ok && number >= 1 && number <= imageCount && !used.contains(number)) {
                used.insert(number);
                found.append(number);
            }
        }
        run.text.remove(placeholderPattern());
    }
    out = ScratchpadRun::coalesced(out);
    for (ScratchpadRun &run : out) {
        // Removing a placeholder between two words leaves both its spaces. The loop repeats
        // because one pass only halves a longer gap: four spaces become two, then one.
        while (run.text.contains(QLatin1String("  ")))
            run.text.replace(QLatin1String("  "), QLatin1String(" "));
    }
    if (!out.isEmpty()) {
        QString &first = out.first().text;
        qsizetype n = 0;
        while (n < first.size() && first.at(n) == QLatin1Char(' '))
            ++n;
        first.remove(0, n);
        QString &last = out.last().text;
        qsizetype e = last.size();
        while (e > 0 && last.at(e - 1) == QLatin1Char(' '))
            --e;
        last.truncate(e);
    }
    return ScratchpadRun::coalesced(out);
}

// Also true when there are no runs at all.
bool blankAfterTrim(const QList<ScratchpadRun> &runs)
{
    for (const ScratchpadRun &run : runs) {
        for (QChar c : run.text) {
            if (!c.isSpace())
                return false;
        }
    }
    return true;
}

// Images become blocks of their own behind the block that named them: a paragraph with "See",
// placeholder 1 and "here" turns into "See here" followed by image 1.
ScratchpadBlocks restoreImages(const ScratchpadBlocks &blocks, const QList<ScratchpadImageRef> &images, QSet<qsizetype> &used)
{
    ScratchpadBlocks out;
    auto appendImages = [&](const QList<qsizetype> &numbers) {
        for (qsizetype n : numbers)
            out.push_back(ScratchpadBlock::imageBlock(images.at(n - 1)));
    };
    for (const ScratchpadBlock &block : blocks) {
        QList<qsizetype> found;
        switch (block.kind) {
        case ScratchpadBlock::Kind::Paragraph:
        case ScratchpadBlock::Kind::Heading:
        case ScratchpadBlock::Kind::ListItem:
        case ScratchpadBlock::Kind::Quote: {
            const QList<ScratchpadRun> runs = extractPlaceholders(block.content.runs, used, images.size(), found);
            const bool changed = !(runs == block.content.runs);
            // A block that held nothing but placeholders gives way to its images. One that was
            // blank from the start is unchanged and stays.
            if (!(changed && blankAfterTrim(runs))) {
                ScratchpadBlock kept = block;
                kept.content.runs = runs;
                out.push_back(kept);
            }
            appendImages(found);
            break;
        }
        case ScratchpadBlock::Kind::Table: {
            ScratchpadBlock kept = block;
            // A cell holds only runs, so images named in cells follow the whole table, in row
            // order.
            for (auto &row : kept.table.rows) {
                for (ScratchpadInline &cell : row)
                    cell.runs = extractPlaceholders(cell.runs, used, images.size(), found);
            }
            out.push_back(kept);
            appendImages(found);
            break;
        }
        case ScratchpadBlock::Kind::Toggle: {
            // The title is read before the children and so has first claim on a number named in
            // both. Its images go behind the toggle, while those named by children stay inside it.
            const QList<ScratchpadRun> title = extractPlaceholders(block.content.runs, used, images.size(), found);
            ScratchpadBlocks children = restoreImages(block.children, images, used);
            // Toggles come back open, since encoding does not keep whether they were.
            out.push_back(ScratchpadBlock::toggle({title}, true, std::move(children)));
            appendImages(found);
            break;
        }
        case ScratchpadBlock::Kind::Image:
        case ScratchpadBlock::Kind::Rule:
            out.push_back(block);
            break;
        }
    }
    return out;
}

} // namespace

QString placeholder(qsizetype number)
{
    return QStringLiteral(u"\u27E6image %1\u27E7").arg(number);
}

Encoded encode(const ScratchpadBlocks &blocks)
{
    Encoded encoded;
    encoded.markdown = scratchpadMarkdown(encodeList(blocks, encoded.images));
    return encoded;
}

ScratchpadBlocks decode(const QString &reply, const QList<ScratchpadImageRef> &images)
{
    QString text = reply;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const ScratchpadBlocks read = ScratchpadDocument::normalize(ScratchpadMarkdownReader::rawBlocks(text.split(QLatin1Char('\n'))));
    QSet<qsizetype> used;
    ScratchpadBlocks blocks = restoreImages(read, images, used);
    // Images the reply left out go to the end in number order, so a rewrite cannot lose one: with
    // 3 images and only 2 mentioned, 1 and 3 are added.
    for (qsizetype n = 1; n <= images.size(); ++n) {
        if (!used.contains(n))
            blocks.push_back(ScratchpadBlock::imageBlock(images.at(n - 1)));
    }
    return blocks;
}

QList<ScratchpadRun> decodeInline(const QString &reply)
{
    // Covers line feed, vertical tab, form feed, carriage return, next line, and the line and
    // paragraph separators. A CR LF pair yields an empty piece, which is skipped below.
    static const QRegularExpression breaks(QStringLiteral(u"[\\x{000A}-\\x{000D}\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList lines;
    for (const QString &raw : reply.split(breaks)) {
        QString line = scratchpadTrimmedHorizontally(raw);
        if (line.isEmpty())
            continue;
        // A backslash at the end of a line is a Markdown hard break; once the lines are joined by
        // spaces it would show up as text.
        if (line.endsWith(QLatin1Char('\\')))
            line.chop(1);
        lines.append(line);
    }
    return ScratchpadRun::coalesced(ScratchpadRun::coalesced(ScratchpadInlineParser::runs(lines.join(QLatin1Char(' ')))));
}

} // namespace qh::ScratchpadAIDialect
