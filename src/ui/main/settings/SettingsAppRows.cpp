#include "ui/main/settings/SettingsAppRows.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/AppAppearance.h"

#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qh {

ApplicationInfoCache::ApplicationInfoCache(QStringList applicationDirs) : m_dirs(std::move(applicationDirs)) {}

QStringList ApplicationInfoCache::standardApplicationDirs()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

ApplicationInfoCache &ApplicationInfoCache::shared()
{
    static ApplicationInfoCache cache(standardApplicationDirs());
    return cache;
}

std::optional<DesktopApplication> ApplicationInfoCache::entry(const QString &applicationId)
{
    if (!m_index)
        m_index = std::make_unique<DesktopApplicationIndex>(m_dirs);
    return m_index->find(applicationId);
}

ApplicationInfoCache::Info ApplicationInfoCache::info(const QString &applicationId)
{
    if (const auto it = m_infos.constFind(applicationId); it != m_infos.cend())
        return *it;
    Info info{applicationId, {}};
    if (const auto app = entry(applicationId)) {
        info.name = app->name;
        info.icon = DesktopApplications::icon(*app);
    }
    m_infos.insert(applicationId, info);
    return info;
}

QList<RunningAppRow> runningApplications(const QList<RunningWindow> &windows, ApplicationInfoCache &cache,
                                              const QString &ownApplicationId)
{
    QList<RunningAppRow> apps;
    QSet<QString> seen; // id and process: one entry per running instance, not per window
    // A window without a process (a compositor's toplevel list has none) tells no instance apart:
    // its application shows once, and a window of it with a process is that same instance.
    QSet<QString> withoutProcess; // ids listed from such a window that no process has claimed yet
    QSet<QString> listedIds;
    for (const RunningWindow &window : windows) {
        if (window.applicationId.isEmpty() || window.applicationId == ownApplicationId)
            continue;
        // Windows without a desktop entry (panels, helpers, terminals' children) are no
        // applications a user would pick here.
        std::optional<DesktopApplication> entry = cache.entry(window.applicationId);
        if ((!entry || entry->name.isEmpty()) && !window.program.isEmpty())
            entry = cache.entry(window.program);
        if (!entry || entry->name.isEmpty())
            continue;
        // Listed under the id its windows go by where the entry names it so; a name the entry
        // gives otherwise (a Wayland app id that is the entry's program, the accessibility bus's
        // name) under the entry's desktop id.
        const QString id = entry->id == window.applicationId || entry->windowClass == window.applicationId
                               ? window.applicationId
                               : entry->id;
        if (id == ownApplicationId)
            continue;
        if (!window.pid) {
            if (listedIds.contains(id))
                continue;
            withoutProcess.insert(id);
        } else {
            const QString key = id + QLatin1Char('\n') + QString::number(*window.pid);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            if (withoutProcess.remove(id))
                continue; // its entry is this process's
        }
        listedIds.insert(id);
        const ApplicationInfoCache::Info info = cache.info(id);
        apps.append({id, info.name, info.icon});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(), [&](const RunningAppRow &a, const RunningAppRow &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return apps;
}

// --- Add-app button ---

AddAppButton::AddAppButton(const QString &panelPrompt, QStringList listed, std::function<void(const QString &)> onAdd,
                           Sources sources, QWidget *parent)
    : QWidget(parent)
    , m_prompt(panelPrompt)
    , m_listed(std::move(listed))
    , m_onAdd(std::move(onAdd))
    , m_sources(std::move(sources))
{
    if (!m_sources.cache)
        m_sources.cache = &ApplicationInfoCache::shared();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new SettingsButton(tr("Add App…"), QHButtonStyle::Variant::secondary, 164);
    m_button->setObjectName(QStringLiteral("addApp"));
    layout->addWidget(m_button);
    m_anchor = new QHPopoverAnchor(m_button, QHPopoverAlignment::Trailing, 260, {});
    m_anchor->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        menu.items = menuItems();
        menu.maxHeight = 320;
        return menu;
    });
    connect(m_button, &QAbstractButton::clicked, this, &AddAppButton::press);
}

AddAppButton::~AddAppButton() = default;

bool AddAppButton::isMenuOpen() const
{
    return m_anchor->isPresented();
}

void AddAppButton::press()
{
    if (m_anchor->isPresented()) {
        m_anchor->setPresented(false);
        return;
    }
    m_running = runningApplications(m_sources.windows ? m_sources.windows() : QList<RunningWindow>{}, *m_sources.cache,
                                     m_sources.ownApplicationId);
    m_anchor->setPresented(true);
}

QList<QHMenuItem> AddAppButton::menuItems() const
{
    QList<QHMenuItem> items;
    if (!m_running.isEmpty()) {
        items.append({QHMenuItem::Header{tr("Open apps")}});
        for (const RunningAppRow &app : m_running) {
            QHMenuItem::Action action;
            action.id = app.id;
            action.title = app.name;
            action.image = app.icon.isNull() ? QImage() : app.icon.pixmap(32, 32).toImage();
            // Listed applications show, disabled, rather than vanish.
            action.isEnabled = !m_listed.contains(app.id);
            action.perform = [onAdd = m_onAdd, id = app.id] { onAdd(id); };
            items.append({action});
        }
        items.append({QHMenuItem::Divider{QStringLiteral("choose")}});
    }
    QHMenuItem::Action choose;
    choose.id = QStringLiteral("choose");
    choose.title = tr("Choose from Applications…");
    choose.icon = QStringLiteral("plus");
    choose.perform = [self = QPointer<const AddAppButton>(this)] {
        if (self)
            const_cast<AddAppButton *>(self.data())->chooseFromApplications();
    };
    items.append({choose});
    return items;
}

