/*
 * Translates call services to their stored text and display name through one table indexed by
 * enumerator value, and finds a service from its stored text by searching that table.
 */
#include "meetings/records/MeetingService.h"

#include <array>

namespace qh {

namespace {

struct ServiceNames {
    const char *raw;
    const char *display;
};

// Row order must follow the MeetingService enum: "meet" stands at index 2, the value of Meet.
// Surplus rows do not compile, but a missing one does and leaves null names at the end.
constexpr std::array<ServiceNames, kMeetingServiceCount> kNames{{
    {"zoom", "Zoom"}, {"teams", "Microsoft Teams"}, {"meet", "Google Meet"}, {"webex", "Webex"},
    {"facetime", "FaceTime"}, {"slack", "Slack"}, {"chime", "Amazon Chime"}, {"goto", "GoTo Meeting"},
    {"bluejeans", "BlueJeans"}, {"ringcentral", "RingCentral"}, {"tuple", "Tuple"}, {"around", "Around"},
    {"lark", "Lark"}, {"dialpad", "Dialpad"}, {"aircall", "Aircall"}, {"voov", "VooV Meeting"},
    {"whereby", "Whereby"}, {"jitsi", "Jitsi Meet"}, {"discord", "Discord"}, {"whatsapp", "WhatsApp"},
    {"telegram", "Telegram"}, {"signal", "Signal"}, {"zoho", "Zoho Meeting"}, {"collaborate", "Class Collaborate"},
    {"bigBlueButton", "BigBlueButton"}, {"adobeConnect", "Adobe Connect"}, {"braveTalk", "Brave Talk"},
    {"browser", ""}, {"unknown", ""},
}};

} // namespace

QString meetingServiceRawName(MeetingService service)
{
    return QString::fromLatin1(kNames[size_t(service)].raw);
}

// "browser" and "unknown" are found like other rows and give those enumerators; callers wanting a
// real service pass the result through knownMeetingService.
std::optional<MeetingService> meetingServiceFromRawName(const QString &raw)
{
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (raw == QLatin1String(kNames[i].raw))
            return MeetingService(i);
    }
    return std::nullopt;
}

QString meetingServiceDisplayName(MeetingService service)
{
    return QString::fromUtf8(kNames[size_t(service)].display);
}

std::optional<MeetingService> knownMeetingService(MeetingService service)
{
    if (service == MeetingService::Browser || service == MeetingService::Unknown)
        return std::nullopt;
    return service;
}

} // namespace qh
