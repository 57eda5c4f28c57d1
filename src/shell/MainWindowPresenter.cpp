/*
 * Brings the main window forward and keeps the activation policy applied to it. show() makes the
 * policy Regular if it is not, activates the application, presents the window and schedules a
 * check that asks once more if activation did not take. Outside effects go through two sets of
 * functions, System and WindowOps, whose live() versions wrap Qt. Deferred steps hold a QPointer
 * to the presenter and do nothing once it is gone. The window and the policy handler may be set in
 * either order, as each setter applies the policy again.
 */
#include "shell/MainWindowPresenter.h"

#include "shell/AppLogging.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <utility>

namespace qh {

namespace {
// Shared by every System that live() returns, so they all report the same policy.
ActivationPolicy s_policy = ActivationPolicy::Regular;
} // namespace

MainWindowPresenter::System MainWindowPresenter::System::live()
{
    System s;
    // Linux has no per-application activation policy; the policy is kept so that the tray-only
    // state and the window's return to it follow the same rules, and what it means for the main
    // window (its taskbar entry) is the window-policy handler's.
    s.activationPolicy = [] { return s_policy; };
    s.setActivationPolicy = [](ActivationPolicy p) { s_policy = p; };
    // Acts only when one of our windows is already active; raising the main window from the
    // background rests on makeKeyAndOrderFront.
    s.activate = [] {
        if (QWidget *w = QApplication::activeWindow())
            w->activateWindow();
    };
    s.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    s.nextTurn = [](std::function<void()> op) { QTimer::singleShot(0, QCoreApplication::instance(), std::move(op)); };
    // A window manager takes the activation request and focuses the window some turns later: a
    // check on the next turn found the application inactive every time, logged a refusal that
    // did not happen and asked again. It waits for the answer, and after the bound a refusal.
    s.afterActivation = [](std::function<void()> op) {
        // Even with nothing to wait for, the operation is put off a turn, so it never runs inside
        // the caller.
        if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(op));
            return;
        }
        // The context of both the connection and the timer below: deleting it cancels whichever of
        // them has not fired.
        auto *wait = new QObject(QCoreApplication::instance());
        // Shared because `finish` is copied into two places; the first to run empties it and the
        // other finds nothing to do.
        auto once = std::make_shared<std::function<void()>>(std::move(op));
        const auto finish = [wait, once] {
            if (!*once)
                return;
            // Emptied before it runs: the operation may itself change the activation state and
            // come back here.
            const auto run = std::exchange(*once, nullptr);
            wait->deleteLater();
            run();
        };
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, wait, [finish](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                finish();
        });
        QTimer::singleShot(activationAnswerMs, wait, finish);
    };
    return s;
}

MainWindowPresenter::WindowOps MainWindowPresenter::WindowOps::live(std::function<void(QWidget *)> activateForUser)
{
    WindowOps w;
    w.isVisible = [](QWidget *window) { return window->isVisible(); };
    w.isMinimized = [](QWidget *window) { return window->isMinimized(); };
    w.isKey = [](QWidget *window) { return window->isActiveWindow(); };
    // Clears only the minimized bit, so a maximized window comes back maximized.
    w.deminiaturize = [](QWidget *window) { window->setWindowState(window->windowState() & ~Qt::WindowMinimized); };
    w.makeKeyAndOrderFront = [activateForUser = std::move(activateForUser)](QWidget *window) {
        window->show();
        window->raise();
        window->activateWindow();
        if (activateForUser)
            activateForUser(window);
    };
    // Raises without asking for focus, the last resort when activation was refused.
    w.orderFrontRegardless = [](QWidget *window) {
        window->show();
        window->raise();
    };
    return w;
}

MainWindowPresenter::MainWindowPresenter(System system, WindowOps window, QObject *parent)
    : QObject(parent), m_system(std::move(system)), m_window(std::move(window))
{
}

