#pragma once

#include "shell/ShellServices.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qh {

class Clock;
class MenuBarManager;
class SystemSession;

// The orderly quit: asks before it stops meeting notes, saves summary drafts and scratchpad
// notes (or stays open to show what could not be saved), lets the services finish concurrently
// within 2 seconds, and only then lets the application end. When the session ends (logout,
// shutdown, a termination signal) or the display goes away, the quit is forced: no question,
// nothing keeps the application open, the saves run to their end under the session's shutdown
// hold instead of being cut off (for 10 seconds at most), and the other steps get 2 seconds from
// there. Main thread.
class AppDelegate : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDelegate)
public:
    enum class TerminateReply { Cancel, Now, Later };

    AppDelegate(Clock &clock, SystemSession *session, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Set by the application object once the services exist.
    QPointer<MenuBarManager> menuBarManager;
    QPointer<HotkeyService> hotkeyManager;
    QPointer<DictationControllerService> transcriptionController;
    QPointer<MeetingCoordinatorService> meetingCoordinator;
    QPointer<ModelStoreService> modelStore;
    QPointer<MeetingFeatureService> meetingFeature;
    QPointer<ScratchpadService> scratchpad;

    // Set by the "Restart Quillhaven" buttons before they ask to quit; cleared when a quit is cancelled.
    static bool relaunchRequested;

    // The modal question while notes record; true for "Stop and Quit". Replaceable for tests.
    std::function<bool()> confirmQuitWhileTakingNotes;
    // Starts the executable again after the process ended. Replaceable for tests.
    std::function<void()> relaunch;
    // What a restart starts: the AppImage file when this copy runs from one (the process's own
    // binary lies in a mount that goes with it), else this process's executable.
    static QString restartExecutable();

    static constexpr auto quitDeadline = std::chrono::seconds(2);
    // How long a forced quit waits at most for the saves it lets finish, from its start: as long
    // as a quit without a display waits for them.
    static constexpr auto forcedSaveLimit = std::chrono::seconds(10);

    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    void applicationShouldHandleReopen(bool hasVisibleWindows);

    // A quit request from the tray, a shortcut or a signal; the application quits once answered.
    void requestQuit();

    // The display has gone: the forced quit runs here to its end without the event loop, whose
    // next turn would end the process in the toolkit, and only through the calls its steps
    // queue (nothing is shown). Returns once it answered, or after `limitMs` when a save hangs.
    void terminateWithoutEventLoop(int limitMs = 10000);
    // The session manager asks for unsaved work (it may end the session once answered): the
    // summary drafts and the scratchpad's notes are saved before this returns, or `limitMs`
    // passed. Nothing quits.
    void saveForSession(int limitMs = 10000);

    bool isSystemSessionEnding() const;
    std::optional<QUuid> terminationAttempt() const { return m_attempt; }

    static QString quitQuestionTitle();
    static QString quitQuestionText();

Q_SIGNALS:
    // The answer to a quit that was answered "later"; also emitted by requestQuit() for "now"
    // (true) and for a quit the user called off at the question (false).
    void terminationReplied(bool terminate);

private:
    // A forced quit's bound: its steps end 2 seconds after they began, but never before the
    // scratchpad has saved.
    struct ForcedSteps {
        bool saving = false;
        bool deadlinePassed = false;
    };

    bool isQuitForced() const;
    void saveDraftsThenNotes(bool forced, std::function<void(bool allSaved)> done);
    void performTermination(QUuid attempt, bool forced);
    void runConcurrentSteps(QUuid attempt, bool forced);
    void deadlineReached(QUuid attempt, bool forced);
    void finishTermination(QUuid attempt, bool forced);

    Clock &m_clock;
    QPointer<SystemSession> m_session;
    std::optional<QUuid> m_attempt;
    std::shared_ptr<void> m_deadline;
    // A forced quit's bound on the saves it waits for (forcedSaveLimit).
    std::shared_ptr<void> m_saveLimit;
    // When the deadline armed in m_deadline falls, on m_clock, and for which kind of quit.
    std::optional<std::chrono::nanoseconds> m_deadlineAt;
    bool m_deadlineForced = false;
    std::shared_ptr<ForcedSteps> m_forcedSteps;
    bool m_displayGone = false;
    // The question while notes record is open.
    bool m_asking = false;
};

} // namespace qh
