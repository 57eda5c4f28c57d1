/*
 * Feeds presses and releases of the shortcut into the gesture value and carries out the actions it
 * answers with: windows are shown or hidden, a timer is set, dictation starts or stops. A press
 * also records the window, session and note in front, and dictation starts later only if that note
 * is still there. Starting is asynchronous, so startDictation, runStart and stopDictation share
 * two flags that let a stop requested too early take effect once recording begins. install() has
 * to run before any press arrives, since it connects the binding to this object.
 */
#include "scratchpad/notes/ScratchpadShortcutController.h"

#include "core/Clock.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadLogging.h"
#include "scratchpad/notes/ScratchpadPorts.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace qh {

using Action = ScratchpadShortcutGesture::Action;

// The clock is the given one, else the feature's, else the system's monotonic clock. It is kept as
// a plain pointer, also inside `now`, so it must outlive the controller.
ScratchpadShortcutController::ScratchpadShortcutController(ScratchpadFeature *feature, ScratchpadHotkeysPort *hotkeys,
                                                           ScratchpadDictationPort *transcription, QObject *parent, Clock *keyClock)
    : QObject(parent)
    , m_keyClock(keyClock ? keyClock : feature ? &feature->clock() : &SystemClock::monotonic())
    , m_feature(feature)
    , m_hotkeys(hotkeys)
    , m_transcription(transcription)
{
    // perform() subtracts this value from the gesture's times, so it has to count on the same
    // scale as the press times given to handle().
    now = [clock = m_keyClock] {
        return std::chrono::duration<double>(clock->now()).count();
    };
}

ScratchpadShortcutController::~ScratchpadShortcutController() = default;

QString ScratchpadShortcutController::unavailableMessage()
{
    return QCoreApplication::translate("Scratchpad", "Scratchpad shortcut unavailable. Choose another shortcut in Settings.");
}

void ScratchpadShortcutController::install()
{
    if (!m_feature)
        return;
    ScratchpadShortcutBinding &binding = m_feature->preferences().shortcutBinding();
    // The binding belongs to the feature's preferences and can outlive this controller, so its
    // handlers test a weak pointer first.
    QPointer<ScratchpadShortcutController> self(this);
    binding.onPress = [self](bool pressed, double time) {
        if (self)
            self->handle(pressed, time);
    };
    binding.onReset = [self] {
        if (self)
            self->reset();
    };
    QPointer<ScratchpadHotkeysPort> hotkeys = m_hotkeys;
    binding.captureChanged = [hotkeys](bool capturing) {
        if (hotkeys)
            hotkeys->setCapturingShortcut(capturing);
    };
    QPointer<ScratchpadShortcutBinding> weakBinding(&binding);
    if (m_hotkeys) {
        auto deliver = [this, weakBinding] {
            if (!weakBinding || !m_hotkeys)
                return;
            const HotkeyOption key = m_hotkeys->selectedHotkey();
            // The remembered key is empty at first, so the first call passes even when the
            // selected key is HotkeyOption::None; after that, a signal without a real change does
            // not set the key again.
            if (m_lastDictationKey == key)
                return;
            m_lastDictationKey = key;
            weakBinding->setDictationKey(key);
        };
        connect(m_hotkeys, &ScratchpadHotkeysPort::selectedHotkeyChanged, this, deliver);
        deliver(); // the current key at once: the first check and registration
    }
    // Once the event loop runs the application's own actions exist, and their keys are checked.
    QTimer::singleShot(0, this, [weakBinding] {
        if (weakBinding)
            weakBinding->refresh();
    });
    // Read after deliver(), because setting the dictation key is what makes the first check of the
    // shortcut.
    if (binding.unavailable() && m_transcription) {
        qCInfo(lcScratchpad, "scratchpad_shortcut_unavailable shortcut=%s", qUtf8Printable(binding.configured() ? binding.configured()->stored() : QString()));
        m_transcription->showRecordingError(unavailableMessage());
    }
}

