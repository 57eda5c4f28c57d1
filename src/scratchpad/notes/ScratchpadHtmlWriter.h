#pragma once

#include "scratchpad/notes/ScratchpadDocument.h"

#include <QString>

// Blocks as an HTML fragment, for the clipboard's HTML beside the editor's own fragment and the
// Markdown text: structure kept, no document wrapper, no whitespace between elements.
namespace qh {

QString scratchpadHTML(const ScratchpadBlocks &blocks);
QString scratchpadInlineHTML(const QList<ScratchpadRun> &runs);
QString scratchpadRunHTML(const ScratchpadRun &run);

} // namespace qh
