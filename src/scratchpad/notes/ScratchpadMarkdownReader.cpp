/*
 * Reads Markdown line by line into scratchpad blocks. The text is split at line feeds, and a
 * parser walks the lines with one shared index: for each non-blank line it tries the block rules
 * in a fixed order, and the rule that matches consumes its lines and moves the index on. Toggles
 * recurse on the same index, so a nested call carries on where its caller stopped. Text gathered
 * for a block goes to the inline parser only after its lines are joined and its leading indent
 * marks are taken off. No input is rejected, because whatever fits no rule becomes a paragraph.
 */
#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadText.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace qh::ScratchpadMarkdownReader {

namespace {

QString trimmed(const QString &line)
{
    return scratchpadTrimmedHorizontally(line);
}

// Backslashes pair up as escaped backslashes, so only an odd count leaves a loose one that can
// mark a hard break. Text ending in two has none, while text ending in three has one escaped
// backslash and one loose one.
bool endsWithOddBackslashes(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(text.size() - 1 - n) == QLatin1Char('\\'))
        ++n;
    return n % 2 == 1;
}

bool allOf(const QString &text, QChar c)
{
    if (text.isEmpty())
        return false;
    for (QChar x : text) {
        if (x != c)
            return false;
    }
    return true;
}

ScratchpadInline inlineOf(const QString &text)
{
    return {ScratchpadInlineParser::runs(text)};
}

// Each "&emsp;" or U+2003 at the start is one indent step (at most 3 count).
std::pair<qint64, QString> leadingIndent(QString text)
{
    // Every leading mark is removed even past the cap: five in a row give an indent of 3 and leave
    // none in the text.
    qint64 count = 0;
    for (;;) {
        if (text.startsWith(QLatin1String("&emsp;")))
            text.remove(0, 6);
        else if (text.startsWith(QChar(0x2003)))
            text.remove(0, 1);
        else
            break;
        ++count;
    }
    return {std::min<qint64>(count, 3), text};
}

