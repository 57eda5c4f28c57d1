#pragma once

#include "vocabulary/correction/TermCorrector.h"
#include "vocabulary/learning/CorrectionDiff.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Decides what one correction the user made teaches: a new Dictionary word, a new heard-as
// form of a word, a refused term correction, or nothing (with the reason). Stateless.
namespace qh::CorrectionCandidateFilter {

enum class Rule { Shape, Secret, CommonWord, Typo, SoundsDifferent, CaseOrAccentOnly, Replacement, RejectedBefore, AlreadyKnown };
QString toRawValue(Rule rule);
std::optional<Rule> ruleFromRaw(const QString &raw);

struct Verdict {
    enum class Kind { LearnWord, LearnHeardAs, RejectCorrection, Reject };
    Kind kind = Kind::Reject;
    QString term;  // LearnWord, LearnHeardAs, RejectCorrection
    QString heard; // heardAs of LearnWord/LearnHeardAs, heard of RejectCorrection
    Rule rule = Rule::Shape; // Reject

    static Verdict learnWord(const QString &term, const QString &heardAs) { return {Kind::LearnWord, term, heardAs, Rule::Shape}; }
    static Verdict learnHeardAs(const QString &term, const QString &heardAs) { return {Kind::LearnHeardAs, term, heardAs, Rule::Shape}; }
    static Verdict rejectCorrection(const QString &term, const QString &heard) { return {Kind::RejectCorrection, term, heard, Rule::Shape}; }
    static Verdict reject(Rule rule) { return {Kind::Reject, {}, {}, rule}; }
    bool operator==(const Verdict &o) const
    {
        return kind == o.kind && (kind == Kind::Reject ? rule == o.rule : (term == o.term && heard == o.heard));
    }
};

struct Context {
    QString transcript;
    std::vector<TermCorrector::Correction> appliedCorrections;
    QSet<QString> vocabularyKeys;
    QSet<QString> replacementKeys;
    QSet<QString> rejectedKeys;
};

// The two word tests the learning coordinator provides.
struct Tests {
    std::function<bool(const QString &word, const QString &language)> isKnownWord;
    std::function<bool(const QString &word, const QStringList &typoLanguages)> isLikelyTypo;
};

const QSet<QString> &commonWords();

Verdict verdict(const CorrectionDiff::Substitution &substitution, const Context &context, const QStringList &languages,
                const QStringList &typoLanguages, const Tests &tests);
bool hasLearnableShape(const QString &text, const QStringList &words);
bool soundsAlike(const QString &oldText, const QString &newText);
std::optional<QString> heardSpan(const QStringList &oldWords, const QString &transcript);
// The secret scrubber's first step: control and invisible format characters go, tab and line
// feed stay.
QString removingInvisibleCharacters(const QString &text);

} // namespace qh::CorrectionCandidateFilter
