#pragma once

#include "input/HotkeyTypes.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadShortcut.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qh {

class ScratchpadWindowPort;

// What the shortcut controller needs of the dictation controller.
class ScratchpadDictationPort : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Recording, Transcribing, Enhancing };
    using QObject::QObject;

    virtual Phase phase() const = 0;
    virtual bool insertionWorkInProgress() const = 0;
    // The ticket of the current or last dictation when its route is the scratchpad.
    virtual std::optional<ScratchpadDictationTicket> scratchpadRoute() const = 0;
    virtual bool routeIsScratchpad() const { return scratchpadRoute().has_value(); }
    // Returns when the start was carried out or refused (the controller reports refusals).
    virtual QCoro::Task<void> startRecording(ScratchpadDictationTicket ticket) = 0;
    virtual QCoro::Task<void> stopRecording() = 0;
    // The dictation's error card with this text, also as its status message.
    virtual void showRecordingError(const QString &message) = 0;
};

// What it needs of the dictation key's manager.
class ScratchpadHotkeysPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual HotkeyOption selectedHotkey() const = 0;
    // While true the dictation key starts nothing (the manager also drops its gesture).
    virtual void setCapturingShortcut(bool capturing) = 0;
    virtual std::optional<HotkeySource> arbiterOwner() const = 0;
    virtual void setArbiterOwner(std::optional<HotkeySource> owner) = 0;

Q_SIGNALS:
    void selectedHotkeyChanged();
};

// Turns the presses and releases of the scratchpad shortcut into what the user sees: a tap shows
// or focuses the scratchpad (or hides it when it is in front), a 0.35 s hold dictates into the
// open note while held, a double press dictates hands-free, a press during such a dictation stops
// it. Holds the feature, the hotkeys and the dictation controller weakly. Main thread.
class ScratchpadShortcutController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadShortcutController)
public:
    // `keyClock`: the clock of the shortcut's press times (the feature's clock when none). The
    // gesture's timers run on it too: a clock that goes on in a sleep would make every press
    // after one a hold at once.
    ScratchpadShortcutController(ScratchpadFeature *feature, ScratchpadHotkeysPort *hotkeys, ScratchpadDictationPort *transcription,
                                 QObject *parent = nullptr, Clock *keyClock = nullptr);
    ~ScratchpadShortcutController() override;

    static QString unavailableMessage();

    // Wires the binding, the dictation key and the end of launch; reports an unusable shortcut once.
    void install();
    void handle(bool pressed, double time);
    void reset();

    const ScratchpadShortcutGesture &gesture() const { return m_gesture; }
    bool holdsArbiter() const { return m_holdsArbiter; }
    // The gesture clock (monotonic seconds, the clock of the hot-key event times).
    std::function<double()> now;

private:
    Clock *m_keyClock;
    void keyDown(double time);
    void perform(const QList<ScratchpadShortcutGesture::Action> &actions);
    void showOrFocus(bool remember);
    void timerFired();
    void startDictation(bool hold);
    QCoro::Task<void> runStart(ScratchpadDictationTicket ticket);
    void stopDictation();
    void releaseArbiter();
    void recordPressedWindow(ScratchpadWindowPort *window);
    void pressFinished(const QUuid &pressID);
    bool isBusyElsewhere() const;
    bool isDictatingIntoScratchpad() const;
    bool windowIsOpen(ScratchpadWindowPort *window) const;

    QPointer<ScratchpadFeature> m_feature;
    QPointer<ScratchpadHotkeysPort> m_hotkeys;
    QPointer<ScratchpadDictationPort> m_transcription;
    ScratchpadShortcutGesture m_gesture;
    std::shared_ptr<void> m_timer;
    bool m_keyIsDown = false;
    QUuid m_pressID = QUuid::createUuid();
    quint64 m_pendingPinnedWindow = 0;
    ScratchpadWindowPort *m_pressedWindow = nullptr; // compared with the open windows before use
    std::optional<QUuid> m_pressedSessionID;
    std::optional<QUuid> m_pressedNoteID;
    bool m_startInFlight = false;
    bool m_stopWhenStarted = false;
    bool m_holdsArbiter = false;
    std::optional<HotkeyOption> m_lastDictationKey;
};

} // namespace qh
