#include "meetings/calendar/LinkFinder.h"

#include <QRegularExpression>

namespace qh {

QList<FoundLink> findLinks(const QString &text)
{
    // Outside ASCII only letters, marks, digits and symbols belong to an address: typographic
    // quotes, no-break spaces and full-width punctuation written against a link end it, as they do
    // in invitations from word processors and in other scripts. Possessive: an address never gives
    // characters back, and without it each one keeps a backtracking entry, so a link of some
    // 20,000 characters ran the matcher out of stack and ended the search.
    static const QRegularExpression candidate(QStringLiteral(
        R"([A-Za-z][A-Za-z0-9+.\-]*://(?:[^\s<>"'`{}|\\^\x{80}-\x{10FFFF}]|[^\x{00}-\x{7F}\p{P}\p{Z}\p{Cc}\p{Cf}])++)"));
    QList<FoundLink> links;
    for (auto it = candidate.globalMatch(text); it.hasNext();) {
        QString link = it.next().captured(0);
        // Closing punctuation belongs to the sentence, and a closing bracket to the text around
        // the link unless the link opened it.
        while (!link.isEmpty()) {
            const QChar last = link.back();
            if (QStringLiteral(".,;:!?*").contains(last)) {
                link.chop(1);
                continue;
            }
            const QChar open = last == u')' ? u'(' : last == u']' ? u'[' : QChar();
            if (!open.isNull() && link.count(open) < link.count(last)) {
                link.chop(1);
                continue;
            }
            break;
        }
        const QUrl url(link, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            links << FoundLink{link, url};
    }
    return links;
}

} // namespace qh
