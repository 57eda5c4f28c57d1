/*
 * Builds a settings pane whose widget, taskbar and update rows exist only for the services handed
 * in. User input goes straight to those services; their change signals lead back to syncServices,
 * which rereads them and refills the rows. Launch at login works differently: it is read and
 * written on the background pool, and the outcome returns to the switch later. A process-wide last
 * known value lets a new pane show a state before its own read ends, and a change counter keeps
 * late results from overriding a newer choice.
 */
#include "ui/main/settings/AppUpdatesSettingsPane.h"

#include "core/BackgroundPool.h"
#include "shell/AppUpdates.h"
#include "shell/MenuBarManager.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/widget/control/FloatingWidgetManager.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace qh {

namespace {
// Lets the free functions here translate text, since they have no QObject::tr to call, under one
// fixed context name.
QString tr(const char *text)
{
    return QCoreApplication::translate("AppUpdatesSettingsPane", text);
}

// One value shared by all panes of the process, empty until a result or a caller sets it. It has
// no lock: the pane's code touches it in the constructor and in the finished handlers, not in the
// pool work.
std::optional<bool> &lastKnown()
{
    static std::optional<bool> value;
    return value;
}

// Runs `work` on the thread pool and `done` with its result back on `context`'s thread.
template<typename Work, typename Done>
void runAway(QObject *context, Work work, Done done)
{
    // The result type is fixed to bool, whatever Work is. The watcher has no parent, so it must
    // delete itself on both paths below.
    auto *watcher = new QFutureWatcher<bool>;
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, context, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    // A pane gone before the result keeps nothing waiting: the watcher goes with the result.
    QObject::connect(context, &QObject::destroyed, watcher, [watcher] {
        QObject::connect(watcher, &QFutureWatcher<bool>::finished, watcher, &QObject::deleteLater);
    });
    // The future is set last, once the connections stand, so that work which ends at once still
    // reaches a finished handler. The work is moved into the pool task and must not rely on the
    // pane being alive.
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), std::move(work)));
}
} // namespace

// Permission decides first: with it there is no detail, whatever checksOnItsOwn says. Without it,
// (false, true) gives the sentence about checking but not installing, and (false, false) the one
// that rules out both.
std::optional<QString> automaticUpdatesDetail(bool allowsAutomaticUpdates, bool checksOnItsOwn)
{
    if (allowsAutomaticUpdates)
        return std::nullopt;
    if (checksOnItsOwn)
        return tr("Quillhaven checks for updates, but this copy can’t install them in the background.");
    return tr("This copy of Quillhaven can’t check for or install updates on its own.");
}

// The order is a contract: the constructor picks the titles by index, 0 for bottom, 1 for left and
// 2 for right.
QStringList widgetEdgeTitles()
{
    return {
        //: Widget position: bottom of the screen
        QCoreApplication::translate("widget.edge", "Bottom", "widget.edge.bottom"),
        //: Widget position: left edge of the screen
        QCoreApplication::translate("widget.edge", "Left", "widget.edge.left"),
        //: Widget position: right edge of the screen
        QCoreApplication::translate("widget.edge", "Right", "widget.edge.right"),
    };
}

std::optional<bool> AppUpdatesSettingsPane::lastKnownLaunchAtLogin()
{
    return lastKnown();
}

// Affects panes built afterwards; an open pane's switch stays as it is. Passing nullopt makes the
// state unknown again, so the next pane starts with the switch off until its read returns.
void AppUpdatesSettingsPane::setLastKnownLaunchAtLogin(std::optional<bool> enabled)
{
    lastKnown() = enabled;
}

