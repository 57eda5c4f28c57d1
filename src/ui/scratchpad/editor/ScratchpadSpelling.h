#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace qh {

class SpellChecker;

// The scratchpad's spelling: the system spell checker, with the words of the user's Dictionary
// taken as correctly spelled, and "Add to Dictionary" writing the Dictionary. One instance for
// the application, set at launch. Main thread.
class ScratchpadSpelling {
public:
    ScratchpadSpelling(const SpellChecker *checker, std::function<QStringList()> words, std::function<void(const QString &)> add,
                       QString language = QStringLiteral("en"));

    static ScratchpadSpelling *current();
    static void setCurrent(std::shared_ptr<ScratchpadSpelling> spelling);

    // Dictionary entries as single words, the first spelling of each (compared ignoring case).
    static QStringList spellingWords(const QStringList &entries);
    // The runs of letters, digits, apostrophes (' and U+2019) and hyphens.
    static QStringList splitWords(const QString &text);

    // Reads the Dictionary again (when an editor takes the keyboard focus).
    void refreshIgnoredWords();
    void add(const QString &word);
    bool isMisspelled(const QString &word, const QSet<QString> &learned) const;
    QStringList guesses(const QString &word) const;
    // Misspelled words of a paragraph as (start, length), Dictionary and learned words left out.
    static QList<std::pair<int, int>> misspelledRanges(const QString &text, const QSet<QString> &learned);

private:
    bool isIgnored(const QString &word, const QSet<QString> &learned) const;

    const SpellChecker *m_checker;
    std::function<QStringList()> m_words;
    std::function<void(const QString &)> m_add;
    QString m_language;
    QSet<QString> m_ignored; // lower case
};

} // namespace qh
