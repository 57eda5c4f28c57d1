#include "dictation/adapters/VocabularyAdapters.h"

#include "vocabulary/correction/SpellChecker.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/dictionary/SpokenCommands.h"

namespace qh::dictation {

DictionaryVocabulary::DictionaryVocabulary(PersonalDictionaryStore &dictionary, const SpellChecker *spelling)
    : m_dictionary(&dictionary), m_spelling(spelling)
{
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
    return SpokenCommands::apply(text, SpokenCommands::languageChoice(languageCode));
}

QStringList DictionaryVocabulary::protectedTerms() const
{
    QStringList terms;
    if (m_dictionary) {
        for (const VocabularyWord &word : m_dictionary->vocabularyWords())
            terms.append(word.word);
    }
    return terms;
}

bool DictionaryVocabulary::hasVocabularyWords() const
{
    return m_dictionary && !m_dictionary->vocabularyWords().empty();
}

bool DictionaryVocabulary::isCorrectlySpelled(const QString &word, const QString &languageCode) const
{
    return !m_spelling || m_spelling->hasNoMisspelling(word, languageCode);
}

} // namespace qh::dictation
