#include "scratchpad/notes/ScratchpadRtfReader.h"
#include "scratchpad/notes/ScratchpadText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <map>

namespace qh::ScratchpadRtfReader {

namespace {

// What a list level says about its items.
struct ListLevel {
    enum class Format { Ordered, Box, Check, Bullet };
    Format format = Format::Bullet;
    qint64 start = 1;
};

struct CharState {
    qint64 marks = 0;   // bold, italic, underline, strike (code comes from the font)
    int font = -1;
    double size = 12;   // points
    bool monospace = false;
};

struct Run {
    QString text;
    qint64 marks = 0;
    std::optional<QUrl> link;
    double size = 12;
    bool hasFont = false;
};

struct Paragraph {
    QList<Run> runs;
    int list = 0;  // \ls, 0 for none
    int level = 0; // \ilvl
};

bool isMonospaceFont(const QString &name, bool modernFamily)
{
    static const QStringList names = {QStringLiteral("courier"), QStringLiteral("menlo"), QStringLiteral("monaco"),
                                      QStringLiteral("consolas"), QStringLiteral("mono"), QStringLiteral("code")};
    const QString lower = name.toLower();
    return modernFamily || std::any_of(names.cbegin(), names.cend(), [&](const QString &n) { return lower.contains(n); });
}

ListLevel::Format formatFromMarker(const QString &marker)
{
    static const QSet<QString> ordered = {
        QStringLiteral("decimal"), QStringLiteral("lower-alpha"), QStringLiteral("upper-alpha"), QStringLiteral("lower-roman"),
        QStringLiteral("upper-roman"), QStringLiteral("lower-latin"), QStringLiteral("upper-latin"), QStringLiteral("octal"),
        QStringLiteral("lower-hexadecimal"), QStringLiteral("upper-hexadecimal"),
    };
    if (ordered.contains(marker))
        return ListLevel::Format::Ordered;
    if (marker == QLatin1String("box"))
        return ListLevel::Format::Box;
    if (marker == QLatin1String("check"))
        return ListLevel::Format::Check;
    return ListLevel::Format::Bullet;
}

ListLevel::Format formatFromNumbering(int nfc)
{
    // \levelnfc: 0 decimal, 1-4 roman and alphabetic numbering; 23 bullet, 255 none.
    return nfc >= 0 && nfc <= 4 ? ListLevel::Format::Ordered : ListLevel::Format::Bullet;
}

class Parser {
public:
    explicit Parser(const QByteArray &data) : m_data(data) {}

    bool parse()
    {
        if (!m_data.startsWith("{\\rtf"))
            return false;
        parseGroup(0);
        finishParagraph();
        return true;
    }

    QList<Paragraph> paragraphs;
    std::map<int, std::map<int, ListLevel>> listsById; // \listid → levels
    QHash<int, int> overrides;                           // \ls → \listid

private:
    enum class Destination { Text, FontTable, Skip, ListTable, ListOverride, FieldInstruction, FieldResult, ListText, LevelText };

    struct Group {
        CharState chars;
        Destination destination = Destination::Text;
        int ucSkip = 1;
    };

    void finishParagraph()
    {
        if (!m_paragraph.runs.isEmpty() || m_paragraph.list)
            paragraphs.append(m_paragraph);
        // List membership lasts until \pard; the runs start afresh.
        m_paragraph.runs.clear();
    }

    void appendText(const QString &text, const Group &g)
    {
        switch (g.destination) {
        case Destination::Text:
        case Destination::FieldResult:
            break;
        case Destination::FontTable:
            for (QChar c : text) {
                if (c == QLatin1Char(';')) {
                    commitFont();
                    continue;
                }
                m_fontName += c;
            }
            return;
        case Destination::ListText:
            m_listText += text;
            return;
        case Destination::FieldInstruction:
            m_fieldInstruction += text;
            return;
        case Destination::LevelText:
        case Destination::ListTable:
        case Destination::ListOverride:
        case Destination::Skip:
            return;
        }
        Run run;
        run.text = text;
        run.marks = g.chars.marks | (g.chars.monospace ? ScratchpadMarks::Code : 0);
        run.size = g.chars.size;
        run.hasFont = true;
        if (g.destination == Destination::FieldResult)
            run.link = m_fieldLink;
        if (!m_paragraph.runs.isEmpty()) {
            Run &last = m_paragraph.runs.last();
            if (last.marks == run.marks && last.link == run.link && last.size == run.size) {
                last.text += text;
                return;
            }
        }
        m_paragraph.runs.append(run);
    }

