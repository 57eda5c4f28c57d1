/*
 * Decides whether a dictation may go out as separate chat messages and cuts it at sentence ends.
 * messages() checks the facts about the destination, then the text, and takes the cut from
 * sentences(). That walks the text grapheme by grapheme and asks endsSentence() about a run of end
 * marks when whitespace or the end of the text follows it. The word sets are built on first use
 * and only read afterwards, so calls share no changing state.
 */
#include "meetings/feature/StackedMessageSplitter.h"

#include "core/Graphemes.h"

#include <QRegularExpression>
#include <QSet>

namespace qh::StackedMessageSplitter {

namespace {

QSet<QString> setOf(std::initializer_list<const char *> words)
{
    QSet<QString> set;
    for (const char *w : words)
        set.insert(QString::fromUtf8(w));
    return set;
}

// Linux desktop ids and window classes of the chat clients, spelled as the desktop reports them.
const QSet<QString> &chatApplications()
{
    static const QSet<QString> s = setOf({
        "org.telegram.desktop", "telegram-desktop", "TelegramDesktop", "signal-desktop", "org.signal.Signal",
        "Signal", "discord", "com.discordapp.Discord", "beeper", "Beeper", "com.beeper.Beeper",
        "com.github.eneshecan.WhatsAppForLinux", "whatsapp-for-linux", "com.sindresorhus.Caprine", "caprine", "Caprine",
        "wechat", "com.tencent.WeChat", "Element", "element-desktop", "im.riot.Riot",
    });
    return s;
}

const QSet<QString> &chatPageHosts()
{
    static const QSet<QString> s = setOf({
        "web.whatsapp.com", "messages.google.com", "messages.android.com", "chat.beeper.com", "messenger.com",
        "www.messenger.com", "web.telegram.org", "discord.com", "voice.google.com",
    });
    return s;
}

// Looked up with the lower-cased word without its period, so entries are lower-case and carry no
// dot. "Dr. Lee" is not cut after "Dr".
const QSet<QString> &abbreviations()
{
    static const QSet<QString> s = setOf({
        "mr", "mrs", "ms", "dr", "jr", "sr", "sra", "srta", "st", "prof", "rev", "gen", "gov", "sgt", "lt", "capt",
        "maj", "col", "vs", "etc", "inc", "ltd", "corp", "co", "ud", "uds", "dra", "lic", "ing", "aprox", "núm",
        "num", "pág", "tel", "av", "dpto", "ej",
    });
    return s;
}

bool isEndMark(const QString &g)
{
    return g == QLatin1String(".") || g == QLatin1String("?") || g == QLatin1String("!");
}

bool isWhitespace(const QString &g) { return !g.isEmpty() && g.front().isSpace(); }

// The trim set around the word before a period: straight and curly quotes, brackets, inverted marks.
bool isWordWrapper(QChar c)
{
    static const QString set = QStringLiteral("\"'\u201C\u201D\u2018\u2019()[]\u00BF\u00A1");
    return set.contains(c);
}

QString cleaned(QString sentence)
{
    sentence = sentence.trimmed();
    // Only a lone period goes: "Done." becomes "Done", while "Wait..." keeps its dots. A sentence
    // of just "." becomes empty, and sentences() then leaves it out.
    if (sentence.endsWith(QLatin1Char('.')) && !sentence.endsWith(QLatin1String("..")))
        sentence = sentence.chopped(1).trimmed();
    return sentence;
}

} // namespace

bool isChatApplication(const QString &appId) { return chatApplications().contains(appId); }
// The host is lower-cased before an exact lookup, so a set entry with a capital could not match,
// and a subdomain needs its own entry.
bool isChatPageHost(const QString &host) { return chatPageHosts().contains(host.toLower()); }

bool containsList(const QString &text)
{
    static const QRegularExpression numbered(QStringLiteral("^\\d{1,2}[.)] "));
    // Every line break counts, not only a line feed: a carriage return, a vertical tab, a form
    // feed, a next-line and the Unicode line and paragraph separators each start a line.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]"));
    const QStringList lines = text.split(lineBreak);
    for (const QString &raw : lines) {
        // Blanks go from both ends first, so an indented item still counts, while a bare "- "
        // shrinks to "-" and does not.
        qsizetype from = 0, to = raw.size();
        while (from < to && (raw[from] == QLatin1Char(' ') || raw[from] == QLatin1Char('\t')))
            ++from;
        while (to > from && (raw[to - 1] == QLatin1Char(' ') || raw[to - 1] == QLatin1Char('\t')))
            --to;
        const QString line = raw.mid(from, to - from);
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QStringLiteral("\u2022 "))
            || line.startsWith(QLatin1String("* ")) || numbered.match(line).hasMatch())
            return true;
    }
    return false;
}

