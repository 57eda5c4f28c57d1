#pragma once

#include "insertion/accessibility/AXTypes.h"
#include "insertion/context/Destination.h"

#include <QString>

#include <optional>

namespace qh {

// The text around the caret when a dictation starts, bounded, trimmed to whole words and scrubbed
// of secrets. Lengths are UTF-16 units; cuts fall between whole characters.
struct InsertionContext {
    enum class Source { Accessibility, Screen };

    QString before;                     // at most 1000 units
    QString after;                      // at most 200 units
    std::optional<QString> selection;   // 1 to 300 units, when read
    qint64 selectionLength = 0;
    bool startsField = false;
    Source source = Source::Accessibility;

    bool operator==(const InsertionContext &) const = default;

    struct Windows {
        TextRange before;
        std::optional<TextRange> selection;
        TextRange after;
        bool operator==(const Windows &) const = default;
    };

    static Windows readWindows(const TextMetrics &metrics);
    static std::optional<InsertionContext> assemble(const CaretTexts &reads, const TextMetrics &metrics,
                                                    const std::optional<QString> &placeholder, DestinationKind kind);
    static std::optional<InsertionContext> fromScreenText(const std::optional<QString> &text);

    InsertionContext currentLineOnly() const;
    InsertionContext scrubbed() const;
    bool isEmpty() const;

    static QString droppingPartialLeadingWord(const QString &text);
    static QString droppingPartialTrailingWord(const QString &text);
    static QString sourceCode(Source source);
};

} // namespace qh
