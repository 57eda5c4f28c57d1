#pragma once

#include "core/Clock.h"
#include "meetings/detection/MeetingCatalog.h"
#include "meetings/records/MeetingApp.h"
#include "ui/design/tokens/QHColor.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

// Finds an installed application's icon by its Linux application id (desktop-file id): the
// "Icon" key of "<id>.desktop" in the user's and the system's applications folders and in the
// Flatpak and Snap exports, resolved through the icon theme, else the folders' own hicolor trees and
// pixmaps (or as an absolute file). Ids that could name
// another path ("/", "..") are refused before any file name is made.
class DesktopEntryIcons {
public:
    // The folders holding "applications/" (XDG_DATA_HOME, XDG_DATA_DIRS, Flatpak exports), read
    // from the environment now.
    static QStringList dataDirectories();
    explicit DesktopEntryIcons(QStringList dataDirectories = DesktopEntryIcons::dataDirectories());

    static bool isSafeID(const QString &id);
    // The desktop entry's file, or none.
    std::optional<QString> entryPath(const QString &id) const;
    std::optional<QIcon> icon(const QString &id) const;

private:
    std::optional<QIcon> resolveIcon(const QString &value) const;
    QStringList m_dirs;
};

// Icons by application id, each lookup kept 30 seconds so that many rows of one application
// ask the desktop once. Absent applications are kept as none too. Main thread only.
class ApplicationIconCache {
public:
    using Lookup = std::function<std::optional<QIcon>(const QString &id)>;
    ApplicationIconCache(const Clock &clock, Lookup lookup);

    // The process's cache, over the real clock and the desktop entries.
    static ApplicationIconCache &shared();

    std::optional<QIcon> icon(const QString &id);
    static constexpr Duration freshFor = std::chrono::seconds(30);

private:
    struct Entry {
        std::optional<QIcon> icon;
        Duration lookedUpAt;
    };
    const Clock &m_clock;
    Lookup m_lookup;
    QHash<QString, Entry> m_entries;
};

// The application ids whose icon stands for a service, in the order they are tried.
QStringList providerIconCandidates(MeetingCatalog::Service service);
// The name of the image the application ships for a service without an installed icon.
std::optional<QString> providerResourceImage(MeetingCatalog::Service service);

struct ProviderIconChoice {
    enum class Kind { application, resource, fallback };
    Kind kind = Kind::fallback;
    QString source; // the application id or the resource image's name
    QIcon icon;
};

// Which image a provider icon shows. `resource` loads a shipped image by name (none when the
// application lacks it).
ProviderIconChoice chooseProviderIcon(std::optional<MeetingCatalog::Service> provider, const std::optional<QString> &host,
                                      const ApplicationIconCache::Lookup &icons,
                                      const std::function<std::optional<QIcon>(const QString &)> &resource);
// The images the application ships for services, by name ("MeetingDiscord", "MeetingTelegram",
// "MeetingZoho", "MeetingBraveTalk"); none for any other name. Main thread only.
std::optional<QIcon> shippedProviderImage(const QString &name);

// The catalogue's service for a stored app (providerID, display name, application id).
std::optional<MeetingCatalog::Service> meetingAppService(const MeetingApp &app);

// The conferencing service's icon in a `size` square: the installed application's, a shipped
// image, or the video glyph. Decoration.
class MeetingProviderIcon : public QWidget {
    Q_OBJECT
public:
    MeetingProviderIcon(std::optional<MeetingCatalog::Service> provider, std::optional<QString> host, double size,
                        ApplicationIconCache &cache = ApplicationIconCache::shared(), QWidget *parent = nullptr);
    QSize sizeHint() const override;
    ProviderIconChoice choice() const;
    // The colour of the text around the icon, which the video glyph takes (the foreground
    // unless told); an application's image keeps its own colours.
    void setForeground(const QHColorValue &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<MeetingCatalog::Service> m_provider;
    std::optional<QString> m_host;
    double m_size;
    ApplicationIconCache &m_cache;
    const QHColorValue *m_foreground = &QHColor::foreground;
};

// A stored meeting's application on a rounded tile (a document glyph without one); dimmable.
class MeetingAppTile : public QWidget {
    Q_OBJECT
public:
    MeetingAppTile(std::optional<MeetingApp> app, double size, bool dimmed = false,
                   ApplicationIconCache &cache = ApplicationIconCache::shared(), QWidget *parent = nullptr);
    void setApp(std::optional<MeetingApp> app);
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimming > 0; }
    // How far dimmed, 0 to 1 (a row's highlight on its way in or out).
    void setDimming(double dimming);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<MeetingApp> m_app;
    double m_size;
    double m_dimming;
    ApplicationIconCache &m_cache;
};

// Paints a provider icon into `frame` (shared by the icon and the tile).
void paintProviderIcon(QPainter &painter, const QRectF &frame, const ProviderIconChoice &choice, const QColor &foreground);

} // namespace qh
