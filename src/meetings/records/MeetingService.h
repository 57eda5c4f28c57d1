#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace qh {

// The call services a meeting can be recorded from, in the order callers walk them. The raw
// text of a case (stored as a meeting's provider id) is its name as listed in rawName().
enum class MeetingService {
    Zoom, Teams, Meet, Webex, Facetime, Slack, Chime, GoTo, BlueJeans, RingCentral, Tuple, Around, Lark,
    Dialpad, Aircall, VooV, Whereby, Jitsi, Discord, WhatsApp, Telegram, Signal, Zoho, Collaborate,
    BigBlueButton, AdobeConnect, BraveTalk, Browser, Unknown,
};

inline constexpr int kMeetingServiceCount = 29;

QString meetingServiceRawName(MeetingService service);
std::optional<MeetingService> meetingServiceFromRawName(const QString &raw); // exact, case-sensitive
QString meetingServiceDisplayName(MeetingService service);                  // empty for Browser, Unknown
// The service itself, or none for Browser and Unknown.
std::optional<MeetingService> knownMeetingService(MeetingService service);

// The catalogue lookups by application id that a call app falls back on: the service of a known
// conferencing application, then a browser-installed web app. Supplied by meeting detection;
// without one, only the provider id and the display name resolve a service.
struct MeetingAppLookup {
    std::function<std::optional<MeetingService>(const QString &appID)> serviceForApp;
    std::function<std::optional<MeetingService>(const QString &appID)> webAppService;
};

} // namespace qh
