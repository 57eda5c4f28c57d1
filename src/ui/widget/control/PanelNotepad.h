#pragma once

#include "ui/widget/control/WidgetMeetingPorts.h"

#include <QPointer>

namespace qh {

class MeetingNotepadPanel;

namespace widget {

// The widget's view of the floating meeting notepad: shown from the meeting pill and "Show
// Notepad", its frame outlined while the pill is hovered.
class PanelNotepad final : public WidgetMeetingNotepad {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelNotepad)
public:
    explicit PanelNotepad(MeetingNotepadPanel *panel, QObject *parent = nullptr);

    bool isKey() const override;
    void show(bool focus) override;
    QRect presentationFrame() override;

private:
    QPointer<MeetingNotepadPanel> m_panel;
};

} // namespace widget
} // namespace qh
