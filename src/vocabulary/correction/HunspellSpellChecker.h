#pragma once

#include "vocabulary/correction/SpellChecker.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qh {

// The spell checker over Hunspell and the dictionaries installed on the system
// (hunspell-en-us, hunspell-es). Dictionaries are opened on first use per language (or ahead of
// it by prepare(), off the caller's thread) and kept until releaseDictionaries(): en_US holds
// about 8 MB. Calls are serialised, so the checker may be used from any thread.
class HunspellSpellChecker final : public SpellChecker {
public:
    // `searchPaths` overrides the folders searched for ".aff"/".dic" pairs (tests).
    explicit HunspellSpellChecker(QStringList searchPaths = {});
    ~HunspellSpellChecker() override;

    bool hasNoMisspelling(const QString &text, const QString &language) const override;
    QStringList guesses(const QString &word, const QString &language) const override;
    QList<std::pair<qsizetype, qsizetype>> misspelledRanges(const QString &text, const QString &language) const override;
    bool isReady(const QString &language) const override;
    void prepare(const QString &language, QObject *context, std::function<void()> ready) const override;
    void releaseDictionaries() const override;

    // Whether a dictionary for the language ("en", "es") was found.
    bool hasDictionary(const QString &language) const;
    // Whether the files of one are installed, without opening it (cheap enough for the main thread).
    bool findsDictionary(const QString &language) const;
    // Whether any dictionary is open in memory now.
    bool hasOpenDictionary() const;

    static QStringList defaultSearchPaths();

private:
    struct Private;
    std::shared_ptr<Private> d; // shared with a preparation still running
};

} // namespace qh
