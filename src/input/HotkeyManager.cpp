/*
 * Turns key, Fn, mouse and custom shortcut events into dictation toggles. refreshMonitoring()
 * installs the listeners, whose callbacks lead to handleSourceEvent(), which filters and queues.
 * pumpQueue() takes one event at a time through processGesture(), where paused applications,
 * triple taps and the gesture state machine have their say before acceptToggle() asks the
 * controller. A reset raises m_gestureGeneration so that late completions are ignored, and m_alive
 * silences callbacks once destruction begins. Controller and gesture changes queue a fresh
 * evaluation of Escape arming and the Space lock.
 */
#include "input/HotkeyManager.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "input/InputLogging.h"

#include <QPointer>

#include <chrono>
#include <limits>
#include <memory>
#include <utility>

namespace qh {

namespace {

using Physical = HotkeyGestureStateMachine::Physical;
using StatusKind = FnHotkeyMonitoringStatus::Kind;

// Stands in for the Fn coordinator where Fn cannot be watched: keeps what it is told.
class InertFnHotkeyService final : public FnHotkeyServing {
public:
    void setEventHandler(std::function<void(FnHotkeyInputEvent)>) override {}
    void setStatusHandler(std::function<void(FnHotkeyMonitoringStatus)>) override {}
    FnHotkeyMonitoringStatus status() const override { return {}; }
    bool isRunning() const override { return m_running; }
    bool systemActionIsReady() const override { return false; }
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    void retry() override { m_running = true; }
    void authorizeSystemAction() override {}
    void releaseSystemAction() override {}
    void releaseForTermination() override { m_running = false; }

private:
    bool m_running = false;
};

} // namespace

// An inert listener of its own replaces any missing Fn, Escape or mouse listener, so m_fn,
// m_escape and m_mouseMonitor are never null afterwards. m_modifierMonitor and m_shortcuts may be
// null and must be tested before use. Listeners passed in are borrowed, not owned.
HotkeyManager::HotkeyManager(DictationControlling &controller, AppDefaults &defaults, Clock &clock,
                             bool monitoringEnabled, Listeners listeners, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_monitoringEnabled(monitoringEnabled)
    , m_unavailableReason(listeners.unavailableReason)
    , m_alive(std::make_shared<bool>(true))
{
    if (!m_unavailableReason.isEmpty())
        qCWarning(lcInput).noquote() << LogEvent(QStringLiteral("hotkeys_unavailable")).add(QStringLiteral("reason"), m_unavailableReason);
    if (!listeners.fnHotkeyService)
        m_ownFn = std::make_unique<InertFnHotkeyService>();
    m_fn = listeners.fnHotkeyService ? listeners.fnHotkeyService : m_ownFn.get();
    if (!listeners.escapeInterceptor || !monitoringEnabled) {
        auto inert = std::make_unique<InertEscapeKeyInterceptor>();
        // Nothing intercepts: a Space pressed would reach the focused window, so no hint offers it.
        inert->seesKeys = false;
        m_ownEscape = std::move(inert);
    }
    m_escape = (listeners.escapeInterceptor && monitoringEnabled) ? listeners.escapeInterceptor : m_ownEscape.get();
    if (!listeners.mouseMonitor || !monitoringEnabled)
        m_ownMouse = std::make_unique<InertMouseButtonMonitor>();
    m_mouseMonitor = (listeners.mouseMonitor && monitoringEnabled) ? listeners.mouseMonitor : m_ownMouse.get();
    m_modifierMonitor = monitoringEnabled ? listeners.modifierMonitor : nullptr;
    m_shortcuts = listeners.shortcuts;

    const QString domain = m_defaults.domain();
    // A stored number that is not valid is ignored and m_mouseButton keeps its initial value.
    if (const auto stored = m_defaults.storedInt(QLatin1String(mouseButtonKey), domain);
        stored && MouseButton::isValidStoredNumber(*stored))
        m_mouseButton = MouseButton{*stored};
    // A stored name that no longer maps to an option falls back to defaultHotkey; with nothing
    // stored the member keeps its initial value.
    if (const auto stored = m_defaults.storedString(QLatin1String(selectedHotkeyKey), domain))
        m_selectedHotkey = hotkeyOptionFromRawValue(*stored).value_or(defaultHotkey);

    // Callbacks hold only a weak reference, so they do not keep the flag alive: once the
    // destructor resets m_alive, lock() fails and they return without touching the manager.
    std::weak_ptr<bool> alive = m_alive;
    m_fn->setEventHandler([this, alive](FnHotkeyInputEvent e) {
        if (alive.lock())
            handleFnEvent(e);
    });
    m_fn->setStatusHandler([this, alive](FnHotkeyMonitoringStatus s) {
        if (alive.lock())
            handleFnStatus(s);
    });
    if (m_selectedHotkey != HotkeyOption::Fn)
        m_fn->releaseSystemAction();

    m_mouseMonitor->setOnButton([this, alive](bool isDown, double time) {
        if (alive.lock())
            handleSourceEvent(isDown, HotkeySource::Mouse, time);
    });

    // Escape arming and the Space lock follow the controller's state.
    m_escape->setOnEscape([this, alive] {
        if (alive.lock())
            handleEscape();
    });
    m_escape->setOnSpaceLock([this, alive] {
        if (alive.lock())
            lockHandsFree();
    });
    m_escape->setOnSpaceLockAvailable([this, alive](bool available) {
        if (alive.lock())
            handleSpaceLockAvailable(available);
    });
    // Several signals in one turn of the event loop lead to a single evaluation, which runs after
    // the controller has finished its own change. The flag is cleared before evaluating, so a
    // change made during the evaluation can queue another one.
    auto queueEscape = [this] {
        if (m_escapeEvaluationQueued)
            return;
        m_escapeEvaluationQueued = true;
        QMetaObject::invokeMethod(this, [this] { m_escapeEvaluationQueued = false; evaluateEscape(); }, Qt::QueuedConnection);
    };
    auto queueSpace = [this] {
        if (m_spaceEvaluationQueued)
            return;
        m_spaceEvaluationQueued = true;
        QMetaObject::invokeMethod(this, [this] { m_spaceEvaluationQueued = false; evaluateSpaceLock(); }, Qt::QueuedConnection);
    };
    connect(&m_controller, &DictationControlling::phaseChanged, this, queueEscape);
    connect(&m_controller, &DictationControlling::insertionWorkInProgressChanged, this, queueEscape);
    connect(&m_controller, &DictationControlling::phaseChanged, this, queueSpace);
    // The Space lock depends on whether the key is held, so it also follows the gesture. Escape
    // arming depends on the controller alone.
    connect(this, &HotkeyManager::gestureStateChanged, this, queueSpace);
    queueEscape();
    queueSpace();

    // No key or button is watched until this first refresh has run.
    if (m_monitoringEnabled) {
        m_startupRefresh = m_clock.callAfter(std::chrono::milliseconds(100), this, [this] { refreshMonitoring(); });
    }
}

// Clears its handlers on the borrowed listeners, so those and the controller must still exist at
// this point.
HotkeyManager::~HotkeyManager()
{
    // Goes first, so that a callback arriving during the rest of the teardown finds the flag gone.
    m_alive.reset();
    removeKeyMonitors();
    m_fnGraceTask.reset();
    m_lockHintTask.reset();
    m_fn->setEventHandler({});
    m_fn->setStatusHandler({});
    m_mouseMonitor->setOnButton({});
    m_escape->setOnEscape({});
    m_escape->setOnSpaceLock({});
    m_escape->setOnSpaceLockAvailable({});
}

// ---- choices ----

void HotkeyManager::setSelectedHotkey(HotkeyOption option)
{
    // Only the signal depends on a real change: choosing the same option again still stores it and
    // installs the listeners anew.
    const bool changed = option != m_selectedHotkey;
    m_selectedHotkey = option;
    m_defaults.setValue(QLatin1String(selectedHotkeyKey), hotkeyOptionRawValue(option));
    if (changed)
        Q_EMIT selectedHotkeyChanged();
    if (m_monitoringEnabled)
        refreshMonitoring();
}

void HotkeyManager::setMouseButton(std::optional<MouseButton> button)
{
    if (button == m_mouseButton)
        return;
    m_mouseButton = button;
    // Zero is stored for no button.
    m_defaults.setValue(QLatin1String(mouseButtonKey), button ? button->number : qint64(0));
    Q_EMIT mouseButtonChanged();
    if (m_monitoringEnabled)
        m_mouseMonitor->setButton(button);
}

std::optional<QString> HotkeyManager::selectedHotkeyShortLabel() const
{
    // A custom shortcut has a label only once it is recorded. Without one, scheduleLockHint() has
    // no key to name and schedules nothing.
    if (m_selectedHotkey == HotkeyOption::Custom) {
        if (!m_shortcuts)
            return std::nullopt;
        const auto shortcut = m_shortcuts->shortcut(QLatin1String(toggleShortcutName));
        if (!shortcut)
            return std::nullopt;
        return shortcut->description;
    }
    return hotkeyOptionShortLabel(m_selectedHotkey);
}

void HotkeyManager::recordedShortcutChanged(const QString &name)
{
    // The option itself stays the same, but its label comes from the recorded shortcut, so whoever
    // shows it has to read it again.
    if (m_selectedHotkey == HotkeyOption::Custom && name == QLatin1String(toggleShortcutName))
        Q_EMIT selectedHotkeyChanged();
}

// ---- gesture plumbing ----

void HotkeyManager::setGesture(const HotkeyGestureStateMachine &gesture)
{
    // Equal states emit nothing, which spares the Space lock an evaluation for each event that
    // changes nothing.
    if (gesture == m_gesture)
        return;
    m_gesture = gesture;
    Q_EMIT gestureStateChanged();
}

// The change is made on a copy, so gestureStateChanged comes at most once, after all fields have
// their new values.
template<typename F>
void HotkeyManager::mutateGesture(F &&change)
{
    HotkeyGestureStateMachine next = m_gesture;
    change(next);
    setGesture(next);
}

void HotkeyManager::handleSourceEvent(bool isDown, HotkeySource source, double time)
{
    // While a shortcut is being captured, key presses are dropped. The release of a key that
    // already owns the arbiter still passes, so that a hold begun before the capture can end.
    if (source == HotkeySource::Key && m_isCapturingShortcut) {
        if (isDown || m_arbiter.owner != HotkeySource::Key)
            return;
        if (m_isKeyTestActive) {
            keyTestEvent(false);
            return;
        }
        m_arbiter.clear();
    } else if (m_isKeyTestActive) {
        // A key test only lights and counts the key; mouse events are dropped, and nothing reaches
        // the dictation.
        if (source == HotkeySource::Key)
            keyTestEvent(isDown);
        return;
    } else {
        const bool accepted = isDown ? m_arbiter.tryPress(source) : m_arbiter.tryRelease(source);
        if (!accepted)
            return;
    }
    // The event keeps the time it was seen, so waiting in the queue does not lengthen a tap into a
    // hold.
    m_queue.push_back({isDown, time});
    // Processed after the caller returned, one event after another in arrival order.
    QMetaObject::invokeMethod(this, [this] { pumpQueue(); }, Qt::QueuedConnection);
}

void HotkeyManager::handleExternalKey(bool isDown, double time)
{
    qCInfo(lcInput).noquote() << QStringLiteral("external_dictation_key down=%1 arbiter=%2 passing=%3")
                                     .arg(isDown ? QStringLiteral("true") : QStringLiteral("false"),
                                          m_arbiter.owner ? hotkeySourceName(*m_arbiter.owner) : QStringLiteral("none"),
                                          m_isPassingKeysThrough ? QStringLiteral("true") : QStringLiteral("false"));
    // Only presses are withheld. A release must go on, or a hold begun before the application was
    // paused would never end.
    if (isDown && m_isPassingKeysThrough)
        return;
    handleSourceEvent(isDown, HotkeySource::Key, time);
}

void HotkeyManager::pumpQueue()
{
    // One event is in progress at a time, and m_processing stays set until its completion is
    // called, which may be much later. Events arriving meanwhile wait in m_queue.
    if (m_processing || m_queue.empty())
        return;
    m_processing = true;
    const QueuedEvent event = m_queue.front();
    m_queue.pop_front();
    const qint64 generation = m_gestureGeneration;
    std::weak_ptr<bool> alive = m_alive;
    processGesture(event.isDown, event.time, [this, alive, generation] {
        // If a reset raised the generation from 4 to 5 meanwhile, this completion still carries 4.
        // Clearing m_processing then would let a second event run beside the newer one that set
        // it.
        if (!alive.lock() || generation != m_gestureGeneration)
            return; // a reset already let newer events through
        m_processing = false;
        pumpQueue();
    });
}

void HotkeyManager::resetGesture()
{
    // Raised before anything else is cleared, this disowns the completion of an event still in
    // progress.
    ++m_gestureGeneration;
    m_queue.clear();
    m_processing = false;
    m_arbiter.clear();
    // Only the physical state is reset. isHandsFreeMode stays, so a hands-free dictation that is
    // still running ends with the next press as usual.
    mutateGesture([](HotkeyGestureStateMachine &g) { g.physical = Physical::Idle; });
}

bool HotkeyManager::isPausedHere() const
{
    return m_pausedApps && m_pausedApps->isFrontmostPausedNow();
}

void HotkeyManager::processGesture(bool isDown, double time, std::function<void()> done)
{
    // Applies only while the controller is idle, so a dictation already running can still be
    // stopped over a paused application.
    if (isDown && m_controller.phase() == DictationPhase::Idle && m_gesture.physical != Physical::Pressed && isPausedHere()) {
        // Taps made over a paused application must not count towards a triple tap.
        m_tripleTap = {};
        mutateGesture([](HotkeyGestureStateMachine &g) {
            // The release that belongs to this press is then ignored too.
            if (g.physical == Physical::Idle)
                g.physical = Physical::IgnoredUntilRelease;
        });
        done();
        return;
    }

    // The ordinary handling, kept as a continuation because the triple tap step may answer only
    // after a cancellation has finished. Each path through it calls done once, directly or through
    // acceptToggle(); a missing call would leave the queue stuck.
    auto rest = [this, isDown, time, done]() {
        const bool busy = m_controller.isProcessing() || m_controller.insertionWorkInProgress();
        const bool allowed = !busy;
        bool toggle = false;
        if (isDown) {
            HotkeyGestureStateMachine next = m_gesture;
            // A dictation can end without a key press and leave the flag set. The next press would
            // then be taken as the end of a hands-free dictation, and its release would be
            // ignored.
            if (m_controller.phase() != DictationPhase::Recording)
                next.isHandsFreeMode = false;
            toggle = next.keyDown(allowed, time);
            setGesture(next);
            if (!toggle) {
                // Keeps the notice away from presses that closely follow a toggle. After a toggle
                // at 20.0, a swallowed press at 20.3 shows nothing and one at 20.6 does. With no
                // toggle so far, minus infinity lets it through.
                const double last = m_lastToggleEventTime.value_or(-std::numeric_limits<double>::infinity());
                if (busy && time - last > 0.5)
                    m_controller.showStillBusyNotice();
                done();
                return;
            }
        } else {
            HotkeyGestureStateMachine next = m_gesture;
            toggle = next.keyUp(allowed, time);
            setGesture(next);
            if (!toggle) {
                done();
                return;
            }
        }
        acceptToggle(time, done);
    };

    if (m_tripleTapEnabled && m_tripleTapEnabled()) {
        tripleTapStep(isDown, time, [rest, done](bool consumed) {
            if (consumed)
                done();
            else
                rest();
        });
        return;
    }
    rest();
}

void HotkeyManager::acceptToggle(double time, std::function<void()> done)
{
    // This is the time of the key event, not of its processing, so it can be compared with the
    // times of later events.
    m_lastToggleEventTime = time;
    const qint64 generation = m_gestureGeneration;
    qCInfo(lcInput, "Processing accepted hotkey gesture");
    std::weak_ptr<bool> alive = m_alive;
    onToggleRecording([this, alive, generation, done](bool accepted) {
        if (!alive.lock())
            return;
        // The state machine has already moved on as if the toggle had worked. A refusal takes that
        // back: hands-free is dropped, and a key still down is ignored until released, so that its
        // release does not ask for another toggle. After a reset the state belongs to newer events
        // and is left alone.
        if (!accepted && generation == m_gestureGeneration) {
            qCCritical(lcInput, "Hotkey action was rejected by the transcription controller");
            mutateGesture([](HotkeyGestureStateMachine &g) {
                g.isHandsFreeMode = false;
                if (g.physical != Physical::Idle)
                    g.physical = Physical::IgnoredUntilRelease;
            });
        }
        done();
    });
}

void HotkeyManager::onToggleRecording(std::function<void(bool)> done)
{
    // A toggle counts as accepted when the phase differs from this one at the end.
    const DictationPhase before = m_controller.phase();
    QPointer<DictationControlling> controller(&m_controller);
    // A stop returns only when its run has ended. The presses behind it must meet the busy
    // controller (swallowed, with the still-busy notice), not wait and start a dictation once the
    // run is over: the toggle counts as done once it has made the controller busy.
    auto finished = std::make_shared<bool>(false);
    // Both the phase watch and the controller's completion may get here; the first one reports and
    // the other does nothing.
    auto finish = [finished, done](bool accepted) {
        if (std::exchange(*finished, true))
            return;
        done(accepted);
    };
    // Shared, because the slot has to disconnect a connection that exists only after connect() has
    // returned.
    auto busyWatch = std::make_shared<QMetaObject::Connection>();
    *busyWatch = connect(&m_controller, &DictationControlling::phaseChanged, this, [this, before, finish, busyWatch] {
        // Starting a recording does not end the watch, since Recording is not a processing phase;
        // a start is reported by the completion below. A stop that reaches Transcribing is
        // reported here.
        if (m_controller.phase() == before || !m_controller.isProcessing())
            return;
        disconnect(*busyWatch);
        // After the controller's own phase change, not inside it.
        QMetaObject::invokeMethod(this, [finish] { finish(true); }, Qt::QueuedConnection);
    });
    m_controller.toggleRecording([controller, before, finish, busyWatch] {
        // The completion may come without the controller ever getting busy, and the watch must not
        // react to a later dictation.
        QObject::disconnect(*busyWatch);
        finish(controller && controller->phase() != before);
    });
}

// ---- triple tap and key test ----

bool HotkeyManager::tripleTapStep(bool isDown, double time, std::function<void(bool)> done)
{
    // done(true) means the event is used up, done(false) that the ordinary gesture handling goes
    // on. The return value says the same.
    const auto decision = isDown ? m_tripleTap.keyDown(time) : m_tripleTap.keyUp(time);
    switch (decision) {
    case TripleTapDetector::Decision::Pass:
        done(false);
        return false;
    case TripleTapDetector::Decision::SecondTap: {
        const double last = m_lastToggleEventTime.value_or(-std::numeric_limits<double>::infinity());
        // The first tap has just started a hands-free dictation, which a second tap soon after
        // throws away. With the toggle at 5.0, a second tap at 5.4 cancels and one at 6.0 does
        // not. The completion waits for the cancellation, so that a third tap stays queued until
        // then.
        if (m_controller.phase() == DictationPhase::Recording && m_gesture.isHandsFreeMode && time - last < 1.0) {
            mutateGesture([](HotkeyGestureStateMachine &g) {
                g.isHandsFreeMode = false;
                if (g.physical == Physical::Pressed)
                    g.physical = Physical::IgnoredUntilRelease;
            });
            m_controller.cancelDictation(false, [done] { done(true); });
            return true;
        }
        // Too late, or no hands-free recording to cancel: the detector starts over and the event
        // counts as an ordinary one.
        m_tripleTap = {};
        done(false);
        return false;
    }
    case TripleTapDetector::Decision::TripleTap:
        qCInfo(lcInput, "Triple tap: meeting notes");
        m_onTripleTap();
        done(true);
        return true;
    case TripleTapDetector::Decision::Swallow:
        done(true);
        return true;
    }
    done(false);
    return false;
}

void HotkeyManager::keyTestEvent(bool isDown)
{
    m_keyTest.setPressed(isDown);
    if (isDown)
        m_keyTest.setPressCount(m_keyTest.pressCount() + 1);
}

bool HotkeyManager::beginKeyTest()
{
    // Returns whether a test is active after the call: true if one was already running, false if a
    // dictation prevents it.
    if (m_controller.phase() != DictationPhase::Idle || m_isKeyTestActive)
        return m_isKeyTestActive;
    m_isKeyTestActive = true;
    m_keyTest.setPressed(false);
    m_keyTest.setPressCount(0);
    // Drops queued events and any press in progress, so that nothing from before the test acts
    // during it.
    resetGesture();
    Q_EMIT keyTestActiveChanged();
    return true;
}

void HotkeyManager::endKeyTest()
{
    if (!m_isKeyTestActive)
        return;
    m_isKeyTestActive = false;
    m_keyTest.setPressed(false);
    // A key still held when the test ends leaves no state behind.
    resetGesture();
    Q_EMIT keyTestActiveChanged();
}

// ---- Fn ----

void HotkeyManager::handleFnStatus(const FnHotkeyMonitoringStatus &status)
{
    if (!(status == m_fnMonitoringStatus)) {
        m_fnMonitoringStatus = status;
        Q_EMIT fnMonitoringStatusChanged();
    }
    // Once Fn is no longer watched, the release of a held Fn may never arrive, so the gesture is
    // given up. This happens for a repeated status as well.
    if (!status.is(StatusKind::Active)) {
        resetFnGesture();
        resetGesture();
    }
}

void HotkeyManager::handleFnEvent(const FnHotkeyInputEvent &event)
{
    if (m_selectedHotkey != HotkeyOption::Fn || !m_fnMonitoringStatus.is(StatusKind::Active))
        return;
    // Fn may be the start of a key combination, so a press is first pending. It is then either
    // committed, which sends it on as a key press, or suppressed by a chord until Fn is released.
    const double t = event.time;
    switch (event.kind) {
    case FnHotkeyInputEvent::Kind::KeyDown: {
        if (m_isCapturingShortcut)
            return;
        // A further key down before the release changes nothing.
        if (m_pendingFnDownTime || m_fnGestureCommitted || m_fnGestureSuppressedUntilRelease)
            return;
        m_pendingFnDownTime = t;
        const qint64 generation = m_gestureGeneration;
        m_fnGraceTask = m_clock.callAfter(std::chrono::milliseconds(75), this, [this, generation, t] {
            // The timer commits only the press it was started for: a reset changes the generation,
            // and another press has another time.
            if (generation == m_gestureGeneration && m_pendingFnDownTime == t)
                commitPendingFnPress();
        });
        break;
    }
    case FnHotkeyInputEvent::Kind::Chord:
        // After the commit a chord no longer matters, and the dictation goes on.
        if (!m_pendingFnDownTime)
            return;
        if (t - *m_pendingFnDownTime <= fnChordGraceInterval) {
            m_fnGraceTask.reset();
            m_pendingFnDownTime.reset();
            m_fnGestureSuppressedUntilRelease = true;
        } else {
            // The grace interval is over by the times of the events, even though the timer has not
            // run yet, so the press counts.
            commitPendingFnPress();
        }
        break;
    case FnHotkeyInputEvent::Kind::KeyUp:
        m_fnGraceTask.reset();
        // The whole press belonged to a chord: neither its press nor its release is sent on.
        if (m_fnGestureSuppressedUntilRelease) {
            m_pendingFnDownTime.reset();
            m_fnGestureSuppressedUntilRelease = false;
            m_fnGestureCommitted = false;
            return;
        }
        // A tap shorter than the grace period is still pending here. Down at 3.00 and up at 3.05
        // sends the press with 3.00 and then the release with 3.05, in that order, so it counts as
        // a brief press.
        if (m_pendingFnDownTime)
            commitPendingFnPress();
        if (m_fnGestureCommitted) {
            m_fnGestureCommitted = false;
            handleSourceEvent(false, HotkeySource::Key, t);
        }
        break;
    }
}

void HotkeyManager::commitPendingFnPress()
{
    if (!m_pendingFnDownTime)
        return;
    // Passing on the original press time keeps the grace period from shortening the measured hold.
    const double p = *m_pendingFnDownTime;
    m_fnGraceTask.reset();
    m_pendingFnDownTime.reset();
    m_fnGestureCommitted = true;
    handleSourceEvent(true, HotkeySource::Key, p);
}

void HotkeyManager::resetFnGesture()
{
    m_fnGraceTask.reset();
    m_pendingFnDownTime.reset();
    m_fnGestureCommitted = false;
    m_fnGestureSuppressedUntilRelease = false;
}

// ---- listeners ----

void HotkeyManager::refreshMonitoring()
{
    // A listener that stays is installed again in place, never removed first: a press or release
    // already seen and on its way here would be dropped with the old one.
    const bool watchesKey = m_selectedHotkey != HotkeyOption::Fn && !hotkeyOptionKeysymName(m_selectedHotkey).isEmpty();
    if (!watchesKey && m_modifierMonitor)
        m_modifierMonitor->remove();
    if (m_selectedHotkey != HotkeyOption::Custom && m_shortcuts)
        m_shortcuts->removeHandlers(QLatin1String(toggleShortcutName));
    m_mouseMonitor->setButton(m_mouseButton);
    // Any press in progress is dropped, as the listener that would have reported its release may
    // just have been removed.
    if (m_selectedHotkey == HotkeyOption::Fn) {
        resetFnGesture();
        resetGesture();
        if (!m_fn->isRunning())
            m_fn->start();
    } else {
        m_fn->stop();
        installModifierMonitors();
        installCustomShortcutHandlers();
    }
    // There are two independent reasons to suspend the mouse button, so each place that sets this
    // combines both flags.
    m_mouseMonitor->setSuspended(m_isRecordingMouseButton || m_isPassingKeysThrough);
    updateShortcutEnablement();
}

void HotkeyManager::ensureFnMonitoring()
{
    if (m_selectedHotkey == HotkeyOption::Fn)
        m_fn->retry();
}

void HotkeyManager::requestInputPermissions()
{
    // X11 asks for no permission: observing and posting work once the observer runs. What
    // remains is to make sure Fn monitoring is up shortly after.
    m_permissionRetry = m_clock.callAfter(std::chrono::milliseconds(500), this, [this] { ensureFnMonitoring(); });
}

void HotkeyManager::authorizeFnSystemAction()
{
    if (m_selectedHotkey == HotkeyOption::Fn)
        m_fn->authorizeSystemAction();
}

void HotkeyManager::installModifierMonitors()
{
    if (!m_modifierMonitor || hotkeyOptionKeysymName(m_selectedHotkey).isEmpty())
        return;
    // The lambda posts to the event loop, so the event is handled after the monitor has returned,
    // and m_alive is tested at that moment.
    std::weak_ptr<bool> alive = m_alive;
    m_modifierMonitor->install(hotkeyOptionKeysymName(m_selectedHotkey),
                               [this, alive](const QString &name, bool isDown, double time) {
        QMetaObject::invokeMethod(this, [this, alive, name, isDown, time] {
            if (alive.lock())
                handleModifierKey(name, isDown, time);
        }, Qt::QueuedConnection);
    });
}

void HotkeyManager::handleModifierKey(const QString &keysymName, bool isDown, double time)
{
    const HotkeyOption option = m_selectedHotkey; // read now, not when the event was seen
    if (option == HotkeyOption::None || option == HotkeyOption::Custom || option == HotkeyOption::Fn)
        return;
    // Drops an event of the formerly chosen key that was still on its way when the choice changed.
    if (keysymName != hotkeyOptionKeysymName(option))
        return;
    handleSourceEvent(isDown, HotkeySource::Key, time);
}

void HotkeyManager::removeKeyMonitors()
{
    if (m_modifierMonitor)
        m_modifierMonitor->remove();
    if (m_shortcuts)
        m_shortcuts->removeHandlers(QLatin1String(toggleShortcutName));
}

void HotkeyManager::installCustomShortcutHandlers()
{
    if (m_selectedHotkey != HotkeyOption::Custom || !m_shortcuts)
        return;
    std::weak_ptr<bool> alive = m_alive;
    // Makes the press and the release callback from one body. The choice is tested again on
    // arrival, because it may have changed while the event was queued.
    auto handler = [this, alive](bool isDown) {
        return [this, alive, isDown](double time) {
            QMetaObject::invokeMethod(this, [this, alive, isDown, time] {
                if (alive.lock() && m_selectedHotkey == HotkeyOption::Custom)
                    handleSourceEvent(isDown, HotkeySource::Key, time);
            }, Qt::QueuedConnection);
        };
    };
    m_shortcuts->setHandlers(QLatin1String(toggleShortcutName), handler(true), handler(false));
}

void HotkeyManager::updateShortcutEnablement()
{
    if (m_selectedHotkey != HotkeyOption::Custom || !m_monitoringEnabled || !m_shortcuts)
        return;
    // The shortcut is off while keys pass through to a paused application; evaluatePaused() calls
    // this again when that ends.
    m_shortcuts->setEnabled({QLatin1String(toggleShortcutName)}, !m_isPassingKeysThrough);
}

// ---- Escape and Space ----

void HotkeyManager::armEscape(bool armed, EscapeArmReason reason)
{
    // The interceptor is told only when the set becomes empty or stops being so. With a drag and a
    // dictation both holding Escape, the end of one leaves it armed for the other.
    const bool wasEmpty = m_escapeArmReasons.isEmpty();
    if (armed)
        m_escapeArmReasons.insert(reason);
    else
        m_escapeArmReasons.remove(reason);
    if (wasEmpty != m_escapeArmReasons.isEmpty())
        m_escape->setArmed(!m_escapeArmReasons.isEmpty());
}

void HotkeyManager::evaluateEscape()
{
    const DictationPhase phase = m_controller.phase();
    // Escape is released while text is being inserted, even though the phase may not be idle yet.
    armEscape(phase != DictationPhase::Idle && !m_controller.insertionWorkInProgress(), EscapeArmReason::Dictation);
    // The recording ended while the key was still down, for example through Escape. Left as
    // Pressed, a long hold would ask for a toggle on release and start a new dictation.
    if (phase != DictationPhase::Recording && m_gesture.physical == Physical::Pressed) {
        mutateGesture([](HotkeyGestureStateMachine &g) {
            g.isHandsFreeMode = false;
            g.physical = Physical::IgnoredUntilRelease;
        });
    }
}

void HotkeyManager::handleEscape()
{
    // A drag takes Escape first, and the dictation behind it is not cancelled by the same press.
    if (m_escapeArmReasons.contains(EscapeArmReason::WidgetDrag)) {
        if (m_onEscapeDuringDrag)
            m_onEscapeDuringDrag();
        return;
    }
    if (m_escapeArmReasons.contains(EscapeArmReason::Dictation))
        m_controller.cancelDictation(true, [] {});
}

std::optional<quint32> HotkeyManager::spaceLockModifiers() const
{
    // Zero asks for Space without modifiers, while nullopt means no Space lock at all. A held
    // mouse button adds no modifier, whatever key is selected.
    if (m_arbiter.owner == HotkeySource::Mouse)
        return 0u;
    switch (m_selectedHotkey) {
    case HotkeyOption::RightOption:
    case HotkeyOption::LeftOption:
        return ModifierFlag::Option;
    case HotkeyOption::RightShift:
        return ModifierFlag::Shift;
    case HotkeyOption::Fn:
        return 0u;
    case HotkeyOption::Custom: {
        if (!m_shortcuts)
            return std::nullopt;
        const auto shortcut = m_shortcuts->shortcut(QLatin1String(toggleShortcutName));
        // The modifiers of the shortcut are still down when Space is pressed, so the lock has to
        // expect them. A shortcut with Shift and Option locks with Shift+Option+Space, one without
        // modifiers with plain Space, and one with Control or Command has no lock.
        if (!shortcut || (shortcut->modifiers & (ModifierFlag::Control | ModifierFlag::Command)))
            return std::nullopt;
        return shortcut->modifiers & (ModifierFlag::Shift | ModifierFlag::Option);
    }
    case HotkeyOption::RightControl:
        // Right Ctrl stands in for Fn as the default key, and a held Ctrl key always carries
        // Control: Space with it alone locks, as Space alone does under a held Fn.
        return ModifierFlag::Control;
    case HotkeyOption::LeftControl:
        // Left Ctrl stands in for nothing: Ctrl+Space stays the focused application's (an
        // input method's switch, a completion), and no lock hint promises it.
    case HotkeyOption::RightCommand:
    case HotkeyOption::None:
        return std::nullopt;
    }
    return std::nullopt;
}

void HotkeyManager::evaluateSpaceLock()
{
    // Space can lock only a recording whose key is held. In all other cases the interceptor is
    // given nullopt, which takes an earlier request back.
    m_spaceLock.reset();
    if (m_controller.phase() == DictationPhase::Recording && m_gesture.isKeyHeld())
        m_spaceLock = spaceLockModifiers();
    m_escape->setSpaceLock(m_spaceLock);
    updateLockHint();
}

// The interceptor answers each Space lock asked for. A refused one (another application holds
// Space with the key's modifier) withdraws the hint that would promise it; the next dictation
// asks again, and its answer may offer the hint once more.
void HotkeyManager::handleSpaceLockAvailable(bool available)
{
    // The hint is dismissed only when the answer turns from available to refused, not again for
    // each further refusal.
    const bool wasRefused = std::exchange(m_spaceLockRefused, !available);
    if (!available && !wasRefused)
        m_controller.dismissHandsFreeLockHint();
    updateLockHint();
}

void HotkeyManager::updateLockHint()
{
    if (!m_spaceLock || m_spaceLockRefused)
        m_lockHintTask.reset();
    else
        scheduleLockHint();
}

void HotkeyManager::lockHandsFree()
{
    // Without a held key there is nothing to lock, and a late Space must not turn on hands-free
    // mode.
    if (m_controller.phase() != DictationPhase::Recording || m_gesture.physical != Physical::Pressed)
        return;
    mutateGesture([](HotkeyGestureStateMachine &g) {
        g.isHandsFreeMode = true;
        // The release of the held key no longer stops the recording; the next press does, through
        // isHandsFreeMode.
        g.physical = Physical::IgnoredUntilRelease;
    });
    if (m_playSystemSound)
        m_playSystemSound(QStringLiteral("Morse"));
    m_controller.dismissHandsFreeLockHint();
    qCInfo(lcInput, "Dictation locked hands-free with Space");
}

void HotkeyManager::scheduleLockHint()
{
    // Evaluations repeat during a hold, and the delay already running must not start again each
    // time.
    if (m_lockHintTask)
        return;
    const qint64 hints = m_defaults.intValue(QLatin1String(lockHintsKey));
    // A hint is scheduled with the stored count at 0, 1 or 2, and no longer from 3 on.
    if (hints > 2)
        return;
    const auto operation = m_controller.currentOperationId();
    const auto label = selectedHotkeyShortLabel();
    if (!operation || !label)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_lockHintTask = m_clock.callAfter(std::chrono::seconds(15), this, [this, alive, operation, label] {
        if (!alive.lock())
            return;
        // Fifteen seconds have passed, so the state is tested again: the recording may have ended
        // or been locked by now.
        if (m_controller.phase() != DictationPhase::Recording || !m_gesture.isKeyHeld())
            return;
        // A Space the interceptor cannot see would be typed into the focused window, not lock:
        // no hint then, and none counted, so a later dictation may still show it.
        if (!m_escape->seesKeysNow())
            return;
        // Only a hint that the controller reports as shown is counted, and the count is read
        // afresh because it may have changed during the delay.
        if (m_controller.showHandsFreeLockHint(*label, *operation)) {
            const qint64 count = m_defaults.intValue(QLatin1String(lockHintsKey));
            m_defaults.setValue(QLatin1String(lockHintsKey), count + 1);
        }
    });
}

// ---- paused applications ----

void HotkeyManager::bindPausedApps(PausedAppsModel *pausedApps)
{
    m_pausedApps = pausedApps;
    if (!pausedApps) {
        evaluatePaused();
        return;
    }
    auto queuePaused = [this] {
        if (m_pausedEvaluationQueued)
            return;
        m_pausedEvaluationQueued = true;
        QMetaObject::invokeMethod(this, [this] { m_pausedEvaluationQueued = false; evaluatePaused(); }, Qt::QueuedConnection);
    };
    connect(pausedApps, &PausedAppsModel::isFrontmostPausedChanged, this, queuePaused);
    // The model is not owned. Once it is gone, isPausedHere() and evaluatePaused() take no
    // application as paused.
    connect(pausedApps, &QObject::destroyed, this, [this] { m_pausedApps = nullptr; });
    // The controller stays the same when another model is bound, so this connection is made only
    // once.
    if (!m_pausedBound)
        connect(&m_controller, &DictationControlling::phaseChanged, this, queuePaused);
    m_pausedBound = true;
    queuePaused();
}

void HotkeyManager::evaluatePaused()
{
    // Only an idle controller lets the keys through. If a paused application comes to the front
    // during a dictation, the keys keep working until the phase change at its end brings the
    // evaluation back here.
    const bool passThrough = m_pausedApps && m_pausedApps->isFrontmostPaused() && m_controller.phase() == DictationPhase::Idle;
    if (passThrough == m_isPassingKeysThrough)
        return;
    m_isPassingKeysThrough = passThrough;
    m_mouseMonitor->setSuspended(passThrough || m_isRecordingMouseButton);
    updateShortcutEnablement();
}

// ---- writers from elsewhere ----

void HotkeyManager::setCapturingShortcut(bool capturing)
{
    m_isCapturingShortcut = capturing;
    // During a dictation nothing is reset, so that the key being held can still end it by its
    // release.
    if (capturing && m_controller.phase() == DictationPhase::Idle) {
        resetFnGesture();
        resetGesture();
        m_tripleTap = {};
    }
}

void HotkeyManager::setRecordingMouseButton(bool recording)
{
    m_isRecordingMouseButton = recording;
    // The end of the recording resumes the button only if no paused application keeps it
    // suspended.
    m_mouseMonitor->setSuspended(recording || m_isPassingKeysThrough);
}

} // namespace qh

#include "moc_HotkeyManager.cpp"
