#pragma once

#include <QObject>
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
// the application, set at launch. The checker's dictionary is read off the main thread: until it
// is open a paragraph shows no marks, and once it is, checkerReady() has the views check again.
// Main thread.
class ScratchpadSpelling final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadSpelling)
public:
    // `languages`: the languages to check in ("en", "es"), each with a dictionary of the
    // checker; a word is misspelled only when every one of them rejects it, so a note written in
    // any of the user's languages is read as such. None or empty: English.
    ScratchpadSpelling(const SpellChecker *checker, std::function<QStringList()> words, std::function<void(const QString &)> add,
                       std::function<QStringList()> languages = {});

    static ScratchpadSpelling *current();
    static void setCurrent(std::shared_ptr<ScratchpadSpelling> spelling);

    // Dictionary entries as single words, the first spelling of each (compared ignoring case).
    // The checks take every spelling instead, since a word passes by its own case.
    static QStringList spellingWords(const QStringList &entries);
    // The runs of letters, digits, apostrophes (' and U+2019) and hyphens, character by character
    // as the reader sees them (a letter keeps its accents).
    static QStringList splitWords(const QString &text);

    // Reads the Dictionary again (when an editor takes the keyboard focus).
    void refreshIgnoredWords();
    // Raised whenever the words taken as spelled right change: a view whose marks were drawn
    // with an older set draws them again.
    quint64 ignoredGeneration() const { return m_ignoredGeneration; }
    void add(const QString &word);
    // False also while the dictionary is still being opened (never a wrong mark).
    bool isMisspelled(const QString &word, const QSet<QString> &learned);
    QStringList guesses(const QString &word) const;
    // Misspelled words of a paragraph as (start, length), Dictionary and learned words left out.
    static QList<std::pair<int, int>> misspelledRanges(const QString &text, const QSet<QString> &learned);

    // The scratchpad was put away (no note window on screen): the checker closes its dictionaries
    // (about 8 MB for English) and a preparation still under way no longer has the views repaint.
    // The next check opens them again.
    void release();

Q_SIGNALS:
    // The dictionary a check could not wait for is open now: text views check their text again.
    void checkerReady();

private:
    bool isIgnored(const QString &word, const QSet<QString> &learned) const;
    // Whether the checker answers `text` now; else has it open the dictionaries (once) and says no.
    bool readyFor(const QString &text);
    QStringList languages() const;

    const SpellChecker *m_checker;
    std::function<QStringList()> m_words;
    std::function<void(const QString &)> m_add;
    std::function<QStringList()> m_languages;
    QSet<QString> m_ignored; // as spelled
    quint64 m_ignoredGeneration = 0;
    bool m_preparing = false;
    quint64 m_releases = 0; // a preparation from before the last release repaints nothing
};

} // namespace qh