MainWindowPresenter &MainWindowPresenter::shared()
{
    // Never deleted, so no destructor of a QObject runs after the application object is gone.
    static MainWindowPresenter *instance = new MainWindowPresenter();
    return *instance;
}

void MainWindowPresenter::show()
{
    // After a policy change the window waits for the next turn, so the new policy is in place
    // before activation is asked for. The caller gets control back before the window is presented.
    if (m_system.activationPolicy() != ActivationPolicy::Regular) {
        setActivationPolicy(ActivationPolicy::Regular);
        QPointer<MainWindowPresenter> self(this);
        m_system.nextTurn([self] {
            if (self)
                self->secondStage();
        });
        return;
    }
    m_system.activate();
    presentWindow();
    scheduleActivationCheck();
}

void MainWindowPresenter::secondStage()
{
    m_system.activate();
    presentWindow();
    scheduleActivationCheck();
}

void MainWindowPresenter::presentWindow()
{
    // A window on screen or minimized is raised directly. For a hidden or missing one the opener
    // goes first, and a known hidden window is shown only when no opener is installed. The
    // QPointer reads null once the window is deleted.
    QWidget *window = m_mainWindow;
    if (window && (m_window.isVisible(window) || m_window.isMinimized(window))) {
        if (m_window.isMinimized(window))
            m_window.deminiaturize(window);
        m_window.makeKeyAndOrderFront(window);
        return;
    }
    if (m_openWindow) {
        m_openWindow();
        return;
    }
    if (window) {
        m_window.makeKeyAndOrderFront(window);
        return;
    }
    qCCritical(lcMainWindow).noquote() << "Main window: no window and no way to open one";
}

void MainWindowPresenter::whenActivationAnswered(std::function<void()> op)
{
    // A System filled by hand may leave afterActivation empty; nextTurn has no such fallback and
    // must be set.
    if (m_system.afterActivation)
        m_system.afterActivation(std::move(op));
    else
        m_system.nextTurn(std::move(op));
}

void MainWindowPresenter::scheduleActivationCheck()
{
    QPointer<MainWindowPresenter> self(this);
    whenActivationAnswered([self] {
        if (!self)
            return;
        if (!self->m_system.isActive()) {
            qCInfo(lcMainWindow).noquote() << "Main window: activation declined, asking again";
            self->m_system.activate();
        }
        // Read now and not when the check was scheduled, so a window the opener has registered
        // meanwhile is found. One hidden in between is left hidden.
        QWidget *window = self->m_mainWindow;
        if (window && self->m_window.isVisible(window) && !self->m_window.isKey(window)) {
            self->m_window.makeKeyAndOrderFront(window);
            if (!self->m_system.isActive())
                self->m_window.orderFrontRegardless(window);
        }
    });
}

void MainWindowPresenter::setActivationPolicy(ActivationPolicy policy)
{
    // Stored first: applyWindowPolicy reads the policy back from m_system.
    m_system.setActivationPolicy(policy);
    applyWindowPolicy();
}

void MainWindowPresenter::setWindowPolicyHandler(WindowPolicyHandler handler)
{
    m_windowPolicy = std::move(handler);
    applyWindowPolicy();
}

void MainWindowPresenter::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
    applyWindowPolicy();
}

void MainWindowPresenter::applyWindowPolicy()
{
    // Waits until both handler and window are known; clearing the window calls nothing.
    if (m_windowPolicy && m_mainWindow)
        m_windowPolicy(m_mainWindow, m_system.activationPolicy());
}

void MainWindowPresenter::installOpener(std::function<void()> open)
{
    m_openWindow = std::move(open);
}

void MainWindowPresenter::activateApplication()
{
    // Asks at most twice and, unlike show(), neither presents the window nor touches the policy.
    m_system.activate();
    QPointer<MainWindowPresenter> self(this);
    whenActivationAnswered([self] {
        if (self && !self->m_system.isActive())
            self->m_system.activate();
    });
}

} // namespace qh

#include "moc_MainWindowPresenter.cpp"
