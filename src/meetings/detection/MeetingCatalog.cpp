#include "meetings/detection/MeetingCatalog.h"

#include "insertion/context/Destination.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace qh::MeetingCatalog {

namespace {

struct ServiceInfo {
    Service service;
    const char *raw;
    const char *name;
};

constexpr std::array<ServiceInfo, serviceCount> kServices{{
    {Service::Zoom, "zoom", "Zoom"},
    {Service::Teams, "teams", "Microsoft Teams"},
    {Service::Meet, "meet", "Google Meet"},
    {Service::Webex, "webex", "Webex"},
    {Service::Facetime, "facetime", "FaceTime"},
    {Service::Slack, "slack", "Slack"},
    {Service::Chime, "chime", "Amazon Chime"},
    {Service::GoTo, "goto", "GoTo Meeting"},
    {Service::BlueJeans, "bluejeans", "BlueJeans"},
    {Service::RingCentral, "ringcentral", "RingCentral"},
    {Service::Tuple, "tuple", "Tuple"},
    {Service::Around, "around", "Around"},
    {Service::Lark, "lark", "Lark"},
    {Service::Dialpad, "dialpad", "Dialpad"},
    {Service::Aircall, "aircall", "Aircall"},
    {Service::Voov, "voov", "VooV Meeting"},
    {Service::Whereby, "whereby", "Whereby"},
    {Service::Jitsi, "jitsi", "Jitsi Meet"},
    {Service::Discord, "discord", "Discord"},
    {Service::WhatsApp, "whatsapp", "WhatsApp"},
    {Service::Telegram, "telegram", "Telegram"},
    {Service::Signal, "signal", "Signal"},
    {Service::Zoho, "zoho", "Zoho Meeting"},
    {Service::Collaborate, "collaborate", "Class Collaborate"},
    {Service::BigBlueButton, "bigBlueButton", "BigBlueButton"},
    {Service::AdobeConnect, "adobeConnect", "Adobe Connect"},
    {Service::BraveTalk, "braveTalk", "Brave Talk"},
    {Service::Browser, "browser", ""},
    {Service::Unknown, "unknown", ""},
}};

// Hosts of the services' web pages.
const QString kRingCentralHost = QStringLiteral("v.ringcentral.com");
const QString kZohoHost = QStringLiteral("meeting.zoho.com");
const QStringList kCollaborateHosts{QStringLiteral("us.bbcollab.com"), QStringLiteral("eu.bbcollab.com")};
const QString kMeetHost = QStringLiteral("meet.google.com");
const QString kTeamsCloudHost = QStringLiteral("teams.cloud.microsoft");
const QStringList kTeamsHosts{QStringLiteral("teams.microsoft.com"), QStringLiteral("teams.live.com"), kTeamsCloudHost};
const QStringList kZoomDomains{QStringLiteral("zoom.us"), QStringLiteral("zoomgov.com")};
const QString kWebexDomain = QStringLiteral("webex.com");
const QString kWherebyDomain = QStringLiteral("whereby.com");
const QStringList kWherebyOtherHosts{QStringLiteral("docs.whereby.com"), QStringLiteral("support.whereby.com"),
                                     QStringLiteral("status.whereby.com")};
const QString kJitsiHost = QStringLiteral("meet.jit.si");
const QString kSlackHost = QStringLiteral("app.slack.com");
const QStringList kChimeHosts{QStringLiteral("app.chime.aws"), QStringLiteral("chime.aws")};
const QStringList kGoToHosts{QStringLiteral("app.goto.com"), QStringLiteral("global.gotomeeting.com")};
const QString kDialpadHost = QStringLiteral("meetings.dialpad.com");
const QString kBraveTalkHost = QStringLiteral("talk.brave.com");
const QString kAdobeConnectDomain = QStringLiteral("adobeconnect.com");

// Linux application ids of the services' desktop applications (desktop-file ids, window
// classes, executable names). Lookups fall back to ignoring case, so each id is listed once.
struct Row {
    Service service;
    std::initializer_list<const char *> ids;
};
const Row kRows[] = {
    {Service::Zoom, {"us.zoom.Zoom", "zoom", "zoom.real"}},
    {Service::Jitsi, {"org.jitsi.jitsi-meet", "jitsi-meet"}},
    {Service::Teams, {"teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux", "teams", "com.microsoft.Teams"}},
    {Service::Webex, {"webex", "CiscoCollabHost", "com.cisco.webex"}},
    {Service::BlueJeans, {"bluejeans-v2", "bluejeans"}},
    {Service::RingCentral, {"ringcentral", "com.ringcentral.RingCentral", "RingCentral Video"}},
    {Service::Tuple, {"tuple", "app.tuple.Tuple"}},
    {Service::Lark, {"bytedance-feishu", "bytedance-lark", "feishu", "lark"}},
    {Service::Dialpad, {"dialpad", "com.dialpad.Dialpad"}},
    {Service::Aircall, {"aircall", "com.aircall.Aircall"}},
    {Service::Voov, {"wemeetapp", "com.tencent.wemeet"}},
    {Service::Slack, {"slack", "com.slack.Slack"}},
    {Service::Discord, {"discord", "com.discordapp.Discord", "vesktop", "dev.vencord.Vesktop"}},
    {Service::WhatsApp, {"whatsapp-for-linux", "com.github.eneshecan.WhatsAppForLinux", "whatsapp-desktop-linux", "whatsie"}},
    {Service::Telegram, {"org.telegram.desktop", "telegram-desktop", "TelegramDesktop"}},
    {Service::Signal, {"signal-desktop", "org.signal.Signal", "signal"}},
};

Kind kindOf(Service s)
{
    switch (s) {
    case Service::Discord:
    case Service::WhatsApp:
    case Service::Telegram:
    case Service::Signal:
        return Kind::Casual;
    case Service::Slack:
        return Kind::Huddle;
    default:
        return Kind::Conferencing;
    }
}

const QHash<QString, App> &bundleTable()
{
    static const QHash<QString, App> table = [] {
        QHash<QString, App> t;
        for (const Row &row : kRows)
            for (const char *id : row.ids)
                t.insert(QString::fromUtf8(id), App{kindOf(row.service), row.service});
        for (auto it = browserEngines().cbegin(); it != browserEngines().cend(); ++it)
            t.insert(it.key(), App{Kind::Browser, Service::Browser});
        return t;
    }();
    return table;
}

// Chromium's desktop-id prefixes of the web apps it installs ("chrome-<id>-Default").
const QStringList kChromiumWebAppPrefixes{QStringLiteral("chrome"), QStringLiteral("chromium"),
                                          QStringLiteral("brave"), QStringLiteral("msedge"),
                                          QStringLiteral("vivaldi"), QStringLiteral("opera")};

// The first capture group when the pattern has one, else the whole match; none without a match.
std::optional<QString> search(const QString &pattern, const QString &text)
{
    const QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid())
        return std::nullopt;
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return re.captureCount() > 0 ? m.captured(1) : m.captured(0);
}

