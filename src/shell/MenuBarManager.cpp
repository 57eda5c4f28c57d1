/*
 * Maps one stored switch to the presenter's activation policy and holds the requests left for the
 * main window. A changed switch is announced and stored at once, while the policy follows after a
 * delay on the injected clock. An event filter on the application notices the main window closing
 * and, in tray-only mode, sets the policy back to Accessory. Requests are stored and signalled
 * before the presenter is asked to show the window.
 */
#include "shell/MenuBarManager.h"

#include "shell/MainWindowPresenter.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/PerformanceSignposts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace qh {

const QString MenuBarManager::showInDockKey = QStringLiteral("Quillhaven.ShowInDock");

MenuBarManager::MenuBarManager(AppDefaults &defaults, const QString &domainName, Clock &clock,
                               MainWindowPresenter *presenter, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_presenter(presenter ? presenter : &MainWindowPresenter::shared())
{
    // Shown in the dock unless a stored value says otherwise; the policy is applied without the
    // delay here.
    m_showInDock = defaults.storedBool(showInDockKey, domainName).value_or(true);
    applyDockPolicy();
    // A filter on the application object sees the events of every widget, so windows need not
    // register.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

MenuBarManager::~MenuBarManager()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void MenuBarManager::setShowInDock(bool value)
{
    if (m_showInDock == value)
        return;
    m_showInDock = value;
    Q_EMIT showInDockChanged();
    m_defaults.setValue(showInDockKey, value);
    // The callback reads m_showInDock when it runs, so after quick flips the latest value is the
    // one applied.
    m_activationPolicyTask = m_clock.callAfter(policyDelay, this, [this] {
        m_activationPolicyTask.reset();
        applyDockPolicy();
    });
}

void MenuBarManager::applyDockPolicy()
{
    PerformanceSignposts::event("Dock policy change");
    const auto &system = m_presenter->system();
    m_presenter->setActivationPolicy(m_showInDock ? ActivationPolicy::Regular : ActivationPolicy::Accessory);
    system.activate();
    // A window still open when the application goes tray-only is brought forward again a turn
    // later.
    if (!m_showInDock) {
        QPointer<MenuBarManager> self(this);
        system.nextTurn([self] {
            if (!self)
                return;
            QWidget *window = self->m_presenter->mainWindow();
            if (window && self->m_presenter->windowOps().isVisible(window))
                self->m_presenter->windowOps().makeKeyAndOrderFront(window);
        });
    }
}

void MenuBarManager::windowWillClose(QWidget *window)
{
    // show() may have made the policy Regular for this window; only tray-only mode has to undo
    // that.
    if (m_showInDock || !window || window != m_presenter->mainWindow())
        return;
    m_closeTask = m_clock.callAfter(closeDelay, this, [this] {
        m_closeTask.reset();
        // The close event comes before the window hides, and the window may refuse it or be
        // reopened. Hence the look after the delay: still visible, it keeps its policy.
        QWidget *main = m_presenter->mainWindow();
        if (main && m_presenter->windowOps().isVisible(main))
            return;
        m_presenter->setActivationPolicy(ActivationPolicy::Accessory);
    });
}

bool MenuBarManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
            windowWillClose(widget);
    }
    // The event is only observed, and closing goes on as usual.
    return QObject::eventFilter(watched, event);
}

void MenuBarManager::setPendingSettingsRequest(std::optional<SettingsTab> tab)
{
    // No comparison with the old value: asking for the same tab twice signals twice, and clearing
    // signals too.
    m_settingsRequest = tab;
    Q_EMIT pendingSettingsRequestChanged();
}

void MenuBarManager::setPendingPageRequest(std::optional<SidebarPage> page)
{
    m_pageRequest = page;
    Q_EMIT pendingPageRequestChanged();
}

void MenuBarManager::setPendingHelpRequest(std::optional<HelpMenuAction> action)
{
    m_helpRequest = action;
    Q_EMIT pendingHelpRequestChanged();
}

void MenuBarManager::setPendingHistorySearch(std::optional<QString> text)
{
    m_historySearch = std::move(text);
    Q_EMIT pendingHistorySearchChanged();
}

void MenuBarManager::setSettingsFocus(std::optional<SettingsAnchor> anchor)
{
    m_settingsFocus = anchor;
    Q_EMIT settingsFocusChanged();
}

void MenuBarManager::requestHistorySearch(const QString &text)
{
    // The text goes in before the page, so whoever reacts to the page request already finds it.
    setPendingHistorySearch(text);
    setPendingPageRequest(SidebarPage::Home);
    m_presenter->show();
}

void MenuBarManager::openSettings(SettingsTab tab)
{
    // Drops the anchor of an earlier request, which would otherwise apply to this tab.
    setSettingsFocus(std::nullopt);
    setPendingSettingsRequest(tab);
    m_presenter->show();
}

} // namespace qh

#include "moc_MenuBarManager.cpp"
