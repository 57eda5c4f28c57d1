#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace qh {

// Whether the application shows in the task switcher as an ordinary application (a window
// entry) or lives only in the tray.
enum class ActivationPolicy { Regular, Accessory, Prohibited };

// The single way to bring the main window to the front, from whatever state: makes the
// application regular, activates it, shows the known window or opens a new one, and checks one
// event-loop turn later that activation took. Main thread.
class MainWindowPresenter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindowPresenter)
public:
    // Application-level operations, injectable so tests need no real application.
    struct System {
        std::function<ActivationPolicy()> activationPolicy;
        std::function<void(ActivationPolicy)> setActivationPolicy;
        std::function<void()> activate;
        std::function<bool()> isActive;
        std::function<void(std::function<void()>)> nextTurn;
        // Runs the operation once the application is active, or once the desktop has had its
        // time to answer an activation request (a window manager answers it asynchronously, after
        // the next turn); none: on the next turn.
        std::function<void(std::function<void()>)> afterActivation;

        static System live();
        // How long the live afterActivation waits for the desktop's answer.
        static constexpr int activationAnswerMs = 1000;
    };

    // Operations on a window, injectable for the same reason.
    struct WindowOps {
        std::function<bool(QWidget *)> isVisible;
        std::function<bool(QWidget *)> isMinimized;
        std::function<bool(QWidget *)> isKey;
        std::function<void(QWidget *)> deminiaturize;
        std::function<void(QWidget *)> makeKeyAndOrderFront;
        std::function<void(QWidget *)> orderFrontRegardless;

        // `activateForUser`, when given, also asks the desktop to activate the window on the
        // user's behalf: Qt's own request carries the time of the last event we received, which
        // focus-stealing prevention refuses when the user's click reached us another way (a
        // tray icon over D-Bus, a second start).
        static WindowOps live(std::function<void(QWidget *)> activateForUser = {});
    };

    explicit MainWindowPresenter(System system = System::live(), WindowOps window = WindowOps::live(),
                                 QObject *parent = nullptr);

    static MainWindowPresenter &shared();

    // What the activation policy does to the main window on this desktop: Linux has no
    // per-application policy, so the composition installs how a window gains or loses its
    // taskbar entry. Called with the main window whenever the policy is set and when a main
    // window is first known.
    using WindowPolicyHandler = std::function<void(QWidget *window, ActivationPolicy policy)>;
    void setWindowPolicyHandler(WindowPolicyHandler handler);

    void show();
    // Sets the application's policy and applies it to the main window.
    void setActivationPolicy(ActivationPolicy policy);
    // `open` shows the main window, creating it when it is gone.
    void installOpener(std::function<void()> open);
    void activateApplication();

    QWidget *mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWidget *window);

    const System &system() const { return m_system; }
    const WindowOps &windowOps() const { return m_window; }
    // The composition hands down the desktop's own operations.
    void setWindowOps(WindowOps window) { m_window = std::move(window); }

private:
    void secondStage();
    void presentWindow();
    void scheduleActivationCheck();
    void whenActivationAnswered(std::function<void()> op);
    void applyWindowPolicy();

    System m_system;
    WindowOps m_window;
    std::function<void()> m_openWindow;
    QPointer<QWidget> m_mainWindow;
    WindowPolicyHandler m_windowPolicy;
};

} // namespace qh