void ScratchpadShortcutController::handle(bool pressed, double time)
{
    // A press that keyDown refuses leaves m_keyIsDown false, so its release never reaches the
    // gesture either.
    if (pressed) {
        keyDown(time);
        return;
    }
    if (!m_keyIsDown)
        return; // a release without an accepted press
    m_keyIsDown = false;
    perform(m_gesture.release());
}

// A second press without a release between is dropped, as is one while other dictation work is
// under way. The context is read before any window changes, so the gesture judges what the user
// saw when pressing.
void ScratchpadShortcutController::keyDown(double time)
{
    if (m_keyIsDown || !m_feature || isBusyElsewhere())
        return;
    m_keyIsDown = true;
    qCDebug(lcScratchpad, "Scratchpad received shortcut key down");
    ScratchpadWindowManagerPort &windows = m_feature->windows();
    ScratchpadShortcutGesture::PressContext context;
    context.visible = !windows.visibleControllers().isEmpty();
    for (ScratchpadWindowPort *window : windows.controllers()) {
        // Being the key window is not enough: a window other than a message preview must also have
        // claimed the input focus to count as focused.
        if (window->isVisible() && window->isKeyWindow()
            && (window->role() == ScratchpadWindowPort::Role::MessagePreview || window->inputFocusClaimed())) {
            context.focused = true;
            break;
        }
    }
    context.dictating = isDictatingIntoScratchpad();
    QList<Action> actions = m_gesture.press(time, context);
    // A new id makes an opening still waiting from an earlier press fail the comparison in
    // pressFinished.
    m_pressID = QUuid::createUuid();
    m_pendingPinnedWindow = 0;
    recordPressedWindow(windows.activeController());
    // Showing is taken out of the list and done first, with `remember` set, so the window it
    // brings up replaces the one just recorded. The number of a deferred opening can then be noted
    // before the other actions run.
    const auto show = std::find_if(actions.begin(), actions.end(), [](const Action &a) { return a.kind == Action::Kind::ShowOrFocus; });
    if (show != actions.end()) {
        actions.erase(show);
        showOrFocus(true);
        m_pendingPinnedWindow = windows.deferredOpening();
    }
    perform(actions);
}

// Windows already visible are focused whatever the opening preference says. With `remember`, the
// press is finished at the end, or by the deferred callback when the notes are not loaded yet.
void ScratchpadShortcutController::showOrFocus(bool remember)
{
    ScratchpadWindowManagerPort &windows = m_feature->windows();
    const QUuid press = m_pressID;
    const ScratchpadOpenBehavior behavior = m_feature->preferences().openBehavior();
    const bool pinned = behavior == ScratchpadOpenBehavior::OpenLastActivePinnedNote;
    // The first window of a launch brings back the note that was in front when one is remembered.
    const bool resumes = behavior == ScratchpadOpenBehavior::ResumeLastNote && windows.controllers().isEmpty()
        && m_feature->preferences().resumePoint();
    if (!windows.visibleControllers().isEmpty()) {
        windows.focus();
    } else if ((pinned || resumes) && !m_feature->library().isLoaded()) {
        // That note is known once the notes are in: wait for them, and finish the press then.
        QPointer<ScratchpadFeature> feature = m_feature;
        QPointer<ScratchpadShortcutController> self(this);
        windows.deferOpening([feature, self, press, remember] {
            if (!feature)
                return;
            feature->openPreferredNote();
            if (remember && self)
                self->pressFinished(press);
        });
        return;
    } else if (pinned) {
        m_feature->openPreferredNote();
    } else {
        windows.showWindows();
    }
    if (remember)
        pressFinished(press);
}

// Without a window or an active session both ids become empty, and startDictation then finds no
// match.
void ScratchpadShortcutController::recordPressedWindow(ScratchpadWindowPort *window)
{
    m_pressedWindow = window;
    ScratchpadSessionPort *session = window ? window->activeSession() : nullptr;
    m_pressedSessionID = session ? std::optional<QUuid>(session->id()) : std::nullopt;
    m_pressedNoteID = session ? std::optional<QUuid>(session->noteID()) : std::nullopt;
}

