#include "ai/contracts/EnhancementTypes.h"

#include <QSet>

namespace qh {

namespace {

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

bool isInvisible(char32_t c)
{
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064)
        || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE007F);
}

int wordCount(const QString &key)
{
    return key.isEmpty() ? 0 : int(key.count(QLatin1Char(' '))) + 1;
}

} // namespace

QString EnhancementTermHint::removingCombiningMarks(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const uint c : text.toUcs4()) {
        if (!isMark(c))
            result.append(QStringView(QChar::fromUcs4(c)));
    }
    return result;
}

QString EnhancementTermHint::trimmingSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString EnhancementTermHint::normalizedKey(const QString &text)
{
    const QString lowered = removingCombiningMarks(text.normalized(QString::NormalizationForm_KD)).toLower();
    QStringList runs;
    QString run;
    for (const uint c : lowered.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            run.append(QStringView(QChar::fromUcs4(c)));
        } else if (!run.isEmpty()) {
            runs.append(run);
            run.clear();
        }
    }
    if (!run.isEmpty())
        runs.append(run);
    return runs.join(QLatin1Char(' '));
}

bool EnhancementTermHint::containsInvisibleCharacters(const QString &text)
{
    for (const uint c : text.toUcs4()) {
        if (isInvisible(c))
            return true;
    }
    return false;
}

QList<EnhancementTermHint> EnhancementTermHint::hints(const QList<EnhancementTermHint> &from, const QString &transcript,
                                                     const QStringList &vocabulary,
                                                     const std::optional<QString> &nearbyText,
                                                     const std::function<bool(const QString &word)> &isOrdinaryWord)
{
    QList<EnhancementTermHint> result;
    if (from.isEmpty())
        return result;

    QSet<QString> vocabularyKeys;
    for (const QString &term : vocabulary)
        vocabularyKeys.insert(normalizedKey(term));
    const QString context = nearbyText ? QLatin1Char(' ') + normalizedKey(*nearbyText) + QLatin1Char(' ') : QString();

    QSet<QString> usedHeardKeys;
    for (const EnhancementTermHint &hint : from) {
        const QString heard = EnhancementTermHint::trimmingSpacesAndTabs(hint.heard);
        if (heard.isEmpty() || heard.size() > 64 || containsInvisibleCharacters(heard))
            continue;
        const QString heardKey = normalizedKey(heard);
        const int heardWords = wordCount(heardKey);
        if (heardWords < 1 || heardWords > 5)
            continue;
        const QString term = EnhancementTermHint::trimmingSpacesAndTabs(hint.term);
        if (term.isEmpty() || term.size() > 48 || containsInvisibleCharacters(term))
            continue;
        const QString termKey = normalizedKey(term);
        const int termWords = wordCount(termKey);
        if (termWords < 1 || termWords > 4)
            continue;
        if (!transcript.contains(heard, Qt::CaseSensitive))
            continue;
        if (heardKey == termKey || usedHeardKeys.contains(heardKey))
            continue;
        if (!vocabularyKeys.contains(termKey)
            && !context.contains(QLatin1Char(' ') + termKey + QLatin1Char(' ')))
            continue;
        bool hasUnusualWord = false;
        for (const QString &word : termKey.split(QLatin1Char(' '))) {
            if (!isOrdinaryWord(word)) {
                hasUnusualWord = true;
                break;
            }
        }
        if (!hasUnusualWord)
            continue;
        usedHeardKeys.insert(heardKey);
        result.append({heard, term});
        if (result.size() == maximumHints)
            break;
    }
    return result;
}

} // namespace qh
