#include "ui/scratchpad/editor/ScratchpadSpelling.h"

#include "vocabulary/correction/SpellChecker.h"

#include <algorithm>

namespace qh {

namespace {

std::shared_ptr<ScratchpadSpelling> &shared()
{
    static std::shared_ptr<ScratchpadSpelling> spelling;
    return spelling;
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('-');
}

} // namespace

ScratchpadSpelling::ScratchpadSpelling(const SpellChecker *checker, std::function<QStringList()> words,
                                       std::function<void(const QString &)> add, QString language)
    : m_checker(checker)
    , m_words(std::move(words))
    , m_add(std::move(add))
    , m_language(std::move(language))
{
    refreshIgnoredWords();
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
    QString word;
    for (QChar c : text) {
        if (isWordCharacter(c)) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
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
    m_ignored.clear();
    if (!m_words)
        return;
    for (const QString &word : spellingWords(m_words()))
        m_ignored.insert(word.toLower());
}

void ScratchpadSpelling::add(const QString &word)
{
    if (m_add)
        m_add(word);
    m_ignored.insert(word.toLower());
}

bool ScratchpadSpelling::isIgnored(const QString &word, const QSet<QString> &learned) const
{
    const QString folded = word.toLower();
    return m_ignored.contains(folded) || learned.contains(folded);
}

bool ScratchpadSpelling::readyFor(const QString &text)
{
    if (m_checker->isReady(m_language))
        return true;
    // A paragraph without a letter has nothing to mark: it opens no dictionary (an empty note,
    // the spare window's view).
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }))
        return false;
    if (!m_preparing) {
        m_preparing = true;
        const quint64 releases = m_releases;
        m_checker->prepare(m_language, this, [this, releases] {
            if (releases != m_releases)
                return;
            m_preparing = false;
            Q_EMIT checkerReady();
        });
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
    return !m_checker->misspelledRanges(word, m_language).isEmpty();
}

QStringList ScratchpadSpelling::guesses(const QString &word) const
{
    return m_checker ? m_checker->guesses(word, m_language) : QStringList();
}

QList<std::pair<int, int>> ScratchpadSpelling::misspelledRanges(const QString &text, const QSet<QString> &learned)
{
    ScratchpadSpelling *spelling = current();
    QList<std::pair<int, int>> out;
    if (!spelling || !spelling->m_checker || !spelling->readyFor(text))
        return out;
    for (const auto &[start, length] : spelling->m_checker->misspelledRanges(text, spelling->m_language)) {
        if (!spelling->isIgnored(text.mid(start, length), learned))
            out.append({int(start), int(length)});
    }
    return out;
}

} // namespace qh

#include "moc_ScratchpadSpelling.cpp"
