#include "meetings/processing/MeetingTranscriptFinalizer.h"

#include "vocabulary/correction/SpellChecker.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QUuid>

namespace qh {

namespace {

// Term correction needs a spell checker; without one every word counts as known.
class AcceptingSpellChecker final : public SpellChecker {
public:
    bool hasNoMisspelling(const QString &, const QString &) const override { return true; }
    QStringList guesses(const QString &, const QString &) const override { return {}; }
};

} // namespace

QCoro::Task<std::pair<MeetingTranscript, int>> MeetingTranscriptFinalizer::finalize(MeetingTranscript transcript) const
{
    if (transcript.utterances.empty() || !dictionaryStore)
        co_return std::pair{std::move(transcript), 0};
    static const AcceptingSpellChecker accepting;
    const SpellChecker &spelling = spellChecker ? *spellChecker : accepting;
    const QUuid operationID = QUuid::createUuid();
    int changed = 0;
    for (auto &utterance : transcript.utterances) {
        const TermCorrectionPolicy::Services services{*dictionaryStore, spelling, nullptr, nullptr};
        // A stored transcript keeps no token confidences, so no model name has anything to gate.
        auto correcting = policy.correct(utterance.text, utterance.language, std::nullopt, QString(), std::nullopt,
                                         operationID, services);
        const TermCorrector::Outcome outcome = co_await std::move(correcting);
        QString text = outcome.text;
        // Fetched per utterance: the store drops its compiled patterns when the Replacements change.
        const auto &patterns = dictionaryStore->replacementPatterns();
        if (!patterns.isEmpty())
            text = patterns.apply(text);
        if (text.normalized(QString::NormalizationForm_C) != utterance.text.normalized(QString::NormalizationForm_C)) {
            utterance.text = text;
            ++changed;
        }
    }
    co_return std::pair{std::move(transcript), changed};
}

} // namespace qh
