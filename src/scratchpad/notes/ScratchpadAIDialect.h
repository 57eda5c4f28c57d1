#pragma once

#include "scratchpad/notes/ScratchpadDocument.h"

#include <QSet>

// The form in which note content travels to the AI service and back: the scratchpad's Markdown
// with every image as a numbered placeholder ("⟦image 2⟧") in a paragraph of its own, indents of
// paragraphs, headings and quotes left out, empty paragraphs left out and toggles closed. On the
// way back every placeholder becomes its image again, and images the reply left out are appended,
// so no image that was sent is ever lost.
namespace qh::ScratchpadAIDialect {

struct Encoded {
    QString markdown;
    QList<ScratchpadImageRef> images; // placeholder n stands for images[n - 1]
    bool operator==(const Encoded &) const = default;
};

// `blocks` must be normalised.
Encoded encode(const ScratchpadBlocks &blocks);
ScratchpadBlocks decode(const QString &reply, const QList<ScratchpadImageRef> &images);
QList<ScratchpadRun> decodeInline(const QString &reply);

QString placeholder(qsizetype number);

} // namespace qh::ScratchpadAIDialect