void ScratchpadShortcutController::pressFinished(const QUuid &pressID)
{
    if (m_pressID != pressID || !m_feature)
        return;
    m_pendingPinnedWindow = 0;
    recordPressedWindow(m_feature->windows().activeController());
}

void ScratchpadShortcutController::perform(const QList<Action> &actions)
{
    if (!m_feature)
        return;
    for (const Action &action : actions) {
        switch (action.kind) {
        case Action::Kind::ScheduleTimer: {
            // One timer is held at a time; a newly scheduled one replaces the last.
            m_timer.reset();
            // `at` is a moment, not a delay: 10.35 handled at 10.10 waits 0.25 s, while handled at
            // 10.40 it gives -0.05, which is raised to 0.
            const double delay = std::max(0.0, action.at - now());
            QPointer<ScratchpadShortcutController> self(this);
            m_timer = m_keyClock->callAfter(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(delay)), this,
                                                   [self] {
                                                       if (self)
                                                           self->timerFired();
                                                   });
            break;
        }
        // Unlike the showing done in keyDown, this leaves the recorded window and note as they
        // were at the press.
        case Action::Kind::ShowOrFocus:
            showOrFocus(false);
            break;
        case Action::Kind::Hide:
            m_feature->windows().hide();
            break;
        case Action::Kind::StartHold:
            startDictation(true);
            break;
        case Action::Kind::StartHandsFree:
            startDictation(false);
            break;
        case Action::Kind::StopDictation:
            stopDictation();
            break;
        }
    }
}

void ScratchpadShortcutController::timerFired()
{
    perform(m_gesture.timerFired(now()));
}

// Without a dictation port everything counts as busy and presses are refused. Work routed to the
// scratchpad does not count, so a press can still get through to stop it.
bool ScratchpadShortcutController::isBusyElsewhere() const
{
    if (!m_transcription)
        return true;
    if (m_transcription->phase() == ScratchpadDictationPort::Phase::Idle && !m_transcription->insertionWorkInProgress())
        return false;
    return !m_transcription->routeIsScratchpad();
}

bool ScratchpadShortcutController::isDictatingIntoScratchpad() const
{
    return m_transcription && m_transcription->phase() == ScratchpadDictationPort::Phase::Recording
        && m_transcription->routeIsScratchpad();
}

bool ScratchpadShortcutController::windowIsOpen(ScratchpadWindowPort *window) const
{
    return window && m_feature && m_feature->windows().controllers().contains(window);
}

void ScratchpadShortcutController::startDictation(bool hold)
{
    if (!m_feature || !m_hotkeys || !m_transcription)
        return;
    // The phase can still be Idle while a start is pending, so the flag is tested too.
    if (m_transcription->phase() != ScratchpadDictationPort::Phase::Idle || m_startInFlight)
        return;
    ScratchpadWindowManagerPort &windows = m_feature->windows();
    if (m_pendingPinnedWindow) {
        // A different number means the opening this press waited for is gone or replaced, so there
        // is no note to dictate into.
        if (windows.deferredOpening() != m_pendingPinnedWindow)
            return;
        // The pinned note still waits for the library: show the scratchpad at once instead.
        m_pendingPinnedWindow = 0;
        windows.showWindows();
        recordPressedWindow(windows.activeController());
    }
    // The order matters: windowIsOpen only compares the raw pointer, so isVisible() is called just
    // on a window that is still in the list.
    if (!windowIsOpen(m_pressedWindow) || !m_pressedWindow->isVisible())
        return;
    ScratchpadSessionPort *session = m_pressedWindow->activeSession();
    if (!session || session->id() != m_pressedSessionID || session->noteID() != m_pressedNoteID)
        return; // the user switched notes since the press
    if (session->isReadOnly() || session->editor()->isTransforming())
        return;
    // Only a hold takes the arbiter; hands-free dictation leaves it alone. From here on, an early
    // return has to release it.
    if (hold) {
        const auto owner = m_hotkeys->arbiterOwner();
        if (owner && *owner != HotkeySource::Scratchpad)
            return; // the dictation key or the mouse button owns the dictation
        m_hotkeys->setArbiterOwner(HotkeySource::Scratchpad);
        m_holdsArbiter = true;
    }
    if (!session->editor()->isEmpty()) {
        // Dictation goes into a new note beside the one in front.
        const auto opened = windows.openSession(m_pressedWindow);
        if (!opened) {
            releaseArbiter();
            return;
        }
        windows.present(opened->first);
        session = opened->second;
    }
    const auto ticket = m_feature->dictationTicket(session);
    if (!ticket) {
        releaseArbiter();
        return;
    }
    qCInfo(lcScratchpad, "Scratchpad dictation requested hold=%s", hold ? "true" : "false");
    // Both flags are set before the call because the coroutine runs at once up to its first
    // suspension; a start that finishes immediately would otherwise have its cleared flag set
    // again.
    m_stopWhenStarted = false;
    m_startInFlight = true;
    runStart(*ticket);
}

