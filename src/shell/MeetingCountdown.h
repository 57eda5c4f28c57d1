#pragma once

#include <QDateTime>
#include <QString>

namespace qh {

// How long until the next meeting starts, as the tray's label and the Home page's card both say
// it: "now" within a minute of the start (or after it), else "in %1 min" up to 59 minutes
// (rounded up), else "in %1 h" (rounded down, at least 1). One rule and one set of texts, so a
// translation reaches both places.
QString meetingCountdownText(const QDateTime &start, const QDateTime &now);

} // namespace qh
