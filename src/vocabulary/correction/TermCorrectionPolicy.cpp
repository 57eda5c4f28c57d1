/*
 * Takes one transcript through term correction as a coroutine: early exits, then word splitting
 * and protected ranges, then the candidate search on the background pool, then the choice of
 * corrections once the search is awaited. Candidates name words and entries by index, so the
 * search and the choice must work on the same word list and the same lexicon.
 */
#include "vocabulary/correction/TermCorrectionPolicy.h"

#include "core/BackgroundPool.h"
#include "core/Clock.h"
#include "vocabulary/PipelineTraceRecorder.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace qh {

namespace {
const QString phase = QStringLiteral("term_correction");
}

const TermCorrectionPolicy &TermCorrectionPolicy::standard()
{
    static const TermCorrectionPolicy policy{true, TermCorrector::Thresholds::standard()};
    return policy;
}

const QSet<QString> &TermCorrectionPolicy::confidenceModels()
{
    static const QSet<QString> models{QStringLiteral("ggml-large-v3-turbo-q5_0"), QStringLiteral("ggml-large-v3-turbo")};
    return models;
}

QCoro::Task<TermCorrector::Outcome> TermCorrectionPolicy::correct(QString text, std::optional<QString> language,
                                                                  std::optional<std::vector<ASRTokenConfidence>> tokenConfidences,
                                                                  QString modelName, std::optional<TermLexicon> lexicon,
                                                                  QUuid operationID, Services services) const
{
    const TermCorrector::Outcome unchanged{text, {}, {}, 0};
    if (!language || !correctsLocally || (*language != QLatin1String("en") && *language != QLatin1String("es")))
        co_return unchanged;
    // A copy, since the store may change while the search runs; shared with the search thread
    // rather than copied again (a Dictionary lexicon holds up to 2,000 entries).
    const auto effective = std::make_shared<const TermLexicon>(lexicon ? std::move(*lexicon) : services.dictionaryStore.termLexicon());
    if (effective->isEmpty())
        co_return unchanged;

    std::vector<TermCorrector::Word> words = TermCorrector::words(text);
    bool hasConfidences = false;
    // Without confidences no word counts as doubtful: a phonetic candidate must then reach
    // phoneticWithoutDoubt, and a one-word learned form needs a count of at least 2.
    if (tokenConfidences && confidenceModels().contains(modelName)) {
        TermCorrector::applyConfidences(*tokenConfidences, words);
        hasConfidences = true;
    }

    // The search drops each run of words that overlaps one of these byte ranges, so text that a
    // replacement pattern matches is left out of correction. With words 0 to 2 and word 1
    // protected, only word 0 alone and word 2 alone remain as runs.
    std::vector<Utf8Range> protectedRanges;
    const DictionaryReplacementCompiledPatterns &patterns = services.dictionaryStore.replacementPatterns();
    if (!patterns.isEmpty())
        for (const auto &[start, end] : replacementMatchRanges(text, patterns))
            protectedRanges.push_back({start, end});

    Clock &clock = services.clock ? *services.clock : static_cast<Clock &>(SystemClock::monotonic());
    // Stays empty when tracing is not configured at this point, so no duration is reported after
    // the search even if tracing is configured by then.
    std::optional<Duration> started;
    if (services.trace && services.trace->isConfigured()) {
        started = clock.now();
        services.trace->detail(operationID, phase, QStringLiteral("start"));
    }

    // Copied out of the policy so that the lambda captures the values and not this.
    const TermCorrector::Thresholds thresholds = this->thresholds;
    // Refers into effective, which the coroutine holds until it ends, so the reference stays valid
    // across the co_await.
    const std::vector<TermLexicon::Entry> &entries = effective->entries();
    QFuture<std::vector<TermCorrector::Candidate>> search =
        QtConcurrent::run(&backgroundPool(), [words, effective, protectedRanges, thresholds] {
            return TermCorrector::candidates(words, effective->entries(), protectedRanges, thresholds);
        });
    const std::vector<TermCorrector::Candidate> found = co_await search;

    if (started && services.trace)
        services.trace->completed(operationID, phase, clock.now() - *started);

    // Corrections and hints are both picked from the candidates, so with none found the text
    // cannot change.
    if (found.empty()) {
        if (services.trace)
            services.trace->detail(operationID, phase, QStringLiteral("candidates=0 applied=0 hints=0"));
        co_return unchanged;
    }
    TermCorrector::Outcome outcome = TermCorrector::correct(text, words, found, entries, hasConfidences, thresholds,
                                                            *language, services.spellChecker);
    // Each comparison below adds 0 or 1: applied tiers of Learned, Form and Form give learned=1
    // form=2 phonetic=0.
    int learned = 0, form = 0, phonetic = 0;
    for (const TermCorrector::Correction &c : outcome.applied) {
        learned += c.tier == TermCorrector::Tier::Learned;
        form += c.tier == TermCorrector::Tier::Form;
        phonetic += c.tier == TermCorrector::Tier::Phonetic;
    }
    if (services.trace)
        services.trace->detail(operationID, phase,
                               QStringLiteral("candidates=%1 applied=%2 learned=%3 form=%4 phonetic=%5 hints=%6")
                                   .arg(outcome.candidateCount)
                                   .arg(outcome.applied.size())
                                   .arg(learned)
                                   .arg(form)
                                   .arg(phonetic)
                                   .arg(outcome.hints.size()));
    co_return outcome;
}

} // namespace qh
