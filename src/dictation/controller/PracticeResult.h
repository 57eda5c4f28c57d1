#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace qh {

enum class PracticeSticker { Formatted, Fixed };

// One onboarding practice dictation as delivered to the practice screen.
struct PracticeDictationResult {
    QString text;
    QList<PracticeSticker> stickers; // at most one of each, Fixed before Formatted
    double audioDuration = 0;
    std::optional<double> speechDuration;

    bool operator==(const PracticeDictationResult &) const = default;

    static QList<PracticeSticker> stickersFor(const QString &rawText, const QString &finalText, int corrections);
    // Lower-cased text split at every character that is not a letter or digit.
    static QStringList words(const QString &text);
};

// Speaking speed of a practice dictation.
struct PracticeSpeed {
    int wordsPerMinute = 0;
    double timesTyping = 0;

    bool operator==(const PracticeSpeed &) const = default;

    static std::optional<PracticeSpeed> from(const PracticeDictationResult &result);
    // One fractional digit below 10, none from 10 on.
    static QString formattedMultiplier(double value, const QLocale &locale = QLocale());
    // Number of words in a text, as the transcript history counts them (0 for blank text). A
    // member, so that it stays apart from the history's own name where both headers meet.
    static int wordCount(const QString &text);
};

} // namespace qh
