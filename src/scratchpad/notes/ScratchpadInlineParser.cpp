/*
 * Parses inline Markdown, with some HTML tags and character references, into styled runs of text
 * in two passes. The scanner walks the text once and produces a flat list of finished runs and
 * still undecided emphasis markers. The resolver then pairs those markers, adds their marks to the
 * runs between them and turns leftovers into plain text, and adjoining runs are finally coalesced.
 * Link text goes through a nested scanner whose items join the same list, so markers can also pair
 * across a link's edge. The items own their strings; only the scanner depends on the source text
 * staying alive.
 */
#include "scratchpad/notes/ScratchpadMarkdown.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <memory>
#include <variant>
#include <vector>

namespace qh::ScratchpadInlineParser {

namespace {

// Characters are grapheme clusters: CR LF is one, so is a letter with its combining marks. They
// are views into the text being parsed, which outlives the scan.
using Character = QStringView;
using Characters = std::vector<Character>;

// Splits the text into clusters. Below U+0300 there are no combining marks or surrogates, so
// without a carriage return every code unit is a cluster by itself and the slower boundary finder
// can be skipped.
Characters charactersOf(const QString &text)
{
    Characters out;
    out.reserve(size_t(text.size()));
    bool simple = true;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x300 || u == '\r') {
            simple = false;
            break;
        }
    }
    const QStringView view(text);
    if (simple) {
        for (qsizetype i = 0; i < view.size(); ++i)
            out.push_back(view.mid(i, 1));
        return out;
    }
    // The finder also reports the end of the text as a boundary, so the last cluster is added
    // inside the loop.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.push_back(view.mid(start, end - start));
        start = end;
    }
    return out;
}

// Joins a surrogate pair into one code point, so characters outside the basic plane are classified
// correctly. Combining marks later in the cluster are ignored, and an empty view gives 0.
char32_t firstScalar(Character c)
{
    if (c.isEmpty())
        return 0;
    if (c.at(0).isHighSurrogate() && c.size() > 1)
        return QChar::surrogateToUcs4(c.at(0), c.at(1));
    return c.at(0).unicode();
}

// A null pointer stands for the edge of the text and counts as white space, which lets a marker
// open at the very start or close at the very end.
bool isWhitespace(const Character *c)
{
    if (!c)
        return true;
    const char32_t s = firstScalar(*c);
    return s == 0x2028 || QChar::isSpace(s);
}

