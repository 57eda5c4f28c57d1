#pragma once

#include "core/Clock.h"
#include "ui/meetings/home/MeetingsHomeModel.h"

#include <QWidget>

class QLabel;

namespace qh {

class LiveDot;
class MeetingClockText;
class MeetingGlyphButton;
class PageText;
class QHAnimator;
class QHButton;
class QHIconButton;
class TooltipModifier;

// The top row of the meetings home: the title, the gear (meeting settings), Search (Ctrl+K) and
// the notes button (Ctrl+N) that takes notes now or stops the notes being taken. It stores
// nothing; each click becomes one request through its signals. Main thread.
class MeetingsTitleRow : public QWidget {
    Q_OBJECT
public:
    // The notes button's form for the coordinator's state and the models' readiness.
    struct NotesButton {
        bool stops = false;
        bool enabled = false;
        QString title;
        QString accessibleName;
        QString tooltip; // empty: none
        bool operator==(const NotesButton &) const = default;
    };
    static NotesButton notesButton(MeetingsHomeState::Notes notes, bool modelsReady, double recordedSeconds);
    // "12:05", or "1:02:05" past the hour.
    static QString clockText(double seconds);

    // `clock` times the gear's turn and the live dot.
    explicit MeetingsTitleRow(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    void setNotes(MeetingsHomeState::Notes notes, bool modelsReady, double recordedSeconds);
    const NotesButton &notes() const { return m_form; }

    MeetingGlyphButton *settingsButton() const { return m_settings; }
    QHButton *searchButton() const { return m_search; }
    QHButton *notesButtonWidget() const { return m_notes; }
    // The stop form's label: the live dot, the clock, "·" and "Stop" (hidden in the other form).
    QWidget *stopLabel() const { return m_stopLabel; }
    LiveDot *liveDot() const { return m_liveDot; }
    // Ctrl+N's action: the notes button's click while it is enabled.
    void triggerNotes();

Q_SIGNALS:
    void settingsRequested();
    void searchRequested();
    void takeNotesRequested();
    void stopNotesRequested();

private:
    PageText *m_title;
    MeetingGlyphButton *m_settings;
    QHAnimator *m_gearTurn;
    QHButton *m_search;
    QHButton *m_notes;
    QWidget *m_stopLabel;
    LiveDot *m_liveDot;
    MeetingClockText *m_stopClock;
    TooltipModifier *m_notesTooltip = nullptr;
    NotesButton m_form;
};

} // namespace qh
