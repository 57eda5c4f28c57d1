#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qh {

// A piece of a note's text around the first query word, with the places to highlight.
struct ScratchpadSearchSnippet {
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0; // exclusive
        bool operator==(const Range &) const = default;
    };
    QString text;
    QList<Range> ranges; // sorted by start

    bool operator==(const ScratchpadSearchSnippet &) const = default;
};

// The query folded (case, accents, width) and split at white space.
QStringList scratchpadQueryWords(const QString &query);

// None when the query has no word, the text lacks its first word, or folding changes the
// text's number of characters (positions could not be carried over).
std::optional<ScratchpadSearchSnippet> scratchpadSearchSnippet(const QString &query, const QString &text, qsizetype context);

} // namespace qh
