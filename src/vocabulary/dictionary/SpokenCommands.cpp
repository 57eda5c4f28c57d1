/*
 * Carries out spoken commands by finding their phrases with one large alternation and writing each
 * one's mark or line breaks in their place. build() filters the table by language and gives the
 * command at index i the capture group i + 1, and apply() relies on that numbering to get from a
 * match back to its effect. The text between two commands goes through tidy() with two flags set
 * by the earlier command, and a last pass over the whole result evens out the spacing.
 * referenceEntries() reads the same table, so the listed phrases and the matched ones share one
 * source.
 */
#include "vocabulary/dictionary/SpokenCommands.h"

#include "core/UnicodeText.h"

#include <QRegularExpressionMatchIterator>

namespace qh::SpokenCommands {

namespace {

using Kind = Effect::Kind;

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

void trimTrailingSpaces(QString &s)
{
    while (!s.isEmpty() && isSpaceOrTab(s.back()))
        s.chop(1);
}

bool isOpeningCharacter(char32_t c)
{
    return c == U'¿' || c == U'¡' || c == U'"' || c == 0x201C || c == 0x00AB || c == U'(';
}

// The capital goes to the first letter after any whitespace and opening marks, so " (hello"
// becomes " (Hello". A digit or other character met first ends the search, and "3 cats" stays as
// it is.
QString tidy(QString segment, bool capitalise, bool trimLeading)
{
    if (trimLeading) {
        qsizetype i = 0;
        while (i < segment.size() && isSpaceOrTab(segment.at(i)))
            ++i;
        segment.remove(0, i);
    }
    if (capitalise) {
        for (qsizetype i = 0; i < segment.size();) {
            const char32_t c = unicode::codePointAt(segment, i);
            // A code point above 0xFFFF takes two UTF-16 units, so the index must step over the
            // pair as a whole.
            const qsizetype width = c > 0xFFFF ? 2 : 1;
            if (unicode::isLetter(c)) {
                segment.replace(i, width, unicode::toUpper(segment.mid(i, width)));
                break;
            }
            if (!unicode::isWhitespace(c) && !isOpeningCharacter(c))
                break;
            i += width;
        }
    }
    return segment;
}

Matcher build(LanguageChoice choice)
{
    Matcher m;
    QStringList groups;
    for (const Command &c : commandTable()) {
        if (choice && c.isSpanish != *choice)
            continue;
        m.commands.push_back(c);
        groups << QLatin1Char('(') + c.pattern + QLatin1Char(')');
    }
    // The lookarounds keep a phrase from matching inside longer words: "new lines" is left alone.
    // One trailing full stop, comma, semicolon or colon belongs to the match, so the comma in "new
    // line, then" disappears with the command.
    const QString pattern = QStringLiteral("(?<![\\p{L}\\p{N}])(?:") + groups.join(QLatin1Char('|'))
                            + QStringLiteral(")(?![\\p{L}\\p{N}])[.,;:]?");
    m.expression = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    Q_ASSERT(m.expression.isValid());
    m.expression.optimize();
    return m;
}

} // namespace

// Groups inside a pattern must be non-capturing, since a capturing one would shift the group
// numbers of the commands after it. The examples may list less than the pattern accepts:
// "exclamation point" matches but is not among them.
const std::vector<Command> &commandTable()
{
    static const std::vector<Command> table = {
        {QStringLiteral("new paragraph"), {Kind::Breaks, QStringLiteral("\n\n")}, false, {QStringLiteral("new paragraph")}},
        {QStringLiteral("new line|line break"), {Kind::Breaks, QStringLiteral("\n")}, false, {QStringLiteral("new line"), QStringLiteral("line break")}},
        {QStringLiteral("question mark"), {Kind::Closing, QStringLiteral("?")}, false, {QStringLiteral("question mark")}},
        {QStringLiteral("exclamation (?:mark|point)"), {Kind::Closing, QStringLiteral("!")}, false, {QStringLiteral("exclamation mark")}},
        {QStringLiteral("full stop"), {Kind::Closing, QStringLiteral(".")}, false, {QStringLiteral("full stop")}},
        {QStringLiteral("punto y aparte"), {Kind::Breaks, QStringLiteral(".\n\n")}, true, {QStringLiteral("punto y aparte")}},
        {QStringLiteral(u"nuevo p[aá]rrafo"), {Kind::Breaks, QStringLiteral("\n\n")}, true, {QStringLiteral(u"nuevo párrafo")}},
        {QStringLiteral(u"nueva l[ií]nea|salto de l[ií]nea"), {Kind::Breaks, QStringLiteral("\n")}, true,
         {QStringLiteral(u"nueva línea"), QStringLiteral(u"salto de línea")}},
        {QStringLiteral("punto y seguido"), {Kind::Closing, QStringLiteral(".")}, true, {QStringLiteral("punto y seguido")}},
        {QStringLiteral("punto y coma"), {Kind::Closing, QStringLiteral(";")}, true, {QStringLiteral("punto y coma")}},
        {QStringLiteral("puntos suspensivos"), {Kind::Closing, QStringLiteral(u"…")}, true, {QStringLiteral("puntos suspensivos")}},
        {QStringLiteral(u"abre(?:r)? (?:signo de )?interrogaci[oó]n"), {Kind::Opening, QStringLiteral(u"¿")}, true,
         {QStringLiteral(u"abre interrogación")}},
        {QStringLiteral(u"cierra(?:r)? (?:signo de )?interrogaci[oó]n"), {Kind::Closing, QStringLiteral("?")}, true,
         {QStringLiteral(u"cierra interrogación")}},
        {QStringLiteral(u"abre(?:r)? (?:signo de )?exclamaci[oó]n"), {Kind::Opening, QStringLiteral(u"¡")}, true,
         {QStringLiteral(u"abre exclamación")}},
        {QStringLiteral(u"cierra(?:r)? (?:signo de )?exclamaci[oó]n"), {Kind::Closing, QStringLiteral("!")}, true,
         {QStringLiteral(u"cierra exclamación")}},
    };
    return table;
}

// The whole code is compared, ignoring case: "EN" selects English, while "en-US" or no code at all
// selects both languages.
LanguageChoice languageChoice(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    const QString lower = code->toLower();
    if (lower == QLatin1String("en"))
        return false;
    if (lower == QLatin1String("es"))
        return true;
    return std::nullopt;
}

const Matcher &matcher(LanguageChoice choice)
{
    // The first call compiles all three, and the returned references stay valid because the
    // matchers are static.
    static const Matcher english = build(false);
    static const Matcher spanish = build(true);
    static const Matcher both = build(std::nullopt);
    if (!choice)
        return both;
    return *choice ? spanish : english;
}

// For "hello question mark how are you", "hello " loses its space and gains "?", then " how are
// you" keeps its space and gets a capital, giving "hello? How are you". Both flags start as false,
// so text before the first command keeps its case.
QString apply(const QString &text, LanguageChoice choice)
{
    const Matcher &m = matcher(choice);
    QRegularExpressionMatchIterator it = m.expression.globalMatch(text);
    // Without a command the text is returned as it came, skipping the space clean-up at the end
    // too.
    if (!it.hasNext())
        return text;

    QString out;
    qsizetype cursor = 0;
    bool capitaliseNext = false;
    bool trimLeading = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // This must run before the switch below, because the flags still describe the previous
        // command here.
        out += tidy(text.mid(cursor, match.capturedStart() - cursor), capitaliseNext, trimLeading);
        const Command *command = nullptr;
        for (size_t g = 0; g < m.commands.size(); ++g) {
            // A group that took no part in the match has start -1. Group 0 is the whole match,
            // hence the + 1.
            if (match.capturedStart(int(g) + 1) >= 0) {
                command = &m.commands[g];
                break;
            }
        }
        if (command) {
            const QString &mark = command->effect.text;
            switch (command->effect.kind) {
            case Kind::Closing:
                trimTrailingSpaces(out);
                out += mark;
                // The space after the phrase is kept, as it now separates the mark from the next
                // word.
                trimLeading = false;
                capitaliseNext = !(mark == QLatin1String(";") || mark == QStringLiteral(u"…"));
                break;
            case Kind::Opening: {
                // The space before an opening mark stays and the one after it goes. The last
                // visible character written so far decides the capital: "hola" gives "hola ¿que",
                // but "hola." gives "hola. ¿Que".
                const QString trimmed = unicode::trimmedWhitespace(out);
                if (trimmed.isEmpty()) {
                    capitaliseNext = true;
                } else {
                    const QChar last = trimmed.back();
                    capitaliseNext = last == QLatin1Char('.') || last == QLatin1Char('?') || last == QLatin1Char('!')
                                     || last == QChar(0x2026);
                }
                trimLeading = true;
                out += mark;
                break;
            }
            case Kind::Breaks:
                trimTrailingSpaces(out);
                out += mark;
                trimLeading = true;
                capitaliseNext = true;
                break;
            }
        }
        cursor = match.capturedEnd();
    }
    out += tidy(text.mid(cursor), capitaliseNext, trimLeading);

