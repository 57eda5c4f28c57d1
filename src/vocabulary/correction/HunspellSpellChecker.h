#pragma once

#include "vocabulary/correction/SpellChecker.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qh {

// The spell checker over Hunspell and the dictionaries installed on the system
// (hunspell-en-us, hunspell-es). Dictionaries are opened on first use per language and kept;
// calls are serialised, so the checker may be used from any thread.
class HunspellSpellChecker final : public SpellChecker {
public:
    // `searchPaths` overrides the folders searched for ".aff"/".dic" pairs (tests).
    explicit HunspellSpellChecker(QStringList searchPaths = {});
    ~HunspellSpellChecker() override;

    bool hasNoMisspelling(const QString &text, const QString &language) const override;
    QStringList guesses(const QString &word, const QString &language) const override;
    QList<std::pair<qsizetype, qsizetype>> misspelledRanges(const QString &text, const QString &language) const override;

    // Whether a dictionary for the language ("en", "es") was found.
    bool hasDictionary(const QString &language) const;

    static QStringList defaultSearchPaths();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
