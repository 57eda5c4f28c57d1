#include "ui/meetings/people/ApplicationIcons.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/controls/PersonAvatars.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>

namespace qh {

using Service = MeetingCatalog::Service;

namespace {

QStringList splitPaths(const QByteArray &value)
{
    QStringList out;
    for (const QString &part : QString::fromLocal8Bit(value).split(u':', Qt::SkipEmptyParts))
        out << part;
    return out;
}

// Chromium installs a web app as "<browser>-<app id>-<profile>.desktop".
QStringList meetWebAppIDs()
{
    static const QStringList browsers{QStringLiteral("chrome"), QStringLiteral("chromium"), QStringLiteral("brave"),
                                      QStringLiteral("msedge"), QStringLiteral("vivaldi"), QStringLiteral("opera")};
    QStringList ids;
    for (const QString &browser : browsers)
        ids << browser + u'-' + QLatin1String(MeetingCatalog::meetWebAppID) + QStringLiteral("-Default");
    return ids;
}

} // namespace

QStringList DesktopEntryIcons::dataDirectories()
{
    QStringList dirs;
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    dirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : QString::fromLocal8Bit(home));
    const QByteArray system = qgetenv("XDG_DATA_DIRS");
    dirs << (system.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")} : splitPaths(system));
    // Flatpak's exports are usually on XDG_DATA_DIRS already; sessions started without its
    // profile script miss them.
    // Snap's desktop entries sit in their own folder, also put on XDG_DATA_DIRS by a profile
    // script.
    for (const QString &exports : QStringList{QDir::homePath() + QStringLiteral("/.local/share/flatpak/exports/share"),
                                   QStringLiteral("/var/lib/flatpak/exports/share"), QStringLiteral("/var/lib/snapd/desktop")})
        if (!dirs.contains(exports))
            dirs << exports;
    return dirs;
}

DesktopEntryIcons::DesktopEntryIcons(QStringList dataDirectories) : m_dirs(std::move(dataDirectories)) {}

bool DesktopEntryIcons::isSafeID(const QString &id)
{
    return !id.isEmpty() && !id.contains(u'/') && !id.contains(QLatin1String("..")) && !id.contains(QChar(0));
}

std::optional<QString> DesktopEntryIcons::entryPath(const QString &id) const
{
    if (!isSafeID(id))
        return std::nullopt;
    for (const QString &dir : m_dirs) {
        const QString path = dir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

std::optional<QIcon> DesktopEntryIcons::icon(const QString &id) const
{
    const auto path = entryPath(id);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("Icon="))) {
            const QString value = line.mid(5).trimmed();
            return value.isEmpty() ? std::nullopt : resolveIcon(value);
        }
    }
    return std::nullopt;
}

std::optional<QIcon> DesktopEntryIcons::resolveIcon(const QString &value) const
{
    if (QDir::isAbsolutePath(value)) {
        if (!QFileInfo(value).isFile())
            return std::nullopt;
        QIcon icon(value);
        return icon.isNull() ? std::nullopt : std::optional<QIcon>(icon);
    }
    if (value.contains(u'/') || value.contains(QLatin1String("..")))
        return std::nullopt;
    const QIcon themed = QIcon::fromTheme(value);
    if (!themed.isNull())
        return themed;
    // The icon theme looks only in the folders the session was given; an entry found in a
    // folder it lacks (Flatpak's exports, when its profile script did not run) has its icon in
    // that folder's own hicolor tree.
    QIcon installed;
    for (const QString &dir : m_dirs) {
        const auto file = [&](const QString &size, const char *ext) -> QString {
            return dir + QStringLiteral("/icons/hicolor/") + size + QStringLiteral("/apps/") + value + QLatin1String(ext);
        };
        if (const QString svg = file(QStringLiteral("scalable"), ".svg"); QFileInfo(svg).isFile())
            installed.addFile(svg);
        for (const int side : {512, 256, 128, 64, 48, 32})
            if (const QString png = file(QString::number(side) + u'x' + QString::number(side), ".png"); QFileInfo(png).isFile())
                installed.addFile(png, QSize(side, side));
        if (!installed.isNull())
            return installed;
    }
    for (const QString &dir : m_dirs) {
        for (const char *ext : {".png", ".svg", ".xpm"}) {
            const QString path = dir + QStringLiteral("/pixmaps/") + value + QLatin1String(ext);
            if (QFileInfo(path).isFile())
                return QIcon(path);
        }
    }
    return std::nullopt;
}

ApplicationIconCache::ApplicationIconCache(const Clock &clock, Lookup lookup) : m_clock(clock), m_lookup(std::move(lookup)) {}

ApplicationIconCache &ApplicationIconCache::shared()
{
    // An entry ages while the machine sleeps as well: one looked up before a suspend is stale
    // after it, however short the time awake since.
    static ApplicationIconCache cache(SystemClock::boot(), [](const QString &id) { return DesktopEntryIcons().icon(id); });
    return cache;
}

