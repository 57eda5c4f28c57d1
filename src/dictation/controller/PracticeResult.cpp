#include "dictation/controller/PracticeResult.h"

#include "core/UnicodeText.h"

#include <cmath>

namespace qh {

QStringList PracticeDictationResult::words(const QString &text)
{
    QStringList result;
    QString current;
    const QString lower = text.toLower();
    for (int i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        // Keep surrogate pairs whole so letters outside the basic plane count as letters.
        if (c.isHighSurrogate() && i + 1 < lower.size()) {
            const char32_t ucs4 = QChar::surrogateToUcs4(c, lower.at(i + 1));
            if (QChar::isLetterOrNumber(ucs4)) {
                current += c;
                current += lower.at(++i);
                continue;
            }
            ++i;
        } else if (c.isLetterOrNumber()) {
            current += c;
            continue;
        }
        if (!current.isEmpty())
            result.append(std::exchange(current, QString()));
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

QList<PracticeSticker> PracticeDictationResult::stickersFor(const QString &rawText, const QString &finalText, int corrections)
{
    QList<PracticeSticker> stickers;
    const bool sameWords = words(rawText) == words(finalText);
    if (!sameWords || corrections > 0)
        stickers.append(PracticeSticker::Fixed);
    const QString rawTrimmed = rawText.trimmed();
    const QString finalTrimmed = finalText.trimmed();
    if (rawTrimmed == finalTrimmed)
        return stickers;
    if (sameWords) {
        stickers.append(PracticeSticker::Formatted);
        return stickers;
    }
    if (finalTrimmed.contains(QLatin1Char('\n')) || finalTrimmed.contains(QLatin1Char('\r'))
        || finalTrimmed.contains(QChar(0x2028)))
        stickers.append(PracticeSticker::Formatted);
    return stickers;
}

std::optional<PracticeSpeed> PracticeSpeed::from(const PracticeDictationResult &result)
{
    const int count = wordCount(result.text);
    if (count < 5)
        return std::nullopt;
    const double duration =
        (result.speechDuration && *result.speechDuration >= 1.0) ? *result.speechDuration : result.audioDuration;
    if (duration < 1.5)
        return std::nullopt;
    const double wpm = double(count) / duration * 60.0;
    if (wpm < 60.0 || wpm > 320.0)
        return std::nullopt;
    return PracticeSpeed{int(std::round(wpm)), wpm / 40.0};
}

QString PracticeSpeed::formattedMultiplier(double value, const QLocale &locale)
{
    return locale.toString(value, 'f', value < 10.0 ? 1 : 0);
}

int PracticeSpeed::wordCount(const QString &text)
{
    // The history's counter: the speed card and Home's word totals count the same words.
    return int(unicode::wordCount(text));
}

} // namespace qh
