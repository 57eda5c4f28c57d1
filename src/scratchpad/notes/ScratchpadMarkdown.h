#pragma once

#include "scratchpad/notes/ScratchpadDocument.h"

#include <QString>
#include <QStringList>

// The scratchpad's Markdown: the plain-text form of copied notes and of the text exchanged with
// the AI transforms. The writer escapes whatever the readers would take as markup, so that
// written blocks read back as the same blocks (with a short, known list of exceptions).
namespace qh {

// A character of a Unicode numeric type (decimal digits, letter numbers, other numbers).
bool isScratchpadNumeric(QChar c);

namespace ScratchpadInlineParser {
// Emphasis ("*", "_"), "~~", "++", code spans, links, autolinks, a few tags and character
// references, escapes. Never fails: what it does not recognise stays literal.
QList<ScratchpadRun> runs(const QString &text);
} // namespace ScratchpadInlineParser

namespace ScratchpadMarkdownReader {
// Line-based block reader; the result is normalised.
ScratchpadBlocks blocks(const QString &markdown);
// The same without normalisation (the empty text gives no blocks).
ScratchpadBlocks rawBlocks(const QStringList &lines);
} // namespace ScratchpadMarkdownReader

// Blocks to Markdown: a blank line between blocks, a single line feed between list items.
QString scratchpadMarkdown(const ScratchpadBlocks &blocks);
// Runs to Markdown; `continuation` follows each hard line break.
QString scratchpadInlineMarkdown(const QList<ScratchpadRun> &runs, const QString &continuation = {}, bool inTable = false);

} // namespace qh