std::optional<QIcon> ApplicationIconCache::icon(const QString &id)
{
    const Duration now = m_clock.now();
    if (auto it = m_entries.constFind(id); it != m_entries.constEnd() && now - it->lookedUpAt < freshFor)
        return it->icon;
    std::optional<QIcon> found = DesktopEntryIcons::isSafeID(id) && m_lookup ? m_lookup(id) : std::nullopt;
    m_entries.insert(id, Entry{found, now});
    return found;
}

QStringList providerIconCandidates(Service service)
{
    switch (service) {
    case Service::Zoom:
        // Snap entries are named "<snap>_<app>".
        return {QStringLiteral("us.zoom.Zoom"), QStringLiteral("Zoom"), QStringLiteral("zoom"), QStringLiteral("zoom-client_zoom-client")};
    case Service::Teams:
        // The last is the Flatpak of Microsoft's own client, still installed on some desktops.
        return {QStringLiteral("com.github.IsmaelMartinez.teams_for_linux"), QStringLiteral("teams-for-linux"), QStringLiteral("teams"),
                QStringLiteral("com.microsoft.Teams"), QStringLiteral("teams-for-linux_teams-for-linux")};
    case Service::Meet: return meetWebAppIDs();
    case Service::Webex: return {QStringLiteral("com.cisco.webex"), QStringLiteral("webex")};
    case Service::Slack: return {QStringLiteral("com.slack.Slack"), QStringLiteral("slack"), QStringLiteral("slack_slack")};
    case Service::BlueJeans: return {QStringLiteral("bluejeans-v2"), QStringLiteral("bluejeans")};
    case Service::RingCentral: return {QStringLiteral("com.ringcentral.RingCentral"), QStringLiteral("ringcentral")};
    case Service::Tuple: return {QStringLiteral("app.tuple.Tuple"), QStringLiteral("tuple")};
    case Service::Lark: return {QStringLiteral("bytedance-feishu"), QStringLiteral("bytedance-lark")};
    case Service::Dialpad: return {QStringLiteral("com.dialpad.Dialpad"), QStringLiteral("dialpad")};
    case Service::Aircall: return {QStringLiteral("com.aircall.Aircall"), QStringLiteral("aircall")};
    case Service::Voov: return {QStringLiteral("com.tencent.wemeet"), QStringLiteral("wemeetapp")};
    case Service::Jitsi: return {QStringLiteral("org.jitsi.jitsi-meet"), QStringLiteral("jitsi-meet")};
    case Service::Discord: return {QStringLiteral("com.discordapp.Discord"), QStringLiteral("discord"), QStringLiteral("discord_discord")};
    case Service::WhatsApp:
        return {QStringLiteral("com.github.eneshecan.WhatsAppForLinux"), QStringLiteral("whatsapp-for-linux")};
    case Service::Telegram:
        return {QStringLiteral("org.telegram.desktop"), QStringLiteral("telegram-desktop"), QStringLiteral("telegram-desktop_telegram-desktop")};
    case Service::Signal:
        return {QStringLiteral("org.signal.Signal"), QStringLiteral("signal-desktop"), QStringLiteral("signal-desktop_signal-desktop")};
    default: return {};
    }
}

std::optional<QString> providerResourceImage(Service service)
{
    switch (service) {
    case Service::Discord: return QStringLiteral("MeetingDiscord");
    case Service::Telegram: return QStringLiteral("MeetingTelegram");
    case Service::Zoho: return QStringLiteral("MeetingZoho");
    case Service::BraveTalk: return QStringLiteral("MeetingBraveTalk");
    default: return std::nullopt;
    }
}

