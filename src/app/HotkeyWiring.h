#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace qh {

class AppDefaults;
class Clock;
class DictationControlling;
class FrontmostApplicationSource;
class HotkeyManager;
class PausedApps;

// The dictation hotkeys as the service root builds them: the X11 listeners, the hotkey manager
// over them driving the dictation controller, and its view of the paused applications.
// The listeners outlive the manager. Where the X server cannot give system-wide hotkeys (no
// display, no XInput 2, Wayland) the manager runs without listeners and reports the reason.
// `controller` (not owned, outlives the wiring) is the dictation controller the keys drive; when
// null the keys drive nothing and a toggle is only logged. Main thread.
class HotkeyWiring : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyWiring)
public:
    HotkeyWiring(AppDefaults &defaults, Clock &clock, bool monitoringEnabled, PausedApps *pausedApps,
                 FrontmostApplicationSource *frontmost, DictationControlling *controller = nullptr,
                 QObject *parent = nullptr);
    ~HotkeyWiring() override;

    HotkeyManager *manager() const;
    bool isAvailable() const;
    QString unavailableReason() const;

    bool isDictationKeyPressed() const;
    // Gives the keyboard's Fn setting back, synchronously, before the process ends.
    void releaseFnForTermination();
    // Plays the named system sound the manager asks for (the hands-free lock cue).
    void setPlaySystemSound(std::function<void(const QString &name)> play);

Q_SIGNALS:
    void dictationKeyPressedChanged(bool pressed);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
