#pragma once

#include <QLocale>
#include <QString>

namespace qh {

// A count in a user text: the number grouped as the user's locale writes numbers ("1,280"; the C
// locale groups too), in the form the text's language takes for it. The texts are English, so
// English plural rules choose: `one` ("%1 word") for a count of one, `other` ("%1 words") for
// every other. Both forms hold "%1" where the number goes. Pure; any thread.
QString countText(qint64 count, const QString &one, const QString &other, const QLocale &locale = QLocale());

// The number alone, grouped the same way.
QString groupedNumber(qint64 count, const QLocale &locale = QLocale());

} // namespace qh
