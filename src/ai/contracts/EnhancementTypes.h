#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

// Value types of the exchange with the AI service's enhancement endpoint.
namespace qh {

// Request contract versions, ordered V4 < V5 < V6.
enum class EnhancementContract { V4 = 4, V5 = 5, V6 = 6 };

QString contractRawValue(EnhancementContract contract); // "v4", "v5", "v6"

enum class WritingStyle { Formal, Casual, VeryCasual };

QString writingStyleRawValue(WritingStyle style);  // stored form: "formal", "casual", "veryCasual"
QString writingStyleWireValue(WritingStyle style); // request form: "formal", "casual", "very_casual"
// Exact, case-sensitive; every other string (unknown ones included) is Casual.
WritingStyle writingStyleFromRawValue(const QString &raw);

enum class EnhancementServiceTier { Default, Auto, Flex, Fast, Priority, Ultrafast };
QString serviceTierRawValue(EnhancementServiceTier tier);
std::optional<EnhancementServiceTier> serviceTierFromRawValue(const QString &raw);

enum class EnhancementPromptCacheStatus { Hit, Miss, Ineligible, Missing };
QString cacheStatusRawValue(EnhancementPromptCacheStatus status);
std::optional<EnhancementPromptCacheStatus> cacheStatusFromRawValue(const QString &raw);

// Where the enhanced text will be inserted. before/after/selection are the nearby text.
struct EnhancementDestination {
    QString kind; // "terminal", "code_editor", "email", "chat", "document", "ai_prompt", "other"
    bool continuesSentence = false;
    QStringList traits; // subset of "single_line", "multi_line", "search", "url", in that order
    std::optional<QString> before;
    std::optional<QString> after;
    std::optional<QString> selection;

    bool hasNearbyText() const { return before || after || selection; }
    EnhancementDestination withoutNearbyText() const;
    bool operator==(const EnhancementDestination &) const = default;
};

// A likely mishearing of a dictionary term, as sent to the service. The selection and the
// comparison key (shared with the client's size budget) are pure functions, defined in
// EnhancementTermHints.cpp.
struct EnhancementTermHint {
    QString heard;
    QString term;
    bool operator==(const EnhancementTermHint &) const = default;

    static constexpr int maximumHints = 8;

    // At most eight of the term corrector's likely mishearings, in input order: short, visible,
    // present in the transcript, different from what was heard, tied to the vocabulary or the
    // nearby text, with an unusual word.
    static QList<EnhancementTermHint> hints(const QList<EnhancementTermHint> &from, const QString &transcript,
                                            const QStringList &vocabulary,
                                            const std::optional<QString> &nearbyText,
                                            const std::function<bool(const QString &word)> &isOrdinaryWord);
    // NFKD, combining marks removed, lower-cased, runs of letters and numbers joined by one space.
    static QString normalizedKey(const QString &text);
    static QString removingCombiningMarks(const QString &text);
    // Control, zero-width, bidirectional, invisible-operator, BOM and tag characters.
    static bool containsInvisibleCharacters(const QString &text);
    // Spaces and tabs trimmed from both ends; line breaks stay (callers refuse them as invisible).
    static QString trimmingSpacesAndTabs(const QString &text);
};

// Everything one request needs, captured at the start of a run.
struct EnhancementRequestSnapshot {
    QUuid operationId;
    QString safetyIdentifier;
    WritingStyle style = WritingStyle::Casual;
    QStringList languageHints;
    QStringList vocabulary;
    QString transcript;
    std::optional<EnhancementDestination> destination;
    QList<EnhancementTermHint> termHints;
    EnhancementContract contract = EnhancementContract::V6;
};

// Number of user-perceived characters (grapheme clusters).
int userPerceivedLength(const QString &text);

} // namespace qh
