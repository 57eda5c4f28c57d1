#include "insertion/paste/PasteChunker.h"

#include "insertion/context/TextUnits.h"

namespace qh::PasteChunker {

namespace {
bool isBreak(const QString &character)
{
    return TextUnits::isLineBreak(TextUnits::firstScalar(character));
}

bool isWhitespace(const QString &character)
{
    return QChar::isSpace(TextUnits::firstScalar(character));
}
} // namespace

int lineBreakCount(const QString &text)
{
    int n = 0;
    for (const QString &c : TextUnits::characters(text))
        n += isBreak(c) ? 1 : 0;
    return n;
}

QStringList lineSegments(const QString &text)
{
    QStringList segments{QString()};
    for (const QString &c : TextUnits::characters(text)) {
        if (isBreak(c))
            segments.append(QString());
        segments.last() += c;
    }
    return segments;
}

qsizetype cutIndex(const QString &line)
{
    const QStringList chars = TextUnits::characters(line);
    QList<qsizetype> ends; // end offset of each character
    qsizetype offset = 0;
    for (const QString &c : chars) {
        offset += c.size();
        ends.append(offset);
    }
    qsizetype count = 0; // characters in the default prefix
    while (count < chars.size() && ends.at(count) <= PieceLimit)
        ++count;
    if (count == 0)
        count = 1;
    for (qsizetype k = count, examined = 0; k > 0 && examined < CutLookBack; --k, ++examined) {
        const bool beforeOk = !isWhitespace(chars.at(k - 1));
        const bool afterOk = k == chars.size() || !isWhitespace(chars.at(k));
        if (beforeOk && afterOk)
            return ends.at(k - 1);
    }
    return ends.at(count - 1);
}

QStringList splitLongSegment(const QString &segment)
{
    QStringList parts;
    QString rest = segment;
    while (rest.size() > PieceLimit) {
        const qsizetype cut = cutIndex(rest);
        parts.append(rest.left(cut));
        rest = rest.mid(cut);
    }
    parts.append(rest);
    return parts;
}

QStringList chunks(const QString &text)
{
    if (text.isEmpty())
        return {};
    if (lineBreakCount(text) <= BreaksPerPiece && text.size() <= PieceLimit)
        return {text};
    QStringList pieces;
    QString group;
    int breaks = 0;
    const QStringList segments = lineSegments(text);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments.at(i);
        const int own = i == 0 ? 0 : 1;
        if (group.size() + segment.size() > PieceLimit || breaks + own > BreaksPerPiece) {
            if (!group.isEmpty())
                pieces.append(group);
            if (segment.size() <= PieceLimit) {
                group = segment;
                breaks = own;
            } else {
                QStringList parts = splitLongSegment(segment);
                group = parts.takeLast();
                pieces.append(parts);
                breaks = parts.isEmpty() ? own : 0;
            }
        } else {
            group += segment;
            breaks += own;
        }
    }
    if (!group.isEmpty())
        pieces.append(group);
    return pieces;
}

} // namespace qh::PasteChunker
