#pragma once

#include "ui/main/settings/DesktopApplications.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class QHPopoverAnchor;
class SettingsButton;
class SettingsSection;
struct QHMenuItem;

// One top-level window as the window list reports it: the application id the frontmost-
// application source gives it (a Wayland-native window: its app id or its name on the
// accessibility bus), its process and the program the process runs, where known.
struct RunningWindow {
    QString applicationId;
    std::optional<qint64> pid;
    QString program;
};

// An application offered by the add-app menu: its id (as the frontmost source reports it), the
// name and icon of its desktop entry.
struct RunningAppRow {
    QString id;
    QString name;
    QIcon icon;
};

// Names and icons of application ids, looked up once per id for the life of the process (a
// missing application too: its id stands for the name, without icon). Main thread.
class ApplicationInfoCache {
public:
    struct Info {
        QString name;
        QIcon icon;
    };
    explicit ApplicationInfoCache(QStringList applicationDirs);
    // The desktop's application folders in XDG order.
    static ApplicationInfoCache &shared();
    static QStringList standardApplicationDirs();

    Info info(const QString &applicationId);
    std::optional<DesktopApplication> entry(const QString &applicationId);
    const QStringList &applicationDirs() const { return m_dirs; }

private:
    QStringList m_dirs;
    std::unique_ptr<DesktopApplicationIndex> m_index; // read at the first look-up
    QHash<QString, Info> m_infos;
};

// The applications with a window and a desktop entry, other than this one, sorted by name
// (case-insensitively, equal names in window order), one per running process; windows that
// come without a process count as one process of their application.
QList<RunningAppRow> runningApplications(const QList<RunningWindow> &windows, ApplicationInfoCache &cache,
                                              const QString &ownApplicationId);

// "Add App…": a menu of the running applications (those already listed shown disabled) and
// "Choose from Applications…", which opens a file chooser on the desktop entries. It keeps no
// list: the owner receives the ids to add. Main thread.
class AddAppButton final : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        // The windows on screen now, read at each press.
        std::function<QList<RunningWindow>()> windows;
        // The chosen desktop-entry files; empty when cancelled.
        std::function<QStringList(const QString &prompt)> chooseEntries;
        ApplicationInfoCache *cache = nullptr; // the shared cache when none
        QString ownApplicationId;
    };
    AddAppButton(const QString &panelPrompt, QStringList listed, std::function<void(const QString &)> onAdd,
                 Sources sources, QWidget *parent = nullptr);
    ~AddAppButton() override;

    void setListed(const QStringList &listed) { m_listed = listed; }
    SettingsButton *button() const { return m_button; }
    bool isMenuOpen() const;
    // Reads the running applications again and opens the menu, or closes an open one.
    void press();
    QList<QHMenuItem> menuItems() const;
    void chooseFromApplications();

    // The file chooser on the desktop's application folders.
    static QStringList chooseEntriesWithDialog(QWidget *parent, const QString &prompt, const QStringList &dirs);

private:
    QString m_prompt;
    QStringList m_listed;
    std::function<void(const QString &)> m_onAdd;
    Sources m_sources;
    QList<RunningAppRow> m_running;
    SettingsButton *m_button;
    QHPopoverAnchor *m_anchor;
};

// One listed application: its icon (20 × 20, when it has one), its name and a remove button
// ("Remove <name>", with the owner's tooltip).
class SettingsAppRow final : public QWidget {
    Q_OBJECT
public:
    SettingsAppRow(const QString &applicationId, const QString &removeTooltip, std::function<void()> onRemove,
                   ApplicationInfoCache *cache = nullptr, QWidget *parent = nullptr);
    QString applicationId() const { return m_id; }
    QString name() const { return m_name; }
    bool hasIcon() const { return m_hasIcon; }
    QWidget *removeButton() const { return m_remove; }

private:
    QString m_id;
    QString m_name;
    bool m_hasIcon = false;
    QWidget *m_remove;
};

// A section's listed applications: after the section's own rows, one SettingsAppRow per id with
// the divider above it, in the ids' order. A row stays while its id is listed, so adding or
// removing another application (here or elsewhere) leaves its press, focus and readers alone.
class SettingsAppList final : public QObject {
    Q_OBJECT
public:
    SettingsAppList(SettingsSection &section, QString removeTooltip, std::function<void(const QString &)> onRemove,
                    ApplicationInfoCache *cache, QObject *parent = nullptr);
    void setIds(const QStringList &ids);
    QList<SettingsAppRow *> rows() const;

private:
    struct Entry {
        QString id;
        QPointer<QWidget> divider;
        QPointer<SettingsAppRow> row;
    };
    SettingsSection &m_section;
    QString m_removeTooltip;
    std::function<void(const QString &)> m_onRemove;
    ApplicationInfoCache *m_cache;
    QList<Entry> m_entries;
};

} // namespace qh