    void parseGroup(int depth)
    {
        if (depth > 200)
            return; // malformed nesting: stop descending
        Group group = m_stack.isEmpty() ? Group{} : m_stack.last();
        m_stack.append(group);
        ++m_pos; // '{'
        bool first = true;
        while (m_pos < m_data.size()) {
            const char c = m_data.at(m_pos);
            if (c == '{') {
                parseGroup(depth + 1);
                first = false;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                break;
            }
            if (c == '\\') {
                controlWord(first);
                first = false;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++m_pos;
                continue;
            }
            const qsizetype start = m_pos;
            while (m_pos < m_data.size() && !QByteArrayView("{}\\\r\n").contains(m_data.at(m_pos)))
                ++m_pos;
            appendText(QString::fromLatin1(m_data.mid(start, m_pos - start)), m_stack.last());
            first = false;
        }
        const Group closed = m_stack.takeLast();
        if (closed.destination == Destination::FontTable && !m_fontName.trimmed().isEmpty())
            commitFont();
        if (closed.destination == Destination::FieldInstruction && !m_fieldInstruction.isEmpty()) {
            static const QRegularExpression hyperlink(QStringLiteral("HYPERLINK\\s+\"([^\"]*)\""));
            const auto match = hyperlink.match(m_fieldInstruction);
            m_fieldLink = match.hasMatch() ? std::optional<QUrl>(QUrl(match.captured(1), QUrl::StrictMode)) : std::nullopt;
            m_fieldInstruction.clear();
        }
        if (closed.destination == Destination::ListText && !m_stack.isEmpty())
            appendText(m_listText, m_stack.last());
        if (closed.destination == Destination::ListText)
            m_listText.clear();
    }

    void controlWord(bool firstInGroup)
    {
        ++m_pos; // backslash
        if (m_pos >= m_data.size())
            return;
        Group &g = m_stack.last();
        const char c = m_data.at(m_pos);
        if (!QChar::isLetter(uchar(c))) {
            ++m_pos;
            switch (c) {
            case '\'': {
                const int value = m_data.mid(m_pos, 2).toInt(nullptr, 16);
                m_pos += 2;
                addChar(QChar(value), g);
                break;
            }
            case '*':
                if (g.destination != Destination::ListTable && g.destination != Destination::ListOverride)
                    g.destination = Destination::Skip;
                m_starred = true;
                break;
            case '\\': case '{': case '}':
                addChar(QChar(QLatin1Char(c)), g);
                break;
            case '~':
                addChar(QChar(0x00A0), g);
                break;
            case '\n': case '\r':
                newParagraph();
                break;
            default:
                break;
            }
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && QChar::isLetter(uchar(m_data.at(m_pos))))
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start);
        bool hasParameter = false;
        int parameter = 0;
        const qsizetype numberStart = m_pos;
        if (m_pos < m_data.size() && (m_data.at(m_pos) == '-' || QChar::isDigit(uchar(m_data.at(m_pos))))) {
            ++m_pos;
            while (m_pos < m_data.size() && QChar::isDigit(uchar(m_data.at(m_pos))))
                ++m_pos;
            parameter = m_data.mid(numberStart, m_pos - numberStart).toInt(&hasParameter);
        }
        if (m_pos < m_data.size() && m_data.at(m_pos) == ' ')
            ++m_pos;
        apply(word, hasParameter, parameter, firstInGroup);
    }

    void addChar(QChar c, Group &g)
    {
        appendText(QString(c), g);
    }

    void commitFont()
    {
        if (m_fontNumber >= 0)
            m_monospaceFonts.insert(m_fontNumber, isMonospaceFont(m_fontName.trimmed(), m_fontModern));
        m_fontName.clear();
    }

    void newParagraph()
    {
        if (m_stack.last().destination == Destination::Text || m_stack.last().destination == Destination::FieldResult)
            finishParagraph();
    }

