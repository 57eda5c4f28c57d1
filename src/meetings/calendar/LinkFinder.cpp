#include "meetings/calendar/LinkFinder.h"

#include <QRegularExpression>

namespace qh {

QList<FoundLink> findLinks(const QString &text)
{
    static const QRegularExpression candidate(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s<>"'`{}|\\^]+)"));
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