// Symbols count too, because characters such as $, ^, + and ~ are symbols rather than punctuation
// in Unicode. Both the flanking rules and backslash escapes rely on this. The edge of the text is
// not punctuation.
bool isPunctuation(const Character *c)
{
    if (!c)
        return false;
    switch (QChar::category(firstScalar(*c))) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// A letter with a combining mark is one cluster of several units and so is not ASCII, while CR LF
// is admitted explicitly.
bool isAscii(Character c)
{
    if (c == u"\r\n")
        return true;
    return c.size() == 1 && c.at(0).unicode() < 0x80;
}

// A run of equal marker characters waiting to be paired. The marks and link are those in force
// where it stood, so any characters left over can become text in the same style as their
// surroundings.
struct Delimiter {
    QChar character;
    // Characters not yet used by a pairing; falls as pairs are made, and zero means that nothing
    // is left to show.
    qint64 count = 0;
    // Length as typed. It stays fixed because the multiple-of-three rule looks at the whole run,
    // not at what remains.
    qint64 originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
    qint64 baseMarks = 0;
    std::optional<QUrl> link;
};

using Item = std::variant<ScratchpadRun, std::shared_ptr<Delimiter>>;
using Items = std::vector<Item>;

// What was read between angle brackets. The marks matter only for an opening tag and the url only
// for an autolink.
struct Tag {
    enum class Kind { Open, Autolink, Close, LineBreak, Ignored };
    Kind kind = Kind::Ignored;
    qint64 marks = 0;
    QUrl url;
};

// Expects a lower-case name without a slash. The flag tells the caller whether the name is known,
// since an unknown one returns 0 marks.
qint64 tagMarks(const QString &name, bool *found)
{
    static const QHash<QString, qint64> table = {
        {QStringLiteral("b"), ScratchpadMarks::Bold},          {QStringLiteral("strong"), ScratchpadMarks::Bold},
        {QStringLiteral("i"), ScratchpadMarks::Italic},        {QStringLiteral("em"), ScratchpadMarks::Italic},
        {QStringLiteral("u"), ScratchpadMarks::Underline},     {QStringLiteral("ins"), ScratchpadMarks::Underline},
        {QStringLiteral("s"), ScratchpadMarks::Strikethrough}, {QStringLiteral("del"), ScratchpadMarks::Strikethrough},
        {QStringLiteral("strike"), ScratchpadMarks::Strikethrough}, {QStringLiteral("code"), ScratchpadMarks::Code},
    };
    const auto it = table.constFind(name);
    *found = it != table.constEnd();
    return *found ? *it : 0;
}

// Decides whether a marker run leans on the text after it (left, may open) or before it (right,
// may close). In "foo *bar*" the first asterisk has a space before and a letter after, so it is
// only left-flanking; the last is only right-flanking. In "a*b" the marker is both.
std::pair<bool, bool> flanking(const Character *before, const Character *after)
{
    const bool left = !isWhitespace(after) && (!isPunctuation(after) || isWhitespace(before) || isPunctuation(before));
    const bool right = !isWhitespace(before) && (!isPunctuation(before) || isWhitespace(after) || isPunctuation(after));
    return {left, right};
}

// Reads the number of a character reference. One leading sign is accepted, but a minus only before
// zero: "+65" gives 65, "-0" gives 0 and "-5" gives none.
std::optional<char32_t> parseScalar(QString digits, int base)
{
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.front() == QLatin1Char('-');
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Digits only: Qt's own parsing would also take white space around them and a "0x".
    for (QChar c : std::as_const(digits)) {
        const bool digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (base == 16 && ((c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))));
        if (!digit)
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, base);
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    if (negative && value != 0)
        return std::nullopt;
    // Surrogate values and anything past U+10FFFF are not characters, so they are refused before
    // the conversion to UTF-32 text.
    if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return char32_t(value);
}

// Holds the clusters and one cursor that the helper methods share. A helper moves the cursor past
// what it consumed only when it succeeds; on failure it leaves the cursor alone, so the main loop
// can take the character literally. The cursor is not rewound, so an instance serves for one scan.
class Scanner {
public:
    explicit Scanner(Characters characters) : m_c(std::move(characters)) {}

