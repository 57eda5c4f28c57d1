/*
 * Turns the nested blocks into a flat list of paragraphs and back, with that list as the middle
 * step in both directions. collect flattens the tree and setBlocks writes the list into the
 * document; blocks reads the document into such a list and fold rebuilds the nesting. Only toggles
 * nest, and their nesting survives in the document as the owner ids in each paragraph's style.
 * runFormat and attachmentFormat write the character properties that blocks and attachmentBlock
 * read, so both sides must change together.
 */
#include "scratchpad/editor/ScratchpadProjection.h"

#include "scratchpad/editor/ScratchpadRestyler.h"
#include "scratchpad/editor/ScratchpadRtfReader.h"
#include "scratchpad/notes/ScratchpadHtmlReader.h"
#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadText.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qh::ScratchpadProjection {

namespace {

// One paragraph on its way between the two forms. When attachment is set it holds the whole block,
// and toBlock ignores the style and the runs.
struct Paragraph {
    ScratchpadBlockStyle style;
    QList<ScratchpadRun> runs;
    std::optional<ScratchpadBlock> attachment;
};

// The style with the indentation and line height it calls for.
QTextBlockFormat blockFormat(const ScratchpadBlockStyle &style)
{
    return ScratchpadRestyler::paragraphFormat(style);
}

// Walks depth first, so a toggle's title comes directly before its children, which fold relies on.
// Owners run from the outermost toggle inwards: a paragraph in toggle B inside toggle A gets [A,
// B].
void collect(const ScratchpadBlocks &blocks, const QList<QUuid> &owners, QList<Paragraph> &out)
{
    using Kind = ScratchpadBlockStyle::Kind;
    for (const ScratchpadBlock &block : blocks) {
        switch (block.kind) {
        case ScratchpadBlock::Kind::Paragraph:
            out.append({ScratchpadBlockStyle(Kind::paragraph(), block.indent, owners), block.content.runs, std::nullopt});
            break;
        case ScratchpadBlock::Kind::Heading:
            out.append({ScratchpadBlockStyle(Kind::heading(block.level), block.indent, owners), block.content.runs, std::nullopt});
            break;
        case ScratchpadBlock::Kind::ListItem: {
            Kind kind = Kind::bullet();
            if (block.list.kind == ScratchpadListKind::Kind::Ordered)
                kind = Kind::ordered(block.list.start);
            else if (block.list.kind == ScratchpadListKind::Kind::Check)
                kind = Kind::check(block.list.done);
            out.append({ScratchpadBlockStyle(kind, block.indent, owners), block.content.runs, std::nullopt});
            break;
        }
        case ScratchpadBlock::Kind::Quote:
            out.append({ScratchpadBlockStyle(Kind::quote(), block.indent, owners), block.content.runs, std::nullopt});
            break;
        case ScratchpadBlock::Kind::Toggle: {
            // The id ties title and children together in the document only. toBlock leaves it out
            // of the block, so every new collect makes fresh ids and those of an earlier one match
            // nothing.
            const QUuid id = QUuid::createUuid();
            out.append({ScratchpadBlockStyle(Kind::toggle(id, block.isOpen), 0, owners), block.content.runs, std::nullopt});
            collect(block.children, owners + QList<QUuid>{id}, out);
            break;
        }
        case ScratchpadBlock::Kind::Image:
        case ScratchpadBlock::Kind::Table:
        case ScratchpadBlock::Kind::Rule:
            out.append({ScratchpadBlockStyle(Kind::attachment(), 0, owners), {}, block});
            break;
        }
    }
}

ScratchpadBlock toBlock(const Paragraph &entry)
{
    using Case = ScratchpadBlockStyle::Kind::Case;
    if (entry.attachment)
        return *entry.attachment;
    const ScratchpadBlockStyle &style = entry.style;
    const ScratchpadInline content{entry.runs};
    switch (style.kind().kind) {
    case Case::Heading: return ScratchpadBlock::heading(style.kind().level, content, style.indent());
    case Case::Ordered: return ScratchpadBlock::listItem(ScratchpadListKind::ordered(style.kind().start), content, style.indent());
    case Case::Check: return ScratchpadBlock::listItem(ScratchpadListKind::check(style.kind().checked), content, style.indent());
    case Case::Bullet: return ScratchpadBlock::listItem(ScratchpadListKind::bullet(), content, style.indent());
    case Case::Quote: return ScratchpadBlock::quote(content, style.indent());
    // The children stay empty here; fold fills them in, since they are separate entries of the
    // list.
    case Case::Toggle: return ScratchpadBlock::toggle(content, style.kind().isOpen, {});
    // A paragraph still styled as an attachment whose attachment character is gone comes back as
    // plain text.
    case Case::Paragraph:
    case Case::Attachment:
        break;
    }
    return ScratchpadBlock::paragraph(content, style.indent());
}

// Rebuilds one nesting level and moves the shared position past all it consumed. With title A (no
// owners), x [A], title B [A], y [A, B] and z (no owners), depth 0 takes A and calls depth 1,
// which takes x and B; depth 2 takes y. z has 0 owners, so both inner levels stop and depth 0
// takes it.
ScratchpadBlocks fold(const QList<Paragraph> &entries, qsizetype depth, qsizetype &position)
{
    ScratchpadBlocks out;
    while (position < entries.size()) {
        const Paragraph &entry = entries[position];
        if (entry.style.owners().size() < depth)
            break; // the enclosing toggle's children end here
        ++position;
        ScratchpadBlock block = toBlock(entry);
        // The position already points past the title, so a title at the very end has no next entry
        // to look at.
        if (!entry.attachment && entry.style.kind().kind == ScratchpadBlockStyle::Kind::Case::Toggle && position < entries.size()) {
            const QList<QUuid> &next = entries[position].style.owners();
            // The id must match, not just the depth: an empty toggle followed by a paragraph of
            // some other toggle must not adopt it. Such a paragraph stays as a block of the
            // current level.
            if (next.size() > depth && next[depth] == entry.style.kind().id)
                block.children = fold(entries, depth + 1, position);
        }
        out.push_back(std::move(block));
    }
    return out;
}

// An address that is empty or fails strict parsing costs the run its link, not its text.
std::optional<QUrl> linkOf(const QTextCharFormat &format)
{
    if (!format.isAnchor())
        return std::nullopt;
    const QString href = format.anchorHref();
    const QUrl url(href, QUrl::StrictMode);
    if (href.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

QTextCharFormat runFormat(const ScratchpadRun &run)
{
    QTextCharFormat format;
    // A run without marks leaves the property unset, which blocks() reads back as 0.
    if (run.marks)
        format.setProperty(ScratchpadFormat::Marks, run.marks);
    if (run.link) {
        format.setAnchor(true);
        format.setAnchorHref(run.link->toString(QUrl::FullyEncoded));
    }
    return format;
}

QTextCharFormat attachmentFormat(const ScratchpadBlock &block)
{
    QTextCharFormat format;
    switch (block.kind) {
    case ScratchpadBlock::Kind::Image:
        format.setObjectType(ScratchpadFormat::ImageObject);
        format.setProperty(ScratchpadFormat::ImageRef, QVariant::fromValue(block.image));
        break;
    case ScratchpadBlock::Kind::Table:
        format.setObjectType(ScratchpadFormat::TableObject);
        format.setProperty(ScratchpadFormat::Table, QVariant::fromValue(block.table));
        break;
    // Any kind other than image and table is written as a rule, so callers must pass attachment
    // blocks only.
    default:
        format.setObjectType(ScratchpadFormat::RuleObject);
        break;
    }
    return format;
}

std::optional<ScratchpadBlock> attachmentBlock(const QTextFormat &format)
{
    switch (format.objectType()) {
    case ScratchpadFormat::RuleObject:
        return ScratchpadBlock::rule();
    case ScratchpadFormat::ImageObject:
        return ScratchpadBlock::imageBlock(format.property(ScratchpadFormat::ImageRef).value<ScratchpadImageRef>());
    case ScratchpadFormat::TableObject:
        return ScratchpadBlock::tableBlock(format.property(ScratchpadFormat::Table).value<ScratchpadTable>());
    default:
        return std::nullopt;
    }
}

// A run's text must not hold a line feed: QTextCursor::insertText starts a new block there, which
// would split the paragraph in two.
void insertInline(QTextCursor &cursor, const QList<ScratchpadRun> &runs, const ScratchpadBlockStyle &style)
{
    Q_UNUSED(style); // the paragraph's style lives on its block format
    for (const ScratchpadRun &run : runs) {
        if (!run.text.isEmpty())
            cursor.insertText(run.text, runFormat(run));
    }
}

ScratchpadBlockStyle setBlocks(QTextDocument &document, const ScratchpadBlocks &blocks)
{
    QList<Paragraph> paragraphs;
    collect(blocks, {}, paragraphs);
    // A QTextDocument has at least one block, so an empty note is one empty paragraph. The answer
    // at the end also needs a last entry.
    if (paragraphs.isEmpty())
        paragraphs.append({ScratchpadBlockStyle::defaultStyle(), {}, std::nullopt});
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const Paragraph &p = paragraphs[i];
        // The cleared document already holds one block, which the first paragraph takes over;
        // inserting there would leave an empty paragraph on top. Later blocks start with an empty
        // character format so that marks and links do not run on from the paragraph before.
        if (i == 0)
            cursor.setBlockFormat(blockFormat(p.style));
        else
            cursor.insertBlock(blockFormat(p.style), QTextCharFormat());
        if (p.attachment)
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), attachmentFormat(*p.attachment));
        else
            insertInline(cursor, p.runs, p.style);
    }
    cursor.endEditBlock();
    return paragraphs.last().style;
}

