#pragma once

#include "ui/scratchpad/editor/ScratchpadAttachment.h"
#include "ui/scratchpad/editor/ScratchpadBlockStyle.h"

#include <QTextCharFormat>

#include <functional>
#include <optional>

class QMimeData;
class QTextCursor;
class QTextDocument;

// Note blocks to editor text and back, and foreign text (Markdown, HTML, RTF, plain) to blocks.
// The editor text is a QTextDocument with one QTextBlock per paragraph; each block format holds
// the paragraph's ScratchpadBlockStyle, characters hold their marks and links, and a rule, image
// or table is one attachment character (U+FFFC) whose format carries its data. Document positions
// are therefore the UTF-16 offsets of the note's text with a line feed between paragraphs.
// A toggle's title is a paragraph of kind toggle with a fresh id; its children follow it with that
// id among their owners. Stateless; main thread.
namespace qh {

// Editor text outside a document, as the editor inserts it: lines joined by line feeds, the line
// feed after a line carrying that line's style. Characters carry their formats (marks, links,
// attachments); a line's look follows from its style.
struct ScratchpadRichText {
    struct Piece {
        QString text;
        QTextCharFormat format;
    };
    struct Line {
        ScratchpadBlockStyle style;
        QList<Piece> pieces;
        bool isEmpty() const;
        qsizetype length() const;
    };
    QList<Line> lines{Line{}};

    qsizetype length() const;
    QString plainText() const;
    bool isEmpty() const { return length() == 0; }
    // Every line's style through `change`.
    void mapStyles(const std::function<ScratchpadBlockStyle(const ScratchpadBlockStyle &)> &change);
};

} // namespace qh

namespace qh::ScratchpadProjection {

// The blocks as editor text (toggle children after their toggle with its id among their owners)
// and the style of the last line. No blocks give one empty plain line.
ScratchpadRichText richText(const ScratchpadBlocks &blocks, ScratchpadBlockStyle *trailing = nullptr);
// Runs as one line in a style (no line feed).
ScratchpadRichText inlineText(const QList<ScratchpadRun> &runs, const ScratchpadBlockStyle &style);
// The text of the document between two positions.
ScratchpadRichText richText(const QTextDocument &document, int from, int to);
// Editor text as blocks; `trailingBlock` is the style of an empty last line.
ScratchpadBlocks blocks(const ScratchpadRichText &text, const std::optional<ScratchpadBlockStyle> &trailingBlock);
// The runs of one line (attachments skipped, coalesced).
QList<ScratchpadRun> runs(const ScratchpadRichText::Line &line);

// Replaces the document's text with the blocks; answers the style of the last paragraph.
ScratchpadBlockStyle setBlocks(QTextDocument &document, const ScratchpadBlocks &blocks);
// The document's text as blocks; `trailingBlock` is the style of an empty last paragraph (its own
// block format when none is given).
ScratchpadBlocks blocks(const QTextDocument &document, const std::optional<ScratchpadBlockStyle> &trailingBlock = std::nullopt);
// Inserts runs at the cursor, every character in the given paragraph style (the cell text of tables).
void insertInline(QTextCursor &cursor, const QList<ScratchpadRun> &runs, const ScratchpadBlockStyle &style);

QTextCharFormat runFormat(const ScratchpadRun &run);
// The character format of a rule, image or table block's attachment character, and back.
QTextCharFormat attachmentFormat(const ScratchpadBlock &block);
QTextCharFormat attachmentFormat(const ScratchpadAttachmentPtr &attachment);
std::optional<ScratchpadBlock> attachmentBlock(const QTextFormat &format);

// What a paste holds, tried in order: Markdown-looking plain text, HTML, RTF, plain text.
std::optional<ScratchpadBlocks> pastedBlocks(const QMimeData &mime);
bool looksLikeMarkdown(const QString &text);
ScratchpadBlocks plainBlocks(const QString &text);

} // namespace qh::ScratchpadProjection
