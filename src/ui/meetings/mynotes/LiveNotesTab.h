#pragma once

#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingUserNote.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

class MeetingNotepad;
class MyNotesTab;
class QHButton;

// The My Notes tab while its meeting is being recorded: the live notepad's lines mirrored
// read-only in time order under the recap of last time, and a button that brings the notepad
// forward. Redraws when the notepad's notes change. Main thread; the notepad outlives it.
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
    // The notes and the recap the rows were last made from.
    std::optional<std::pair<std::vector<MeetingUserNote>, std::optional<MeetingsLibrary::LastTime>>> m_shown;
    MyNotesTab *m_notes;
    QHButton *m_open;
};

} // namespace qh
