/*
 * Supplies the controller with term correction, replacements, spelling and vocabulary from the
 * personal dictionary, and keeps short-lived notes on recent dictations. The notes join steps that
 * run at different times: transcription stores the text, confidences and language evidence under a
 * run's id, and `correct()` later reads the confidences and adds the corrections it applied. The
 * dictionary may disappear first, in which case text passes through unchanged and word lists come
 * back empty.
 */
#include "dictation/adapters/VocabularyAdapters.h"

#include "vocabulary/correction/SpellChecker.h"
#include "vocabulary/dictionary/EnhancementVocabulary.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/dictionary/SpokenCommands.h"
#include "vocabulary/text/TermLexicon.h"

#include <algorithm>

namespace qh::dictation {

namespace {

// Without a spell checker every word counts as spelled right.
class KnowsEveryWord final : public SpellChecker {
public:
    bool hasNoMisspelling(const QString &, const QString &) const override { return true; }
    QStringList guesses(const QString &, const QString &) const override { return {}; }
};

// A function-local static is built on first use and lasts until the process ends, so an object
// holding its address can rely on it for as long as it lives.
const SpellChecker &knowsEveryWord()
{
    static const KnowsEveryWord checker;
    return checker;
}

QString sourceName(TermLexicon::Source source)
{
    switch (source) {
    case TermLexicon::Source::Dictionary: return QStringLiteral("dictionary");
    case TermLexicon::Source::Screen: return QStringLiteral("screen");
    case TermLexicon::Source::ScreenOCR: return QStringLiteral("screen_ocr");
    }
    // Reached only by a value outside the named cases, which is then reported as a Dictionary
    // term.
    return QStringLiteral("dictionary");
}

} // namespace

// ---- DictationRunNotes --------------------------------------------------------------------------

DictationRunNotes::Run &DictationRunNotes::run(const QUuid &runId)
{
    // Finds the run's notes or creates them. The reference holds only until the next call of
    // `run()`, which may erase from the vector or make it grow.
    for (Run &r : m_runs) {
        if (r.id == runId)
            return r;
    }
    // The oldest entry by creation goes, not the least recently used. With room for three and A,
    // B, C kept, D pushes out A even if A was noted a moment ago.
    if (m_runs.size() >= size_t(keptRuns))
        m_runs.erase(m_runs.begin());
    m_runs.push_back(Run{runId, {}, {}, {}, {}});
    return m_runs.back();
}

// Unlike `run()`, this creates nothing: a run that was never noted, or was pushed out since, gives
// null.
const DictationRunNotes::Run *DictationRunNotes::find(const QUuid &runId) const
{
    const auto it = std::find_if(m_runs.begin(), m_runs.end(), [&](const Run &r) { return r.id == runId; });
    return it == m_runs.end() ? nullptr : &*it;
}

void DictationRunNotes::noteTranscript(const QUuid &runId, const QString &text,
                                       std::optional<std::vector<ASRTokenConfidence>> confidences)
{
    Run &r = run(runId);
    // Text and confidences are replaced together, because `confidences()` uses the text to tell
    // whether the numbers still apply. The run's evidence and corrections stay.
    r.text = text;
    r.confidences = std::move(confidences);
}

std::optional<std::vector<ASRTokenConfidence>> DictationRunNotes::confidences(const QUuid &runId,
                                                                                         const QString &text) const
{
    const Run *r = find(runId);
    // Confidences belong to the tokens of one exact text. If even one character was changed since
    // the transcript was noted, they no longer line up and none are returned.
    if (!r || r->text != text)
        return std::nullopt;
    return r->confidences;
}

void DictationRunNotes::noteLanguageEvidence(const QUuid &runId, LanguageProbabilities evidence)
{
    run(runId).evidence = std::move(evidence);
}

LanguageProbabilities DictationRunNotes::takeLanguageEvidence(const QUuid &runId)
{
    // Searches directly instead of through `run()`, so that asking about an unknown run does not
    // create an entry and push out another.
    for (Run &r : m_runs) {
        if (r.id == runId)
            return std::exchange(r.evidence, {});
    }
    return {};
}

void DictationRunNotes::noteCorrections(const QUuid &runId, const std::vector<TermCorrector::Correction> &applied)
{
    // Corrections gather over several calls in the order first seen, without repeats: with a kept,
    // applying a, b, b leaves a, b.
    std::vector<TermCorrector::Correction> &kept = run(runId).corrections;
    for (const TermCorrector::Correction &c : applied) {
        if (std::find(kept.begin(), kept.end(), c) == kept.end())
            kept.push_back(c);
    }
}

std::vector<TermCorrector::Correction> DictationRunNotes::corrections(const QUuid &runId) const
{
    const Run *r = find(runId);
    return r ? r->corrections : std::vector<TermCorrector::Correction>{};
}

// ---- DictionaryVocabulary -----------------------------------------------------------------------

DictionaryVocabulary::DictionaryVocabulary(PersonalDictionaryStore &dictionary, const SpellChecker *spelling)
    : DictionaryVocabulary(dictionary, spelling, Options{})
{
}

DictionaryVocabulary::DictionaryVocabulary(PersonalDictionaryStore &dictionary, const SpellChecker *spelling, Options options)
    : m_dictionary(&dictionary)
    , m_spelling(spelling ? spelling : &knowsEveryWord())
    , m_options(std::move(options))
{
    // Without a trace option the recorder stays null, and `correct()` passes that null on.
    if (m_options.trace)
        m_trace = std::make_unique<VocabularyTraceRecorder>(*m_options.trace);
}

DictionaryVocabulary::~DictionaryVocabulary() = default;

TermOutcome DictionaryVocabulary::toTermOutcome(const TermCorrector::Outcome &outcome)
{
    // Only the number of applied corrections goes to the controller; the corrections themselves
    // are kept in the run notes.
    TermOutcome out{outcome.text, int(outcome.applied.size()), {}};
    for (const vocabulary::TermHint &hint : outcome.hints)
        out.hints.append(TermHintPair{hint.heard, hint.term, sourceName(hint.source)});
    return out;
}

QCoro::Task<TermOutcome> DictionaryVocabulary::correct(QString text, std::optional<QString> languageCode, ModelItem model,
                                                       QUuid runId, std::optional<InsertionContext> nearbyText)
{
    const QPointer<PersonalDictionaryStore> dictionary = m_dictionary;
    // With the dictionary gone or local correction switched off, the text goes back as it came,
    // with a count of zero and no hints.
    if (!dictionary || !m_options.policy.correctsLocally)
        co_return TermOutcome{text, 0, {}};
    std::optional<std::vector<ASRTokenConfidence>> confidences;
    // Has to be asked with the text exactly as transcribed. If it was edited before this call,
    // correction goes on without confidences.
    if (m_options.notes)
        confidences = m_options.notes->confidences(runId, text);
    // The names and terms written around the caret join the Dictionary's words, behind them.
    std::optional<TermLexicon> lexicon;
    if (nearbyText) {
        // Any source other than the screen is passed on as accessibility text.
        const bool fromScreen = nearbyText->source == InsertionContext::Source::Screen;
        const CaretText caret{nearbyText->before, nearbyText->after, nearbyText->selection,
                              fromScreen ? CaretText::Source::Screen : CaretText::Source::Accessibility};
        const std::vector<TermLexicon::Input> screenTerms = TermLexicon::screenInputs(caret);
        // The lexicon stays unset when the nearby text yields no terms, so the policy can tell
        // that case from one with added terms.
        if (!screenTerms.empty())
            lexicon = dictionary->termLexicon().adding(screenTerms);
    }
    const TermCorrectionPolicy::Services services{*dictionary, *m_spelling, m_trace.get(), m_options.clock};
    auto correcting = m_options.policy.correct(text, languageCode, std::move(confidences), model.name, std::move(lexicon),
                                               runId, services);
    const TermCorrector::Outcome outcome = co_await std::move(correcting);
    // An empty list is not noted, since noting it could create an entry for the run and push out
    // an older one.
    if (m_options.notes && !outcome.applied.empty())
        m_options.notes->noteCorrections(runId, outcome.applied);
    co_return toTermOutcome(outcome);
}

QString DictionaryVocabulary::applyReplacements(const QString &text) const
{
    return m_dictionary ? m_dictionary->applyReplacements(text) : text;
}

QString DictionaryVocabulary::applyRewritePatterns(const QString &text) const
{
    return m_dictionary ? m_dictionary->applyRewriteReplacements(text) : text;
}

QString DictionaryVocabulary::applySpokenCommands(const QString &text, const std::optional<QString> &languageCode) const
{
    // Works without the dictionary: spoken commands depend on the text and its language alone.
    return SpokenCommands::apply(text, SpokenCommands::languageChoice(languageCode));
}

QStringList DictionaryVocabulary::protectedTerms() const
{
    return m_dictionary ? m_dictionary->wordsAndReplacementTexts() : QStringList();
}

bool DictionaryVocabulary::hasVocabularyWords() const
{
    // A dictionary that is gone counts as one without words.
    return m_dictionary && !m_dictionary->vocabularyWords().empty();
}

bool DictionaryVocabulary::isCorrectlySpelled(const QString &word, const QString &languageCode) const
{
    return m_spelling->hasNoMisspelling(word, languageCode);
}

void DictionaryVocabulary::prepareSpelling(const QString &languageCode) const
{
    m_spelling->prepare(languageCode, nullptr, {});
}

void DictionaryVocabulary::releaseSpelling() const
{
    m_spelling->releaseDictionaries();
}

vocabulary::EnhancementVocabulary DictionaryVocabulary::vocabularyPayload(const QString &transcript, const QStringList &hintTerms,
                                                                          const std::optional<QString> &nearbyText) const
{
    if (!m_dictionary)
        return {};
    using Chosen = vocabulary::EnhancementVocabulary;
    // The terms are ranked before the two limits are passed in, so the limits work on a list
    // already ordered for this transcript, its hints and the nearby text.
    const QStringList ranked = Chosen::rankedTerms(m_dictionary->vocabularyWords(),
                                                   Chosen::RankingContext{transcript, hintTerms, nearbyText});
    return Chosen(ranked, Chosen::standardMaxTerms, Chosen::standardMaxCharacters);
}

} // namespace qh::dictation
