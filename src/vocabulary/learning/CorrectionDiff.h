#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Text machinery of correction learning: normalising and tokenising, aligning a pasted passage
// with what the user made of it, turning small replacements into substitutions, and finding a
// passage in a field's text. Pure functions; any thread.
namespace qh::CorrectionDiff {

struct Token {
    enum class Kind { Word, Punctuation };
    QString text;
    Kind kind = Kind::Word;
    bool operator==(const Token &) const = default;
};
size_t qHash(const Token &token, size_t seed = 0);

struct Substitution {
    QString old;
    QString replacement; // the run the user put in place of `old`
    QStringList oldWords;
    QStringList newWords;
    bool startsSentence = false;
    bool operator==(const Substitution &) const = default;
};

struct Range {
    int start = 0;
    int end = 0;
    bool operator==(const Range &) const = default;
};

struct Location {
    enum class Kind { Found, NotFound, GaveUp };
    Kind kind = Kind::NotFound;
    Range range;
    bool operator==(const Location &) const = default;
};

QString normalized(const QString &text);
std::vector<Token> tokens(const QString &text);
QString joined(const std::vector<Token> &tokens);
std::vector<std::pair<int, int>> matchedPairs(const std::vector<Token> &oldTokens, const std::vector<Token> &newTokens);
std::optional<std::vector<Substitution>> substitutions(const std::vector<Token> &oldTokens, const std::vector<Token> &newTokens);
bool startsSentence(int index, const std::vector<Token> &tokens);
std::pair<Substitution, Range> widenedAcrossNames(const Substitution &substitution, const std::vector<Token> &oldTokens,
                                                  const std::vector<Token> &newTokens, Range oldRange, Range newRange);
QString cleanedFieldText(const QString &text);
// `shouldGiveUp` is asked every 64 haystack tokens and before each scored window start: true
// when the task was cancelled or its deadline passed.
Location locate(const std::vector<Token> &needle, const std::vector<Token> &haystack,
                const std::function<bool()> &shouldGiveUp, double minimumSimilarity);

// A word whose first character is upper case (also a character that equals its upper-case
// form and differs from its lower-case form).
bool isCapitalised(const QString &word);

} // namespace qh::CorrectionDiff
