/*
 * Describes the application a meeting was recorded from, matches it to a known meeting service and
 * converts it to and from JSON. Matching goes from the recorded provider to the display name and
 * then to the lookups supplied by the caller, stopping at the first step that settles it.
 */
#include "meetings/records/MeetingApp.h"
#include "core/StoredJson.h"

namespace qh {

using meetingjson::Json;

std::optional<MeetingService> MeetingApp::service(const MeetingAppLookup &lookup) const
{
    // A provider that is present but not recognised ends the search with no service; the name and
    // the bundle are not consulted.
    if (providerID) {
        const auto service = meetingServiceFromRawName(*providerID);
        return service ? knownMeetingService(*service) : std::nullopt;
    }
    for (int i = 0; i < kMeetingServiceCount; ++i) {
        const QString name = meetingServiceDisplayName(MeetingService(i));
        // Services without a display name are skipped, otherwise an app with an empty name could
        // match one of them.
        if (!name.isEmpty() && meetingjson::sameText(name, displayName))
            return MeetingService(i);
    }
    if (lookup.serviceForApp) {
        // A service that is not a known one does not end the search; the web app lookup still gets
        // its turn.
        if (const auto service = lookup.serviceForApp(bundleID); service && knownMeetingService(*service))
            return service;
    }
    if (lookup.webAppService)
        return lookup.webAppService(bundleID);
    return std::nullopt;
}

std::optional<QString> MeetingApp::iconBundleID() const
{
    // An unrecognised provider means no icon, even when a bundle id was recorded.
    if (providerID && !meetingServiceFromRawName(*providerID))
        return std::nullopt;
    if (bundleID.isEmpty())
        return std::nullopt;
    return bundleID;
}

Result<MeetingApp> MeetingApp::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("app: not an object"));
    MeetingApp app;
    for (const auto &[key, field] : {std::pair{"bundleID", &app.bundleID}, std::pair{"displayName", &app.displayName}}) {
        // A missing key leaves the field empty; only a value that is not text fails.
        if (const Json *v = meetingjson::member(value, key)) {
            const auto text = meetingjson::text(*v);
            if (!text)
                return meetingjson::decodeError(QStringLiteral("app.%1: not a string").arg(QLatin1String(key)));
            *field = *text;
        }
    }
    if (const Json *v = meetingjson::member(value, "providerID")) {
        const auto text = meetingjson::text(*v);
        if (!text)
            return meetingjson::decodeError(QStringLiteral("app.providerID: not a string"));
        app.providerID = *text;
    }
    // One non-empty field is enough. A providerID that is present but empty counts as nothing.
    if (app.bundleID.isEmpty() && app.displayName.isEmpty() && (!app.providerID || app.providerID->isEmpty()))
        return meetingjson::decodeError(QStringLiteral("providerID: Empty meeting app"));
    return app;
}

Json MeetingApp::toJson() const
{
    Json object = Json::object();
    object["bundleID"] = json::fromString(bundleID);
    object["displayName"] = json::fromString(displayName);
    if (providerID)
        object["providerID"] = json::fromString(*providerID);
    return object;
}

bool MeetingApp::operator==(const MeetingApp &other) const
{
    return meetingjson::sameText(bundleID, other.bundleID) && meetingjson::sameText(displayName, other.displayName)
        && meetingjson::sameText(providerID, other.providerID);
}

} // namespace qh