AppUpdatesSettingsPane::AppUpdatesSettingsPane(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_launchAtLogin(lastKnown().value_or(false))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    auto *app = new SettingsSection(tr("App"));
    m_loginRow = new SettingsToggleRow(tr("Open at login"), std::nullopt);
    m_loginRow->setObjectName(QStringLiteral("openAtLogin"));
    m_loginRow->setOn(m_launchAtLogin);
    m_loginRow->onToggled = [this](bool on) { setLaunchAtLogin(on); };
    app->addRow(m_loginRow);

    // The handlers below capture the raw service pointer, so the service has to outlive the pane's
    // controls. The same holds for the menu bar and the updater.
    if (widget::FloatingWidgetManager *widget = m_services.widget) {
        app->addDivider();
        m_widgetRow = new SettingsToggleRow(tr("Always show the dictation widget"),
                                            tr("When off, it appears only while you dictate."));
        m_widgetRow->setObjectName(QStringLiteral("alwaysShowWidget"));
        m_widgetRow->onToggled = [widget](bool on) { widget->setWidgetVisible(on); };
        app->addRow(m_widgetRow);
        app->addDivider();
        auto *position = new SettingsRow(tr("Widget position"), tr("You can also drag the widget to a side of the screen."));
        position->setObjectName(QStringLiteral("widgetPosition"));
        const QStringList edges = widgetEdgeTitles();
        // Each entry's value is the edge's enum number, which the handler below casts back and
        // syncServices uses to select the current edge.
        m_edge = new QHMenuSelect(tr("Widget position"),
                                  {{int(widget::WidgetEdge::Bottom), edges.at(0), {}},
                                   {int(widget::WidgetEdge::Left), edges.at(1), {}},
                                   {int(widget::WidgetEdge::Right), edges.at(2), {}}},
                                  164, std::nullopt, QHPopoverAlignment::Trailing);
        connect(m_edge, &QHMenuSelect::selectionChosen, this,
                [widget](const QVariant &value) { widget->setEdge(widget::WidgetEdge(value.toInt())); });
        position->setTrailing(m_edge);
        app->addRow(position);
        connect(widget, &widget::FloatingWidgetManager::widgetVisibleChanged, this, &AppUpdatesSettingsPane::syncServices);
        connect(widget, &widget::FloatingWidgetManager::edgeChanged, this, &AppUpdatesSettingsPane::syncServices);
    }
    if (MenuBarManager *menuBar = m_services.menuBar) {
        app->addDivider();
        m_taskbarRow = new SettingsToggleRow(tr("Show in taskbar"), std::nullopt);
        m_taskbarRow->setObjectName(QStringLiteral("showInTaskbar"));
        m_taskbarRow->onToggled = [menuBar](bool on) { menuBar->setShowInDock(on); };
        app->addRow(m_taskbarRow);
        connect(menuBar, &MenuBarManager::showInDockChanged, this, &AppUpdatesSettingsPane::syncServices);
    }
    app->addDivider();
    auto *tour = new SettingsRow(tr("Product tour"));
    auto *replay = new SettingsButton(tr("Replay Tour"), QHButtonStyle::Variant::secondary, 164);
    replay->setObjectName(QStringLiteral("replayTour"));
    connect(replay, &QAbstractButton::clicked, this, [this] {
        if (m_services.onReplayProductTour)
            m_services.onReplayProductTour();
    });
    tour->setTrailing(replay);
    app->addRow(tour);
    layout->addWidget(app);

    if (AppUpdates *updater = m_services.updater) {
        auto *section = new SettingsSection(tr("Updates"));
        m_autoRow = new SettingsToggleRow(tr("Update automatically"), std::nullopt);
        m_autoRow->setObjectName(QStringLiteral("updateAutomatically"));
        m_autoRow->onToggled = [updater](bool on) { updater->setAutomaticUpdatesEnabled(on); };
        section->addRow(m_autoRow);
        section->addDivider();
        m_checkRow = new SettingsRow(tr("Check for updates"));
        m_checkRow->setObjectName(QStringLiteral("checkForUpdates"));
        m_checkButton = new SettingsButton(tr("Check Now"), QHButtonStyle::Variant::secondary, 164);
        m_checkButton->setObjectName(QStringLiteral("checkNow"));
        connect(m_checkButton, &QAbstractButton::clicked, updater, &AppUpdates::checkForUpdates);
        m_checkRow->setTrailing(m_checkButton);
        section->addRow(m_checkRow);
        layout->addWidget(section);
        connect(updater, &AppUpdates::changed, this, &AppUpdatesSettingsPane::syncServices);
    }
    layout->addStretch(1);
    // Needs all the rows in place: it gives the service rows their first state, and it
    // dereferences them without a null check.
    syncServices();
    refreshLaunchAtLogin();
}

AppUpdatesSettingsPane::~AppUpdatesSettingsPane() = default;

