#include "ui/scratchpad/editor/ScratchpadProjection.h"

#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "scratchpad/notes/ScratchpadRtfReader.h"
#include "scratchpad/notes/ScratchpadHtmlReader.h"
#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadText.h"

#include <QMimeData>
#include <QTextFragment>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace qh::ScratchpadProjection {

namespace {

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
    case Case::Toggle: return ScratchpadBlock::toggle(content, style.kind().isOpen, {});
    case Case::Paragraph:
    case Case::Attachment:
        break;
    }
    return ScratchpadBlock::paragraph(content, style.indent());
}

ScratchpadBlocks fold(const QList<Paragraph> &entries, qsizetype depth, qsizetype &position)
{
    ScratchpadBlocks out;
    while (position < entries.size()) {
        const Paragraph &entry = entries[position];
        if (entry.style.owners().size() < depth)
            break; // the enclosing toggle's children end here
        ++position;
        ScratchpadBlock block = toBlock(entry);
        if (!entry.attachment && entry.style.kind().kind == ScratchpadBlockStyle::Kind::Case::Toggle && position < entries.size()) {
            const QList<QUuid> &next = entries[position].style.owners();
            if (next.size() > depth && next[depth] == entry.style.kind().id)
                block.children = fold(entries, depth + 1, position);
        }
        out.push_back(std::move(block));
    }
    return out;
}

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
    return attachmentFormat(ScratchpadAttachment::fromBlock(block));
}

QTextCharFormat attachmentFormat(const ScratchpadAttachmentPtr &attachment)
{
    QTextCharFormat format;
    switch (attachment->kind()) {
    case ScratchpadAttachment::Kind::Image: format.setObjectType(ScratchpadFormat::ImageObject); break;
    case ScratchpadAttachment::Kind::Table: format.setObjectType(ScratchpadFormat::TableObject); break;
    case ScratchpadAttachment::Kind::Rule: format.setObjectType(ScratchpadFormat::RuleObject); break;
    }
    format.setProperty(ScratchpadFormat::Attachment, QVariant::fromValue(attachment));
    return format;
}

std::optional<ScratchpadBlock> attachmentBlock(const QTextFormat &format)
{
    if (const ScratchpadAttachmentPtr attachment = scratchpadAttachment(format))
        return attachment->block();
    return std::nullopt;
}

void insertInline(QTextCursor &cursor, const QList<ScratchpadRun> &runs, const ScratchpadBlockStyle &style)
{
    Q_UNUSED(style); // the paragraph's style lives on its block format
    for (const ScratchpadRun &run : runs) {
        if (!run.text.isEmpty())
            cursor.insertText(run.text, runFormat(run));
    }
}

ScratchpadRichText richText(const ScratchpadBlocks &blocks, ScratchpadBlockStyle *trailing)
{
    QList<Paragraph> paragraphs;
    collect(blocks, {}, paragraphs);
    ScratchpadRichText out;
    out.lines.clear();
    out.lines.reserve(paragraphs.size());
    for (const Paragraph &p : paragraphs) {
        ScratchpadRichText::Line line{p.style, {}};
        if (p.attachment) {
            line.pieces.append({QString(QChar::ObjectReplacementCharacter), attachmentFormat(*p.attachment)});
        } else {
            for (const ScratchpadRun &run : p.runs) {
                if (!run.text.isEmpty())
                    line.pieces.append({run.text, runFormat(run)});
            }
        }
        out.lines.append(std::move(line));
    }
    if (out.lines.isEmpty())
        out.lines.append(ScratchpadRichText::Line{});
    if (trailing)
        *trailing = out.lines.last().style;
    return out;
}

ScratchpadRichText inlineText(const QList<ScratchpadRun> &runs, const ScratchpadBlockStyle &style)
{
    ScratchpadRichText out;
    out.lines.first().style = style;
    for (const ScratchpadRun &run : runs) {
        if (!run.text.isEmpty())
            out.lines.first().pieces.append({run.text, runFormat(run)});
    }
    return out;
}

ScratchpadRichText richText(const QTextDocument &document, int from, int to)
{
    ScratchpadRichText out;
    out.lines.clear();
    const int length = document.characterCount() - 1;
    from = std::clamp(from, 0, length);
    const int end = std::clamp(to, from, length);
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next()) {
        ScratchpadRichText::Line line{scratchpadBlockStyle(block.blockFormat()), {}};
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(fragment.position(), from);
            const int b = std::min(fragment.position() + fragment.length(), end);
            if (a < b)
                line.pieces.append({fragment.text().mid(a - fragment.position(), b - a), fragment.charFormat()});
        }
        out.lines.append(std::move(line));
        // The range goes on into the next line only when it takes this line's line feed.
        if (block.position() + block.length() - 1 >= end)
            break;
    }
    if (out.lines.isEmpty())
        out.lines.append(ScratchpadRichText::Line{});
    return out;
}

