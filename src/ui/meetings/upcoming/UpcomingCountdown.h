#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace qh {

// The countdown of an upcoming row at `now` (the start of the current minute): minutes, then
// hours and minutes, "tomorrow", days or the date ahead of the start; "Starting now" around it;
// minutes left while it runs; nothing once it has ended. Days are counted in `zone`.
std::optional<QString> upcomingCountdownText(const QDateTime &start, const QDateTime &end, const QDateTime &now,
                                             const QTimeZone &zone, const QLocale &locale = QLocale());

// Whole minutes (at least one) as hours and minutes, zero parts left out: "2 hr", "1 hr 5 min".
QString upcomingDurationText(double seconds);

} // namespace qh
