#pragma once

#include "scratchpad/notes/ScratchpadDocument.h"

#include <optional>

namespace qh::ScratchpadHtmlReader {

// Pasted HTML to note blocks: paragraphs, headings, lists (with check boxes), quotes, rules and
// tables with bold, italic, underline, strike-through, code and http, https and mailto links.
// Images, media, scripts and styles are dropped. The parser repairs malformed markup and never
// reads a DTD or an external entity, so a paste touches neither the network nor the disk.
// None for empty input, more than 2,000,000 UTF-8 bytes, or markup that yields no document.
std::optional<ScratchpadBlocks> blocks(const QString &html);

inline constexpr qsizetype maximumBytes = 2'000'000;

} // namespace qh::ScratchpadHtmlReader
