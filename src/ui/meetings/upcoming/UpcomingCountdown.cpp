/*
 * Turns a meeting's times into short countdown texts: the cases are tested in order, ended first,
 * then ahead, around the start and running, and longer spans ahead borrow the duration text.
 */
#include "ui/meetings/upcoming/UpcomingCountdown.h"

#include <QCoreApplication>

#include <cmath>

namespace qh {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("UpcomingCountdown", text); }
} // namespace

QString upcomingDurationText(double seconds)
{
    // Rounds to the nearest minute: 3900 s gives 65, so 1 hour and a rest of 5.
    const qint64 minutes = std::max<qint64>(1, std::llround(seconds / 60));
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours == 0)
        return tr("%1 min").arg(rest);
    if (rest == 0)
        return tr("%1 hr").arg(hours);
    return tr("%1 hr %2 min").arg(hours).arg(rest);
}

std::optional<QString> upcomingCountdownText(const QDateTime &start, const QDateTime &end, const QDateTime &now,
                                             const QTimeZone &zone, const QLocale &locale)
{
    if (now >= end)
        return std::nullopt;
    const double s = double(now.msecsTo(start)) / 1000;
    if (s > 30) {
        // Rounded up, so 61 s ahead reads as 2 minutes.
        const qint64 m = qint64(std::ceil(s / 60));
        if (m < 60)
            return tr("in %1 min").arg(m);
        // Calendar days, not spans of 24 hours: at 20:00, a start at 09:00 next day gives 1.
        const qint64 d = now.toTimeZone(zone).date().daysTo(start.toTimeZone(zone).date());
        if (s < 43200 || d < 1)
            return tr("in %1").arg(upcomingDurationText(s));
        if (d == 1)
            return tr("tomorrow");
        if (d >= 7)
            return locale.toString(start.toTimeZone(zone).date(), QStringLiteral("ddd, MMM d"));
        return tr("in %1 days").arg(d);
    }
    if (s > -60)
        return tr("Starting now");
    const double r = double(now.msecsTo(end)) / 1000;
    // Rounded down: 359 s left reads as 5 minutes.
    if (r > 300)
        return tr("%1 min left").arg(qint64(std::floor(r / 60)));
    return tr("Ending soon");
}

} // namespace qh
