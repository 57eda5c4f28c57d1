/*
 * Turns the time left until a meeting into one of three translated texts, chosen by the interval
 * alone.
 */
#include "shell/MeetingCountdown.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qh {

QString meetingCountdownText(const QDateTime &start, const QDateTime &now)
{
    // Milliseconds: a start 60.5 s away is already "in 2 min".
    const double interval = double(now.msecsTo(start)) / 1000.0;
    if (interval <= 60)
        return QCoreApplication::translate("NextMeeting", "now");
    const auto minutes = qint64(std::ceil(interval / 60.0));
    if (minutes <= 59)
        return QCoreApplication::translate("NextMeeting", "in %1 min").arg(minutes);
    // 59 min 30 s rounds up to 60 minutes and lands here, where 3570 / 3600 floors to 0; max makes
    // it 1.
    const auto hours = std::max<qint64>(1, qint64(std::floor(interval / 3600.0)));
    return QCoreApplication::translate("NextMeeting", "in %1 h").arg(hours);
}

} // namespace qh
