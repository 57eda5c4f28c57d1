#pragma once

#include "meetings/records/MeetingService.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qh {

// What the meeting features know about conferencing services: their names, the Linux
// application ids of their desktop applications, and how a meeting page or a call window is
// recognised. Pure functions over two tables built once; safe from any thread.
namespace MeetingCatalog {

enum class Service {
    Zoom, Teams, Meet, Webex, Facetime, Slack, Chime, GoTo, BlueJeans, RingCentral, Tuple, Around, Lark,
    Dialpad, Aircall, Voov, Whereby, Jitsi, Discord, WhatsApp, Telegram, Signal, Zoho, Collaborate,
    BigBlueButton, AdobeConnect, BraveTalk, Browser, Unknown,
};
inline constexpr int serviceCount = 29;

// The stored raw value ("zoom", "bigBlueButton" …); case-sensitive.
QString rawValue(Service service);
std::optional<Service> serviceFromRawValue(const QString &raw);
QList<Service> allServices();
// The user-facing name; empty for browser and unknown.
QString displayName(Service service);
// The service itself, or none for browser and unknown.
std::optional<Service> known(Service service);

enum class Kind { Conferencing, Huddle, Casual, Browser, Other };
QString kindName(Kind kind);

struct App {
    Kind kind = Kind::Other;
    Service service = Service::Unknown;
    bool operator==(const App &) const = default;
};

struct PageMatch {
    Service service = Service::Unknown;
    std::optional<QString> code;
    bool operator==(const PageMatch &) const = default;
};

// The id under which Chromium browsers install the Google Meet web app.
inline constexpr char meetWebAppID[] = "kjgfgldnnfoeklkmfkjfagphfepbbdan";

// Linux application id (desktop-file id, WM_CLASS or executable name) → application. Exact
// first, then ignoring case.
std::optional<App> app(const QString &bundleID);
// Every application id of the table, for callers that list the known applications.
QStringList bundleIDs();
// The ids of the Chromium browsers, ascending.
const QStringList &chromiumBrowserIDs();
// An installed Google Meet web app: Chromium's window class "crx_<id>", a desktop id
// "<browser>-<id>-<profile>", or a running web app as the call windows name it, a Chromium
// browser's id, ".app." and "crx_<id>".
std::optional<Service> webAppService(const QString &bundleID);
// The catalogue's lookups by application id (app(), then webAppService()) as a recorded call
// application resolves its service with them: what every description of a meeting names.
MeetingAppLookup appLookup();

std::optional<PageMatch> pageMatch(const QUrl &url);
std::optional<PageMatch> pageMatch(const QUrl &url, const std::optional<QString> &title);
std::optional<PageMatch> titleMatch(const QString &title);
std::optional<QString> meetCode(const QString &title);
// The value of the one query item with that name (ignoring case); none when absent or repeated.
std::optional<QString> queryValue(const QString &name, const QUrl &url);

} // namespace MeetingCatalog

} // namespace qh
