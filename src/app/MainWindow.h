#pragma once

#include <QMargins>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScreen;
class QStackedLayout;

namespace qh {

class AppAppearanceAnchor;
class AppDefaults;
class AppServices;
class LiveOnboardingServices;
class OnboardingContainerView;
class OnboardingFlow;
class MainWindowDictationBridge;
class ReachableWindow;
class MainWindowRegistry;
class MainWindowView;
class MainWindowCommands;
struct MainWindowServices;
class AnnouncementCenter;
class MainWindowAnnouncements;
class SettingsPermissions;
class SettingsWiring;
class ToastCenter;
class ToastHost;

// The main window ("main"): onboarding until it is complete, the main content afterwards; an
// empty page until the services are known. Main thread.
class MainWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    static constexpr QSize defaultSize{1350, 850};
    static constexpr QSize minimumContentSize{1200, 720};
    // Room kept for the window manager's frame before the real one is known.
    static constexpr QMargins assumedFrame{0, 40, 0, 0};

    // The window's size and minimum on a screen whose available area (without panels) is
    // `available`, with `frame` around the window: the designed ones, but never larger than
    // the area, so that the whole window and its title bar stay on screen. The designs are the
    // content's: `above` (the menu bar's height) comes on top of them.
    struct Sizes {
        QSize size;
        QSize minimum;
        bool operator==(const Sizes &) const = default;
    };
    static Sizes sizesForScreen(const QSize &available, const QMargins &frame, int above = 0);

    // With `announcementCenter` the window shares the application's log of announcements (it
    // must outlive the window); without, it keeps one of its own. With `announcements` (over
    // that log) it asks the application's choice of the launch's announcement, which remembers
    // across windows what this launch showed; without, it keeps one of its own.
    explicit MainWindow(AppDefaults &defaults, QWidget *parent = nullptr, AnnouncementCenter *announcementCenter = nullptr,
                        MainWindowAnnouncements *announcements = nullptr);
    ~MainWindow() override;

    bool showsOnboarding() const;
    // The log of announcements the window records in (the services' when it was given one).
    AnnouncementCenter *announcementCenter() const { return m_announcementCenter; }
    MainWindowAnnouncements *announcements() const;
    // Shows the centre's toasts over the content; none shows none.
    void setToastCenter(ToastCenter *toasts);
    // The services the main content works on; it is built once they are known and onboarding
    // is complete.
    void setServices(AppServices *services);
    // What the settings panes work on; set before the services.
    void setSettingsWiring(SettingsWiring *wiring) { m_settings = wiring; }
    MainWindowView *content() const { return m_content; }
    ToastHost *toastHost() const { return m_toastHost; }
    AppAppearanceAnchor *appearance() const { return m_appearance; }
    // Called when onboarding completes while the window is shown.
    std::function<void()> onOnboardingCompleted;

Q_SIGNALS:
    void contentShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateContent();
    // Light while onboarding runs, whatever the user chose; the stored choice afterwards.
    void applyAppearance();
    // The sizes on the window's screen now, its menu bar's height on top of the designs.
    Sizes screenSizes() const;
    // The window manager's frame round the window (an assumed one until shown).
    QMargins windowFrame() const;
    // The largest client area the window's screen has room for.
    QSize screenRoom() const;
    // The height the menu bar takes in the window; none while hidden or in a global menu.
    int menuBarHeight() const;
    // Fits the window to the available area of the screen it is on.
    void fitToScreen();
    void watchScreen(QScreen *screen);

    AppDefaults &m_defaults;
    SettingsWiring *m_settings = nullptr;
    QStackedLayout *m_stack = nullptr;
    bool m_completed = false;
    bool m_shownOnce = false;
    QMetaObject::Connection m_screenConnection;
    // Keeps the window, with its title bar and header, on the screens there are.
    ReachableWindow *m_reach = nullptr;
    // The main content, once the services are known and onboarding is complete: the steps below
    // build its pieces, then connectCrossFeatureRules() joins the features' signals.
    void buildContent();
    struct ContentParts;
    std::function<void()> attentionUpdate(const ContentParts &parts);
    // The settings' one permission snapshot; none without the settings' wiring.
    SettingsPermissions *settingsPermissions() const;
    MainWindowServices windowServices(const ContentParts &parts);
    // Home, Style, Dictionary and Replacements.
    void registerDictationPages(MainWindowRegistry &registry, const ContentParts &parts);
    // Scratchpad, Meetings and My Tasks, where their features exist.
    void registerFeaturePages(MainWindowRegistry &registry, const ContentParts &parts);
    // The Help menu's reference cards.
    void registerHelpCards(MainWindowRegistry &registry, const ContentParts &parts);
    // The launch's announcement and the what's-new library.
    void registerAnnouncements(MainWindowServices &view, MainWindowRegistry &registry, const ContentParts &parts);
    void buildMeetingsSetupCard(const ContentParts &parts);
    void buildTours(const ContentParts &parts);
    void connectCrossFeatureRules(const ContentParts &parts);
    // The onboarding in place of the empty page, once the services are known.
    void buildOnboarding();
    // The menus above the onboarding or the content, once the services are known.
    void buildCommands();
    // The application's commands at the head of the menu bar.
    void addApplicationMenu();

    AppAppearanceAnchor *m_appearance = nullptr;
    ToastHost *m_toastHost = nullptr;
    ToastCenter *m_toasts = nullptr;
    AppServices *m_services = nullptr;
    MainWindowView *m_content = nullptr;
    LiveOnboardingServices *m_onboardingServices = nullptr;
    OnboardingFlow *m_onboardingFlow = nullptr;
    OnboardingContainerView *m_onboarding = nullptr;
    // The window's View and Help menus, over the onboarding and the content alike.
    MainWindowCommands *m_commands = nullptr;
    // The log of what the user was told and the launch's announcement.
    AnnouncementCenter *m_announcementCenter = nullptr;
    QPointer<MainWindowAnnouncements> m_announcements;
    struct Wiring;
    std::unique_ptr<Wiring> m_wiring;
};

} // namespace qh
