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
    // Whether the checker answers `text` now; else has it open the dictionary (once) and says no.
    bool readyFor(const QString &text);

    const SpellChecker *m_checker;
    std::function<QStringList()> m_words;
    std::function<void(const QString &)> m_add;
    QString m_language;
    QSet<QString> m_ignored; // lower case
    bool m_preparing = false;
    quint64 m_releases = 0; // a preparation from before the last release repaints nothing
};

} // namespace qh