    void apply(const QByteArray &word, bool hasParameter, int parameter, bool firstInGroup)
    {
        Group &g = m_stack.last();
        const bool on = !hasParameter || parameter != 0;
        const bool starred = std::exchange(m_starred, false);
        if (word == "fonttbl") {
            g.destination = Destination::FontTable;
        } else if (word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict" || word == "header"
                   || word == "footer" || word == "object" || (starred && word != "fldinst" && word != "listtable"
                                                                && word != "listoverridetable" && word != "levelmarker")) {
            if (g.destination != Destination::ListTable)
                g.destination = Destination::Skip;
        } else if (word == "listtable") {
            g.destination = Destination::ListTable;
        } else if (word == "listoverridetable") {
            g.destination = Destination::ListOverride;
        } else if (word == "fldinst") {
            g.destination = Destination::FieldInstruction;
        } else if (word == "fldrslt") {
            g.destination = Destination::FieldResult;
        } else if (word == "listtext") {
            g.destination = Destination::ListText;
        } else if (word == "leveltext" || word == "levelnumbers") {
            g.destination = Destination::Skip;
        } else if (g.destination == Destination::FontTable) {
            if (word == "f") {
                m_fontNumber = parameter;
                m_fontModern = false;
            } else if (word == "fmodern") {
                m_fontModern = true;
            }
        } else if (g.destination == Destination::ListTable) {
            if (word == "list")
                m_levels.clear();
            else if (word == "listlevel")
                m_levels.push_back({});
            else if (word == "levelnfc" && !m_levels.empty())
                m_levels.back().format = formatFromNumbering(parameter);
            else if (word == "levelstartat" && !m_levels.empty())
                m_levels.back().start = parameter;
            else if (word == "levelmarker" && !m_levels.empty())
                m_levels.back().format = formatFromMarker(readMarker());
            else if (word == "listid") {
                auto &levels = listsById[parameter];
                for (size_t i = 0; i < m_levels.size(); ++i)
                    levels[int(i)] = m_levels[i];
            }
        } else if (g.destination == Destination::ListOverride) {
            if (word == "listid")
                m_overrideList = parameter;
            else if (word == "ls")
                overrides.insert(parameter, m_overrideList);
        } else if (g.destination == Destination::Text || g.destination == Destination::FieldResult || g.destination == Destination::ListText) {
            if (word == "par" || word == "sect") {
                newParagraph();
            } else if (word == "pard") {
                m_paragraph.list = 0;
                m_paragraph.level = 0;
            } else if (word == "ls") {
                m_paragraph.list = parameter;
            } else if (word == "ilvl") {
                m_paragraph.level = parameter;
            } else if (word == "line") {
                addChar(kScratchpadLineSeparator, g);
            } else if (word == "tab") {
                addChar(QLatin1Char('\t'), g);
            } else if (word == "u") {
                addChar(QChar(ushort(qint16(parameter))), g);
                m_pos = skipFallback(m_pos, g.ucSkip);
            } else if (word == "uc") {
                g.ucSkip = parameter;
            } else if (word == "plain") {
                g.chars = CharState{};
            } else if (word == "b") {
                setMark(g, ScratchpadMarks::Bold, on);
            } else if (word == "i") {
                setMark(g, ScratchpadMarks::Italic, on);
            } else if (word == "ul") {
                setMark(g, ScratchpadMarks::Underline, on);
            } else if (word == "ulnone") {
                setMark(g, ScratchpadMarks::Underline, false);
            } else if (word == "strike") {
                setMark(g, ScratchpadMarks::Strikethrough, on);
            } else if (word == "fs") {
                g.chars.size = parameter / 2.0;
            } else if (word == "f") {
                g.chars.font = parameter;
                g.chars.monospace = m_monospaceFonts.value(parameter, false);
            } else if (word == "bullet") {
                addChar(QChar(0x2022), g);
            } else if (word == "emdash") {
                addChar(QChar(0x2014), g);
            } else if (word == "endash") {
                addChar(QChar(0x2013), g);
            }
        }
        Q_UNUSED(firstInGroup);
    }

    static void setMark(Group &g, qint64 mark, bool on)
    {
        if (on)
            g.chars.marks |= mark;
        else
            g.chars.marks &= ~mark;
    }

