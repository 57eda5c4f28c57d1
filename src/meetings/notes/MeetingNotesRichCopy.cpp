/*
 * Turns the notes' Markdown into HTML and RTF, line by line, and puts both on the clipboard beside
 * the plain text. copyMarkdownAsRichText() calls mimeData(), which runs the two converters over
 * the same string independently; nothing is kept between calls. Both replace task boxes through
 * withBallotBoxes() and then resolve the bold marks, RTF through boldRuns() and HTML through a
 * search of its own, so a change to the inline syntax has to be made on both sides.
 */
#include "meetings/notes/MeetingNotesRichCopy.h"

#include <QClipboard>
#include <QMimeData>
#include <QStringList>

namespace qh::meetingrichcopy {

namespace {

enum class ListState { None, TopLevel, Nested };

// Only a box at the very start of the string counts, so callers strip "- " or "  - " first. Four
// characters become two: "[x] Call" turns into U+2611, a space and "Call".
QString withBallotBoxes(QString text)
{
    if (text.startsWith(QLatin1String("[x] ")))
        text.replace(0, 4, QStringLiteral("\u2611 "));
    if (text.startsWith(QLatin1String("[ ] ")))
        text.replace(0, 4, QStringLiteral("\u2610 "));
    return text;
}

// Splits a line into runs, bold or not, by pairs of "**"; an unpaired "**" stays as written.
struct Run {
    QString text;
    bool bold = false;
};

// "a **b** c" gives the runs "a ", bold "b" and " c". In "a ** b" no closing pair is found, so the
// loop ends and the whole rest goes out as one plain run, asterisks included.
QList<Run> boldRuns(const QString &text)
{
    QList<Run> runs;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1String("**"), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1String("**"), open + 2);
        if (close < 0)
            break;
        if (open > from)
            runs.append({text.mid(from, open - from), false});
        runs.append({text.mid(open + 2, close - open - 2), true});
        from = close + 2;
    }
    if (from < text.size())
        runs.append({text.mid(from), false});
    return runs;
}

QString escapeHtml(QString text)
{
    // The ampersand has to go first: replaced later, it would also hit the one in "&lt;" and turn
    // it into "&amp;lt;".
    text.replace(u'&', QLatin1String("&amp;"));
    text.replace(u'<', QLatin1String("&lt;"));
    text.replace(u'>', QLatin1String("&gt;"));
    return text;
}

QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n') {
            out += "\\line ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x80) {
            // Signed 16-bit code units, surrogates one by one, "?" for readers without Unicode.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

QByteArray inlineRtf(const QString &line)
{
    QByteArray out;
    for (const Run &run : boldRuns(withBallotBoxes(line)))
        out += run.bold ? "{\\b " + rtfText(run.text) + '}' : rtfText(run.text);
    return out;
}

} // namespace

QString inlineMarkdownToHtml(const QString &line)
{
    // Escaping comes before the tags are inserted; the other way round the <strong> tags
    // themselves would be escaped and shown as text.
    QString text = escapeHtml(withBallotBoxes(line));
    // Searching again from the start after each replacement: the tags hold no "**".
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1String("**"));
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1String("**"), open + 2);
        if (close < 0)
            break;
        text = text.left(open) + QLatin1String("<strong>") + text.mid(open + 2, close - open - 2) + QLatin1String("</strong>")
               + text.mid(close + 2);
    }
    return text;
}

