#pragma once

#include "shell/MainWindowRequests.h"
#include "shell/TourModel.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace qh {

class AppDefaults;
class Clock;
class MainWindowPresenter;

// The tray side of the application: turns "Quillhaven.ShowInDock" into the activation policy,
// returns to the tray-only policy when the main window closes, and is the mailbox through which
// any part of the application asks the main window to go somewhere. Main thread.
class MenuBarManager : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarManager)
public:
    MenuBarManager(AppDefaults &defaults, const QString &domainName, Clock &clock,
                   MainWindowPresenter *presenter = nullptr, QObject *parent = nullptr);
    ~MenuBarManager() override;

    static const QString showInDockKey;

    bool showInDock() const { return m_showInDock; }
    void setShowInDock(bool value);

    std::optional<SettingsTab> pendingSettingsRequest() const { return m_settingsRequest; }
    void setPendingSettingsRequest(std::optional<SettingsTab> tab);
    std::optional<SidebarPage> pendingPageRequest() const { return m_pageRequest; }
    void setPendingPageRequest(std::optional<SidebarPage> page);
    std::optional<HelpMenuAction> pendingHelpRequest() const { return m_helpRequest; }
    void setPendingHelpRequest(std::optional<HelpMenuAction> action);
    std::optional<QString> pendingHistorySearch() const { return m_historySearch; }
    void setPendingHistorySearch(std::optional<QString> text);
    std::optional<SettingsAnchor> settingsFocus() const { return m_settingsFocus; }
    void setSettingsFocus(std::optional<SettingsAnchor> anchor);

    void requestHistorySearch(const QString &text);
    // "Settings…": no focus, the General tab, main window forward.
    void openSettings(SettingsTab tab = SettingsTab::General);

    MainWindowPresenter &presenter() const { return *m_presenter; }

    // Called when any top-level window is about to close.
    void windowWillClose(QWidget *window);

    static constexpr auto policyDelay = std::chrono::milliseconds(300);
    static constexpr auto closeDelay = std::chrono::milliseconds(100);

Q_SIGNALS:
    void showInDockChanged();
    void pendingSettingsRequestChanged();
    void pendingPageRequestChanged();
    void pendingHelpRequestChanged();
    void pendingHistorySearchChanged();
    void settingsFocusChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyDockPolicy();

    AppDefaults &m_defaults;
    Clock &m_clock;
    MainWindowPresenter *m_presenter;
    bool m_showInDock = true;
    std::shared_ptr<void> m_activationPolicyTask;
    std::shared_ptr<void> m_closeTask;
    std::optional<SettingsTab> m_settingsRequest;
    std::optional<SidebarPage> m_pageRequest;
    std::optional<HelpMenuAction> m_helpRequest;
    std::optional<QString> m_historySearch;
    std::optional<SettingsAnchor> m_settingsFocus;
};

} // namespace qh