ScratchpadBlocks blocks(const QTextDocument &document, const std::optional<ScratchpadBlockStyle> &trailingBlock)
{
    QList<Paragraph> entries;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Paragraph entry;
        const bool last = !block.next().isValid();
        entry.style = scratchpadBlockStyle(block.blockFormat());
        // A block's length counts its separator, so "abc" has length 4 and an empty paragraph 1.
        // Empty paragraphs have no fragments to read and keep just their style.
        if (block.length() <= 1) {
            if (last && trailingBlock)
                entry.style = *trailingBlock;
            entries.append(entry);
            continue;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // A character with an object type stands for a whole block, so its U+FFFC never gets
            // into the runs. The first one in a paragraph decides the attachment.
            if (format.objectType() != QTextFormat::NoObject) {
                if (!entry.attachment)
                    entry.attachment = attachmentBlock(format);
                continue;
            }
            bool ok = false;
            const qint64 marks = format.property(ScratchpadFormat::Marks).toLongLong(&ok);
            entry.runs.append(ScratchpadRun(fragment.text(), ok ? marks : 0, linkOf(format)));
        }
        // Qt may cut text of one look into several fragments; joining them keeps the runs
        // independent of how the text was edited.
        entry.runs = ScratchpadRun::coalesced(entry.runs);
        entries.append(entry);
    }
    qsizetype position = 0;
    return fold(entries, 0, position);
}

