#pragma once

#include "insertion/context/Destination.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace qh {

// The text around the insertion point at paste time.
struct Seam {
    QString before;
    QString after;
    bool startsField = false;
    bool operator==(const Seam &) const = default;
};

struct ContinuityHints {
    std::optional<QString> languageCode;
    bool aiUsedNearbyText = false;
    QStringList protectedWords;
    bool operator==(const ContinuityHints &) const = default;
    static ContinuityHints none() { return {}; }
};

// Fits a finished-sentence transcript to the place it goes: spacing, capitals, final periods,
// quotes and single-line fields. Pure; any thread.
namespace ContinuityRules {

struct Outcome {
    QString text;
    QStringList codes; // "R1", "R2q", "R3", "R10", "R6", "R7", "R4", "R5", "R13" in the order applied
};

Outcome apply(const QString &text, DestinationKind kind, FieldTraits traits, const std::optional<Seam> &seam,
              const ContinuityHints &hints);
bool continuesSentence(const QString &after, DestinationKind kind);

QString flattenedToOneLine(const QString &text);
std::optional<QString> droppingTrailingPeriod(const QString &text);
std::optional<QString> lowercasingFirstWord(const QString &text, const std::optional<QString> &languageCode,
                                            const QStringList &protectedWords);
bool needsLeadingSpace(const QString &last, const QString &previous, const QString &first);
bool endsSentenceAtLineEnd(const QString &text, DestinationKind kind, FieldTraits traits, const QString &next);
bool isSpacelessScript(const QString &character);
const QSet<QString> &functionWords(const std::optional<QString> &languageCode);

} // namespace ContinuityRules
} // namespace qh
