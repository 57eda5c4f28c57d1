#pragma once

#include "meetings/library/MeetingsLibrary.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace qh {

class MeetingNotepad;
class MyNotesTab;
class QHButton;

// The My Notes tab while its meeting is being recorded: the live notepad's lines mirrored
// read-only in time order under the recap of last time, and a button that brings the notepad
// forward. Redraws on every change the notepad publishes. Main thread; the notepad outlives it.
class LiveNotesTab final : public QWidget {
    Q_OBJECT
public:
    LiveNotesTab(MeetingNotepad &notepad, std::optional<MeetingsLibrary::LastTime> lastTime, QWidget *parent = nullptr);

    void setLastTime(std::optional<MeetingsLibrary::LastTime> lastTime);
    MyNotesTab *notes() const { return m_notes; }
    QHButton *openButton() const { return m_open; }

Q_SIGNALS:
    // "Open in Notepad".
    void openNotepadRequested();

private:
    void sync();

    QPointer<MeetingNotepad> m_notepad;
    std::optional<MeetingsLibrary::LastTime> m_lastTime;
    MyNotesTab *m_notes;
    QHButton *m_open;
};

} // namespace qh
