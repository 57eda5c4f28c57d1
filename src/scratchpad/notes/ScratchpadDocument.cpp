#include "scratchpad/notes/ScratchpadDocument.h"

#include "scratchpad/notes/ScratchpadText.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace qh {

namespace {

const QChar kEmSpace(0x2003);

qint64 clampIndent(qint64 value)
{
    return std::clamp<qint64>(value, 0, 3);
}

// Rounds halves away from zero, as the stored sizes are.
double roundedAway(double value)
{
    return std::round(value);
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString withoutSpacesAroundSeparators(QString text)
{
    if (!text.contains(kScratchpadLineSeparator))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isSpaceOrTab(c)) {
            // A stretch of spaces and tabs touching a separator on either side goes.
            qsizetype end = i;
            while (end < text.size() && isSpaceOrTab(text.at(end)))
                ++end;
            const bool afterSeparator = !out.isEmpty() && out.back() == kScratchpadLineSeparator;
            const bool beforeSeparator = end < text.size() && text.at(end) == kScratchpadLineSeparator;
            if (!afterSeparator && !beforeSeparator)
                out += QStringView(text).mid(i, end - i);
            i = end - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// Characters are grapheme clusters, white space when their first code point is: a space that
// carries a combining mark goes whole, never leaving the mark behind at the edge of the text.
qsizetype leadingWhiteSpace(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isSpace()) {
        finder.setPosition(end);
        const qsizetype next = finder.toNextBoundary();
        end = next < 0 ? text.size() : next;
    }
    return end;
}

qsizetype trailingWhiteSpaceStart(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = text.size();
    while (start > 0) {
        finder.setPosition(start);
        const qsizetype previous = std::max<qsizetype>(finder.toPreviousBoundary(), 0);
        if (!text.at(previous).isSpace())
            break;
        start = previous;
    }
    return start;
}

std::optional<QUrl> normalizedLink(const std::optional<QUrl> &link)
{
    if (!link)
        return std::nullopt;
    QString text = link->toString(QUrl::FullyEncoded);
    text.replace(QLatin1Char('('), QStringLiteral("%28"));
    text.replace(QLatin1Char(')'), QStringLiteral("%29"));
    text.replace(QLatin1Char(' '), QStringLiteral("%20"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

struct ListState {
    qint64 previousIndent = 0;
    bool outsideList = true;
    std::map<qint64, qint64> counters;
};

QList<ScratchpadRun> separatorsToSpaces(QList<ScratchpadRun> runs)
{
    for (ScratchpadRun &run : runs)
        run.text.replace(kScratchpadLineSeparator, QLatin1Char(' '));
    return runs;
}

ScratchpadBlocks normalizeList(const ScratchpadBlocks &blocks);

ScratchpadBlock normalizeBlock(const ScratchpadBlock &block, ListState &state)
{
    using Kind = ScratchpadBlock::Kind;
    if (block.kind == Kind::ListItem) {
        qint64 indent = 0;
        if (!state.outsideList)
            indent = std::min<qint64>({std::max<qint64>(block.indent, 0), state.previousIndent + 1, 3});
        state.counters.erase(state.counters.upper_bound(indent), state.counters.end());
        ScratchpadListKind kind = block.list;
        if (kind.kind == ScratchpadListKind::Kind::Ordered) {
            const auto it = state.counters.find(indent);
            const qint64 number = it != state.counters.end()
                ? (it->second < std::numeric_limits<qint64>::max() ? it->second + 1 : it->second)
                : std::max<qint64>(kind.start, 0);
            state.counters[indent] = number;
            kind = ScratchpadListKind::ordered(number);
        } else {
            state.counters.erase(indent);
        }
        state.previousIndent = indent;
        state.outsideList = false;
        return ScratchpadBlock::listItem(kind, {ScratchpadInline::normalize(block.content.runs)}, indent);
    }

    state = ListState{};
    switch (block.kind) {
    case Kind::Paragraph: {
        QList<ScratchpadRun> runs = block.content.runs;
        qint64 count = 0;
        while (!runs.isEmpty() && runs.first().text.startsWith(kEmSpace)) {
            runs.first().text.remove(0, 1);
            if (runs.first().text.isEmpty())
                runs.removeFirst();
            ++count;
        }
        // Stored values near the integer limits are never produced; saturate rather than wrap.
        qint64 sum = 0;
        if (__builtin_add_overflow(block.indent, count, &sum))
            sum = 3;
        const qint64 indent = clampIndent(sum);
        return ScratchpadBlock::paragraph({ScratchpadInline::normalize(runs)}, indent);
    }
    case Kind::Heading:
        return ScratchpadBlock::heading(std::clamp<qint64>(block.level, 1, 6), {ScratchpadInline::normalize(block.content.runs)},
                                        clampIndent(block.indent));
    case Kind::Quote:
        return ScratchpadBlock::quote({ScratchpadInline::normalize(block.content.runs)}, clampIndent(block.indent));
    case Kind::Rule:
        return block;
    case Kind::Image: {
        ScratchpadImageRef image = block.image;
        image.width = std::clamp(roundedAway(image.width), 100.0, 600.0);
        image.height = std::max(roundedAway(image.height), 1.0);
        return ScratchpadBlock::imageBlock(image);
    }
    case Kind::Table: {
        qsizetype columns = 1;
        for (const auto &row : block.table.rows)
            columns = std::max(columns, row.size());
        ScratchpadTable table;
        QList<QList<ScratchpadInline>> rows = block.table.rows;
        if (rows.isEmpty())
            rows.append(QList<ScratchpadInline>{});
        for (const auto &row : rows) {
            QList<ScratchpadInline> cells;
            for (const ScratchpadInline &cell : row) {
                QList<ScratchpadRun> runs = ScratchpadInline::normalize(separatorsToSpaces(cell.runs));
                for (ScratchpadRun &run : runs) {
                    if (!(run.marks & ScratchpadMarks::Code))
                        continue;
                    while (run.text.contains(QLatin1String("\\|")))
                        run.text.replace(QLatin1String("\\|"), QLatin1String("|"));
                }
                cells.append({runs});
            }
            while (cells.size() < columns)
                cells.append(ScratchpadInline{});
            table.rows.append(cells);
        }
        return ScratchpadBlock::tableBlock(table);
    }
    case Kind::Toggle:
        return ScratchpadBlock::toggle({ScratchpadInline::normalize(separatorsToSpaces(block.content.runs))}, block.isOpen,
                                       normalizeList(block.children));
    case Kind::ListItem:
        break;
    }
    return block;
}

ScratchpadBlocks normalizeList(const ScratchpadBlocks &blocks)
{
    ListState state;
    ScratchpadBlocks out;
    out.reserve(blocks.size());
    for (const ScratchpadBlock &block : blocks)
        out.push_back(normalizeBlock(block, state));
    return out;
}

void flattenInto(const ScratchpadBlocks &blocks, ScratchpadBlocks &out)
{
    for (const ScratchpadBlock &block : blocks) {
        out.push_back(block);
        if (block.kind == ScratchpadBlock::Kind::Toggle)
            flattenInto(block.children, out);
    }
}

} // namespace

// ---- runs and inlines ---------------------------------------------------------------------------

bool ScratchpadRun::operator==(const ScratchpadRun &other) const
{
    if (marks != other.marks || link != other.link)
        return false;
    if (text == other.text)
        return true;
    return text.normalized(QString::NormalizationForm_C) == other.text.normalized(QString::NormalizationForm_C);
}

QList<ScratchpadRun> ScratchpadRun::coalesced(const QList<ScratchpadRun> &runs)
{
    QList<ScratchpadRun> out;
    out.reserve(runs.size());
    for (const ScratchpadRun &run : runs) {
        if (run.text.isEmpty())
            continue;
        if (!out.isEmpty() && out.last().sameStyle(run))
            out.last().text += run.text;
        else
            out.append(run);
    }
    return out;
}

QString ScratchpadInline::text() const
{
    QString out;
    for (const ScratchpadRun &run : runs)
        out += run.text;
    return out;
}

bool ScratchpadInline::isEmpty() const
{
    return std::all_of(runs.cbegin(), runs.cend(), [](const ScratchpadRun &r) { return r.text.isEmpty(); });
}

QList<ScratchpadRun> ScratchpadInline::normalize(const QList<ScratchpadRun> &input)
{
    // 1. Line feeds become separators; links are re-encoded.
    // 2. Separators get runs of their own, without marks or link.
    QList<ScratchpadRun> split;
    split.reserve(input.size());
    for (ScratchpadRun run : input) {
        run.text.replace(QLatin1String("\r\n"), QString(kScratchpadLineSeparator));
        run.text.replace(QLatin1Char('\n'), kScratchpadLineSeparator);
        run.link = normalizedLink(run.link);
        if (!run.text.contains(kScratchpadLineSeparator)) {
            split.append(run);
            continue;
        }
        const QStringList pieces = run.text.split(kScratchpadLineSeparator);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                split.append(ScratchpadRun(QString(kScratchpadLineSeparator)));
            split.append(ScratchpadRun(pieces[i], run.marks, run.link));
        }
    }
    // 3. Merge, then 4. no spaces or tabs beside a separator inside a run.
    QList<ScratchpadRun> runs = ScratchpadRun::coalesced(split);
    for (ScratchpadRun &run : runs)
        run.text = withoutSpacesAroundSeparators(run.text);
    // 5. White space off both ends of the whole inline.
    while (!runs.isEmpty()) {
        QString &text = runs.first().text;
        text.remove(0, leadingWhiteSpace(text));
        if (!text.isEmpty())
            break;
        runs.removeFirst();
    }
    while (!runs.isEmpty()) {
        QString &text = runs.last().text;
        text.truncate(trailingWhiteSpaceStart(text));
        if (!text.isEmpty())
            break;
        runs.removeLast();
    }
    // 6. Spaces and tabs beside a separator across run edges.
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QString &text = runs[i].text;
        if (text.isEmpty())
            continue;
        if (text.front() == kScratchpadLineSeparator && i > 0) {
            QString &before = runs[i - 1].text;
            qsizetype n = before.size();
            while (n > 0 && isSpaceOrTab(before.at(n - 1)))
                --n;
            before.truncate(n);
        }
        if (runs[i].text.back() == kScratchpadLineSeparator && i + 1 < runs.size()) {
            QString &after = runs[i + 1].text;
            qsizetype n = 0;
            while (n < after.size() && isSpaceOrTab(after.at(n)))
                ++n;
            after.remove(0, n);
        }
    }
    // 7. Merge again, dropping runs emptied above.
    return ScratchpadRun::coalesced(runs);
}

// ---- list kinds, images, blocks -----------------------------------------------------------------

bool ScratchpadListKind::operator==(const ScratchpadListKind &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::Ordered: return start == other.start;
    case Kind::Check: return done == other.done;
    case Kind::Bullet: return true;
    }
    return true;
}

size_t qHash(const ScratchpadImageRef &ref, size_t seed)
{
    return qHashMulti(seed, ref.id, ref.width, ref.height);
}

ScratchpadBlock ScratchpadBlock::paragraph(ScratchpadInline content, qint64 indent)
{
    ScratchpadBlock b;
    b.kind = Kind::Paragraph;
    b.content = std::move(content);
    b.indent = indent;
    return b;
}

ScratchpadBlock ScratchpadBlock::heading(qint64 level, ScratchpadInline content, qint64 indent)
{
    ScratchpadBlock b;
    b.kind = Kind::Heading;
    b.level = level;
    b.content = std::move(content);
    b.indent = indent;
    return b;
}

ScratchpadBlock ScratchpadBlock::listItem(ScratchpadListKind list, ScratchpadInline content, qint64 indent)
{
    ScratchpadBlock b;
    b.kind = Kind::ListItem;
    b.list = list;
    b.content = std::move(content);
    b.indent = indent;
    return b;
}

ScratchpadBlock ScratchpadBlock::quote(ScratchpadInline content, qint64 indent)
{
    ScratchpadBlock b;
    b.kind = Kind::Quote;
    b.content = std::move(content);
    b.indent = indent;
    return b;
}

ScratchpadBlock ScratchpadBlock::rule()
{
    ScratchpadBlock b;
    b.kind = Kind::Rule;
    return b;
}

ScratchpadBlock ScratchpadBlock::imageBlock(ScratchpadImageRef image)
{
    ScratchpadBlock b;
    b.kind = Kind::Image;
    b.image = image;
    return b;
}

ScratchpadBlock ScratchpadBlock::tableBlock(ScratchpadTable table)
{
    ScratchpadBlock b;
    b.kind = Kind::Table;
    b.table = std::move(table);
    return b;
}

ScratchpadBlock ScratchpadBlock::toggle(ScratchpadInline title, bool isOpen, ScratchpadBlocks children)
{
    ScratchpadBlock b;
    b.kind = Kind::Toggle;
    b.content = std::move(title);
    b.isOpen = isOpen;
    b.children = std::move(children);
    return b;
}

bool ScratchpadBlock::operator==(const ScratchpadBlock &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::Paragraph:
    case Kind::Quote:
        return content == other.content && indent == other.indent;
    case Kind::Heading:
        return level == other.level && content == other.content && indent == other.indent;
    case Kind::ListItem:
        return list == other.list && content == other.content && indent == other.indent;
    case Kind::Rule:
        return true;
    case Kind::Image:
        return image == other.image;
    case Kind::Table:
        return table == other.table;
    case Kind::Toggle:
        return content == other.content && isOpen == other.isOpen && children == other.children;
    }
    return false;
}

