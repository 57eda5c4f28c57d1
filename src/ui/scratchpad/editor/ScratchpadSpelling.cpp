#include "ui/scratchpad/editor/ScratchpadSpelling.h"

#include "vocabulary/correction/SpellChecker.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>

namespace qh {

namespace {

std::shared_ptr<ScratchpadSpelling> &shared()
{
    static std::shared_ptr<ScratchpadSpelling> spelling;
    return spelling;
}

// A character as the reader sees it (a letter with its accents, a letter past the first 65,536
// code points) is judged by its first code point: a letter or digit, an apostrophe or a hyphen.
// A mark with no letter before it is no word character.
bool isWordCharacter(char32_t first)
{
    return QChar::isLetterOrNumber(first) || first == U'\'' || first == U'\u2019' || first == U'-';
}

// A word of one's own passes as Hunspell passes the words of its personal dictionary: as spelled
// there, in capitals, or capitalised (a sentence's first word) when spelled all in lower case.
// Another case ("kubernetes" for "Kubernetes") is checked.
bool passesAs(const QString &word, const QSet<QString> &words)
{
    if (words.isEmpty())
        return false;
    if (words.contains(word))
        return true;
    const QString lower = word.toLower();
    if (lower == word)
        return false;
    if (word == word.toUpper()) {
        for (const QString &own : words)
            if (own.toUpper() == word)
                return true;
        return false;
    }
    const qsizetype first = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
    return word.mid(first) == lower.mid(first) && words.contains(lower);
}

} // namespace

ScratchpadSpelling::ScratchpadSpelling(const SpellChecker *checker, std::function<QStringList()> words,
                                       std::function<void(const QString &)> add, std::function<QStringList()> languages)
    : m_checker(checker)
    , m_words(std::move(words))
    , m_add(std::move(add))
    , m_languages(std::move(languages))
{
    refreshIgnoredWords();
}

QStringList ScratchpadSpelling::languages() const
{
    QStringList out = m_languages ? m_languages() : QStringList();
    out.removeDuplicates();
    if (out.isEmpty())
        out.append(QStringLiteral("en"));
    return out;
}

ScratchpadSpelling *ScratchpadSpelling::current()
{
    return shared().get();
}

void ScratchpadSpelling::setCurrent(std::shared_ptr<ScratchpadSpelling> spelling)
{
    shared() = std::move(spelling);
}

QStringList ScratchpadSpelling::splitWords(const QString &text)
{
    QStringList words;
    qsizetype wordStart = -1;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = graphemes.toNextBoundary();
        if (end < 0)
            end = text.size();
        char32_t first = text.at(start).unicode();
        if (QChar::isHighSurrogate(first) && start + 1 < end)
            first = QChar::surrogateToUcs4(text.at(start), text.at(start + 1));
        if (isWordCharacter(first)) {
            if (wordStart < 0)
                wordStart = start;
        } else if (wordStart >= 0) {
            words.append(text.mid(wordStart, start - wordStart));
            wordStart = -1;
        }
        start = end;
    }
    if (wordStart >= 0)
        words.append(text.mid(wordStart));
    return words;
}

QStringList ScratchpadSpelling::spellingWords(const QStringList &entries)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &entry : entries) {
        for (const QString &word : splitWords(entry)) {
            const QString folded = word.toLower();
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            out.append(word);
        }
    }
    return out;
}

void ScratchpadSpelling::refreshIgnoredWords()
{
    // Every spelling of every entry: a word passes by its own case, so "ada" (an entry, or one
    // added from the menu) still passes beside "Ada Lovelace", which the list keeps first.
    QSet<QString> ignored;
    if (m_words) {
        for (const QString &entry : m_words())
            for (const QString &word : splitWords(entry))
                ignored.insert(word);
    }
    if (ignored != m_ignored) {
        m_ignored = std::move(ignored);
        ++m_ignoredGeneration;
    }
}

void ScratchpadSpelling::add(const QString &word)
{
    if (m_add)
        m_add(word);
    if (!m_ignored.contains(word)) {
        m_ignored.insert(word);
        ++m_ignoredGeneration;
    }
}

bool ScratchpadSpelling::isIgnored(const QString &word, const QSet<QString> &learned) const
{
    return passesAs(word, m_ignored) || passesAs(word, learned);
}

bool ScratchpadSpelling::readyFor(const QString &text)
{
    QStringList waiting = languages();
    waiting.removeIf([this](const QString &language) { return m_checker->isReady(language); });
    if (waiting.isEmpty())
        return true;
    // A paragraph without a letter has nothing to mark: it opens no dictionary (an empty note,
    // the spare window's view).
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }))
        return false;
    if (!m_preparing) {
        m_preparing = true;
        const quint64 releases = m_releases;
        // The views check again once every dictionary is open.
        auto left = std::make_shared<qsizetype>(waiting.size());
        for (const QString &language : std::as_const(waiting)) {
            m_checker->prepare(language, this, [this, releases, left] {
                if (releases != m_releases || --*left > 0)
                    return;
                m_preparing = false;
                Q_EMIT checkerReady();
            });
        }
    }
    return false;
}

void ScratchpadSpelling::release()
{
    ++m_releases;
    m_preparing = false;
    if (m_checker)
        m_checker->releaseDictionaries();
}

bool ScratchpadSpelling::isMisspelled(const QString &word, const QSet<QString> &learned)
{
    if (!m_checker || isIgnored(word, learned) || !readyFor(word))
        return false;
    const QStringList all = languages();
    return std::all_of(all.cbegin(), all.cend(),
                       [&](const QString &language) { return !m_checker->misspelledRanges(word, language).isEmpty(); });
}

QStringList ScratchpadSpelling::guesses(const QString &word) const
{
    QStringList out;
    if (!m_checker)
        return out;
    for (const QString &language : languages())
        out += m_checker->guesses(word, language);
    out.removeDuplicates();
    return out;
}

QList<std::pair<int, int>> ScratchpadSpelling::misspelledRanges(const QString &text, const QSet<QString> &learned)
{
    ScratchpadSpelling *spelling = current();
    QList<std::pair<int, int>> out;
    if (!spelling || !spelling->m_checker || !spelling->readyFor(text))
        return out;
    const QStringList languages = spelling->languages();
    // A word any of the languages knows is spelled right.
    QSet<std::pair<qsizetype, qsizetype>> rejected;
    for (qsizetype i = 1; i < languages.size(); ++i) {
        const auto ranges = spelling->m_checker->misspelledRanges(text, languages.at(i));
        const QSet<std::pair<qsizetype, qsizetype>> here(ranges.cbegin(), ranges.cend());
        rejected = i == 1 ? here : rejected & here;
    }
    for (const auto &[start, length] : spelling->m_checker->misspelledRanges(text, languages.first())) {
        if (languages.size() > 1 && !rejected.contains({start, length}))
            continue;
        if (!spelling->isIgnored(text.mid(start, length), learned))
            out.append({int(start), int(length)});
    }
    return out;
}

} // namespace qh

#include "moc_ScratchpadSpelling.cpp"
