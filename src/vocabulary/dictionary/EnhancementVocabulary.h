#pragma once

#include "vocabulary/dictionary/PersonalDictionaryData.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qh {

namespace vocabulary {

// The Dictionary terms that go with an AI enhancement request: ranked by relevance to the
// dictation, then taken within a budget of entries and characters. Pure value; the AI client
// sends the terms and reports the counts.
struct EnhancementVocabulary {
    static constexpr int standardMaxTerms = 32;
    static constexpr int standardMaxCharacters = 384;

    struct RankingContext {
        QString text;
        QStringList terms;
        std::optional<QString> nearbyText;
    };

    QStringList terms;
    qint64 totalTerms = 0;
    qint64 includedTerms = 0;
    bool truncatedByEntryCount = false;
    bool truncatedByCharacterCount = false;

    bool wasTruncated() const { return truncatedByEntryCount || truncatedByCharacterCount; }
    bool operator==(const EnhancementVocabulary &) const = default;

    EnhancementVocabulary() = default;
    EnhancementVocabulary(const QStringList &offered, int maxTerms, int maxCharacters);

    static QStringList rankedTerms(const std::vector<VocabularyWord> &words, const std::optional<RankingContext> &context);
};

} // namespace vocabulary
} // namespace qh