// One matching line is enough, and this decides whether pastedBlocks passes over HTML offered with
// the same text.
bool looksLikeMarkdown(const QString &text)
{
    static const QStringList starts = {QStringLiteral("# "), QStringLiteral("## "), QStringLiteral("- "), QStringLiteral("* "),
                                       QStringLiteral("> "), QStringLiteral("- ["), QStringLiteral("```"), QStringLiteral("|")};
    // "12) milk" matches, while "1.5 kg" lacks the space after the point and "2000. " has too many
    // digits.
    static const QRegularExpression numbered(QStringLiteral("^\\d{1,3}[.)] "));
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = scratchpadTrimmedHorizontally(raw);
        for (const QString &start : starts) {
            if (line.startsWith(start))
                return true;
        }
        if (numbered.match(line).hasMatch())
            return true;
    }
    // Looks for closed pairs within one line: bold in double asterisks, a bracketed label with a
    // target free of spaces, or code in backticks. A lone "**" does not count.
    static const QRegularExpression inline_(QStringLiteral("\\*\\*[^*\\n]+\\*\\*|\\[[^\\]\\n]+\\]\\([^)\\s]+\\)|`[^`\\n]+`"));
    return inline_.match(text).hasMatch();
}

// Every line becomes a paragraph, blank ones too, so "a\r\n\r\nb" gives three blocks with the
// middle one empty. Empty text gives one empty paragraph.
ScratchpadBlocks plainBlocks(const QString &text)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ScratchpadBlocks out;
    for (const QString &line : normalized.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            out.push_back(ScratchpadBlock::paragraph({}, 0));
        else
            out.push_back(ScratchpadBlock::paragraph({{ScratchpadRun(line)}}, 0));
    }
    return out;
}

// A reader that answers nothing lets the next format have its turn, so broken HTML or RTF still
// ends in the plain text if there is any. Nothing at all means the paste holds no format this can
// read.
std::optional<ScratchpadBlocks> pastedBlocks(const QMimeData &mime)
{
    const QString plain = mime.hasText() ? mime.text() : QString();
    if (mime.hasText() && looksLikeMarkdown(plain))
        return ScratchpadMarkdownReader::blocks(plain);
    if (mime.hasHtml()) {
        if (auto html = ScratchpadHtmlReader::blocks(mime.html()))
            return html;
    }
    for (const QString &type : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
        if (mime.hasFormat(type)) {
            if (auto rtf = ScratchpadRtfReader::blocks(mime.data(type)))
                return rtf;
        }
    }
    if (mime.hasText())
        return plainBlocks(plain);
    return std::nullopt;
}

} // namespace qh::ScratchpadProjection
