#pragma once

#include "audio/AudioInputManager.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/widget/model/WidgetMeetingPillState.h"

#include <QList>

#include <functional>
#include <optional>

namespace qh::widget {

// What the widget's context menu offers at one opening, taken from the application's state.
struct FloatingWidgetMenuModel {
    struct Microphone {
        QString title;
        MicrophoneChoice choice;
        bool isSelected = false;
        bool operator==(const Microphone &) const = default;
    };

    bool canHideForAnHour = false;
    // The system-default row first, then the main devices.
    QList<Microphone> microphones;
    QList<Microphone> otherMicrophones;
    bool canCopyLastTranscript = false;
    std::optional<WidgetMeetingPillState> meeting;

    bool operator==(const FloatingWidgetMenuModel &) const = default;

    static FloatingWidgetMenuModel make(bool canHideForAnHour, bool isDictationActive, const AudioInputManager *inputs,
                                        bool canCopyLastTranscript, const std::optional<WidgetMeetingPillState> &meeting);
    // The same from the input manager's values (tests pass their own).
    static FloatingWidgetMenuModel make(bool canHideForAnHour, bool isDictationActive, const QList<AudioInputDevice> &devices,
                                        const std::optional<AudioInputDevice> &systemDefault, const MicrophoneChoice &current,
                                        bool canCopyLastTranscript, const std::optional<WidgetMeetingPillState> &meeting);
};

// What the menu's rows do.
struct FloatingWidgetMenuActions {
    std::function<void()> hideForAnHour = [] {};
    std::function<void(const MicrophoneChoice &)> selectMicrophone = [](const MicrophoneChoice &) {};
    std::function<void()> openSettings = [] {};
    std::function<void()> openHistory = [] {};
    std::function<void()> copyLastTranscript = [] {};
    std::function<void()> takeMeetingNotes = [] {};
    std::function<void()> showNotepad = [] {};
    std::function<void()> pauseOrResumeMeeting = [] {};
    std::function<void()> stopMeetingNotes = [] {};
};

// The menu's rows: hide, settings, the microphone submenu, the meeting rows, history and copy.
QList<QHMenuItem> menuItems(const FloatingWidgetMenuModel &model, const FloatingWidgetMenuActions &actions);
// The microphone submenu: the system default, a divider, the main devices and "Other Devices (N)".
QList<QHMenuItem> microphoneItems(const FloatingWidgetMenuModel &model, const FloatingWidgetMenuActions &actions);

} // namespace qh::widget
