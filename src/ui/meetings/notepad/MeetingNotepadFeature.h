#pragma once

#include "meetings/coordinator/MeetingCoordinator.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"

#include <QObject>

#include <memory>
#include <optional>

namespace qh {

class AppDefaults;
class Clock;
class MeetingFeature;
class MeetingNotepad;
class MeetingNotepadContainer;
class Pasteboard;

// The meetings' one floating notepad, assembled over the feature: the notepad model follows the
// meeting being recorded (a new meeting starts it, the end finishes it), the panel is built with
// the stored pinned and docked settings and writes later changes back, a new meeting shows it
// without focus when the settings ask for it, and leaving the dock puts the call's window back.
// Main thread.
class MeetingNotepadFeature final : public QObject {
    Q_OBJECT
public:
    static inline const QString autosaveName = QStringLiteral("QuillhavenMeetingNotepad");

    // The notepad's copies go to `clipboard` (the application's, which ends a dictation's loan
    // first); it outlives the feature.
    MeetingNotepadFeature(MeetingFeature &feature, AppDefaults &defaults, Clock &clock, Pasteboard &clipboard,
                          QObject *parent = nullptr);
    ~MeetingNotepadFeature() override;

    MeetingNotepadPanel *panel() const { return m_panel.get(); }
    MeetingNotepad *notepad() const { return m_notepad.get(); }
    // Null until the panel's window is first built.
    MeetingNotepadContainer *container() const { return m_container; }

private:
    void follow();

    MeetingFeature &m_feature;
    Clock &m_clock;
    Pasteboard &m_clipboard;
    std::unique_ptr<MeetingNotepad> m_notepad;
    std::unique_ptr<MeetingNotepadPanel> m_panel;
    MeetingNotepadContainer *m_container = nullptr;
    // The recording last seen, for its length once it has stopped.
    std::optional<MeetingCoordinator::Snapshot> m_lastSnapshot;
};

} // namespace qh
