#pragma once

#include "core/TextFolding.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

// A find in a meeting's transcript: the trimmed query, every occurrence in the shown lines and
// which one is current. A plain value; the transcript tab keeps one and rebuilds it when the
// query or the lines change, the find bar steps it, and each line bubble marks its own text
// with the same occurrence finder, so that a match's occurrence number and the marks agree.
struct TranscriptFind {
    struct Match {
        QString lineID;
        int occurrence = 0;
        bool operator==(const Match &) const = default;
    };
    // A range of a line's text in UTF-16 units.
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Range &) const = default;
    };
    struct Line {
        QString id;
        QString text;
        // The text already folded (foldCaseAndAccents), when the caller keeps it between finds;
        // else folded here.
        const FoldedText *folded = nullptr;
    };

    QString query;
    std::vector<Match> matches;
    int current = 0;

    TranscriptFind() = default;
    // The query is trimmed of spaces and tabs (never of line breaks); current is 0.
    TranscriptFind(const std::vector<Line> &lines, const QString &query);

    // Non-overlapping occurrences, in text order, ignoring case and diacritics with no
    // language-specific rules (widths and other compatibility forms are not folded: "…" holds
    // no "."); a range may differ in length from the query, and never holds part of a Hangul
    // syllable. The query is taken as it is (not trimmed); an empty one finds nothing.
    static std::vector<Range> occurrences(const QString &query, const QString &text);
    // The same over a text folded before and a query folded before (never empty).
    static std::vector<Range> foldedOccurrences(const QString &foldedQuery, const FoldedText &text);
    // Spaces (every Unicode space separator) and tabs at both ends removed.
    static QString trimmedQuery(const QString &query);

    // After a rebuild with the same query: the old current match stays current where it still
    // exists, else the position is kept, clamped to the last match.
    void keepCurrent(const TranscriptFind &previous);
    std::optional<int> currentOccurrence(const QString &lineID) const;
    std::optional<Match> currentMatch() const;
    // (position, total); (0, 0) with a query and no match; none without a query.
    std::optional<std::pair<int, int>> counter() const;
    void next();
    void previous();

    bool operator==(const TranscriptFind &) const = default;
};

} // namespace qh
