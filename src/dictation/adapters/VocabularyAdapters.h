#pragma once

#include "dictation/controller/DictationPorts.h"

#include <QPointer>

namespace qh {

class PersonalDictionaryStore;
class SpellChecker;

namespace dictation {

// The Dictionary's Replacements, the spoken commands and the spell check behind the
// controller's vocabulary port. Term correction and the enhancement vocabulary are not wired
// yet: the corrector is reported off and the payload stays empty.
class DictionaryVocabulary final : public Vocabulary {
public:
    // `spelling` may be null (no spell check: every word counts as spelled right).
    DictionaryVocabulary(PersonalDictionaryStore &dictionary, const SpellChecker *spelling);

    QString applyReplacements(const QString &text) const override;
    QString applyRewritePatterns(const QString &text) const override;
    QString applySpokenCommands(const QString &text, const std::optional<QString> &languageCode) const override;
    QStringList protectedTerms() const override;
    bool hasVocabularyWords() const override;
    bool isCorrectlySpelled(const QString &word, const QString &languageCode) const override;

private:
    QPointer<PersonalDictionaryStore> m_dictionary;
    const SpellChecker *m_spelling;
};

} // namespace dictation
} // namespace qh
