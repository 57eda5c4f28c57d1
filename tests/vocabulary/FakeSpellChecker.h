#pragma once

#include "vocabulary/correction/SpellChecker.h"

#include <QSet>

// Knows a fixed set of lower-case words; everything else is misspelled.
class FakeSpellChecker : public qh::SpellChecker {
public:
    QSet<QString> known;
    QHash<QString, QStringList> suggestions;

    bool hasNoMisspelling(const QString &text, const QString &) const override
    {
        for (const QString &w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (!known.contains(w.toLower()))
                return false;
        return true;
    }
    QStringList guesses(const QString &word, const QString &) const override { return suggestions.value(word); }
};
