#pragma once

#include "ai/contracts/AiServiceFailure.h"
#include "core/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The scratchpad's two contracts: "scratchpad/v1/suggestions" (one JSON exchange) and
// "scratchpad/v1/transform" (an event stream ended by "result" or "error"). The application's
// scratchpad client and the service both read and write these.
namespace qh {

inline constexpr char kScratchpadSuggestionsPath[] = "scratchpad/v1/suggestions";
inline constexpr char kScratchpadTransformPath[] = "scratchpad/v1/transform";

struct ScratchpadSuggestion {
    QString id;
    QString label;       // the chip's text
    QString instruction; // sent back as the transform's instruction
    bool operator==(const ScratchpadSuggestion &) const = default;
};

// The body of "scratchpad/v1/suggestions".
struct ScratchpadSuggestBody {
    QString requestVersion = QStringLiteral("s1");
    QString operationID;
    QString safetyIdentifier;
    QStringList languageHints;
    QString note;
    QStringList previousLabels;
    int count = 3;
    bool operator==(const ScratchpadSuggestBody &) const = default;
    QByteArray toJson() const;
    static Result<ScratchpadSuggestBody> fromJson(const QByteArray &body);
};

// The body of "scratchpad/v1/transform".
struct ScratchpadTransformBody {
    enum class Scope { Note, Blocks, Inline };
    enum class Source { Suggestion, Custom };
    QString requestVersion = QStringLiteral("t1");
    QString operationID;
    QString safetyIdentifier;
    QStringList languageHints;
    QString today; // yyyy-MM-dd, local calendar
    Scope scope = Scope::Note;
    QString content;
    int imageCount = 0;
    Source instructionSource = Source::Suggestion;
    QString instructionText;
    bool operator==(const ScratchpadTransformBody &) const = default;
    QByteArray toJson() const;
    static Result<ScratchpadTransformBody> fromJson(const QByteArray &body);
    static QString scopeName(Scope scope);
};

// A transform's result: replacement content in the AI dialect, or a reply to show.
struct ScratchpadAIOutcome {
    enum class Kind { Rewrite, Answer };
    Kind kind = Kind::Rewrite;
    QString markdown;
    QList<qint64> missingImages;
    QString text;
    bool operator==(const ScratchpadAIOutcome &) const = default;
};

template<typename T>
using ScratchpadAIResult = Result<T, AiServiceFailure>;

// The answer of "scratchpad/v1/suggestions": {"suggestions":[{"id","label","instruction"}…]}.
ScratchpadAIResult<QList<ScratchpadSuggestion>> decodeScratchpadSuggestions(const QByteArray &body);
QByteArray encodeScratchpadSuggestions(const QList<ScratchpadSuggestion> &suggestions);

// One event of the transform stream: "result" gives an outcome, "error" a failure (malformed
// ones are "invalid_response"); none for events to pass over.
std::optional<ScratchpadAIResult<ScratchpadAIOutcome>> decodeScratchpadTransformEvent(const QString &name, const QByteArray &data);
// The data of the "result" event that decodeScratchpadTransformEvent() reads back as `outcome`.
QByteArray encodeScratchpadTransformResult(const ScratchpadAIOutcome &outcome);

} // namespace qh
