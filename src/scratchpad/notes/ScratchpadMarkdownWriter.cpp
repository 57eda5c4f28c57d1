/*
 * Writes blocks as Markdown that the reader can turn back into the same blocks. Control goes from
 * the list of blocks to one block, then to its runs, and toggles send their children through the
 * whole path again. Escaping happens in two stages: characters with inline meaning are escaped
 * within each run, and line starts only once the runs are assembled, since only then is it known
 * what a line begins with. A map from indent to the last number written is carried from block to
 * block to number ordered lists.
 */
#include "scratchpad/notes/ScratchpadMarkdown.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <map>

namespace qh {

namespace {

using Numbers = std::map<qint64, qint64>;

// What the delimiters' choice looks at is a character as a reader sees it, a grapheme, by its
// first scalar: the last letter of "हिंदी" is "दी", a letter, though its last code unit is a vowel
// sign; a letter beyond the Basic Multilingual Plane is a letter, not two surrogates.
bool isLetterOrNumber(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Looks at a single code unit, so half of a surrogate pair is neither letter nor number.
bool isLetterOrNumber(QChar c)
{
    return isLetterOrNumber(char32_t(c.unicode()));
}

bool isDelimiterCharacter(char32_t c)
{
    // The range test must come first, because the cast drops the high bits: U+1002A would turn
    // into 0x2A, an asterisk.
    return c < 0x80 && QStringView(u"*_~+`\\").contains(QChar(char16_t(c)));
}

// `at` must lie within the text. An unpaired surrogate is returned as it is.
char32_t scalarAt(const QString &text, qsizetype at)
{
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    return text.at(at).unicode();
}

// The first scalar of the text's first character; 0 for an empty text.
char32_t firstCharacter(const QString &text)
{
    return text.isEmpty() ? 0 : scalarAt(text, 0);
}

// The first scalar of the text's last character (grapheme); 0 for an empty text.
char32_t lastCharacter(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    const qsizetype start = graphemes.toPreviousBoundary();
    return scalarAt(text, std::max<qsizetype>(start, 0));
}

QString indentPrefix(qint64 indent)
{
    // The upper limit matches the reader, which counts no more than three steps.
    return QStringLiteral("&emsp;").repeated(std::clamp<qint64>(indent, 0, 3));
}

QString escapedText(const QString &text, bool inTable)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // At either end of the text the neighbour is a null character, which matches none of the
        // tests below.
        const QChar prev = i > 0 ? text.at(i - 1) : QChar();
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        switch (c.unicode()) {
        case '\\': case '*': case '_': case '`': case '[': case ']': case '<': case '~':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '+':
            // A single plus means nothing to the reader, so "a+b" stays readable and only "a++b"
            // becomes "a\+\+b".
            out += (prev == QLatin1Char('+') || next == QLatin1Char('+')) ? QStringLiteral("\\+") : QStringLiteral("+");
            break;
        case '|':
            out += inTable ? QStringLiteral("\\|") : QStringLiteral("|");
            break;
        case '&': {
            qsizetype j = i + 1;
            while (j < text.size() && (isLetterOrNumber(text.at(j)) || text.at(j) == QLatin1Char('#')))
                ++j;
            // Only what has the shape of a character reference is escaped: "&amp;" becomes
            // "\&amp;", while "AT&T" and "&;" stay as they are.
            const bool reference = j > i + 1 && j < text.size() && text.at(j) == QLatin1Char(';');
            out += reference ? QStringLiteral("\\&") : QStringLiteral("&");
            break;
        }
        case '!':
            // The bracket is escaped on its own account, so "![" comes out as "\!\[".
            out += next == QLatin1Char('[') ? QStringLiteral("\\!") : QStringLiteral("!");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A backslash before a line that the reader would otherwise take as the start of a block.
QString escapedLineStart(const QString &line)
{
    auto followedByBlank = [&](qsizetype at) {
        return at >= line.size() || line.at(at) == QLatin1Char(' ') || line.at(at) == QLatin1Char('\t');
    };
    qsizetype hashes = 0;
    while (hashes < line.size() && line.at(hashes) == QLatin1Char('#'))
        ++hashes;
    // The same limits as the reader's heading rule: "# a" is escaped, while "#a" and seven hashes
    // are not.
    if (hashes >= 1 && hashes <= 6 && followedByBlank(hashes))
        return QLatin1Char('\\') + line;
    if (!line.isEmpty()) {
        const QChar first = line.at(0);
        if (first == QLatin1Char('-') || first == QLatin1Char('+') || first == QLatin1Char('*')) {
            // The line's end counts as a blank, so a line that is only "-" is escaped too.
            if (followedByBlank(1))
                return QLatin1Char('\\') + line;
            int count = 0;
            bool only = true;
            for (QChar c : line) {
                if (c == first)
                    ++count;
                else if (c != QLatin1Char(' '))
                    only = false;
            }
            // Two hyphens are enough because under a line of text "--" would turn that text into a
            // heading; three would also read as a thematic break.
            if (only && count >= 2)
                return QLatin1Char('\\') + line;
        }
        if (first == QLatin1Char('>') || first == QLatin1Char('|'))
            return QLatin1Char('\\') + line;
        bool equalsOnly = true;
        for (QChar c : line)
            equalsOnly = equalsOnly && (c == QLatin1Char('=') || c == QLatin1Char(' '));
        // A line of equals signs would make the text above it a level 1 heading.
        if (equalsOnly && line.contains(QLatin1Char('=')))
            return QLatin1Char('\\') + line;
        if (line.startsWith(QLatin1String(":::")))
            return QLatin1Char('\\') + line;
    }
    qsizetype digits = 0;
    while (digits < line.size() && line.at(digits) >= QLatin1Char('0') && line.at(digits) <= QLatin1Char('9'))
        ++digits;
    // The backslash goes before the dot or bracket, since Markdown escapes punctuation and not
    // digits: "1. a" becomes "1\. a". "1.5" needs nothing, as no blank follows the dot.
    if (digits >= 1 && digits <= 9 && digits < line.size()
        && (line.at(digits) == QLatin1Char('.') || line.at(digits) == QLatin1Char(')')) && followedByBlank(digits + 1))
        return line.left(digits) + QLatin1Char('\\') + line.mid(digits);
    return line;
}

// Nothing can be escaped inside a code span, so the fence is made one backtick longer than the
// longest run in the text: "a``b" is fenced with three.
QString codeSpan(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(longest + 1, QLatin1Char('`'));
    QString body = text;
    // A backtick at either edge would merge with the fence. Text with a space at both ends also
    // needs padding, because Markdown strips one space from each side of such a span, though not
    // when it is all spaces.
    bool pad = text.startsWith(QLatin1Char('`')) || text.endsWith(QLatin1Char('`'));
    if (!pad && text.size() >= 1 && text.startsWith(QLatin1Char(' ')) && text.endsWith(QLatin1Char(' ')))
        pad = text.contains(QRegularExpression(QStringLiteral("[^ ]")));
    if (pad)
        body = QLatin1Char(' ') + body + QLatin1Char(' ');
    return fence + body + fence;
}

QString linkAddress(const QUrl &url)
{
    QString address = url.toString(QUrl::FullyEncoded);
    // `QUrl` leaves brackets unencoded, and a closing one would end the link's address early:
    // "a(b)" becomes "a%28b%29".
    address.replace(QLatin1Char('('), QStringLiteral("%28"));
    address.replace(QLatin1Char(')'), QStringLiteral("%29"));
    address.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return address;
}

QString runMarkdown(const ScratchpadRun &run, char32_t before, char32_t after, bool inTable)
{
    QString text;
    if (run.marks & ScratchpadMarks::Code) {
        text = codeSpan(run.text);
        // The reader splits a row into cells before it looks for code spans, and removes this
        // backslash as it does so.
        if (inTable)
            text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    } else {
        text = escapedText(run.text, inTable);
    }
    // Delimiters are used only where they cannot be misread: the run starts and ends with a letter
    // or number, and no letter, number or delimiter touches it from outside. Otherwise tags are
    // written. Bold "a" directly followed by italic "b" gives "<b>a</b>*b*": the first run touches
    // the letter "b", while the second comes after ">".
    const bool delimiters = !run.text.isEmpty() && isLetterOrNumber(firstCharacter(run.text))
        && isLetterOrNumber(lastCharacter(run.text))
        && (before == 0 || !(isLetterOrNumber(before) || isDelimiterCharacter(before)))
        && (after == 0 || !(isLetterOrNumber(after) || isDelimiterCharacter(after)));
    static const struct {
        qint64 mark;
        const char *delimiter;
        const char *tag;
    } order[] = {
        {ScratchpadMarks::Italic, "*", "i"},
        {ScratchpadMarks::Bold, "**", "b"},
        {ScratchpadMarks::Strikethrough, "~~", "s"},
        {ScratchpadMarks::Underline, "++", "u"},
    };
    // Goes from the innermost mark to the outermost, so a run that is bold, italic and struck
    // through becomes "~~***x***~~". The link is put around all of them.
    for (const auto &row : order) {
        if (!(run.marks & row.mark))
            continue;
        if (delimiters) {
            const QLatin1String d(row.delimiter);
            text = d + text + d;
        } else {
            text = QStringLiteral("<%1>").arg(QLatin1String(row.tag)) + text + QStringLiteral("</%1>").arg(QLatin1String(row.tag));
        }
    }
    if (run.link)
        text = QLatin1Char('[') + text + QStringLiteral("](") + linkAddress(*run.link) + QLatin1Char(')');
    return text;
}

QString imageAddress(const ScratchpadImageRef &image)
{
    // The identifier is written without braces, the only form the reader takes. The size is
    // rounded to whole numbers, so a width of 299.6 comes back as 300.
    return QStringLiteral("qhimg:%1?w=%2&h=%3")
        .arg(image.id.toString(QUuid::WithoutBraces).toLower())
        .arg(qint64(std::round(image.width)))
        .arg(qint64(std::round(image.height)));
}

QString blockMarkdown(const ScratchpadBlock &block, Numbers &numbers)
{
    switch (block.kind) {
    case ScratchpadBlock::Kind::Paragraph:
        if (block.indent == 0 && block.content.isEmpty())
            return QStringLiteral("&nbsp;");
        return indentPrefix(block.indent) + escapedLineStart(scratchpadInlineMarkdown(block.content.runs));
    case ScratchpadBlock::Kind::Heading: {
        QString text = scratchpadInlineMarkdown(block.content.runs);
        // The reader drops hashes at the end of a heading when white space precedes them, so "Part
        // #" is written as "Part \#".
        if (text.endsWith(QLatin1Char('#'))) {
            text.chop(1);
            text += QStringLiteral("\\#");
        }
        return QString(std::clamp<qint64>(block.level, 1, 6), QLatin1Char('#')) + QLatin1Char(' ') + indentPrefix(block.indent) + text;
    }
    case ScratchpadBlock::Kind::ListItem: {
        const QString prefix(std::max<qint64>(block.indent, 0) * 4, QLatin1Char(' '));
        // Forgets the numbers of deeper levels, so that a sublist under the next item starts again
        // instead of continuing the previous sublist.
        numbers.erase(numbers.upper_bound(block.indent), numbers.end());
        QString marker;
        switch (block.list.kind) {
        case ScratchpadListKind::Kind::Ordered: {
            const auto it = numbers.find(block.indent);
            // The item's own start value counts only when no number is running at this indent:
            // items with the starts 5, 1 and 1 are written as 5, 6 and 7.
            const qint64 number = it != numbers.end() ? it->second + 1 : block.list.start;
            numbers[block.indent] = number;
            marker = QString::number(number) + QStringLiteral(". ");
            break;
        }
        case ScratchpadListKind::Kind::Check:
            marker = block.list.done ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ");
            // A check item or bullet ends the numbering at its level, and an ordered item after it
            // uses its own start value.
            numbers.erase(block.indent);
            break;
        case ScratchpadListKind::Kind::Bullet:
            marker = QStringLiteral("- ");
            numbers.erase(block.indent);
            break;
        }
        // Lines after a hard break are aligned with the item's text. At indent 1, "- [ ] " gives 4
        // + 6 = 10 spaces, more than the 6 the reader asks for.
        const QString continuation = prefix + QString(marker.size(), QLatin1Char(' '));
        return prefix + marker + escapedLineStart(scratchpadInlineMarkdown(block.content.runs, continuation));
    }
    case ScratchpadBlock::Kind::Quote:
        // Every line of the quote gets its own marker, but the indent is written once, as the
        // reader looks for it only at the start of the joined text.
        return QStringLiteral("> ") + indentPrefix(block.indent)
            + escapedLineStart(scratchpadInlineMarkdown(block.content.runs, QStringLiteral("> ")));
    case ScratchpadBlock::Kind::Image:
        return QStringLiteral("![](") + imageAddress(block.image) + QLatin1Char(')');
    case ScratchpadBlock::Kind::Table: {
        if (block.table.rows.isEmpty())
            return {};
        auto row = [](const QList<ScratchpadInline> &cells) -> QString {
            QStringList texts;
            for (const ScratchpadInline &cell : cells)
                texts.append(scratchpadInlineMarkdown(cell.runs, {}, true));
            return QStringLiteral("| ") + texts.join(QStringLiteral(" | ")) + QStringLiteral(" |");
        };
        QStringList lines{row(block.table.rows.first())};
        // The separator row gets as many cells as the first row, which the reader takes as the
        // header: two cells give "| --- | --- |".
        lines.append(QLatin1Char('|') + QStringLiteral(" --- |").repeated(block.table.rows.first().size()));
        for (qsizetype i = 1; i < block.table.rows.size(); ++i)
            lines.append(row(block.table.rows.at(i)));
        return lines.join(QLatin1Char('\n'));
    }
    case ScratchpadBlock::Kind::Toggle: {
        QString out = (block.isOpen ? QStringLiteral(":::toggle{open} ") : QStringLiteral(":::toggle "))
            + scratchpadInlineMarkdown(block.content.runs);
        // The children are written by a separate call with its own numbering, so lists inside a
        // toggle do not continue those outside. Nested toggles each write their own closing mark,
        // which the reader pairs up by recursion.
        if (!block.children.empty())
            out += QStringLiteral("\n\n") + scratchpadMarkdown(block.children);
        out += QStringLiteral("\n\n:::");
        return out;
    }
    case ScratchpadBlock::Kind::Rule:
        return QStringLiteral("---");
    }
    return {};
}

} // namespace

bool isScratchpadNumeric(QChar c)
{
    // Tests a single code unit, so digits outside the Basic Multilingual Plane are not recognised.
    switch (c.category()) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString scratchpadInlineMarkdown(const QList<ScratchpadRun> &input, const QString &continuation, bool inTable)
{
    const QList<ScratchpadRun> runs = ScratchpadRun::coalesced(input);
    QString out;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // Taken from the Markdown written so far, not from the previous run's text, so the closing
        // delimiter, tag or bracket of that run is what counts as the neighbour.
        const char32_t before = lastCharacter(out);
        const bool hasNext = i + 1 < runs.size();
        const char32_t after = hasNext ? firstCharacter(runs[i + 1].text) : 0;
        QString piece = runMarkdown(runs[i], before, after, inTable);
        // A "!" right before a link's "[" would turn the link into an image, so "Hi!" before a
        // link is written as "Hi\!". `escapedText` cannot see this, as it looks at one run at a
        // time.
        if (hasNext && runs[i].link != runs[i + 1].link && piece.endsWith(QLatin1Char('!')) && !piece.endsWith(QLatin1String("\\!"))) {
            piece.chop(1);
            piece += QStringLiteral("\\!");
        }
        out += piece;
    }
    if (!out.contains(kScratchpadLineSeparator))
        return out;
    QStringList pieces = out.split(kScratchpadLineSeparator);
    // Starts at 1 because the first piece may follow a marker that only the caller knows; the
    // caller escapes it where needed.
    for (qsizetype i = 1; i < pieces.size(); ++i)
        pieces[i] = escapedLineStart(pieces[i]);
    return pieces.join(QStringLiteral("\\\n") + continuation);
}

QString scratchpadMarkdown(const ScratchpadBlocks &blocks)
{
    QString out;
    Numbers numbers;
    const ScratchpadBlock *previous = nullptr;
    for (const ScratchpadBlock &block : blocks) {
        const bool list = block.kind == ScratchpadBlock::Kind::ListItem;
        // The blank line keeps neighbouring paragraphs from merging, and keeps a "---" from being
        // read as the underline of a heading.
        if (!out.isEmpty())
            out += (list && previous && previous->kind == ScratchpadBlock::Kind::ListItem) ? QStringLiteral("\n") : QStringLiteral("\n\n");
        // Any block between two lists ends the numbering at all levels.
        if (!list)
            numbers.clear();
        out += blockMarkdown(block, numbers);
        previous = &block;
    }
    return out;
}

} // namespace qh