    // Plain characters gather in the pending text until something needs a separate item. The given
    // marks and link apply to everything found here, and HTML tags add marks on top of them.
    Items items(qint64 baseMarks, const std::optional<QUrl> &link)
    {
        Items items;
        QString pending;
        qint64 marks = baseMarks;
        std::vector<qint64> saved;
        // Closes the pending text with the marks now in force, so it has to run before the marks
        // change and before any other item is appended.
        auto flush = [&] {
            if (!pending.isEmpty()) {
                items.emplace_back(ScratchpadRun(pending, marks, link));
                pending.clear();
            }
        };
        while (m_pos < size()) {
            const Character c = m_c[m_pos];
            if (c == QLatin1String("\\")) {
                // A backslash hides only ASCII punctuation: "\*" gives a plain asterisk, while
                // "\a" and a backslash at the end of the text stay as typed.
                if (m_pos + 1 < size() && isAscii(m_c[m_pos + 1]) && isPunctuation(&m_c[m_pos + 1])) {
                    pending += m_c[m_pos + 1];
                    m_pos += 2;
                } else {
                    pending += c;
                    ++m_pos;
                }
            } else if (c == QLatin1String("`")) {
                if (const auto code = codeSpan()) {
                    flush();
                    items.emplace_back(ScratchpadRun(*code, marks | ScratchpadMarks::Code, link));
                } else {
                    // Without a closing run the whole run becomes text. Stepping one backtick at a
                    // time would let a shorter tail start a span: in "```a``" the last two of the
                    // three would match the closing pair.
                    while (m_pos < size() && m_c[m_pos] == QLatin1String("`")) {
                        pending += m_c[m_pos];
                        ++m_pos;
                    }
                }
            } else if (c == QLatin1String("*") || c == QLatin1String("_") || c == QLatin1String("~") || c == QLatin1String("+")) {
                qsizetype n = 0;
                while (m_pos + n < size() && m_c[m_pos + n] == c)
                    ++n;
                // A single tilde or plus is ordinary text, so "1 + 2" needs no delimiter;
                // underline and strike-through take at least two.
                if ((c == QLatin1String("~") || c == QLatin1String("+")) && n == 1) {
                    pending += c;
                    ++m_pos;
                    continue;
                }
                const Character *before = m_pos > 0 ? &m_c[m_pos - 1] : nullptr;
                const Character *after = m_pos + n < size() ? &m_c[m_pos + n] : nullptr;
                const auto [left, right] = flanking(before, after);
                auto d = std::make_shared<Delimiter>();
                d->character = c.at(0);
                d->count = d->originalCount = n;
                // Underscores inside a word do nothing: in "snake_case" the marker leans both ways
                // and has a letter on each side, so it may neither open nor close. Asterisks have
                // no such limit.
                if (c == QLatin1String("_")) {
                    d->canOpen = left && (!right || isPunctuation(before));
                    d->canClose = right && (!left || isPunctuation(after));
                } else {
                    d->canOpen = left;
                    d->canClose = right;
                }
                d->baseMarks = marks;
                d->link = link;
                // The text before the marker must enter the list first, because the resolver
                // treats list order as text order.
                flush();
                items.emplace_back(d);
                m_pos += n;
            } else if (c == QLatin1String("[")) {
                if (auto linked = this->link(false, marks)) {
                    flush();
                    for (auto &item : *linked)
                        items.push_back(std::move(item));
                } else {
                    pending += c;
                    ++m_pos;
                }
            } else if (c == QLatin1String("!") && m_pos + 1 < size() && m_c[m_pos + 1] == QLatin1String("[")) {
                // An image in the text is kept as its alternative text, linked to the image's
                // address.
                if (auto linked = this->link(true, marks)) {
                    flush();
                    for (auto &item : *linked)
                        items.push_back(std::move(item));
                } else {
                    pending += c;
                    ++m_pos;
                }
            } else if (c == QLatin1String("<")) {
                const auto found = tag();
                if (!found) {
                    pending += c;
                    ++m_pos;
                    continue;
                }
                switch (found->kind) {
                case Tag::Kind::Autolink:
                    flush();
                    // The visible text is the encoded address itself, including a mailto prefix.
                    // It keeps the surrounding marks but uses its own link instead of the
                    // inherited one.
                    items.emplace_back(ScratchpadRun(found->url.toString(QUrl::FullyEncoded), marks, found->url));
                    break;
                case Tag::Kind::Open:
                    flush();
                    // Remembers the marks from before the tag, so closing it restores them
                    // exactly, even when the tag added a mark that was already on.
                    saved.push_back(marks);
                    marks |= found->marks;
                    break;
                case Tag::Kind::Close:
                    // A closing tag undoes the latest opening tag, whatever its name. With nothing
                    // left to undo, the marks fall back to those the scan started with.
                    flush();
                    if (saved.empty()) {
                        marks = baseMarks;
                    } else {
                        marks = saved.back();
                        saved.pop_back();
                    }
                    break;
                case Tag::Kind::LineBreak:
                    // The separator joins the pending text without a flush, since it does not
                    // change the style.
                    pending += kScratchpadLineSeparator;
                    break;
                case Tag::Kind::Ignored:
                    // The cursor is already past the tag, so an unrecognized tag disappears and
                    // the text around it stays.
                    break;
                }
            } else if (c == QLatin1String("&")) {
                if (const auto text = characterReference()) {
                    // Decoded characters go straight to the pending text and are not scanned
                    // again, so "&#42;" gives an asterisk that cannot start emphasis.
                    pending += *text;
                } else {
                    pending += c;
                    ++m_pos;
                }
            } else {
                pending += c;
                ++m_pos;
            }
        }
        flush();
        return items;
    }

private:
    qsizetype size() const { return qsizetype(m_c.size()); }

    // The first character equal to `c` in [from, to), or -1.
    qsizetype find(QStringView c, qsizetype from, qsizetype to) const
    {
        for (qsizetype i = from; i < to; ++i) {
            if (m_c[i] == c)
                return i;
        }
        return -1;
    }

