#pragma once

#include "dictation/controller/DictationPorts.h"

#include <QPointer>

namespace qh {

class MeetingFeatureService;
class MeetingsWiring;
class MenuBarManager;

namespace widget {
class FloatingWidgetManager;
}

// The application around the dictation controller, for its cards and alerts. The controller is
// built before the menu bar, the meetings and the widget's meeting notices, so the service root
// gives it this at once and points it at each neighbour as that is built. Until then, and once
// a neighbour has gone, the answer is what it would be without it: the shared main window
// comes forward while no menu bar was given, no meeting is busy, the user has recorded meetings.
// Main thread.
class DictationSurroundings final : public dictation::Surroundings {
public:
    // The main window is brought forward through the menu bar's presenter from now on.
    void showMainWindowThrough(MenuBarManager *menuBar);
    // Meetings and the widget's meeting notices keep the cards away from now on.
    void followMeetings(MeetingsWiring *meetings, widget::FloatingWidgetManager *widget);

    bool meetingBusy() const override;
    bool hasRecordedMeetings() const override;
    void focusMainWindow() override;

private:
    bool m_menuBarGiven = false;
    QPointer<MenuBarManager> m_menuBar;
    QPointer<MeetingsWiring> m_meetings;
    QPointer<MeetingFeatureService> m_meetingFeature;
    QPointer<widget::FloatingWidgetManager> m_widget;
};

} // namespace qh