namespace {

// The application's own mark for a service it may find uninstalled: the service's colour on a
// rounded square with its initial in white. Drawn once, large enough for a tile on a 2x screen.
QIcon drawnServiceMark(const QColor &fill, const QString &letter)
{
    constexpr int side = 128;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, side, side);
    painter.fillPath(QHShapeTokens::roundedRect(square, side * 0.225), fill);
    QHTextStyle mark;
    mark.spec = QHFontSpec{QHFontFamily::figtree, side * 0.56, 700, false, {}};
    painter.setFont(mark.font());
    painter.setPen(Qt::white);
    painter.drawText(square, Qt::AlignCenter, letter);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

std::optional<QIcon> shippedProviderImage(const QString &name)
{
    struct Mark {
        QColor fill;
        QString letter;
    };
    static const QHash<QString, Mark> marks{
        {QStringLiteral("MeetingDiscord"), {colorFromRgb(0x5865F2), QStringLiteral("D")}},
        {QStringLiteral("MeetingTelegram"), {colorFromRgb(0x26A5E4), QStringLiteral("T")}},
        {QStringLiteral("MeetingZoho"), {colorFromRgb(0xE42527), QStringLiteral("Z")}},
        {QStringLiteral("MeetingBraveTalk"), {colorFromRgb(0xFB542B), QStringLiteral("B")}},
    };
    static QHash<QString, QIcon> drawn;
    const auto mark = marks.constFind(name);
    if (mark == marks.constEnd())
        return std::nullopt;
    auto it = drawn.find(name);
    if (it == drawn.end())
        it = drawn.insert(name, drawnServiceMark(mark->fill, mark->letter));
    return *it;
}

ProviderIconChoice chooseProviderIcon(std::optional<Service> provider, const std::optional<QString> &host,
                                      const ApplicationIconCache::Lookup &icons,
                                      const std::function<std::optional<QIcon>(const QString &)> &resource)
{
    using Kind = ProviderIconChoice::Kind;
    const bool hasHost = host && !host->isEmpty();
    if (!provider) {
        if (hasHost)
            if (auto icon = icons(*host))
                return {Kind::application, *host, *icon};
        return {};
    }
    const QStringList candidates = providerIconCandidates(*provider);
    if (hasHost && (candidates.contains(*host) || MeetingCatalog::webAppService(*host) == provider))
        if (auto icon = icons(*host))
            return {Kind::application, *host, *icon};
    for (const QString &id : candidates) {
        if (id.isEmpty() || (hasHost && id == *host))
            continue;
        if (auto icon = icons(id))
            return {Kind::application, id, *icon};
    }
    if (const auto name = providerResourceImage(*provider); name && resource)
        if (auto icon = resource(*name))
            return {Kind::resource, *name, *icon};
    return {};
}

std::optional<Service> meetingAppService(const MeetingApp &app)
{
    const auto service = app.service(MeetingCatalog::appLookup());
    if (!service)
        return std::nullopt;
    return MeetingCatalog::known(Service(int(*service)));
}

void paintProviderIcon(QPainter &painter, const QRectF &frame, const ProviderIconChoice &choice, const QColor &foreground)
{
    if (choice.kind == ProviderIconChoice::Kind::fallback) {
        QHIcon::paint(painter, frame, QHIconName::video, foreground, {0.8 * frame.width(), {}, false});
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(qCeil(frame.width() * dpr), qCeil(frame.height() * dpr));
    QPixmap pixmap = choice.icon.pixmap(pixels);
    if (pixmap.isNull())
        return;
    QSizeF fitted = QSizeF(pixmap.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

MeetingProviderIcon::MeetingProviderIcon(std::optional<Service> provider, std::optional<QString> host, double size,
                                         ApplicationIconCache &cache, QWidget *parent)
    : QWidget(parent), m_provider(provider), m_host(std::move(host)), m_size(size), m_cache(cache)
{
    // A picture of the service the text beside it names: no element of a reader's tree.
    qhLeaveOutOfAccessibleTree(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QSize MeetingProviderIcon::sizeHint() const
{
    return QSize(qCeil(m_size), qCeil(m_size));
}

ProviderIconChoice MeetingProviderIcon::choice() const
{
    return chooseProviderIcon(m_provider, m_host, [this](const QString &id) { return m_cache.icon(id); }, shippedProviderImage);
}

void MeetingProviderIcon::setForeground(const QHColorValue &color)
{
    m_foreground = &color;
    update();
}

void MeetingProviderIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintProviderIcon(painter, frame, choice(), m_foreground->resolve(QHDrawContext::of(this).appearance));
}

MeetingAppTile::MeetingAppTile(std::optional<MeetingApp> app, double size, bool dimmed, ApplicationIconCache &cache, QWidget *parent)
    : QWidget(parent), m_app(std::move(app)), m_size(size), m_dimming(dimmed ? 1 : 0), m_cache(cache)
{
    // A picture of the application the row beside it names: no element of a reader's tree.
    qhLeaveOutOfAccessibleTree(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void MeetingAppTile::setApp(std::optional<MeetingApp> app)
{
    m_app = std::move(app);
    update();
}

void MeetingAppTile::setDimmed(bool dimmed)
{
    setDimming(dimmed ? 1 : 0);
}

void MeetingAppTile::setDimming(double dimming)
{
    dimming = std::clamp(dimming, 0.0, 1.0);
    if (dimming == m_dimming)
        return;
    m_dimming = dimming;
    update();
}

QSize MeetingAppTile::sizeHint() const
{
    return QSize(qCeil(m_size), qCeil(m_size));
}

void MeetingAppTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0 - 0.3 * m_dimming);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF tile(0, 0, m_size, m_size);
    const QPainterPath shape = QHShapeTokens::roundedRect(tile, meetingTileRadius(m_size));
    painter.fillPath(shape, QHColor::backgroundSecondary.resolve(look));
    if (!m_app) {
        QHIcon::paint(painter, tile, QHIconName::fileText, QHColor::foregroundTertiary.resolve(look), {m_size * 4 / 9, 1.75, false});
        return;
    }
    const double inner = 0.72 * m_size;
    const QRectF frame((m_size - inner) / 2, (m_size - inner) / 2, inner, inner);
    const auto choice = chooseProviderIcon(meetingAppService(*m_app), m_app->iconBundleID(),
                                           [this](const QString &id) { return m_cache.icon(id); }, shippedProviderImage);
    paintProviderIcon(painter, frame, choice, QHColor::foreground.resolve(look));
}

} // namespace qh

#include "moc_ApplicationIcons.cpp"