    QString text(qsizetype from, qsizetype to) const
    {
        QString out;
        for (qsizetype k = from; k < to; ++k)
            out += m_c[k];
        return out;
    }

    qsizetype backtickRun(qsizetype at) const
    {
        qsizetype n = 0;
        while (at + n < size() && m_c[at + n] == QLatin1String("`"))
            ++n;
        return n;
    }

    // Where the next run of exactly `n` backticks at or after `from` starts; other runs are
    // skipped whole.
    qsizetype closingRun(qsizetype from, qsizetype n) const
    {
        // For n = 1 in "a``b`" the pair is skipped as a unit and the last backtick is returned.
        qsizetype i = from;
        while (i < size()) {
            if (m_c[i] != QLatin1String("`")) {
                ++i;
                continue;
            }
            const qsizetype run = backtickRun(i);
            if (run == n)
                return i;
            i += run;
        }
        return -1;
    }

    // The content is taken literally, so escapes, tags and markers inside it have no effect.
    std::optional<QString> codeSpan()
    {
        const qsizetype n = backtickRun(m_pos);
        const qsizetype close = closingRun(m_pos + n, n);
        if (close < 0)
            return std::nullopt;
        QString text;
        for (qsizetype k = m_pos + n; k < close; ++k)
            text += m_c[k];
        // One space is dropped at each end when both are there and the content is not all spaces.
        // This lets a span begin or end with a backtick: "` `` `" yields two backticks.
        if (close - (m_pos + n) >= 2 && m_c[m_pos + n] == QLatin1String(" ") && m_c[close - 1] == QLatin1String(" ")) {
            bool nonSpace = false;
            for (qsizetype k = m_pos + n; k < close; ++k)
                nonSpace = nonSpace || m_c[k] != QLatin1String(" ");
            if (nonSpace)
                text = text.mid(1, text.size() - 2);
        }
        m_pos = close + n;
        return text;
    }

    // Reads "[text](destination)", or the form with a leading "!" for an image, from the cursor.
    // It returns the items of the bracketed text, each carrying the link, and none if the syntax
    // is incomplete. Empty link text gives an empty list, which still counts as success and
    // removes the markup.
    std::optional<Items> link(bool isImage, qint64 marks)
    {
        const qsizetype textStart = m_pos + (isImage ? 2 : 1);
        qsizetype i = textStart;
        int depth = 1;
        qsizetype close = -1;
        while (i < size()) {
            const Character c = m_c[i];
            // Skips the escaped character too, so "\]" does not close the text. This may step past
            // the end, which simply ends the loop.
            if (c == QLatin1String("\\")) {
                i += 2;
                continue;
            }
            // Brackets inside a code span do not count. An unclosed backtick run is skipped on its
            // own.
            if (c == QLatin1String("`")) {
                const qsizetype n = backtickRun(i);
                const qsizetype found = closingRun(i + n, n);
                i = found >= 0 ? found + n : i + n;
                continue;
            }
            // Counts nested brackets: in "[a [b] c](u)" the depth goes 1, 2, 1, 0, so the last
            // bracket closes the text.
            if (c == QLatin1String("["))
                ++depth;
            else if (c == QLatin1String("]") && --depth == 0) {
                close = i;
                break;
            }
            ++i;
        }
        if (close < 0 || close + 1 >= size() || m_c[close + 1] != QLatin1String("("))
            return std::nullopt;
        const qsizetype destStart = close + 2;
        qsizetype j = destStart;
        int parens = 0;
        while (j < size()) {
            const Character c = m_c[j];
            // White space ends the destination. As a closing parenthesis must come next, a
            // destination followed by a title is not accepted as a link.
            if (c == QLatin1String(" ") || c == QLatin1String("\n"))
                break;
            // Balanced parentheses belong to the destination, so "[x](a_(b))" points to "a_(b)".
            if (c == QLatin1String("("))
                ++parens;
            else if (c == QLatin1String(")")) {
                if (parens == 0)
                    break;
                --parens;
            }
            ++j;
        }
        if (j >= size() || m_c[j] != QLatin1String(")"))
            return std::nullopt;
        QString destination;
        for (qsizetype k = destStart; k < j; ++k)
            destination += m_c[k];
        if (destination.size() >= 2 && destination.startsWith(QLatin1Char('<')) && destination.endsWith(QLatin1Char('>')))
            destination = destination.mid(1, destination.size() - 2);
        // An empty or invalid destination leaves the url unset: the brackets still vanish and the
        // text stays, without a link.
        std::optional<QUrl> url;
        const QUrl parsed(destination, QUrl::StrictMode);
        if (parsed.isValid() && !destination.isEmpty())
            url = parsed;
        Characters inner(m_c.begin() + textStart, m_c.begin() + close);
        m_pos = j + 1;
        // With no alternative text to show, the destination serves as the text.
        if (isImage && inner.empty()) {
            Items items;
            items.emplace_back(ScratchpadRun(destination, marks, url));
            return items;
        }
        Scanner nested(std::move(inner));
        // The nested scan starts from the current marks and the new link, so emphasis, code and
        // tags also work inside link text.
        return nested.items(marks, url);
    }