// The ticket is passed by value since the coroutine can outlast the caller's copy. After the wait,
// the controller may be gone, so `self` is tested before a member is touched.
QCoro::Task<void> ScratchpadShortcutController::runStart(ScratchpadDictationTicket ticket)
{
    QPointer<ScratchpadShortcutController> self(this);
    QPointer<ScratchpadDictationPort> transcription = m_transcription;
    auto start = transcription->startRecording(ticket);
    co_await std::move(start);
    if (!self)
        co_return;
    m_startInFlight = false;
    // A release that came before the recording began still ends it, but only this dictation.
    if (m_stopWhenStarted && transcription && transcription->phase() == ScratchpadDictationPort::Phase::Recording
        && transcription->scratchpadRoute() == ticket) {
        auto stop = transcription->stopRecording();
        co_await std::move(stop);
    }
}

void ScratchpadShortcutController::stopDictation()
{
    releaseArbiter();
    // A pending start cannot be stopped yet. If a hold begins at 0.35 s and the key is released at
    // 0.40 s with the start still pending, the flag is left for runStart, which stops the
    // recording once it has begun.
    if (m_startInFlight) {
        m_stopWhenStarted = true;
        return;
    }
    if (!m_transcription || m_transcription->phase() != ScratchpadDictationPort::Phase::Recording)
        return;
    const auto ticket = m_transcription->scratchpadRoute();
    if (!ticket)
        return;
    QPointer<ScratchpadDictationPort> transcription = m_transcription;
    // The values are parameters and not captures: captures would die with the temporary lambda at
    // the end of this statement, while the suspended coroutine still needs them.
    [](QPointer<ScratchpadDictationPort> transcription, ScratchpadDictationTicket ticket) -> QCoro::Task<void> {
        // Never stops another dictation that began in between.
        if (!transcription || transcription->phase() != ScratchpadDictationPort::Phase::Recording
            || transcription->scratchpadRoute() != ticket)
            co_return;
        auto stop = transcription->stopRecording();
        co_await std::move(stop);
    }(transcription, *ticket);
}

void ScratchpadShortcutController::releaseArbiter()
{
    if (!m_holdsArbiter)
        return;
    // If another source has become the owner meanwhile, its ownership is left in place and only
    // the flag here is cleared.
    if (m_hotkeys && m_hotkeys->arbiterOwner() == HotkeySource::Scratchpad)
        m_hotkeys->setArbiterOwner(std::nullopt);
    m_holdsArbiter = false;
}

// Ends a dictation that holds the arbiter, but lets a hands-free one go on. The new press id voids
// a waiting opening's callback, and with m_keyIsDown cleared, the release of a key still held down
// is ignored.
void ScratchpadShortcutController::reset()
{
    m_timer.reset();
    if (m_holdsArbiter)
        stopDictation();
    m_pressID = QUuid::createUuid();
    m_pendingPinnedWindow = 0;
    if (m_feature)
        m_feature->windows().cancelDeferredOpening();
    m_gesture.state = ScratchpadShortcutGesture::State::idle();
    m_keyIsDown = false;
}

} // namespace qh

#include "moc_ScratchpadShortcutController.cpp"