bool hostIs(const QString &host, const QString &domain, bool subdomains)
{
    return host == domain || (subdomains && host.endsWith(u'.' + domain));
}

// https, no user or password, a host: the lowercased host.
std::optional<QString> meetingHost(const QUrl &url)
{
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https"))
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

PageMatch match(Service s, std::optional<QString> code = std::nullopt)
{
    return PageMatch{s, std::move(code)};
}

} // namespace

QString rawValue(Service service)
{
    return QString::fromLatin1(kServices[size_t(service)].raw);
}

std::optional<Service> serviceFromRawValue(const QString &raw)
{
    for (const auto &s : kServices)
        if (raw == QLatin1String(s.raw))
            return s.service;
    return std::nullopt;
}

QList<Service> allServices()
{
    QList<Service> out;
    for (const auto &s : kServices)
        out << s.service;
    return out;
}

QString displayName(Service service)
{
    return QString::fromUtf8(kServices[size_t(service)].name);
}

std::optional<Service> known(Service service)
{
    if (service == Service::Browser || service == Service::Unknown)
        return std::nullopt;
    return service;
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Conferencing: return QStringLiteral("conferencing");
    case Kind::Huddle: return QStringLiteral("huddle");
    case Kind::Casual: return QStringLiteral("casual");
    case Kind::Browser: return QStringLiteral("browser");
    case Kind::Other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

std::optional<App> app(const QString &bundleID)
{
    const auto &table = bundleTable();
    if (auto it = table.constFind(bundleID); it != table.constEnd())
        return *it;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (it.key().compare(bundleID, Qt::CaseInsensitive) == 0)
            return *it;
    return std::nullopt;
}

QStringList bundleIDs()
{
    QStringList ids = bundleTable().keys();
    ids.sort();
    return ids;
}

const QStringList &chromiumBrowserIDs()
{
    static const QStringList ids = [] {
        QStringList out;
        for (auto it = browserEngines().cbegin(); it != browserEngines().cend(); ++it)
            if (it.value() == AppEngine::Chromium)
                out << it.key();
        out.sort();
        return out;
    }();
    return ids;
}

std::optional<Service> webAppService(const QString &bundleID)
{
    const QString id = QString::fromLatin1(meetWebAppID);
    const QString windowClass = QLatin1String("crx_") + id;
    if (bundleID == windowClass)
        return Service::Meet;
    for (const QString &browser : chromiumBrowserIDs())
        if (bundleID == browser + QLatin1String(".app.") + windowClass)
            return Service::Meet;
    for (const QString &prefix : kChromiumWebAppPrefixes) {
        const QString p = prefix + u'-' + id + u'-';
        if (bundleID.startsWith(p) && bundleID.size() > p.size())
            return Service::Meet;
    }
    return std::nullopt;
}

std::optional<QString> queryValue(const QString &name, const QUrl &url)
{
    if (!url.hasQuery())
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    int found = 0;
    std::optional<QString> value;
    for (const QString &item : query.split(u'&')) {
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf(u'=');
        const QString itemName = QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toUtf8());
        if (itemName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        ++found;
        value = eq < 0 ? std::nullopt : std::optional(QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8()));
    }
    return found == 1 ? value : std::nullopt;
}