    // The text of a \levelmarker group: "\{decimal\}." gives "decimal".
    QString readMarker()
    {
        const QString marker = QString::fromLatin1(m_data.mid(m_pos, 64));
        static const QRegularExpression name(QStringLiteral("\\\\\\{([a-z-]+)\\\\\\}"));
        const auto match = name.match(marker);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    qsizetype skipFallback(qsizetype pos, int count) const
    {
        for (int i = 0; i < count && pos < m_data.size(); ++i) {
            if (m_data.at(pos) == '\\' && pos + 1 < m_data.size() && m_data.at(pos + 1) == '\'')
                pos += 4;
            else if (m_data.at(pos) == '{' || m_data.at(pos) == '}')
                break;
            else
                ++pos;
        }
        return pos;
    }

    const QByteArray &m_data;
    qsizetype m_pos = 0;
    QList<Group> m_stack;
    Paragraph m_paragraph;
    QHash<int, bool> m_monospaceFonts;
    int m_fontNumber = -1;
    bool m_fontModern = false;
    QString m_fontName;
    QString m_fieldInstruction;
    std::optional<QUrl> m_fieldLink;
    QString m_listText;
    std::vector<ListLevel> m_levels;
    int m_overrideList = 0;
    bool m_starred = false;
};

} // namespace

std::optional<ScratchpadBlocks> blocks(const QByteArray &rtf)
{
    if (rtf.isEmpty() || rtf.size() > maximumBytes)
        return std::nullopt;
    Parser parser(rtf);
    if (!parser.parse() || parser.paragraphs.isEmpty())
        return std::nullopt;

    std::map<double, qsizetype> tally;
    for (const Paragraph &p : std::as_const(parser.paragraphs)) {
        for (const Run &r : p.runs)
            tally[r.size] += r.text.size();
    }
    double body = 0;
    qsizetype best = -1;
    for (const auto &[size, count] : tally) {
        if (count > best) {
            best = count;
            body = size;
        }
    }

    static const QSet<QString> schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    static const QRegularExpression marker(QStringLiteral("^\\t?[^\\t]{0,8}\\t"));
    ScratchpadBlocks out;
    for (const Paragraph &p : std::as_const(parser.paragraphs)) {
        QList<ScratchpadRun> runs;
        for (const Run &r : p.runs) {
            std::optional<QUrl> link;
            if (r.link && r.link->isValid() && schemes.contains(r.link->scheme().toLower()))
                link = r.link;
            QString text = r.text;
            text.replace(QChar(0x00A0), QLatin1Char(' '));
            runs.append(ScratchpadRun(text, r.marks, link));
        }
        runs = ScratchpadRun::coalesced(runs);
        const int listId = p.list ? parser.overrides.value(p.list, 0) : 0;
        if (p.list && parser.listsById.count(listId)) {
            if (!runs.isEmpty())
                runs.first().text.remove(marker);
            runs = ScratchpadRun::coalesced(runs);
            const auto &levels = parser.listsById.at(listId);
            const auto level = levels.count(p.level) ? levels.at(p.level) : ListLevel{};
            ScratchpadListKind kind = ScratchpadListKind::bullet();
            switch (level.format) {
            case ListLevel::Format::Ordered: kind = ScratchpadListKind::ordered(std::max<qint64>(level.start, 1)); break;
            case ListLevel::Format::Box: kind = ScratchpadListKind::check(false); break;
            case ListLevel::Format::Check: kind = ScratchpadListKind::check(true); break;
            case ListLevel::Format::Bullet: break;
            }
            if (runs.isEmpty())
                continue;
            out.push_back(ScratchpadBlock::listItem(kind, {runs}, std::min(p.level, 3)));
            continue;
        }
        QString text;
        for (const ScratchpadRun &r : std::as_const(runs))
            text += r.text;
        if (scratchpadTrimmedHorizontally(text).isEmpty())
            continue;
        const double size = p.runs.isEmpty() ? body : p.runs.first().size;
        if (body > 0 && size >= 1.25 * body && text.size() <= 120) {
            const qint64 headingLevel = size >= 1.7 * body ? 1 : size >= 1.4 * body ? 2 : 3;
            for (ScratchpadRun &r : runs)
                r.marks &= ~ScratchpadMarks::Bold;
            out.push_back(ScratchpadBlock::heading(headingLevel, {ScratchpadRun::coalesced(runs)}, 0));
        } else {
            out.push_back(ScratchpadBlock::paragraph({runs}, 0));
        }
    }
    ScratchpadBlocks normalized = ScratchpadDocument::normalize(out);
    if (out.empty())
        return std::nullopt;
    return normalized;
}

} // namespace qh::ScratchpadRtfReader
