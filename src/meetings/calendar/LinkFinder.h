#pragma once

#include <QList>
#include <QUrl>

namespace qh {

// Finds the links written out in free text ("scheme://…") in order of appearance, trimming the
// punctuation that ends a sentence or closes a bracket around the link; a space, quote or
// punctuation mark outside ASCII ends a link. Links without a scheme are not found: callers only
// accept https anyway.
struct FoundLink {
    QString text; // as written, scheme case kept
    QUrl url;
};
QList<FoundLink> findLinks(const QString &text);

} // namespace qh
