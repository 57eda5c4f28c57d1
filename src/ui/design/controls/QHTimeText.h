#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace qh {

// The application's compact clock times: "2:05pm" rather than "2:05 PM". Pure; any thread.

// The time of day of `date` in `timeZone`, in the locale's short time format (so the user's 12-
// or 24-hour habit holds), with its day period compacted.
QString shortTimeText(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone);

// Rewrites every day-period marker (the locale's AM and PM texts, matched exactly, case
// included) of an already formatted time or range: the marker becomes lower case without dots
// or spaces, and one space, narrow no-break space or no-break space next to it goes (the one
// before it when there are both). Text without a marker comes back unchanged.
QString compactDayPeriod(const QString &text, const QLocale &locale);

} // namespace qh
