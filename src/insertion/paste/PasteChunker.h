#pragma once

#include <QStringList>

namespace qh::PasteChunker {

inline constexpr qsizetype PieceLimit = 600;
inline constexpr int BreaksPerPiece = 2;
inline constexpr int CutLookBack = 40;

int lineBreakCount(const QString &text);
QStringList lineSegments(const QString &text);
qsizetype cutIndex(const QString &line);
QStringList splitLongSegment(const QString &segment);
// Pieces of at most 600 UTF-16 units and two line breaks; joined they give the text back.
QStringList chunks(const QString &text);

} // namespace qh::PasteChunker