bool endsSentence(const QString &run, const QString &sentence, int openInverted)
{
    if (run.contains(QLatin1Char('?')) || run.contains(QLatin1Char('!')))
        return openInverted == 0;
    // Several periods in a row read as a pause, and a single one inside an open ¿ or ¡ does not
    // close it. Past this point the run is one period, and the word before it decides.
    if (run.size() > 1 || openInverted > 0)
        return false;

    const QString before = sentence.left(sentence.size() - run.size());
    qsizetype start = before.size();
    while (start > 0 && !before[start - 1].isSpace())
        --start;
    QString word = before.mid(start);
    qsizetype from = 0, to = word.size();
    while (from < to && isWordWrapper(word[from]))
        ++from;
    while (to > from && isWordWrapper(word[to - 1]))
        --to;
    word = word.mid(from, to - from);

    if (word.isEmpty())
        return true;
    const QString last = graphemes::split(word).constLast();
    // A word ending in something other than a letter or digit, such as "50%", is no abbreviation,
    // so its period ends the sentence.
    const uint lastCode = last.toUcs4().value(0);
    if (!QChar::isLetterOrNumber(lastCode))
        return true;
    // Dotted short forms, seen here without their final period: "p.m" matches, so "at 5 p.m.
    // today" stays in one piece.
    static const QRegularExpression inner(QStringLiteral("^(\\p{L}{1,3}\\.)+\\p{L}{1,3}$"));
    if (inner.match(word).hasMatch())
        return false;
    const QStringList letters = graphemes::split(word);
    // A single capital is taken as an initial ("J. Smith") and "p" as a page reference ("p. 12");
    // another lone lower-case letter can end a sentence.
    if (letters.size() == 1 && QChar::isLetter(lastCode)) {
        if (QChar::isUpper(lastCode) || word == QLatin1String("p"))
            return false;
    }
    return !abbreviations().contains(word.toLower());
}

QStringList sentences(const QString &text)
{
    const QStringList chars = graphemes::split(text);
    QStringList result;
    QString current;
    int openInverted = 0;
    qsizetype i = 0;
    while (i < chars.size()) {
        const QString &g = chars[i];
        current += g;
        if (g == QStringLiteral("\u00BF") || g == QStringLiteral("\u00A1"))
            ++openInverted;
        else if ((g == QLatin1String("?") || g == QLatin1String("!")) && openInverted > 0)
            --openInverted;
        if (!isEndMark(g)) {
            ++i;
            continue;
        }
        QString run = g;
        qsizetype next = i + 1;
        while (next < chars.size() && isEndMark(chars[next])) {
            run += chars[next];
            current += chars[next];
            ++next;
        }
        // The whitespace test keeps "3.5" and "example.com" whole, because their period is
        // followed directly by another character.
        if ((next == chars.size() || isWhitespace(chars[next])) && endsSentence(run, current, openInverted)) {
            result << current;
            current.clear();
        }
        // Jumps past the whole run even when it ended nothing, so its marks are not judged again
        // one by one.
        i = next;
    }
    // Text after the last cut counts as a sentence without an end mark; when nothing is left, the
    // empty string is dropped below.
    result << current;

    QStringList out;
    for (const QString &s : std::as_const(result)) {
        const QString c = cleaned(s);
        if (!c.isEmpty())
            out << c;
    }
    return out;
}

std::optional<QStringList> messages(const QString &text, const Context &context)
{
    if (!context.enabled || !context.isPasteRoute || context.isSecureField || context.secureInputEnabled
        || !context.canPostEvents || context.destinationKind == DestinationKind::Terminal)
        return std::nullopt;
    const bool chat = (context.appId && isChatApplication(*context.appId))
        || (context.pageHost && isChatPageHost(*context.pageHost));
    if (!chat || containsList(text))
        return std::nullopt;
    QStringList cut = sentences(text);
    if (cut.size() < 2 || cut.size() > 10)
        return std::nullopt;
    return cut;
}

} // namespace qh::StackedMessageSplitter
