#pragma once

#include "vocabulary/dictionary/PersonalDictionaryData.h"

#include <QHash>
#include <QString>

#include <compare>
#include <utility>
#include <variant>
#include <vector>

// The user's Replacements compiled for matching, and applying them to a text: leftmost match
// first, the most specific at one start, replaced text never scanned again. Pure values and
// functions; positions are UTF-16 offsets into the matched text.
namespace qh {

struct DictionaryReplacementSpecificity {
    qint64 tokenCount = 0;
    qint64 constrainedSeparatorCount = 0;
    qint64 sourceLength = 0;

    auto operator<=>(const DictionaryReplacementSpecificity &) const = default;
};

struct DictionaryReplacementSeparatorSpec {
    enum class Kind { Literal, Empty, Whitespace };
    Kind kind = Kind::Whitespace;
    QString literal; // for Kind::Literal

    bool operator==(const DictionaryReplacementSeparatorSpec &) const = default;
};

struct DictionaryReplacementWordVariant {
    QString firstNormalizedToken;
    QStringList normalizedTokens;
    std::vector<DictionaryReplacementSeparatorSpec> separators;
    QString prefixLiteral;
    QString suffixLiteral;
    QString replacementText;
    DictionaryReplacementSpecificity specificity;
    qint64 order = 0;
    bool requiresJoinerIsolation = false;
};

struct DictionaryReplacementLiteralOnlyVariant {
    QString sourceText;
    QString replacementText;
    DictionaryReplacementSpecificity specificity;
    qint64 order = 0;
};

using DictionaryReplacementCompiledVariant =
    std::variant<DictionaryReplacementWordVariant, DictionaryReplacementLiteralOnlyVariant>;

struct DictionaryReplacementWordToken {
    QString text;
    QString normalized;
    qsizetype start = 0;
    qsizetype end = 0;
};

struct DictionaryReplacementCandidate {
    qsizetype start = 0;
    qsizetype end = 0;
    QString replacementText;
    DictionaryReplacementSpecificity specificity;
    qint64 order = 0;
};

struct DictionaryReplacementCompiledPatterns {
    QHash<QString, std::vector<DictionaryReplacementWordVariant>> wordVariantsByFirstToken;
    std::vector<DictionaryReplacementLiteralOnlyVariant> literalOnlyVariants;

    bool isEmpty() const { return wordVariantsByFirstToken.isEmpty() && literalOnlyVariants.empty(); }

    static DictionaryReplacementCompiledPatterns compile(const std::vector<WordReplacement> &rules);
    // The text with every chosen match replaced; unchanged when nothing matches.
    QString apply(const QString &text) const;
};

DictionaryReplacementCompiledVariant compileVariant(const QString &source, const QString &replacementText, qint64 order);
std::vector<DictionaryReplacementWordToken> replacementWordTokens(const QString &text);
std::vector<DictionaryReplacementCandidate> replacementCandidates(const QString &text,
                                                                  const DictionaryReplacementCompiledPatterns &patterns);
// (start, end) UTF-8 byte offsets of every candidate, in candidate order.
std::vector<std::pair<qint64, qint64>> replacementMatchRanges(const QString &text,
                                                              const DictionaryReplacementCompiledPatterns &patterns);
QString applyReplacementCandidates(std::vector<DictionaryReplacementCandidate> candidates, const QString &text);

} // namespace qh