    // Reads the tag or autolink at the cursor. None means that the "<" is ordinary text.
    std::optional<Tag> tag()
    {
        const qsizetype close = find(u">", m_pos + 1, size());
        if (close < 0)
            return std::nullopt;
        const QString inner = text(m_pos + 1, close);
        // Another "<" before the closing bracket shows that this one was not a tag: in "a < b <b>"
        // the first stays text and the second is still recognized. The length limit keeps a stray
        // "<" from swallowing a long stretch.
        if (inner.isEmpty() || inner.contains(QLatin1Char('<')) || close - m_pos - 1 > 399)
            return std::nullopt;
        const QString lower = inner.toLower();
        if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
            || lower.startsWith(QLatin1String("mailto:"))) {
            // Built from the text as typed, because the lower-case copy would change the case of
            // the path.
            const QUrl url(inner, QUrl::StrictMode);
            if (!url.isValid())
                return std::nullopt;
            m_pos = close + 1;
            return Tag{Tag::Kind::Autolink, 0, url};
        }
        // Only the first word counts, so attributes are ignored. It must start with a letter or a
        // slash, which keeps "< 3 >" as text.
        const QString name = lower.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
        if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == QLatin1Char('/')))
            return std::nullopt;
        // From here on the tag is consumed, whether or not its name is known.
        m_pos = close + 1;
        if (name == QLatin1String("br") || name == QLatin1String("br/"))
            return Tag{Tag::Kind::LineBreak, 0, {}};
        bool found = false;
        if (name.startsWith(QLatin1Char('/'))) {
            tagMarks(name.mid(1), &found);
            return Tag{found ? Tag::Kind::Close : Tag::Kind::Ignored, 0, {}};
        }
        const qint64 marks = tagMarks(name, &found);
        return Tag{found ? Tag::Kind::Open : Tag::Kind::Ignored, marks, {}};
    }

    // Decodes a named, decimal or "#x" hexadecimal reference. Names are case-sensitive, and an
    // unknown one stays in the text as typed.
    std::optional<QString> characterReference()
    {
        // The semicolon must lie within the next 11 characters, so a name has at most 10 and an
        // ordinary ampersand costs only a short search.
        const qsizetype semicolon = find(u";", m_pos + 1, std::min(size(), m_pos + 12));
        if (semicolon < 0)
            return std::nullopt;
        const QString name = text(m_pos + 1, semicolon);
        static const QHash<QString, QString> named = {
            {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
            {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
            {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0x00A0))},
            {QStringLiteral("emsp"), QString(QChar(0x2003))}, {QStringLiteral("ensp"), QString(QChar(0x2002))},
        };
        std::optional<QString> text;
        if (const auto it = named.constFind(name); it != named.constEnd()) {
            text = *it;
        } else if (name.startsWith(QLatin1String("#x"))) {
            if (const auto s = parseScalar(name.mid(2), 16))
                text = QString::fromUcs4(&*s, 1);
        } else if (name.startsWith(QLatin1Char('#'))) {
            if (const auto s = parseScalar(name.mid(1), 10))
                text = QString::fromUcs4(&*s, 1);
        }
        if (text)
            m_pos = semicolon + 1;
        return text;
    }

    // Views into the source text; a nested scanner gets its own copy of the views, not of the
    // characters.
    Characters m_c;
    // Index in clusters, not in UTF-16 units.
    qsizetype m_pos = 0;
};