// ---- documents ----------------------------------------------------------------------------------

const ScratchpadDocument &ScratchpadDocument::empty()
{
    static const ScratchpadDocument document{{ScratchpadBlock::paragraph({}, 0)}};
    return document;
}

bool ScratchpadDocument::isEmpty(const ScratchpadBlocks &blocks)
{
    return std::all_of(blocks.cbegin(), blocks.cend(), [](const ScratchpadBlock &b) {
        return b.kind == ScratchpadBlock::Kind::Paragraph && b.content.isEmpty();
    });
}

bool ScratchpadDocument::isEmpty() const
{
    return isEmpty(blocks);
}

ScratchpadBlocks ScratchpadDocument::flattened(const ScratchpadBlocks &blocks)
{
    ScratchpadBlocks out;
    flattenInto(blocks, out);
    return out;
}

QList<ScratchpadImageRef> ScratchpadDocument::imageRefs(const ScratchpadBlocks &blocks)
{
    QList<ScratchpadImageRef> refs;
    for (const ScratchpadBlock &block : flattened(blocks)) {
        if (block.kind == ScratchpadBlock::Kind::Image)
            refs.append(block.image);
    }
    return refs;
}

QList<ScratchpadImageRef> ScratchpadDocument::imageRefs() const
{
    return imageRefs(blocks);
}