// Takes a trimmed line. One to six hashes must be followed by a blank or the line's end, so "#tag"
// and seven hashes stay ordinary text, while a lone "#" is an empty heading.
std::optional<ScratchpadBlock> heading(const QString &t)
{
    qsizetype n = 0;
    while (n < t.size() && t.at(n) == QLatin1Char('#'))
        ++n;
    if (n < 1 || n > 6)
        return std::nullopt;
    if (n < t.size() && t.at(n) != QLatin1Char(' ') && t.at(n) != QLatin1Char('\t'))
        return std::nullopt;
    QString text = trimmed(t.mid(n));
    // A closing run of hashes counts only after white space: "## Title ##" gives "Title", but "#
    // C#" keeps its last character. The text is already trimmed here, so for "# #" no white space
    // is left before the hash and the branch for hashes alone clears it.
    static const QRegularExpression closing(QStringLiteral("\\s+#+$"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = closing.match(text);
    if (m.hasMatch())
        text.remove(m.capturedStart(), m.capturedLength());
    else if (allOf(text, QLatin1Char('#')))
        text.clear();
    const auto [indent, rest] = leadingIndent(text);
    return ScratchpadBlock::heading(n, inlineOf(rest), indent);
}

// Spaces between the marks are ignored, so "- - -" is tested as "---". At least three marks are
// needed, all of the same character.
bool isThematicBreak(const QString &t)
{
    QString s = t;
    s.remove(QLatin1Char(' '));
    if (s.size() <= 2)
        return false;
    const QChar first = s.at(0);
    if (first != QLatin1Char('-') && first != QLatin1Char('*') && first != QLatin1Char('_'))
        return false;
    return allOf(s, first);
}

bool isCodeFence(const QString &t)
{
    if (t.startsWith(QLatin1String("~~~")))
        return true;
    if (!t.startsWith(QLatin1String("```")))
        return false;
    qsizetype n = 0;
    while (n < t.size() && t.at(n) == QLatin1Char('`'))
        ++n;
    // Another backtick after the opening run means an inline code span such as "```a```", which
    // must stay in its paragraph instead of swallowing the lines below as code.
    return !t.mid(n).contains(QLatin1Char('`'));
}

// One list line taken apart. `column` is where the marker starts and decides the nesting;
// `contentColumn` is where the text after the marker starts and decides which following lines
// belong to the item.
struct ListLine {
    qint64 column = 0;
    ScratchpadListKind kind;
    QString content;
    qint64 contentColumn = 0;
};

std::optional<ListLine> listLine(const QString &line)
{
    qsizetype i = 0;
    qint64 column = 0;
    while (i < line.size() && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t'))) {
        // A tab counts as a flat four columns, not as a jump to the next tab stop.
        column += line.at(i) == QLatin1Char('\t') ? 4 : 1;
        ++i;
    }
    const QString r = line.mid(i);
    if (r.isEmpty())
        return std::nullopt;
    ListLine out;
    out.column = column;
    QString content;
    bool bullet = false;
    // A bullet needs a space after it, so "-" alone and "-5" are not list items.
    if ((r.at(0) == QLatin1Char('-') || r.at(0) == QLatin1Char('*') || r.at(0) == QLatin1Char('+')) && r.size() > 1
        && r.at(1) == QLatin1Char(' ')) {
        bullet = true;
        content = r.mid(2);
        out.kind = ScratchpadListKind::bullet();
    } else {
        qsizetype n = 0;
        while (n < r.size() && isScratchpadNumeric(r.at(n)))
            ++n;
        // The limit of nine digits also keeps the number well within the range of the conversion
        // below.
        if (n < 1 || n > 9 || n >= r.size() || (r.at(n) != QLatin1Char('.') && r.at(n) != QLatin1Char(')')))
            return std::nullopt;
        // The marker may end the line, so "1." is an empty item, but "1.5" is text.
        if (n + 1 < r.size() && r.at(n + 1) != QLatin1Char(' '))
            return std::nullopt;
        const QString digits = r.left(n);
        bool plain = true;
        for (QChar c : digits)
            plain = plain && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // Numeric characters other than 0 to 9 are accepted as a marker, but their value is not
        // read and the list starts at 1.
        out.kind = ScratchpadListKind::ordered(plain ? digits.toLongLong() : 1);
        content = r.mid(n + 2);
    }
    // Measured before a check box is cut off, so a box does not push the column out. For "  - [ ]
    // a" it is 2 + (7 - 5) = 4, and a continuation line needs only four spaces.
    out.contentColumn = column + (r.size() - content.size());
    if (bullet) {
        const QString lower = content.toLower();
        // The second form, without a trailing space, is a check item with no text; `mid(4)` then
        // gives an empty string.
        if (content.startsWith(QLatin1String("[ ] ")) || content == QLatin1String("[ ]")) {
            out.kind = ScratchpadListKind::check(false);
            content = content.mid(4);
        } else if (lower.startsWith(QLatin1String("[x] ")) || lower == QLatin1String("[x]")) {
            out.kind = ScratchpadListKind::check(true);
            content = content.mid(4);
        }
    }
    out.content = content;
    return out;
}

// Tells whether a line breaks off the paragraph or list item above it. The untrimmed line is
// needed for the list test, because an empty bullet "- " loses its required space when trimmed.
// Tables and images are not tested, so directly under a paragraph they are read as more of its
// text.
bool startsBlock(const QString &t, const QString &raw)
{
    return heading(t).has_value() || isThematicBreak(t) || t.startsWith(QLatin1Char('>')) || isCodeFence(t)
        || t.startsWith(QLatin1String(":::")) || listLine(raw).has_value();
}

// Splits a row at its unescaped bars. "\|" becomes a plain bar here, before inline parsing, so it
// also works inside code spans: "| a \| b | c |" gives "a | b" and "c".
QStringList tableCells(const QString &line)
{
    QString t = trimmed(line);
    if (t.startsWith(QLatin1Char('|')))
        t.remove(0, 1);
    if (t.endsWith(QLatin1Char('|')) && !t.endsWith(QLatin1String("\\|")))
        t.chop(1);
    QStringList cells;
    QString cell;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('\\') && i + 1 < t.size()) {
            if (t.at(i + 1) == QLatin1Char('|')) {
                cell += QLatin1Char('|');
            } else {
                // Other escapes keep their backslash for the inline parser. Taking both characters
                // at once keeps the second of two backslashes from escaping a bar that follows.
                cell += c;
                cell += t.at(i + 1);
            }
            ++i;
        } else if (c == QLatin1Char('|')) {
            cells.append(trimmed(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.append(trimmed(cell));
    return cells;
}

// Each cell must hold at least one hyphen and nothing but hyphens and colons. Colons are accepted,
// but the alignment they express is not kept.
bool isSeparatorRow(const QString &line)
{
    const QString t = trimmed(line);
    if (!t.contains(QLatin1Char('-')))
        return false;
    const QStringList cells = tableCells(line);
    if (cells.isEmpty())
        return false;
    for (const QString &cell : cells) {
        if (cell.isEmpty() || !cell.contains(QLatin1Char('-')))
            return false;
        for (QChar c : cell) {
            if (c != QLatin1Char('-') && c != QLatin1Char(':'))
                return false;
        }
    }
    return true;
}

// Only a line that is wholly one image with a "qhimg:" address becomes an image block; any other
// image syntax is left to the paragraph rule.
std::optional<ScratchpadBlock> imageLine(const QString &t)
{
    if (!t.startsWith(QLatin1String("![")) || !t.endsWith(QLatin1Char(')')))
        return std::nullopt;
    const qsizetype bracket = t.indexOf(QLatin1String("]("));
    // The first "]" must be the one before the address, so a description containing "]" is
    // refused.
    if (bracket < 0 || t.indexOf(QLatin1Char(']')) != bracket)
        return std::nullopt;
    const QString address = t.mid(bracket + 2, t.size() - 1 - (bracket + 2));
    if (!address.startsWith(QLatin1String("qhimg:")))
        return std::nullopt;
    const QString rest = address.mid(6);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    const QString idText = question < 0 ? rest : rest.left(question);
    const QUuid id = QUuid::fromString(idText);
    // A null result also stands for a failed parse: the all-zero identifier is still well formed.
    static const QString nilText = QUuid().toString(QUuid::WithoutBraces);
    // `QUuid::fromString` also accepts the form in braces, which has 38 characters. The length
    // test leaves only the plain form of 32 digits and 4 hyphens.
    if (idText.size() != 36 || (id.isNull() && idText != nilText))
        return std::nullopt;
    // This size stays for a dimension that is absent or not a number.
    ScratchpadImageRef ref{id, 300, 200};
    if (question >= 0) {
        const QUrlQuery query(rest.mid(question + 1));
        bool haveW = false, haveH = false;
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
            bool ok = false;
            if (key == QLatin1String("w") && !haveW) {
                // Set before the value is parsed, so the first "w" decides even if it is bad:
                // "w=x&w=50" keeps the width of 300. The height works the same way.
                haveW = true;
                const double w = value.toDouble(&ok);
                if (ok)
                    ref.width = w;
            } else if (key == QLatin1String("h") && !haveH) {
                haveH = true;
                const double h = value.toDouble(&ok);
                if (ok)
                    ref.height = h;
            }
        }
    }
    return ScratchpadBlock::imageBlock(ref);
}

// Lines of a paragraph or list item joined: a backslash or two spaces at a line's end are a hard break.
QString joinLines(const QStringList &lines)
{
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming removes the two spaces that mark a break, so the test for them below looks at
        // the untrimmed line. The last line has nothing to break from, and a backslash at its end
        // stays as text.
        QString line = trimmed(lines[i]);
        if (i + 1 < lines.size()) {
            QChar separator(QLatin1Char(' '));
            if (endsWithOddBackslashes(line)) {
                line.chop(1);
                separator = kScratchpadLineSeparator;
            } else if (lines[i].endsWith(QLatin1String("  "))) {
                separator = kScratchpadLineSeparator;
            }
            out += line;
            out += separator;
        } else {
            out += line;
        }
    }
    return out;
}

// Holds the position in the lines for one pass. It keeps a reference to the list, which must
// outlive the parser.
class BlockParser {
public:
    explicit BlockParser(const QStringList &lines) : m_lines(lines) {}

    // Reads blocks until the lines end or, inside a toggle, until the ":::" that closes it. Every
    // branch advances `m_index`, which is what ends the loop.
    ScratchpadBlocks parseBlocks(bool insideToggle)
    {
        ScratchpadBlocks blocks;
        // The marker columns of the open list levels, outermost first. Blank lines do not clear
        // them, so a list goes on across a blank line, while any other block starts the nesting
        // afresh.
        std::vector<qint64> columns;
        while (m_index < m_lines.size()) {
            const QString &raw = m_lines.at(m_index);
            const QString t = trimmed(raw);
            if (t.isEmpty()) {
                ++m_index;
                continue;
            }
            // "* * *" fits both the list rule and the break rule, so the rules that win over a
            // list line are checked first.
            if (const auto item = listLine(raw); item && !startsOtherBlockFirst(t)) {
                blocks.push_back(listItem(*item, columns));
                continue;
            }
            columns.clear();
            if (t == QLatin1String(":::")) {
                ++m_index;
                // Only the call that reads a toggle's children ends here. At the top level a stray
                // closing mark is skipped.
                if (insideToggle)
                    return blocks;
                continue;
            }
            if (t.startsWith(QLatin1String(":::"))) {
                ++m_index;
                QString rest = trimmed(t.mid(3));
                // The word is optional and other words are not refused: ":::note" opens a toggle
                // titled "note".
                if (rest.startsWith(QLatin1String("toggle")))
                    rest.remove(0, 6);
                bool open = false;
                if (rest.startsWith(QLatin1String("{open}"))) {
                    rest.remove(0, 6);
                    open = true;
                }
                const ScratchpadInline title = inlineOf(trimmed(rest));
                // The nested call also consumes the closing mark. If there is none, the toggle
                // takes everything to the end of the text.
                ScratchpadBlocks children = parseBlocks(true);
                blocks.push_back(ScratchpadBlock::toggle(title, open, std::move(children)));
                continue;
            }
            if (isCodeFence(t)) {
                blocks.push_back(codeBlock(t));
                continue;
            }
            if (auto h = heading(t)) {
                ++m_index;
                blocks.push_back(*h);
                continue;
            }
            if (isThematicBreak(t)) {
                ++m_index;
                blocks.push_back(ScratchpadBlock::rule());
                continue;
            }
            if (t.startsWith(QLatin1Char('>'))) {
                blocks.push_back(quote());
                continue;
            }
            if (t.contains(QLatin1Char('|')) && m_index + 1 < m_lines.size() && isSeparatorRow(m_lines.at(m_index + 1))) {
                blocks.push_back(table());
                continue;
            }
            if (auto image = imageLine(t)) {
                ++m_index;
                blocks.push_back(*image);
                continue;
            }
            blocks.push_back(paragraph());
        }
        return blocks;
    }

private:
    // Rules tested before the list-line rule: toggles, fences, headings, breaks and quotes.
    static bool startsOtherBlockFirst(const QString &t)
    {
        return t.startsWith(QLatin1String(":::")) || isCodeFence(t) || heading(t).has_value() || isThematicBreak(t)
            || t.startsWith(QLatin1Char('>'));
    }

    // Collects the lines untouched into a paragraph with a single code run. Words after the
    // opening fence are dropped, and a missing closing fence makes the code run to the end of the
    // text.
    ScratchpadBlock codeBlock(const QString &opening)
    {
        const QChar fenceChar = opening.at(0);
        qsizetype n = 0;
        while (n < opening.size() && opening.at(n) == fenceChar)
            ++n;
        const QString fence = opening.left(n);
        ++m_index;
        QStringList body;
        while (m_index < m_lines.size()) {
            const QString line = m_lines.at(m_index++);
            // The closing fence needs at least as many characters as the opening one, so a block
            // opened with four backticks can hold a line of three.
            if (trimmed(line).startsWith(fence))
                break;
            body.append(line);
        }
        if (body.isEmpty())
            return ScratchpadBlock::paragraph({}, 0);
        return ScratchpadBlock::paragraph({{ScratchpadRun(body.join(kScratchpadLineSeparator), ScratchpadMarks::Code)}}, 0);
    }

    ScratchpadBlock quote()
    {
        QStringList lines;
        while (m_index < m_lines.size()) {
            QString t = trimmed(m_lines.at(m_index));
            if (!t.startsWith(QLatin1Char('>')))
                break;
            // Nested quotes are flattened: "> > a" gives "a" at the same level as "> a".
            while (t.startsWith(QLatin1Char('>'))) {
                t.remove(0, 1);
                if (t.startsWith(QLatin1Char(' ')))
                    t.remove(0, 1);
            }
            lines.append(t);
            ++m_index;
        }
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            // The line separator used for joining is already a hard break, so the backslash that
            // marked it would otherwise remain as text.
            if (endsWithOddBackslashes(lines[i]))
                lines[i].chop(1);
        }
        const auto [indent, rest] = leadingIndent(lines.join(kScratchpadLineSeparator));
        return ScratchpadBlock::quote(inlineOf(rest), indent);
    }

    // Works out the nesting from the columns seen so far, then adds the continuation lines.
    // Markers at columns 0, 2, 4 and 0 get the indents 0, 1, 2 and 0.
    ScratchpadBlock listItem(const ListLine &item, std::vector<qint64> &columns)
    {
        while (!columns.empty() && item.column < columns.back())
            columns.pop_back();
        // One extra column is tolerated as sloppy alignment: after an item at column 0, one at
        // column 1 is its sibling and one at column 2 its child.
        if (columns.empty() || item.column > columns.back() + 1)
            columns.push_back(item.column);
        const qint64 indent = std::min<qint64>(qint64(columns.size()) - 1, 3);
        ++m_index;
        QStringList lines{item.content};
        while (m_index < m_lines.size()) {
            const QString &raw = m_lines.at(m_index);
            const QString t = trimmed(raw);
            if (t.isEmpty() || listLine(raw) || startsBlock(t, raw))
                break;
            qsizetype spaces = 0;
            while (spaces < raw.size() && raw.at(spaces) == QLatin1Char(' '))
                ++spaces;
            // A line with too few leading spaces still belongs to the item when the line before it
            // asked for a hard break.
            if (spaces < item.contentColumn && !endsWithOddBackslashes(lines.last()))
                break;
            lines.append(t);
            ++m_index;
        }
        return ScratchpadBlock::listItem(item.kind, inlineOf(joinLines(lines)), indent);
    }

    ScratchpadBlock table()
    {
        const QStringList header = tableCells(m_lines.at(m_index));
        const qsizetype width = header.size();
        // Skips the header and the separator row, which the caller has already found to be there.
        m_index += 2;
        QList<QStringList> rows{header};
        while (m_index < m_lines.size()) {
            const QString t = trimmed(m_lines.at(m_index));
            if (t.isEmpty() || !t.contains(QLatin1Char('|')))
                break;
            rows.append(tableCells(m_lines.at(m_index)));
            ++m_index;
        }
        ScratchpadTable table;
        for (const QStringList &row : rows) {
            QList<ScratchpadInline> cells;
            // The header sets the width: short rows are filled with empty cells and surplus cells
            // are dropped.
            for (qsizetype c = 0; c < width; ++c)
                cells.append(c < row.size() ? inlineOf(row.at(c)) : ScratchpadInline{});
            table.rows.append(cells);
        }
        return ScratchpadBlock::tableBlock(table);
    }

    ScratchpadBlock paragraph()
    {
        // Takes its first line without testing it, so a line that no rule wanted is still
        // consumed.
        QStringList lines{m_lines.at(m_index++)};
        while (m_index < m_lines.size()) {
            const QString &raw = m_lines.at(m_index);
            const QString t = trimmed(raw);
            if (t.isEmpty())
                break;
            if (allOf(t, QLatin1Char('='))) {
                ++m_index;
                return ScratchpadBlock::heading(1, inlineOf(joinLines(lines)), 0);
            }
            // Must come before the block test, which would take "---" as a thematic break. Under a
            // paragraph, two or more hyphens make the text above a level 2 heading.
            if (t.size() >= 2 && allOf(t, QLatin1Char('-'))) {
                ++m_index;
                return ScratchpadBlock::heading(2, inlineOf(joinLines(lines)), 0);
            }
            if (startsBlock(t, raw))
                break;
            lines.append(raw);
            ++m_index;
        }
        const QString joined = joinLines(lines);
        // This text stands for an empty paragraph, which as a blank line would be lost.
        if (trimmed(joined) == QLatin1String("&nbsp;"))
            return ScratchpadBlock::paragraph({}, 0);
        const auto [indent, rest] = leadingIndent(joined);
        return ScratchpadBlock::paragraph(inlineOf(rest), indent);
    }

    const QStringList &m_lines;
    qsizetype m_index = 0;
};

} // namespace

ScratchpadBlocks rawBlocks(const QStringList &lines)
{
    BlockParser parser(lines);
    return parser.parseBlocks(false);
}

ScratchpadBlocks blocks(const QString &markdown)
{
    QString text = markdown;
    // Without this each line of such a text would keep a carriage return at its end.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return ScratchpadDocument::normalize(rawBlocks(text.split(QLatin1Char('\n'))));
}

} // namespace qh::ScratchpadMarkdownReader