QString markdownToHtml(const QString &markdown)
{
    QStringList out{QStringLiteral("<meta charset=\"utf-8\">")};
    QStringList lines = markdown.split(u'\n');
    // The extra empty line at the end runs through the branch that closes lists, so a text ending
    // in an item still gets its closing tags.
    lines.append(QString());
    ListState state = ListState::None;
    for (const QString &line : std::as_const(lines)) {
        if (line.startsWith(QLatin1String("  - "))) {
            // A nested item with no item before it opens a list of its own at the top level.
            if (state == ListState::None) {
                out.append(QStringLiteral("<ul>"));
                state = ListState::TopLevel;
                out.append(QLatin1String("<li>") + inlineMarkdownToHtml(line.mid(4)) + QLatin1String("</li>"));
                continue;
            }
            if (state == ListState::TopLevel) {
                // Takes the five characters of "</li>" off the parent item again, so that the
                // nested list lands inside it. The parent is closed later by "</ul></li>", when
                // the nesting ends.
                out.last().chop(5);
                out.append(QStringLiteral("<ul>"));
                state = ListState::Nested;
            }
            out.append(QLatin1String("<li>") + inlineMarkdownToHtml(line.mid(4)) + QLatin1String("</li>"));
            continue;
        }
        if (line.startsWith(QLatin1String("- "))) {
            if (state == ListState::Nested)
                out.append(QStringLiteral("</ul></li>"));
            else if (state == ListState::None)
                out.append(QStringLiteral("<ul>"));
            out.append(QLatin1String("<li>") + inlineMarkdownToHtml(line.mid(2)) + QLatin1String("</li>"));
            state = ListState::TopLevel;
            continue;
        }
        if (state == ListState::TopLevel) {
            out.append(QStringLiteral("</ul>"));
        } else if (state == ListState::Nested) {
            out.append(QStringLiteral("</ul></li>"));
            out.append(QStringLiteral("</ul>"));
        }
        state = ListState::None;
        if (line.startsWith(QLatin1String("## ")))
            out.append(QLatin1String("<h2>") + inlineMarkdownToHtml(line.mid(3)) + QLatin1String("</h2>"));
        else if (line.startsWith(QLatin1String("# ")))
            out.append(QLatin1String("<h1>") + inlineMarkdownToHtml(line.mid(2)) + QLatin1String("</h1>"));
        else if (!line.isEmpty())
            out.append(QLatin1String("<p>") + inlineMarkdownToHtml(line) + QLatin1String("</p>"));
    }
    return out.join(u'\n');
}

QByteArray markdownToRtf(const QString &markdown)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24\n";
    for (const QString &line : markdown.split(u'\n')) {
        // Each line is a group of its own in braces, so indents, bold and font size end with it
        // and need no reset before the next line.
        if (line.startsWith(QLatin1String("  - ")))
            out += "{\\pard\\li720\\fi-360\\bullet\\tab " + inlineRtf(line.mid(4)) + "\\par}\n";
        else if (line.startsWith(QLatin1String("- ")))
            out += "{\\pard\\li360\\fi-360\\bullet\\tab " + inlineRtf(line.mid(2)) + "\\par}\n";
        else if (line.startsWith(QLatin1String("## ")))
            out += "{\\pard\\sb120\\sa60\\b\\fs30 " + inlineRtf(line.mid(3)) + "\\par}\n";
        else if (line.startsWith(QLatin1String("# ")))
            out += "{\\pard\\sb120\\sa60\\b\\fs36 " + inlineRtf(line.mid(2)) + "\\par}\n";
        else if (!line.isEmpty())
            out += "{\\pard\\sa120 " + inlineRtf(line) + "\\par}\n";
    }
    out += '}';
    return out;
}

std::unique_ptr<QMimeData> mimeData(const std::optional<QString> &markdown)
{
    // No Markdown gives no data, but an empty string is still a value and yields all three forms.
    if (!markdown)
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setText(*markdown);
    data->setHtml(markdownToHtml(*markdown));
    data->setData(QStringLiteral("text/rtf"), markdownToRtf(*markdown));
    return data;
}

bool copyMarkdownAsRichText(const std::optional<QString> &markdown, QClipboard *clipboard)
{
    auto data = mimeData(markdown);
    if (!data || !clipboard)
        return false;
    // QClipboard takes ownership of the data, hence release(); on the early return above, the
    // unique_ptr frees it.
    clipboard->setMimeData(data.release());
    return true;
}

} // namespace qh::meetingrichcopy
