#pragma once

#include "meetings/records/MeetingRecord.h"
#include "meetings/records/MeetingService.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace qh {

// The one rule a past meeting is described by in a line: the meetings list's rows and preview,
// the meeting page's pills and the Markdown copy and export of its notes all say it this way.
// Stateless.

// "Jan 5, 2026, 9:30 AM · 45 min · Zoom": the date, then meetingDetailText.
QString meetingSummaryLine(const MeetingRecord &record, const QLocale &locale, const QTimeZone &timeZone,
                           const MeetingAppLookup &lookup = {});

// "9:30 AM · 45 min · Zoom": time of day, the length from a minute on (whole minutes, nearest),
// and the app when named.
QString meetingDetailText(const QDateTime &start, const std::optional<QString> &appName, double seconds,
                          const QLocale &locale, const QTimeZone &timeZone);

// The call application's name in that line: the conferencing service's, none for the browser or
// an unknown service (whose name would be the browser's), else the app's own. Empty: no name.
QString meetingSummaryAppName(const MeetingApp &app, const MeetingAppLookup &lookup = {});

} // namespace qh
