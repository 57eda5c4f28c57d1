#include "core/OutsideLinks.h"

#include <QUrl>

namespace qh {

bool mayOpenOutsideLink(const QUrl &link)
{
    return link.isValid() && link.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !link.host().isEmpty();
}

} // namespace qh
