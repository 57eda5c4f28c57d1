/*
 * Forwards the widget's notepad calls to a MeetingNotepadPanel held through a QPointer, so once
 * the panel is destroyed the queries answer false or an empty rectangle and show() does nothing.
 */
#include "ui/widget/control/PanelNotepad.h"

#include "ui/meetings/notepad/MeetingNotepadPanel.h"

namespace qh::widget {

PanelNotepad::PanelNotepad(MeetingNotepadPanel *panel, QObject *parent) : WidgetMeetingNotepad(parent), m_panel(panel)
{
    connect(panel, &MeetingNotepadPanel::isKeyChanged, this, &WidgetMeetingNotepad::isKeyChanged);
}

bool PanelNotepad::isKey() const
{
    return m_panel && m_panel->isKey();
}

void PanelNotepad::show(bool focus)
{
    if (m_panel)
        m_panel->show(focus);
}

QRect PanelNotepad::presentationFrame()
{
    return m_panel ? m_panel->expectedFrame() : QRect();
}

} // namespace qh::widget
