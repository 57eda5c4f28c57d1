#include "core/TextFolding.h"

namespace qh {

namespace {

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

// Appends the folding of one code point, decomposed by `form`.
void foldCodePoint(char32_t c, QString &out, QString::NormalizationForm form = QString::NormalizationForm_KD)
{
    if (c < 0x80) {
        out += QChar(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return;
    }
    // Qt folds case one unit for one; the sharp s is the one common letter whose full folding
    // is two letters.
    if (c == 0x00DF || c == 0x1E9E) {
        out += QLatin1String("ss");
        return;
    }
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(form);
    QString kept;
    for (auto it = decomposed.cbegin(); it != decomposed.cend(); ++it) {
        char32_t u = it->unicode();
        if (it->isHighSurrogate() && it + 1 != decomposed.cend()) {
            u = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        if (!isMark(u))
            kept += QString::fromUcs4(&u, 1);
    }
    out += kept.toCaseFolded();
}

template<typename Sink>
void fold(QStringView text, Sink sink)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype start = i;
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        sink(c, start);
    }
}

} // namespace

QString foldedForSearch(QStringView text)
{
    QString out;
    out.reserve(text.size());
    fold(text, [&](char32_t c, qsizetype) { foldCodePoint(c, out); });
    return out;
}

QString foldedCaseAndAccents(QStringView text)
{
    QString out;
    out.reserve(text.size());
    fold(text, [&](char32_t c, qsizetype) { foldCodePoint(c, out, QString::NormalizationForm_D); });
    return out;
}

namespace {

FoldedText mappedFold(QStringView text, QString::NormalizationForm form)
{
    FoldedText folded;
    folded.text.reserve(text.size());
    folded.sourceOffsets.reserve(size_t(text.size()) + 1);
    fold(text, [&](char32_t c, qsizetype start) {
        const qsizetype before = folded.text.size();
        foldCodePoint(c, folded.text, form);
        for (qsizetype k = before; k < folded.text.size(); ++k)
            folded.sourceOffsets.push_back(start);
    });
    folded.sourceOffsets.push_back(text.size());
    return folded;
}

} // namespace

FoldedText foldForSearch(QStringView text)
{
    return mappedFold(text, QString::NormalizationForm_KD);
}

FoldedText foldCaseAndAccents(QStringView text)
{
    return mappedFold(text, QString::NormalizationForm_D);
}

qsizetype FoldedText::sourceEnd(qsizetype foldedEnd) const
{
    // The end of the source character that produced the last folded unit of the range.
    if (foldedEnd <= 0)
        return sourceOffsets.front();
    const qsizetype last = sourceOffsets.at(size_t(foldedEnd - 1));
    for (size_t k = size_t(foldedEnd); k < sourceOffsets.size(); ++k) {
        if (sourceOffsets[k] != last)
            return sourceOffsets[k];
    }
    return sourceOffsets.back();
}

} // namespace qh
