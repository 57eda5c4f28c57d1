#pragma once

#include "scratchpad/editor/ScratchpadBlockStyle.h"

#include <QTextCharFormat>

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
namespace qh::ScratchpadProjection {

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
std::optional<ScratchpadBlock> attachmentBlock(const QTextFormat &format);

// What a paste holds, tried in order: Markdown-looking plain text, HTML, RTF, plain text.
std::optional<ScratchpadBlocks> pastedBlocks(const QMimeData &mime);
bool looksLikeMarkdown(const QString &text);
ScratchpadBlocks plainBlocks(const QString &text);

} // namespace qh::ScratchpadProjection
