#include "ai/contracts/AiAnswerChecks.h"

#include "core/TextFolding.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace qh::aianswers {

namespace {

bool hasLetterOrDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The text's words, folded (case, accents and width aside), in order.
QStringList wordsOf(const QString &text)
{
    QStringList words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QString segment = text.mid(start, end - start);
        start = end;
        if (hasLetterOrDigit(segment))
            words << foldedForSearch(QString(segment).replace(QChar(0x2019), u'\''));
    }
    return words;
}

// Whether `words` holds `phrase` as consecutive words.
bool holds(const QStringList &words, const QStringList &phrase)
{
    if (phrase.isEmpty() || phrase.size() > words.size())
        return false;
    for (qsizetype at = 0; at + phrase.size() <= words.size(); ++at) {
        if (std::equal(phrase.begin(), phrase.end(), words.begin() + at))
            return true;
    }
    return false;
}

// The edits (insertions, deletions, substitutions) that turn `a` into `b`.
qsizetype editDistance(const QString &a, const QString &b)
{
    std::vector<qsizetype> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Sounds of hesitation, which a clean-up drops in any language.
bool isHesitation(const QString &word)
{
    static const QSet<QString> sounds{QStringLiteral("um"),  QStringLiteral("umm"), QStringLiteral("uh"),
                                      QStringLiteral("uhh"), QStringLiteral("uhm"), QStringLiteral("erm"),
                                      QStringLiteral("er"),  QStringLiteral("ah"),  QStringLiteral("ahh"),
                                      QStringLiteral("eh"),  QStringLiteral("hm"),  QStringLiteral("hmm"),
                                      QStringLiteral("mm"),  QStringLiteral("mhm")};
    return sounds.contains(word);
}

// A model declining the task, in the words models use for it.
const QString kRefusal = QStringLiteral(
    "(?:i'm |i am )?sorry\\b[^.!?\\n]{0,80}\\b(?:can't|cannot|can not|won't|unable|not able)\\b"
    "|i (?:can't|cannot|can not|won't) (?:help|assist|comply|do that|provide|fulfil|fulfill|process|complete)\\b"
    "|i(?:'m| am) (?:unable|not able) to\\b"
    "|i apologi[sz]e\\b"
    "|as an ai\\b");

QString folded(const QString &text)
{
    return foldedForSearch(QString(text).replace(QChar(0x2019), u'\'').simplified());
}

// A refusal that opens the answer, unless the user's own text says the same (a dictation "I'm
// sorry, I can't make it").
bool isRefusal(const QString &source, const QString &answer)
{
    static const QRegularExpression opening(QStringLiteral("^[\\W_]*(?:") + kRefusal + u')');
    static const QRegularExpression anywhere(QStringLiteral("\\b(?:") + kRefusal + u')');
    return opening.match(folded(answer)).hasMatch() && !anywhere.match(folded(source)).hasMatch();
}

// The rules an answer of any kind is held to.
QString emptiness(const QString &source, const QString &answer)
{
    if (answer.trimmed().isEmpty())
        return QStringLiteral("the text is empty");
    if (!hasLetterOrDigit(answer) && hasLetterOrDigit(source))
        return QStringLiteral("the text holds no words");
    if (isRefusal(source, answer))
        return QStringLiteral("the text declines the task instead of doing it");
    return {};
}

} // namespace

QString enhancementProblem(const QString &dictation, const QString &answer, const QStringList &vocabulary,
                           const QList<EnhancementTermHint> &termHints)
{
    if (QString problem = emptiness(dictation, answer); !problem.isEmpty())
        return problem;
    const QStringList said = wordsOf(dictation);
    const QStringList written = wordsOf(answer);

    for (const QString &term : vocabulary) {
        const QStringList words = wordsOf(term);
        if (holds(said, words) && !holds(written, words))
            return QStringLiteral("it leaves out a term of the user’s vocabulary");
    }
    // The words a hint's term stands in for, when the answer has the term.
    QSet<QString> replaced;
    for (const EnhancementTermHint &hint : termHints) {
        const QStringList heard = wordsOf(hint.heard);
        if (!holds(said, heard))
            continue;
        const QStringList term = wordsOf(hint.term);
        if (holds(written, term)) {
            for (const QString &word : heard)
                replaced.insert(word);
        } else if (!holds(written, heard)) {
            return QStringLiteral("it leaves out a term the dictation was heard to say");
        }
    }

    const QSet<QString> kept(written.begin(), written.end());
    qsizetype counted = 0, keptCount = 0;
    QString lastWord;
    for (const QString &word : said) {
        if (isHesitation(word))
            continue;
        ++counted;
        lastWord = word;
        if (kept.contains(word) || replaced.contains(word))
            ++keptCount;
    }
    // A long run without spaces (a script written without them, or a recogniser's run-on) counts
    // as one word; a clean-up respells some of it, but keeps most of its letters.
    constexpr qsizetype longRun = 12;
    if (counted == 1 && keptCount == 0 && lastWord.size() > longRun
        && editDistance(lastWord, written.join(QString())) * 2 > lastWord.size())
        return QStringLiteral("it keeps little of the dictation’s %1 letters").arg(lastWord.size());
    // Most of a longer dictation, and something of a short one; a single word may be a word
    // the recogniser got wrong.
    if (counted >= 4 ? keptCount * 2 < counted : counted >= 2 && keptCount == 0)
        return QStringLiteral("it keeps only %1 of the dictation’s %2 words").arg(keptCount).arg(counted);
    return {};
}

namespace {

// The letters and digits of a text, an ideograph or a Hangul syllable (each about a word) as three.
qsizetype letterWeight(const QString &text)
{
    qsizetype weight = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!QChar::isLetterOrNumber(c))
            continue;
        const QChar::Script script = QChar::script(c);
        weight += script == QChar::Script_Han || script == QChar::Script_Hangul ? 3 : 1;
    }
    return weight;
}

// The note's words without its image placeholders ("⟦image 1⟧"), which are no words of the user's.
QStringList noteWords(const QString &note)
{
    static const QRegularExpression placeholder(QStringLiteral("\u27e6image \\d+\u27e7"));
    return wordsOf(QString(note).remove(placeholder));
}

} // namespace

QString transformProblem(const QString &note, ScratchpadAIOutcome::Kind kind, const QString &text)
{
    if (QString problem = emptiness(note, text); !problem.isEmpty())
        return problem;
    if (kind == ScratchpadAIOutcome::Kind::Answer)
        return {};
    constexpr qsizetype fewLetters = 3;
    if (letterWeight(text) > fewLetters)
        return {};
    const QStringList written = wordsOf(text);
    const QStringList noted = noteWords(note);
    const QSet<QString> kept(noted.begin(), noted.end());
    const bool keepsAWord = std::any_of(written.begin(), written.end(), [&](const QString &word) { return kept.contains(word); });
    if (!keepsAWord && noted.size() > written.size())
        return QStringLiteral("the rewrite is %1 characters that keep none of the note’s %2 words").arg(text.trimmed().size()).arg(noted.size());
    return {};
}

QString answerProblem(const QString &answer)
{
    if (answer.trimmed().isEmpty())
        return QStringLiteral("the answer is empty");
    if (!hasLetterOrDigit(answer))
        return QStringLiteral("the answer holds no words");
    return {};
}

} // namespace qh::aianswers
