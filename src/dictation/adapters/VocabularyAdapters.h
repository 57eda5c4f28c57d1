#pragma once

#include "dictation/controller/DictationPorts.h"
#include "vocabulary/PipelineTraceRecorder.h"
#include "vocabulary/correction/TermCorrectionPolicy.h"

#include <QMap>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

class PersonalDictionaryStore;
class SpellChecker;

namespace dictation {

// What one run's stages know about its transcript that the controller's ports do not carry:
// the recogniser's token confidences (term correction weighs doubtful words by them), the
// languages heard by the live transcriber's foreign-language check (for a recording it handed
// back whole), and the corrections term correction applied (correction learning must not learn a
// reverted correction as a new word). Notes are kept for the last few runs; confidences are
// handed out only for the very text they were measured on, so nothing reaches another run or
// another text. Shared by the speech, vocabulary and learning adapters. Main thread.
class DictationRunNotes {
public:
    static constexpr int keptRuns = 4;

    // `confidences` none: the recogniser reported none for this text.
    void noteTranscript(const QUuid &runId, const QString &text,
                        std::optional<std::vector<ASRTokenConfidence>> confidences);
    std::optional<std::vector<ASRTokenConfidence>> confidences(const QUuid &runId, const QString &text) const;

    void noteLanguageEvidence(const QUuid &runId, LanguageProbabilities evidence);
    // Handed out once.
    LanguageProbabilities takeLanguageEvidence(const QUuid &runId);

    // Corrections of several passes over one run (the formatted instant text is corrected too)
    // are all kept.
    void noteCorrections(const QUuid &runId, const std::vector<TermCorrector::Correction> &applied);
    std::vector<TermCorrector::Correction> corrections(const QUuid &runId) const;

private:
    struct Run {
        QUuid id;
        QString text;
        std::optional<std::vector<ASRTokenConfidence>> confidences;
        LanguageProbabilities evidence;
        std::vector<TermCorrector::Correction> corrections;
    };
    Run &run(const QUuid &runId);
    const Run *find(const QUuid &runId) const;

    std::vector<Run> m_runs; // oldest first
};

// The controller's pipeline trace as the vocabulary steps record into it.
class VocabularyTraceRecorder final : public PipelineTraceRecorder {
public:
    explicit VocabularyTraceRecorder(PipelineTrace &trace) : m_trace(trace) {}
    bool isConfigured() const override { return m_trace.isEnabled(); }
    void detail(const QUuid &operationID, const QString &phase, const QString &detail) override
    {
        m_trace.detail(operationID, phase, detail);
    }
    void completed(const QUuid &operationID, const QString &phase, Duration duration) override
    {
        m_trace.completed(operationID, phase, duration);
    }

private:
    PipelineTrace &m_trace;
};

// The Dictionary behind the controller's vocabulary port: term correction toward its words, its
// Replacements, the spoken commands, the spell check of term hints and the vocabulary of AI
// requests. Term correction searches its candidates on the thread pool (the lexicon is capped, so
// the main-thread part stays small); everything else runs on the main thread.
class DictionaryVocabulary final : public Vocabulary {
public:
    struct Options {
        TermCorrectionPolicy policy = TermCorrectionPolicy::standard();
        PipelineTrace *trace = nullptr;   // the run's trace, for the "term_correction" records
        Clock *clock = nullptr;           // monotonic; the system clock when absent
        DictationRunNotes *notes = nullptr;
    };

    // `spelling` may be null (no spell check: every word counts as spelled right, so no word is
    // ever replaced for sounding like a term).
    DictionaryVocabulary(PersonalDictionaryStore &dictionary, const SpellChecker *spelling);
    DictionaryVocabulary(PersonalDictionaryStore &dictionary, const SpellChecker *spelling, Options options);
    ~DictionaryVocabulary() override;

    QCoro::Task<TermOutcome> correct(QString text, std::optional<QString> languageCode, ModelItem model, QUuid runId,
                                     std::optional<InsertionContext> nearbyText) override;
    QString applyReplacements(const QString &text) const override;
    QString applyRewritePatterns(const QString &text) const override;
    QString applySpokenCommands(const QString &text, const std::optional<QString> &languageCode) const override;
    QStringList protectedTerms() const override;
    bool correctsLocally() const override { return m_options.policy.correctsLocally; }
    bool hasVocabularyWords() const override;
    bool isCorrectlySpelled(const QString &word, const QString &languageCode) const override;
    void prepareSpelling(const QString &languageCode) const override;
    void releaseSpelling() const override;
    vocabulary::EnhancementVocabulary vocabularyPayload(const QString &transcript, const QStringList &hintTerms,
                                            const std::optional<QString> &nearbyText) const override;

    static TermOutcome toTermOutcome(const TermCorrector::Outcome &outcome);

private:
    QPointer<PersonalDictionaryStore> m_dictionary;
    const SpellChecker *m_spelling; // never null: a checker that knows every word stands in
    Options m_options;
    std::unique_ptr<VocabularyTraceRecorder> m_trace;
};

} // namespace dictation
} // namespace qh
