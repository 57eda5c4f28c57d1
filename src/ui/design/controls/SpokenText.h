#pragma once

#include <QString>
#include <QStringList>

namespace qh {

// Joins the parts a reader hears as one text (a card's title, its message, its button): ". "
// between two parts, a space alone after a part that ends its own sentence ("?", "!", ".", "…",
// ":"), so that no spoken text reads "?." or "..". Empty parts are left out.
QString qhSpokenSentences(const QStringList &parts);

// Joins the parts of a row's spoken name (its title, its text, its date) as phrases: ", " between
// two parts, a space alone after a part that ends its own sentence, so that no name reads ".,".
// Empty parts are left out.
QString qhSpokenPhrases(const QStringList &parts);

} // namespace qh
