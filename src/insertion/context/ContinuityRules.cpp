#include "insertion/context/ContinuityRules.h"

#include "insertion/context/TextUnits.h"

#include <QRegularExpression>

namespace qh::ContinuityRules {

using TextUnits::characters;
using TextUnits::firstCharacter;
using TextUnits::firstScalar;
using TextUnits::lastCharacter;

namespace {

QSet<QString> wordSet(const char *words)
{
    QSet<QString> s;
    for (const QString &w : QString::fromUtf8(words).split(u' ', Qt::SkipEmptyParts))
        s.insert(w);
    return s;
}

const QSet<QString> &abbreviations()
{
    static const QSet<QString> s =
        wordSet("etc e.g i.e vs mr mrs ms dr sr sra srta dra ud uds inc ltd approx aprox");
    return s;
}

const QSet<QString> &englishWords()
{
    static const QSet<QString> s = wordSet(
        "a an the and but or nor so yet for of to in on at by with from into onto about above after before below "
        "between through during without within under over as if then than that this these those there here which "
        "who whom whose what when where why how it its it's we you he she they them us him her his our your their "
        "my me is are was were be been being am do does did have has had not no also just only even still because "
        "since until while although though whether all any some each every both either neither more most less much "
        "many very too again maybe perhaps please thanks okay ok yes yeah well now today tomorrow yesterday soon "
        "later really actually probably definitely can could should would might must let's there's that's we're "
        "you're they're he's she's isn't aren't don't doesn't didn't won't can't couldn't shouldn't wouldn't hasn't "
        "haven't wasn't weren't something anything nothing everything someone anyone everyone think know need want "
        "get got see go going guess mean said say told make made take took let");
    return s;
}

const QSet<QString> &spanishWords()
{
    static const QSet<QString> s = wordSet(
        "el la los las un una unos unas lo al del y e o u ni pero sino que porque pues como cuando donde mientras "
        "aunque si no de en a con sin por para sobre entre hasta desde hacia según tras durante se me te le les nos "
        "os mi mis tu tus su sus nuestro nuestra nuestros nuestras este esta estos estas ese esa esos esas eso esto "
        "aquel aquella es son era eran fue fueron está están estaba hay ha han he hemos había ya también tampoco muy "
        "más menos mucho muchos mucha poco todo todos toda todas algo nada alguien nadie luego después antes ahora "
        "hoy mañana ayer entonces además bueno vale gracias quizá quizás solo sólo aquí allí ahí así qué quién cuál "
        "cómo cuándo dónde cuánto yo tú él ella ellos ellas nosotros vosotros usted ustedes tengo tienes tiene "
        "tienen puedo puedes puede pueden quiero quieres quiere voy vas va vamos creo sé hago haces hace vengo "
        "vienes viene vienen dime mira oye parece necesito necesitas");
    return s;
}

const QString kOpening = QStringLiteral("([{“‘«¿¡/@#-_—");
const QString kClosing = QStringLiteral(",.;:!?)]}”’»…%");
const QString kNoSpaceAfter = QStringLiteral("([{“‘«¿¡/@#-_");

bool inSet(const QString &set, const QString &character)
{
    return character.size() == 1 && set.contains(character.at(0));
}

bool isWhitespaceChar(const QString &c)
{
    if (c.isEmpty())
        return false;
    const char32_t s = firstScalar(c);
    return QChar::isSpace(s);
}

bool isLineBreakChar(const QString &c)
{
    return !c.isEmpty() && TextUnits::isLineBreak(firstScalar(c));
}

bool isLetterOrDigit(const QString &c)
{
    return !c.isEmpty() && QChar::isLetterOrNumber(firstScalar(c)) && (QChar::isLetter(firstScalar(c))
                                                                        || QChar::isDigit(firstScalar(c)));
}

QString firstLine(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (TextUnits::isLineBreak(text.at(i).unicode()))
            return text.left(i);
    return text;
}

QString trimmedAll(const QString &text)
{
    return text.trimmed();
}

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || (c.isSpace() && !TextUnits::isLineBreak(c.unicode()));
}

} // namespace

bool isSpacelessScript(const QString &character)
{
    const char32_t c = firstScalar(character);
    return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF)
        || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF)
        || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF0F)
        || (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x20000 && c <= 0x2FA1F);
}

const QSet<QString> &functionWords(const std::optional<QString> &languageCode)
{
    static const QSet<QString> empty;
    static const QSet<QString> both = englishWords() + spanishWords();
    if (!languageCode)
        return both;
    const QString code = languageCode->toLower();
    if (code == QLatin1String("en"))
        return englishWords();
    if (code == QLatin1String("es"))
        return spanishWords();
    return empty;
}