// Pairs closers with openers, going left to right and searching back from each closer for the
// nearest opener that fits. Entries are changed in place and not removed, so the indexes stay
// valid throughout.
QList<ScratchpadRun> resolve(Items &items)
{
    const qsizetype n = qsizetype(items.size());
    qsizetype i = 0;
    while (i < n) {
        auto *closerPtr = std::get_if<std::shared_ptr<Delimiter>>(&items[i]);
        if (!closerPtr || !(*closerPtr)->canClose || (*closerPtr)->count <= 0 || i == 0) {
            ++i;
            continue;
        }
        // The pointer is shared with the list, so lowering the count here is seen by later
        // searches and by the final pass.
        const std::shared_ptr<Delimiter> closer = *closerPtr;
        bool matched = false;
        for (qsizetype j = i - 1; j >= 0; --j) {
            auto *openerPtr = std::get_if<std::shared_ptr<Delimiter>>(&items[j]);
            if (!openerPtr)
                continue;
            const std::shared_ptr<Delimiter> opener = *openerPtr;
            if (opener->character != closer->character || !opener->canOpen || opener->count < 1)
                continue;
            qint64 used = 0;
            qint64 mark = 0;
            if (closer->character == QLatin1Char('~') || closer->character == QLatin1Char('+')) {
                // Tildes and pluses are used in twos, so a run with only one left cannot pair.
                if (opener->count < 2 || closer->count < 2)
                    continue;
                used = 2;
                mark = closer->character == QLatin1Char('~') ? ScratchpadMarks::Strikethrough : ScratchpadMarks::Underline;
            } else {
                // If either run could both open and close, lengths adding up to a multiple of
                // three do not pair unless both are multiples of three. In "*foo**bar*" this stops
                // the single asterisks from pairing with the double one (1 + 2 = 3), so they pair
                // with each other and the middle two stay as text in italics.
                if ((opener->canClose || closer->canOpen) && (opener->originalCount + closer->originalCount) % 3 == 0
                    && !(opener->originalCount % 3 == 0 && closer->originalCount % 3 == 0))
                    continue;
                // Takes two characters for bold when both sides have them, otherwise one for
                // italic. "***a***" pairs two on the first round and one on the next, giving bold
                // and italic.
                used = opener->count == 1 ? 1 : (closer->count > 1 ? 2 : 1);
                mark = used == 1 ? ScratchpadMarks::Italic : ScratchpadMarks::Bold;
            }
            for (qsizetype k = j + 1; k < i; ++k) {
                if (auto *run = std::get_if<ScratchpadRun>(&items[k])) {
                    // Marks are added rather than set, so nested emphasis and marks from tags
                    // build up.
                    run->marks |= mark;
                } else {
                    const std::shared_ptr<Delimiter> d = std::get<std::shared_ptr<Delimiter>>(items[k]);
                    // A marker caught inside a finished pair becomes text, which keeps later
                    // closers from pairing across this pair's edge.
                    if (d->count > 0)
                        items[k] = ScratchpadRun(QString(d->count, d->character), d->baseMarks | mark, d->link);
                }
            }
            opener->count -= used;
            closer->count -= used;
            matched = true;
            break;
        }
        // A closer with characters left stays current and looks for another opener. Each match
        // lowers its count, so this ends. An unmatched closer is passed over but may still open
        // for a later one.
        if (!matched || closer->count == 0)
            ++i;
    }
    // Markers that found no partner appear as the characters typed; those used up leave nothing.
    QList<ScratchpadRun> runs;
    for (const Item &item : items) {
        if (const auto *run = std::get_if<ScratchpadRun>(&item)) {
            runs.append(*run);
        } else {
            const auto &d = std::get<std::shared_ptr<Delimiter>>(item);
            if (d->count >= 1)
                runs.append(ScratchpadRun(QString(d->count, d->character), d->baseMarks, d->link));
        }
    }
    return runs;
}

} // namespace

// Starts with no marks and no link. The parameter outlives the scanner, as its cluster views
// require.
QList<ScratchpadRun> runs(const QString &text)
{
    Scanner scanner(charactersOf(text));
    Items items = scanner.items(0, std::nullopt);
    return ScratchpadRun::coalesced(resolve(items));
}

} // namespace qh::ScratchpadInlineParser