    static const QRegularExpression spaces(QStringLiteral("[ \\t]+"));
    // Runs must shrink to one space first, since the two replacements after this remove a single
    // space beside a newline: "a  \n" becomes "a \n", then "a\n".
    out.replace(spaces, QStringLiteral(" "));
    out.replace(QStringLiteral(" \n"), QStringLiteral("\n"));
    out.replace(QStringLiteral("\n "), QStringLiteral("\n"));
    return unicode::trimmedWhitespace(out);
}

std::vector<ReferenceEntry> referenceEntries(LanguageChoice choice)
{
    std::vector<ReferenceEntry> out;
    for (const Command &c : commandTable()) {
        if (choice && c.isSpanish != *choice)
            continue;
        ReferenceEntry entry;
        entry.phrases = c.examples;
        // The effect text tells the breaks apart: "\n" is a line break, ".\n\n" a paragraph that
        // also writes ".", and "\n\n" a paragraph without a mark.
        if (c.effect.kind != Kind::Breaks)
            entry.writes = {ReferenceEntry::Writes::Kind::Symbol, c.effect.text};
        else if (c.effect.text == QLatin1String("\n"))
            entry.writes = {ReferenceEntry::Writes::Kind::LineBreak, std::nullopt};
        else if (c.effect.text.startsWith(QLatin1Char('.')))
            entry.writes = {ReferenceEntry::Writes::Kind::Paragraph, QStringLiteral(".")};
        else
            entry.writes = {ReferenceEntry::Writes::Kind::Paragraph, std::nullopt};
        out.push_back(entry);
    }
    return out;
}

} // namespace qh::SpokenCommands