QString flattenedToOneLine(const QString &text)
{
    QStringList lines;
    QString current;
    auto flush = [&] {
        qsizetype s = 0, e = current.size();
        while (s < e && isHorizontalSpace(current.at(s)))
            ++s;
        while (e > s && isHorizontalSpace(current.at(e - 1)))
            --e;
        if (e > s)
            lines.append(current.mid(s, e - s));
        current.clear();
    };
    for (const QChar c : text) {
        if (TextUnits::isLineBreak(c.unicode()))
            flush();
        else
            current.append(c);
    }
    flush();
    return lines.join(u' ');
}

std::optional<QString> droppingTrailingPeriod(const QString &text)
{
    if (!text.endsWith(u'.') || text.endsWith(QLatin1String("..")) || text.endsWith(QChar(0x2026)))
        return std::nullopt;
    const QString rest = text.chopped(1);
    const QStringList words = rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString last = words.isEmpty() ? QString() : words.last().toLower();
    if (last.contains(u'.')) {
        bool initialism = true;
        for (const QString &piece : last.split(u'.', Qt::SkipEmptyParts))
            if (characters(piece).size() != 1)
                initialism = false;
        if (initialism)
            return std::nullopt;
    }
    if (abbreviations().contains(last))
        return std::nullopt;
    return rest;
}

bool continuesSentence(const QString &after, DestinationKind kind)
{
    const QStringList chars = characters(after);
    if (kind == DestinationKind::Terminal) {
        if (!chars.isEmpty() && isLineBreakChar(chars.last()))
            return false;
        for (qsizetype i = chars.size() - 1; i >= 0; --i) {
            if (isWhitespaceChar(chars.at(i)))
                continue;
            const QString &c = chars.at(i);
            return isLetterOrDigit(c) || c == QLatin1String(",") || c == QLatin1String(";");
        }
        return false;
    }
    static const QString closingMarks = QStringLiteral("\"'”’)»");
    for (qsizetype i = chars.size() - 1; i >= 0; --i) {
        const QString &c = chars.at(i);
        if (isWhitespaceChar(c) || inSet(closingMarks, c))
            continue;
        if (isLineBreakChar(chars.last()))
            return false;
        if (inSet(QStringLiteral(".!?…:"), c))
            return false;
        return true;
    }
    return false;
}

std::optional<QString> lowercasingFirstWord(const QString &text, const std::optional<QString> &languageCode,
                                            const QStringList &protectedWords)
{
    static const QString leadIns = QStringLiteral("¿¡(“«‘\"'");
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLetter() || (text.at(i).isHighSurrogate() && i + 1 < text.size()
                                      && QChar::isLetter(QChar::surrogateToUcs4(text.at(i), text.at(i + 1))))) {
            start = i;
            break;
        }
        if (!leadIns.contains(text.at(i)))
            return std::nullopt;
    }
    if (start < 0)
        return std::nullopt;
    qsizetype end = start;
    while (end < text.size()
           && (text.at(end).isLetter() || text.at(end).isMark() || text.at(end) == u'\'' || text.at(end) == QChar(0x2019)))
        ++end;
    const QString word = text.mid(start, end - start);
    const QStringList chars = characters(word);
    if (chars.size() == 1 && !QStringList{"A", "Y", "O", "E", "U"}.contains(word))
        return std::nullopt;
    if (!chars.first().at(0).isUpper())
        return std::nullopt;
    for (qsizetype i = 1; i < chars.size(); ++i) {
        const QChar c = chars.at(i).at(0);
        if (c.isLetter() && !c.isLower())
            return std::nullopt;
    }
    QString straight = word;
    straight.replace(QChar(0x2019), u'\'');
    if (straight == QLatin1String("I") || straight.startsWith(QLatin1String("I'")))
        return std::nullopt;
    if (!functionWords(languageCode).contains(straight.toLower()))
        return std::nullopt;
    for (const QString &p : protectedWords)
        if (p.compare(word, Qt::CaseInsensitive) == 0)
            return std::nullopt;
    QString out = text;
    out.replace(start, word.size(), word.toLower());
    return out;
}

bool needsLeadingSpace(const QString &last, const QString &previous, const QString &first)
{
    if (first.isEmpty() || last.isEmpty())
        return false;
    if (isWhitespaceChar(last) || inSet(kOpening, last))
        return false;
    if (inSet(kClosing, first) || isWhitespaceChar(first))
        return false;
    if (isSpacelessScript(last) || isSpacelessScript(first))
        return false;
    if (last == QLatin1String("\"") || last == QLatin1String("'"))
        return !previous.isEmpty() && !isWhitespaceChar(previous);
    return true;
}