void AddAppButton::chooseFromApplications()
{
    const QStringList files = m_sources.chooseEntries
                                  ? m_sources.chooseEntries(m_prompt)
                                  : chooseEntriesWithDialog(window(), m_prompt, m_sources.cache->applicationDirs());
    // In the chooser's order; files that are no application entry are skipped. The owner
    // ignores what it lists already.
    for (const QString &file : files) {
        if (const auto app = DesktopApplications::readFile(file))
            m_onAdd(DesktopApplications::windowApplicationId(*app));
    }
}

QStringList AddAppButton::chooseEntriesWithDialog(QWidget *parent, const QString &prompt, const QStringList &dirs)
{
    QFileDialog dialog(parent, QString(), dirs.isEmpty() ? QStringLiteral("/usr/share/applications") : dirs.constLast());
    AppAppearances::prepareDialog(dialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(tr("Applications (*.desktop)"));
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// --- Row ---

SettingsAppRow::SettingsAppRow(const QString &applicationId, const QString &removeTooltip, std::function<void()> onRemove,
                               ApplicationInfoCache *cache, QWidget *parent)
    : QWidget(parent)
    , m_id(applicationId)
{
    setObjectName(QStringLiteral("app.") + applicationId);
    const ApplicationInfoCache::Info info = (cache ? *cache : ApplicationInfoCache::shared()).info(applicationId);
    m_name = info.name;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (!info.icon.isNull()) {
        m_hasIcon = true;
        auto *icon = new QLabel;
        icon->setPixmap(info.icon.pixmap(20, 20));
        icon->setFixedSize(20, 20);
        icon->setScaledContents(true);
        // Only a picture of what the name says: a reader meets the name and the remove button, no
        // unnamed image before them.
        qhLeaveOutOfAccessibleTree(icon);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
    }
    layout->addWidget(new ListText(info.name, QHTextStyle::body, QHColor::foreground), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addSpacing(12);
    auto *remove = new QHIconButton(QHIconName::minus, tr("Remove %1").arg(info.name),
                                    QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm});
    remove->setObjectName(QStringLiteral("remove"));
    if (!removeTooltip.isEmpty())
        TooltipModifier::attach(remove, {removeTooltip, std::nullopt});
    connect(remove, &QAbstractButton::clicked, this, [onRemove] {
        if (onRemove)
            onRemove();
    });
    m_remove = remove;
    layout->addWidget(remove, 0, Qt::AlignVCenter);
}

// --- List ---

SettingsAppList::SettingsAppList(SettingsSection &section, QString removeTooltip,
                                 std::function<void(const QString &)> onRemove, ApplicationInfoCache *cache, QObject *parent)
    : QObject(parent)
    , m_section(section)
    , m_removeTooltip(std::move(removeTooltip))
    , m_onRemove(std::move(onRemove))
    , m_cache(cache)
{
}

void SettingsAppList::setIds(const QStringList &ids)
{
    const QList<Entry> before = m_entries;
    QList<Entry> old = std::exchange(m_entries, {});
    QVBoxLayout *rows = m_section.card()->rows();
    for (const QString &id : ids) {
        const auto kept = std::find_if(old.begin(), old.end(), [&](const Entry &e) { return e.id == id && e.row; });
        Entry entry;
        if (kept != old.end()) {
            entry = *kept;
            old.erase(kept);
            rows->removeWidget(entry.divider);
            rows->removeWidget(entry.row);
        } else {
            entry.id = id;
            entry.divider = new QHDivider;
            entry.row = new SettingsAppRow(
                id, m_removeTooltip,
                [onRemove = m_onRemove, id] {
                    if (onRemove)
                        onRemove(id);
                },
                m_cache);
        }
        // Re-added at the end in the ids' order: the widgets, and what the user holds in them, stay.
        rows->addWidget(entry.divider);
        rows->addWidget(entry.row);
        m_entries << entry;
    }
    // The keyboard on a row that goes (its own Remove pressed) moves to the row that takes its
    // place, else to the one above it, else to the section's own control (the add button),
    // rather than along the window to a control far from the list.
    for (const Entry &gone : std::as_const(old)) {
        if (!gone.row || !holdsFocus(gone.row))
            continue;
        const qsizetype at = std::find_if(before.cbegin(), before.cend(), [&gone](const Entry &e) { return e.row == gone.row; })
                             - before.cbegin();
        const auto kept = [&ids](const Entry &e) { return e.row && ids.contains(e.id); };
        QWidget *successor = nullptr;
        for (qsizetype i = at + 1; i < before.size() && !successor; ++i)
            if (kept(before.at(i)))
                successor = before.at(i).row;
        for (qsizetype i = at - 1; i >= 0 && !successor; --i)
            if (kept(before.at(i)))
                successor = before.at(i).row;
        const Qt::FocusReason reason = handOverReason(windowFocus(gone.row));
        if (!handFocusOver(gone.row, successor ? successor : m_section.card(), reason))
            handFocusOver(gone.row, m_section.card(), reason);
    }
    // A row may be going away from inside its own button's click: it is deleted later.
    for (const Entry &gone : std::as_const(old)) {
        for (QWidget *w : {static_cast<QWidget *>(gone.divider.data()), static_cast<QWidget *>(gone.row.data())}) {
            if (!w)
                continue;
            rows->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
    }
}

QList<SettingsAppRow *> SettingsAppList::rows() const
{
    QList<SettingsAppRow *> out;
    for (const Entry &e : m_entries)
        if (e.row)
            out << e.row.data();
    return out;
}

} // namespace qh

#include "moc_SettingsAppRows.cpp"