std::optional<PageMatch> pageMatch(const QUrl &url)
{
    const auto host = meetingHost(url);
    if (!host)
        return std::nullopt;
    const QString &h = *host;
    const QString p = url.path(QUrl::FullyDecoded);

    if (h == kRingCentralHost) {
        if (auto code = search(QStringLiteral("^/join/([0-9]+)/?$"), p))
            return match(Service::RingCentral, code);
        return std::nullopt;
    }
    if (h == kZohoHost && p == QLatin1String("/join")) {
        const auto key = queryValue(QStringLiteral("key"), url);
        if (key && search(QStringLiteral("^([0-9]+)$"), *key))
            return match(Service::Zoho, key);
        return std::nullopt;
    }
    if (kCollaborateHosts.contains(h)) {
        if (auto code = search(QStringLiteral("^/guest/([0-9a-fA-F]{32})/?$"), p))
            return match(Service::Collaborate, code);
        return std::nullopt;
    }
    if (h == kMeetHost) {
        if (auto code = search(QStringLiteral("^/([a-z]{3}-[a-z]{4}-[a-z]{3})/?$"), p))
            return match(Service::Meet, code);
        return std::nullopt;
    }
    if (kTeamsHosts.contains(h) || h.endsWith(u'.' + kTeamsCloudHost)) {
        QString t = p;
        if (p == QLatin1String("/_"))
            t = url.hasFragment() ? url.fragment(QUrl::FullyDecoded) : QString();
        if (auto code = search(QStringLiteral("^/(?:l/)?meetup-join/([^/?#]+(?:/[0-9]+)?)/?(?:\\?.*)?$"), t)) {
            if (code->endsWith(QLatin1String("/0")))
                code->chop(2);
            return match(Service::Teams, code);
        }
        if (auto code = search(QStringLiteral("^/meet/([0-9]+)/?$"), p))
            return match(Service::Teams, code);
        if (p.isEmpty() || p == QLatin1String("/") || p == QLatin1String("/v2") || p == QLatin1String("/v2/")) {
            const auto join = queryValue(QStringLiteral("meetingjoin"), url);
            if (join && join->toLower() == QLatin1String("true"))
                return match(Service::Teams);
        }
        return std::nullopt;
    }
    if (hostIs(h, kZoomDomains[0], true) || hostIs(h, kZoomDomains[1], true)) {
        auto code = search(QStringLiteral("^/(?:wc/)?(?:j|s|join)/([0-9]{9,11})/?$"), p);
        if (!code)
            code = search(QStringLiteral("^/wc/([0-9]{9,11})/(?:join|start)/?$"), p);
        if (code)
            return match(Service::Zoom, code);
        return std::nullopt;
    }
    if (h.endsWith(u'.' + kWebexDomain)) {
        if (auto room = search(QStringLiteral("^/(?:meet|join)/([^/]+)/?$"), p))
            return match(Service::Webex, h + u'/' + *room);
        if (search(QStringLiteral("^/[^/]+/j\\.php$"), p)) {
            const auto mtid = queryValue(QStringLiteral("MTID"), url);
            if (mtid && search(QStringLiteral("^[A-Za-z0-9_-]+$"), *mtid))
                return match(Service::Webex, mtid);
        }
        if (search(QStringLiteral("^/(?:webappng/sites/[^/]+/meeting/info|wbxmjs/joinservice/sites/[^/]+/meeting/download)/([^/]+)/?$"), p))
            return match(Service::Webex);
        return std::nullopt;
    }
    if (hostIs(h, kWherebyDomain, true)) {
        if (kWherebyOtherHosts.contains(h))
            return std::nullopt;
        const auto room = search(QStringLiteral("^/([^/]+)/?$"), p);
        if (!room || *room == QLatin1String("information") || *room == QLatin1String("user"))
            return std::nullopt;
        return match(Service::Whereby, h + u'/' + *room);
    }
    if (h == kJitsiHost) {
        static const QStringList notRooms{QStringLiteral("external_api.js"), QStringLiteral("config.js"),
                                          QStringLiteral("interface_config.js"), QStringLiteral("favicon.ico"),
                                          QStringLiteral("robots.txt")};
        const auto room = search(QStringLiteral("^/([^/]+)/?$"), p);
        if (!room || notRooms.contains(*room))
            return std::nullopt;
        return match(Service::Jitsi, room);
    }
    if (h == kSlackHost) {
        if (auto code = search(QStringLiteral("^/huddle/([A-Za-z0-9]+/[A-Za-z0-9]+)/?$"), p))
            return match(Service::Slack, code);
        return std::nullopt;
    }
    if (kChimeHosts.contains(h)) {
        if (auto code = search(QStringLiteral("^/(?:meetings/)?([0-9]{10})/?$"), p))
            return match(Service::Chime, code);
        return std::nullopt;
    }
    if (kGoToHosts.contains(h)) {
        if (auto code = search(QStringLiteral("^/(?:meeting/)?([0-9]{9})/?$"), p))
            return match(Service::GoTo, code);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<PageMatch> pageMatch(const QUrl &url, const std::optional<QString> &title)
{
    const auto host = meetingHost(url);
    if (!host)
        return std::nullopt;
    const QString &h = *host;
    const QString path = url.path(QUrl::FullyDecoded);
    const QStringList c = path.split(u'/', Qt::SkipEmptyParts);

    if (h == kDialpadHost && c.size() >= 2 && c.first() == QLatin1String("room"))
        return match(Service::Dialpad, c.mid(1).join(u'/'));
    if (h == kBraveTalkHost) {
        if (auto room = search(QStringLiteral("^/([A-Za-z0-9_-]{43})/?$"), path))
            return match(Service::BraveTalk, room);
    }
    if (!c.isEmpty() && c.first() == QLatin1String("html5client") && title
        && title->contains(QLatin1String("BigBlueButton"), Qt::CaseInsensitive))
        return match(Service::BigBlueButton);
    if (h.endsWith(u'.' + kAdobeConnectDomain) && c.size() == 1 && title
        && title->contains(QLatin1String("Adobe Connect"), Qt::CaseInsensitive)) {
        static const QStringList reserved{QStringLiteral("admin"), QStringLiteral("system"), QStringLiteral("recording"),
                                          QStringLiteral("playback"), QStringLiteral("login")};
        if (!reserved.contains(c.first().toLower()))
            return match(Service::AdobeConnect, h + u'/' + c.first());
    }
    return std::nullopt;
}

std::optional<PageMatch> titleMatch(const QString &title)
{
    const QString t = title.toLower();
    if (auto code = search(QStringLiteral("\\b[a-z]{3}-[a-z]{4}-[a-z]{3}\\b"), t)) {
        if (t.startsWith(QLatin1String("meet")) || t.contains(QLatin1String("google meet")))
            return match(Service::Meet, code);
    }
    if (search(QString::fromUtf8("^meet\\s+[-–—]\\s+"), t) || t.endsWith(QLatin1String("- google meet")))
        return match(Service::Meet);
    if (t.contains(QLatin1String("| microsoft teams"))
        || (t.endsWith(QLatin1String("microsoft teams")) && t.contains(QLatin1String("meeting"))))
        return match(Service::Teams);
    if (t.contains(QLatin1String("zoom meeting")) || t.startsWith(QLatin1String("zoom - "))
        || (t.contains(QLatin1String("zoom workplace")) && t.contains(QLatin1String("meeting"))))
        return match(Service::Zoom);
    if (t.contains(QLatin1String("webex"))
        && (t.contains(QLatin1String("meeting")) || t.contains(QString::fromUtf8("reunión"))))
        return match(Service::Webex);
    if (t.contains(QLatin1String("huddle")) && t.contains(QLatin1String("slack")))
        return match(Service::Slack);
    return std::nullopt;
}

std::optional<QString> meetCode(const QString &title)
{
    QString text = title;
    for (const char *suffix : {" - Google Meet", " – Google Meet", " | Microsoft Teams", " - Zoom", " | Zoom",
                               " - Webex", " – Webex"}) {
        const QString s = QString::fromUtf8(suffix);
        if (text.endsWith(s))
            text.chop(s.size());
    }
    for (const char *prefix : {"Meet - ", "Meet – ", "Meet — "}) {
        const QString s = QString::fromUtf8(prefix);
        if (text.startsWith(s))
            text = text.mid(s.size());
    }
    text = text.trimmed();
    if (text.isEmpty() || !search(QStringLiteral("^[a-z]{3}-[a-z]{4}-[a-z]{3}$"), text))
        return std::nullopt;
    return text;
}

MeetingAppLookup appLookup()
{
    static_assert(kMeetingServiceCount == serviceCount, "the two service lists share one order");
    MeetingAppLookup lookup;
    lookup.serviceForApp = [](const QString &id) -> std::optional<MeetingService> {
        if (const auto found = app(id))
            return MeetingService(int(found->service));
        return std::nullopt;
    };
    lookup.webAppService = [](const QString &id) -> std::optional<MeetingService> {
        if (const auto found = webAppService(id))
            return MeetingService(int(*found));
        return std::nullopt;
    };
    return lookup;
}

} // namespace qh::MeetingCatalog
