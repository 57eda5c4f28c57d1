#pragma once

#include <QString>
#include <QStringList>

namespace qh {

// Joins the parts a reader hears as one text (a card's title, its message, its button): ". "
// between two parts, a space alone after a part that ends its own sentence ("?", "!", ".", "…",
// ":"), so that no spoken text reads "?." or "..". Empty parts are left out.
QString qhSpokenSentences(const QStringList &parts);

} // namespace qh
