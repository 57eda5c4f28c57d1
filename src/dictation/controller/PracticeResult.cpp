#include "dictation/controller/PracticeResult.h"

#include "core/UnicodeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qh {

QStringList PracticeDictationResult::words(const QString &text)
{
    // Split between user-perceived characters: a vowel sign, a virama or a zero-width joiner
    // belongs to the letter it follows, so Hindi or Persian words stay whole.
    QStringList result;
    QString current;
    const QString lower = text.toLower();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, lower);
    qsizetype from = 0;
    for (qsizetype to = graphemes.toNextBoundary(); to > 0; from = to, to = graphemes.toNextBoundary()) {
        const char32_t first = lower.at(from).isHighSurrogate() && from + 1 < to
            ? QChar::surrogateToUcs4(lower.at(from), lower.at(from + 1))
            : char32_t(lower.at(from).unicode());
        if (QChar::isLetterOrNumber(first)) {
            current += QStringView(lower).sliced(from, to - from);
            continue;
        }
        if (!current.isEmpty())
            result.append(std::exchange(current, QString()));
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

namespace {

bool containsLineBreak(const QString &text)
{
    static const QString breaks = QStringLiteral(u"\n\r\u000B\u000C\u0085\u2028\u2029");
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return breaks.contains(c); });
}

} // namespace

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
    if (containsLineBreak(finalTrimmed))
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
