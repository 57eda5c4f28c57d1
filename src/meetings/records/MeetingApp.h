#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingService.h"

#include <optional>

namespace qh {

// The call application a meeting was recorded from. A plain value.
struct MeetingApp {
    QString bundleID;    // application id, may be empty
    QString displayName; // the name as recorded, may be empty
    std::optional<QString> providerID; // raw name of a MeetingService

    // The providerID alone decides when present; else the display name; else the catalogue.
    std::optional<MeetingService> service(const MeetingAppLookup &lookup = {}) const;
    std::optional<QString> iconBundleID() const;

    static Result<MeetingApp> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;

    bool operator==(const MeetingApp &other) const;
};

} // namespace qh