ScratchpadBlocks ScratchpadDocument::normalize(const ScratchpadBlocks &blocks)
{
    ScratchpadBlocks out = normalizeList(blocks);
    if (out.empty())
        return empty().blocks;
    return out;
}

QString ScratchpadDocument::plainText(bool imagePlaceholders) const
{
    QStringList lines;
    int images = 0;
    for (const ScratchpadBlock &block : flattened(blocks)) {
        QString text;
        switch (block.kind) {
        case ScratchpadBlock::Kind::Paragraph:
        case ScratchpadBlock::Kind::Heading:
        case ScratchpadBlock::Kind::ListItem:
        case ScratchpadBlock::Kind::Quote:
        case ScratchpadBlock::Kind::Toggle:
            text = block.content.text();
            text.replace(kScratchpadLineSeparator, QLatin1Char('\n'));
            break;
        case ScratchpadBlock::Kind::Image:
            ++images;
            if (imagePlaceholders)
                text = QStringLiteral("img%1").arg(images);
            break;
        case ScratchpadBlock::Kind::Table: {
            QStringList rows;
            for (const auto &row : block.table.rows) {
                QStringList cells;
                for (const ScratchpadInline &cell : row)
                    cells.append(cell.text());
                rows.append(cells.join(QLatin1Char('\t')));
            }
            text = rows.join(QLatin1Char('\n'));
            break;
        }
        case ScratchpadBlock::Kind::Rule:
            break;
        }
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// The text's words, split at every white space (line breaks included).
QStringList wordsOf(QStringView text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (!space && start < 0)
            start = i;
        else if (space && start >= 0) {
            words.append(text.mid(start, i - start).toString());
            start = -1;
        }
    }
    return words;
}

} // namespace

QString ScratchpadDocument::derivedTitle() const
{
    const QString text = plainText(true);
    const bool hasImage = !imageRefs().isEmpty();
    if (!hasImage && scratchpadCharacterCount(text) <= 9 && wordsOf(text).size() <= 2)
        return {};
    // Line breaks split words like any space: a picture after one word names the note with both
    // ("Shopping img1").
    return wordsOf(text).mid(0, 3).join(QLatin1Char(' '));
}

} // namespace qh
