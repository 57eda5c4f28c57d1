#pragma once

#include <QString>
#include <QStringList>

namespace qh {

// Lower-cased, accent-free words of letters and numbers: "Ñandú" → "nyandu", "iPhone 15" →
// "iphone", "15". ñ and the ü of gü leave a trace ("ny", "gw"); every other accent goes.
QStringList foldedWords(const QString &text);

// The folded words joined with single spaces: the identity of terms and heard forms.
QString foldedKey(const QString &text);

} // namespace qh
