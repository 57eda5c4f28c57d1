#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace qh {

// Text folded for search: compatibility decomposition (NFKD, which also folds full-width and
// other width variants), combining marks dropped, full case folding. "Zürich", "ZÜRICH" and
// "zurich" fold alike. Every search that ignores case, accents and width goes through here.
QString foldedForSearch(QStringView text);

// Text folded for telling names apart: canonical decomposition (NFD), combining marks dropped,
// full case folding. Case and accents fold, widths and other compatibility forms do not:
// "Projects" and "PROJÉCTS" fold alike, "ＰＲＯＪＥＣＴＳ" (full-width) stays apart.
QString foldedCaseAndAccents(QStringView text);

struct FoldedText {
    QString text;
    // For each UTF-16 unit of `text`, the offset in the source of the character it came from;
    // one extra entry at the end holds the source's length.
    std::vector<qsizetype> sourceOffsets;

    // The source range [start, end) behind a folded range.
    qsizetype sourceStart(qsizetype foldedStart) const { return sourceOffsets.at(size_t(foldedStart)); }
    qsizetype sourceEnd(qsizetype foldedEnd) const;
};

// The same folding, with each folded unit mapped back to the source.
FoldedText foldForSearch(QStringView text);
// foldedCaseAndAccents(), with each folded unit mapped back to the source.
FoldedText foldCaseAndAccents(QStringView text);

} // namespace qh
