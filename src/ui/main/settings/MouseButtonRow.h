#pragma once

#include "core/Clock.h"
#include "input/HotkeyTypes.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QMouseEvent;

namespace qh {

class HotkeyManager;
class QHKeycap;
class QHNoticeAnnouncement;
class SettingsRow;

// The X11 number of a Qt mouse button (middle 2, back 8, forward 9, further ones from 10); none
// for the left and right buttons and for no button.
std::optional<int> x11ButtonOf(Qt::MouseButton button);

// "Mouse button": binds one extra mouse button as a second dictation trigger from a press of it
// over the application's windows, and removes it. While recording, a left or right click or
// Escape cancels (the click still acts, Escape is swallowed), an extra button binds (swallowed);
// after 10 s without a button a hint says why none may arrive. Main thread.
class MouseButtonRow final : public QWidget {
    Q_OBJECT
public:
    enum class State { idle, bound, recording, recordingWithHint };
    MouseButtonRow(HotkeyManager &hotkeys, std::function<bool()> accessibilityTrusted,
                   Clock &clock = SystemClock::monotonic(), QWidget *parent = nullptr);
    ~MouseButtonRow() override;

    State state() const;
    bool isRecording() const { return m_recording; }
    QString statusText() const;
    SettingsRow *row() const { return m_row; }
    void startRecording();
    void stopRecording();
    void removeButton();
    // Shows the status again: the Accessibility trust it reads changed (an "Allow…" in the pane,
    // a fresh read as the application comes back).
    void refreshStatus() { sync(); }
    // What recording does with one event of the application: true to swallow it.
    bool handleRecordingEvent(QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void sync();
    void endRecording();

    HotkeyManager &m_hotkeys;
    std::function<bool()> m_trusted;
    Clock &m_clock;
    SettingsRow *m_row;
    std::optional<State> m_shown;    // the state the controls were made for
    QPointer<QHKeycap> m_keycap;     // the bound button's name, while bound
    bool m_recording = false;
    bool m_showsHint = false;
    std::shared_ptr<void> m_hintTask;
    QHNoticeAnnouncement *m_hintHeard = nullptr; // the hint, told as it comes
};

} // namespace qh
