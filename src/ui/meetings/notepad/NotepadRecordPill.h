#pragma once

#include "core/Clock.h"
#include "ui/meetings/notepad/MeetingNotepadStatus.h"

#include <QAbstractButton>
#include <QWidget>

namespace qh {

class QHHoverTracker;
class QHPopoverAnchor;

// The notepad's recording control: one button that stops the notes (or resumes them while
// paused), also on Ctrl+Return, and a chevron whose menu pauses, resumes or stops. It reads only
// the status's phase and acts only through the actions. Main thread.
class NotepadRecordPill final : public QWidget {
    Q_OBJECT
public:
    NotepadRecordPill(MeetingNotepadStatus status, MeetingNotepadActions actions, QWidget *parent = nullptr,
                      const Clock &clock = SystemClock::monotonic());

    void setStatus(const MeetingNotepadStatus &status);
    void setActions(MeetingNotepadActions actions) { m_actions = std::move(actions); }

    // The main button's work: resume while paused, else stop.
    void pressMain();
    // The menu's rows for the current phase ("resume" or "pause", then "stop").
    QList<struct QHMenuItem> menuItems() const;
    bool showsMenu() const;
    void setShowsMenu(bool shows);
    bool isHovered() const;
    // How far the hover look has come, 0 to 1 (the 150 ms ease).
    double hoverProgress() const;
    QHHoverTracker *hoverTracker() const { return m_hover; }

    QAbstractButton *mainButton() const { return m_main; }
    QAbstractButton *chevronButton() const { return m_chevron; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    MeetingNotepadStatus m_status;
    MeetingNotepadActions m_actions;
    QAbstractButton *m_main;
    QAbstractButton *m_chevron;
    QHPopoverAnchor *m_menu;
    QHHoverTracker *m_hover;
};

} // namespace qh