QList<ScratchpadRun> runs(const ScratchpadRichText::Line &line)
{
    QList<ScratchpadRun> out;
    for (const ScratchpadRichText::Piece &piece : line.pieces) {
        if (piece.format.objectType() != QTextFormat::NoObject)
            continue;
        bool ok = false;
        const qint64 marks = piece.format.property(ScratchpadFormat::Marks).toLongLong(&ok);
        out.append(ScratchpadRun(piece.text, ok ? marks : 0, linkOf(piece.format)));
    }
    return ScratchpadRun::coalesced(out);
}

ScratchpadBlocks blocks(const ScratchpadRichText &text, const std::optional<ScratchpadBlockStyle> &trailingBlock)
{
    QList<Paragraph> entries;
    entries.reserve(text.lines.size());
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const ScratchpadRichText::Line &line = text.lines[i];
        Paragraph entry;
        entry.style = line.style;
        if (line.isEmpty()) {
            if (i == text.lines.size() - 1 && trailingBlock)
                entry.style = *trailingBlock;
            entries.append(entry);
            continue;
        }
        // The line's first rule, image or table; an object of another kind (an image the toolkit
        // inserted itself) is neither that block nor text.
        for (const ScratchpadRichText::Piece &piece : line.pieces) {
            if (piece.format.objectType() == QTextFormat::NoObject)
                continue;
            if ((entry.attachment = attachmentBlock(piece.format)))
                break;
        }
        if (!entry.attachment)
            entry.runs = runs(line);
        entries.append(entry);
    }
    qsizetype position = 0;
    return fold(entries, 0, position);
}

ScratchpadBlockStyle setBlocks(QTextDocument &document, const ScratchpadBlocks &blocks)
{
    ScratchpadBlockStyle trailing;
    const ScratchpadRichText text = richText(blocks, &trailing);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const ScratchpadRichText::Line &line = text.lines[i];
        if (i == 0)
            cursor.setBlockFormat(blockFormat(line.style));
        else
            cursor.insertBlock(blockFormat(line.style), QTextCharFormat());
        for (const ScratchpadRichText::Piece &piece : line.pieces)
            cursor.insertText(piece.text, piece.format);
    }
    cursor.endEditBlock();
    return trailing;
}

ScratchpadBlocks blocks(const QTextDocument &document, const std::optional<ScratchpadBlockStyle> &trailingBlock)
{
    return blocks(richText(document, 0, document.characterCount() - 1), trailingBlock);
}

bool looksLikeMarkdown(const QString &text)
{
    static const QStringList starts = {QStringLiteral("# "), QStringLiteral("## "), QStringLiteral("- "), QStringLiteral("* "),
                                       QStringLiteral("> "), QStringLiteral("- ["), QStringLiteral("```"), QStringLiteral("|")};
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
    static const QRegularExpression inline_(QStringLiteral("\\*\\*[^*\\n]+\\*\\*|\\[[^\\]\\n]+\\]\\([^)\\s]+\\)|`[^`\\n]+`"));
    return inline_.match(text).hasMatch();
}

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

namespace qh {

bool ScratchpadRichText::Line::isEmpty() const
{
    for (const Piece &piece : pieces) {
        if (!piece.text.isEmpty())
            return false;
    }
    return true;
}

qsizetype ScratchpadRichText::Line::length() const
{
    qsizetype n = 0;
    for (const Piece &piece : pieces)
        n += piece.text.size();
    return n;
}

qsizetype ScratchpadRichText::length() const
{
    qsizetype n = lines.size() - 1;
    for (const Line &line : lines)
        n += line.length();
    return n;
}

QString ScratchpadRichText::plainText() const
{
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            out += QLatin1Char('\n');
        for (const Piece &piece : lines[i].pieces)
            out += piece.text;
    }
    return out;
}

void ScratchpadRichText::mapStyles(const std::function<ScratchpadBlockStyle(const ScratchpadBlockStyle &)> &change)
{
    for (Line &line : lines)
        line.style = change(line.style);
}

} // namespace qh
