#pragma once

#include "scratchpad/notes/ScratchpadDocument.h"

#include <QByteArray>

#include <optional>

// Pasted RTF to note blocks: our own small reader of what word processors and text editors put
// on the clipboard: paragraphs with bold, italic, underline, strike-through and monospaced (code)
// text, http, https and mailto links, lists (numbered, bulleted, check boxes) and headings told by
// their size against the body text. Pictures, tables and everything else are left out.
namespace qh::ScratchpadRtfReader {

inline constexpr qsizetype maximumBytes = 2'000'000;

// None for empty input, more than 2,000,000 bytes, text that is not RTF or holds nothing.
std::optional<ScratchpadBlocks> blocks(const QByteArray &rtf);

} // namespace qh::ScratchpadRtfReader
