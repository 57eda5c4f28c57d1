#include "app/DictationSurroundings.h"

#include "app/MeetingsWiring.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "ui/widget/control/FloatingWidgetManager.h"

namespace qh {

void DictationSurroundings::showMainWindowThrough(MenuBarManager *menuBar)
{
    m_menuBarGiven = true;
    m_menuBar = menuBar;
}

void DictationSurroundings::followMeetings(MeetingsWiring *meetings, widget::FloatingWidgetManager *widget)
{
    m_meetings = meetings;
    m_meetingFeature = meetings ? meetings->service() : nullptr;
    m_widget = widget;
}

// A meeting that records, or a meeting notice on the widget (a call offered, notes ready),
// keeps the dictation controller's cards and notices away.
bool DictationSurroundings::meetingBusy() const
{
    if (m_meetingFeature && m_meetingFeature->coordinator()
        && m_meetingFeature->coordinator()->state() != MeetingRecordingState::Idle)
        return true;
    return m_widget && m_widget->state().meetingNotice().has_value();
}

// A long dictation suggests meetings only to someone who never recorded one.
bool DictationSurroundings::hasRecordedMeetings() const
{
    return !m_meetings || m_meetings->hasRecordedMeetings();
}

// The dictation controller brings the main window forward through the menu-bar manager.
void DictationSurroundings::focusMainWindow()
{
    if (!m_menuBarGiven) {
        MainWindowPresenter::shared().show();
        return;
    }
    if (m_menuBar)
        m_menuBar->presenter().show();
}

} // namespace qh