// Tests the same service pointers as the constructor, so a row is touched only if it was built.
// Safe to repeat, as it reads everything afresh.
void AppUpdatesSettingsPane::syncServices()
{
    if (widget::FloatingWidgetManager *widget = m_services.widget) {
        m_widgetRow->setOn(widget->isWidgetVisible());
        m_edge->setSelection(int(widget->edge()));
    }
    if (MenuBarManager *menuBar = m_services.menuBar) {
        m_taskbarRow->setOn(menuBar->showInDock());
        // A desktop without a tray (GNOME without its extension) has no icon to open it from.
        const bool tray = !m_services.trayAvailable || m_services.trayAvailable();
        // No detail while the taskbar entry is shown. Once it is hidden, the text names the tray
        // icon or the app launcher; with no trayAvailable callback, a tray is assumed.
        m_taskbarRow->setDetail(menuBar->showInDock() ? std::nullopt
                                : tray ? std::optional<QString>(tr("Without the taskbar entry, open Quillhaven from the tray icon."))
                                       : std::optional<QString>(tr("Without the taskbar entry, open Quillhaven from your app launcher.")));
    }
    if (AppUpdates *updater = m_services.updater) {
        // The switch stands for two settings and is on only when both are: checking on with
        // downloading off shows as off.
        m_autoRow->setOn(updater->automaticallyChecksForUpdates() && updater->automaticallyDownloadsUpdates());
        // The setting to check may be on in a copy that cannot check at all: what the copy
        // does decides, as for Check Now and the sidebar's button.
        const bool checksOnItsOwn = updater->automaticallyChecksForUpdates()
            && (updater->canCheckForUpdates() || updater->isUpdateSessionInProgress());
        m_autoRow->setDetail(automaticUpdatesDetail(updater->allowsAutomaticUpdates(), checksOnItsOwn));
        m_autoRow->toggle()->setEnabled(updater->allowsAutomaticUpdates());
        // A pending install's message takes precedence over the general status; with neither, the
        // row's detail is cleared.
        std::optional<QString> status = updater->pendingInstallMessage();
        if (!status)
            status = updater->statusMessage();
        m_checkRow->setDetail(status);
        m_checkButton->setEnabled(updater->canCheckForUpdates());
    }
}

void AppUpdatesSettingsPane::refreshLaunchAtLogin()
{
    if (!m_services.readLaunchAtLogin)
        return;
    // Remembers the counter at the start of the read. If it is 0 here and the user toggles
    // meanwhile, it is 1 when the result arrives, and the row keeps the user's choice.
    const int change = m_changes;
    runAway(this, m_services.readLaunchAtLogin, [this, change](bool enabled) {
        // Reached only while the pane lives, as runAway ties this handler to it. A read that
        // outlasts the pane leaves the shared value alone, unlike a change made in
        // setLaunchAtLogin.
        lastKnown() = enabled;
        // A change by the user since the read started has its own result on the way.
        if (m_changes == change) {
            m_launchAtLogin = enabled;
            m_loginRow->setOn(enabled);
        }
        // Emitted even when the result was not applied to the row, so it tells that a read ended,
        // not that the switch changed.
        Q_EMIT launchAtLoginSettled();
    });
}

// Shows the choice at once, then corrects it with the state the setter returns: asking for true
// and getting false turns the switch back off.
void AppUpdatesSettingsPane::setLaunchAtLogin(bool enabled)
{
    m_launchAtLogin = enabled;
    m_loginRow->setOn(enabled);
    // Counted before the setter is looked for, so a running read is outdated either way. Toggling
    // on and then off gives 1 and 2; the result carrying 1 no longer matches and leaves the row
    // alone. Without a setter the switch keeps its new position and no signal follows.
    const int change = ++m_changes;
    if (!m_services.setLaunchAtLogin)
        return;
    // Becomes null when the pane is destroyed, which the handler checks before it touches any
    // member.
    QPointer<AppUpdatesSettingsPane> self(this);
    auto *watcher = new QFutureWatcher<bool>;
    // The apply outlives the pane: the process-wide state follows it even when the pane is gone.
    connect(watcher, &QFutureWatcher<bool>::finished, watcher, [self, watcher, change] {
        const bool state = watcher->result();
        watcher->deleteLater();
        lastKnown() = state;
        if (!self)
            return;
        if (self->m_changes == change) {
            self->m_launchAtLogin = state;
            self->m_loginRow->setOn(state);
        }
        Q_EMIT self->launchAtLoginSettled();
    });
    // The task holds its own copies of the setter and the wanted state, so it never reaches into
    // the pane from the pool thread.
    watcher->setFuture(
        QtConcurrent::run(&backgroundPool(), [set = m_services.setLaunchAtLogin, enabled] { return set(enabled); }));
}

} // namespace qh

#include "moc_AppUpdatesSettingsPane.cpp"