bool endsSentenceAtLineEnd(const QString &text, DestinationKind kind, FieldTraits traits, const QString &next)
{
    if (!next.isEmpty() || traits.has(FieldTraits::Search) || traits.has(FieldTraits::Url)
        || kind == DestinationKind::CodeEditor || text.isEmpty())
        return false;
    static const QString skipped = QStringLiteral("\"'”’»)]");
    const QStringList chars = characters(text);
    for (qsizetype i = chars.size() - 1; i >= 0; --i) {
        if (inSet(skipped, chars.at(i)))
            continue;
        return !isWhitespaceChar(chars.last()) && inSet(QStringLiteral(".!?…"), chars.at(i));
    }
    return false;
}

Outcome apply(const QString &input, DestinationKind kind, FieldTraits traits, const std::optional<Seam> &seam,
              const ContinuityHints &hints)
{
    Outcome o;
    QString text = trimmedAll(input);
    if (text.isEmpty())
        return o;

    if (traits.has(FieldTraits::SingleLine)) {
        bool hasBreak = false;
        for (const QChar c : text)
            hasBreak = hasBreak || TextUnits::isLineBreak(c.unicode());
        if (hasBreak) {
            text = flattenedToOneLine(text);
            o.codes << QStringLiteral("R1");
        }
    }
    if (kind == DestinationKind::Terminal) {
        QString straight = text;
        straight.replace(QChar(0x201C), u'"').replace(QChar(0x201D), u'"').replace(QChar(0x201E), u'"');
        straight.replace(QChar(0x2018), u'\'').replace(QChar(0x2019), u'\'');
        if (straight != text) {
            text = straight;
            o.codes << QStringLiteral("R2q");
        }
    }
    if (traits.has(FieldTraits::Search) || traits.has(FieldTraits::Url)) {
        if (const auto dropped = droppingTrailingPeriod(text)) {
            text = *dropped;
            o.codes << QStringLiteral("R3");
        }
    }
    if (!seam) {
        if (endsSentenceAtLineEnd(text, kind, traits, QString())) {
            text += u' ';
            o.codes << QStringLiteral("R13");
        }
        o.text = text;
        return o;
    }

    const QString &before = seam->before;
    const QString &after = seam->after;
    const QString last = lastCharacter(text);
    if ((last == QLatin1String("?") || last == QLatin1String("!") || last == QLatin1String("."))
        && firstCharacter(after) == last) {
        text.chop(last.size());
        o.codes << QStringLiteral("R10");
    }

    const QString line = firstLine(after);
    for (const QString &c : characters(line)) {
        if (isWhitespaceChar(c))
            continue;
        const bool continues = (c.at(0).isLower()) || (c.size() == 1 && c.at(0).isDigit())
            || inSet(QStringLiteral(",;:.)]"), c);
        if (continues) {
            if (const auto dropped = droppingTrailingPeriod(text)) {
                text = *dropped;
                o.codes << QStringLiteral("R6");
            }
        }
        break;
    }

    if (kind != DestinationKind::Terminal && kind != DestinationKind::CodeEditor && !hints.aiUsedNearbyText
        && continuesSentence(before, kind)) {
        if (const auto lowered = lowercasingFirstWord(text, hints.languageCode, hints.protectedWords)) {
            text = *lowered;
            o.codes << QStringLiteral("R7");
        }
    }

    if (!before.isEmpty()) {
        const QString lastBefore = lastCharacter(before);
        const QString previous = lastCharacter(before.chopped(lastBefore.size()));
        if (needsLeadingSpace(lastBefore, previous, firstCharacter(text))) {
            text.prepend(u' ');
            o.codes << QStringLiteral("R4");
        }
    }

    if (!after.isEmpty()) {
        const QString firstAfter = firstCharacter(after);
        const QString lastText = lastCharacter(text);
        if (isLetterOrDigit(firstAfter) && !lastText.isEmpty() && !isWhitespaceChar(lastText)
            && !isSpacelessScript(lastText) && !inSet(kNoSpaceAfter, lastText) && !isSpacelessScript(firstAfter)) {
            text += u' ';
            o.codes << QStringLiteral("R5");
        }
    }

    if (endsSentenceAtLineEnd(text, kind, traits, firstCharacter(line))) {
        text += u' ';
        o.codes << QStringLiteral("R13");
    }
    o.text = text;
    return o;
}

} // namespace qh::ContinuityRules
