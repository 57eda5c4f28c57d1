#include "meetings/records/MeetingSummaryLine.h"

#include "core/IcuFormat.h"

#include <QStringList>

#include <cmath>

namespace qh {

namespace {

// The platform's own length: whole minutes, nearest with halves to even.
QString lengthText(double seconds, const QLocale &locale)
{
    const qint64 minutes = qint64(std::nearbyint(seconds / 60.0));
    return intl::shortHoursMinutes(minutes / 60, minutes % 60, locale);
}

bool isCatchAll(std::optional<MeetingService> service)
{
    return service && !knownMeetingService(*service);
}

} // namespace

// A call app that resolves to the browser (or unknown) service names nothing: the catalogue's
// name for those is empty, and the app's own name would be the browser's.
QString meetingSummaryAppName(const MeetingApp &app, const MeetingAppLookup &lookup)
{
    if (const auto service = app.service(lookup))
        return meetingServiceDisplayName(*service);
    if (app.providerID) {
        if (isCatchAll(meetingServiceFromRawName(*app.providerID)))
            return {};
    } else if (lookup.serviceForApp && isCatchAll(lookup.serviceForApp(app.bundleID))) {
        return {};
    }
    return app.displayName;
}

QString meetingSummaryLine(const MeetingRecord &record, const QLocale &locale, const QTimeZone &timeZone,
                           const MeetingAppLookup &lookup)
{
    std::optional<QString> name;
    if (record.app)
        name = meetingSummaryAppName(*record.app, lookup);
    const QString date = intl::formatSkeleton(record.startedAt, QStringLiteral("yMMMd"), locale, timeZone);
    return date + QStringLiteral(", ") + meetingDetailText(record.startedAt, name, record.durationSeconds, locale, timeZone);
}

QString meetingDetailText(const QDateTime &start, const std::optional<QString> &appName, double seconds,
                          const QLocale &locale, const QTimeZone &timeZone)
{
    QStringList parts{intl::formatSkeleton(start, QStringLiteral("jm"), locale, timeZone)};
    if (seconds >= 60 && std::isfinite(seconds))
        parts << lengthText(seconds, locale);
    if (appName && !appName->isEmpty())
        parts << *appName;
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace qh
