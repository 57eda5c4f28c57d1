#pragma once

#include "meetings/library/MeetingsLibrary.h"
#include "meetings/records/MeetingMentions.h"
#include "ui/design/tokens/QHMotion.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSpacerItem>
#include <QUuid>

#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace qh {

class Clock;
class MeetingDocument;
class MeetingNoteMentionInput;
class MeetingNotepad;
class Pasteboard;

// "My Notes": the user's lines, each with the time into the meeting it was started and its own
// mention editor, under a foldable recap of what the series left open last time. Return makes
// or reaches the next line, Delete in an empty line removes it, the arrows at the ends move
// between lines, and a pasted block becomes lines with its mentions on the line they were typed
// in. Main thread.
class MeetingNotepadNotesTab final : public QScrollArea {
    Q_OBJECT
public:
    static QString placeholderText();

    // The lines' copies and pastes go through `pasteboard` (the application's clipboard, which
    // ends a dictation's loan first), where their mentions are kept; it outlives the tab.
    MeetingNotepadNotesTab(MeetingNotepad &notepad, Clock &clock, Pasteboard &pasteboard, QWidget *parent = nullptr);
    ~MeetingNotepadNotesTab() override;

    void setPeopleDocument(MeetingDocument *document);
    void setLastTime(std::optional<MeetingsLibrary::LastTime> lastTime);
    // The recap shows only until the meeting ends.
    void setMeetingFinished(bool finished);

    const std::optional<QUuid> &focusedLine() const { return m_focused; }
    void setFocusedLine(std::optional<QUuid> line);
    // The panel was shown with focus, or the tab came back on screen: the caret goes to the last line.
    void focusLastLine();

    bool showsLastTime() const { return m_showsLastTime; }
    // Opens or closes the recap; `animation` (none: at once) moves the list and the chevron.
    void setShowsLastTime(bool shows, const std::optional<QHAnimation> &animation = std::nullopt);
    // The recap's list is open (it may still be moving), and how far the chevron has turned.
    bool recapListShows() const;
    double recapChevronTurn() const;
    bool showsRecap() const;
    // The recap's listed items when expanded: at most 5 tasks, then at most 3 questions.
    QStringList recapItems() const;
    QAbstractButton *recapHeader() const;

    // The editors in line order.
    QList<MeetingNoteMentionInput *> editors() const;
    MeetingNoteMentionInput *editor(const QUuid &line) const;
    QString timeText(const QUuid &line) const;

    // The editors' callbacks (public for the tests that drive the tab as an editor does). The line
    // comes by value: the callback that passes it is replaced while the notepad publishes.
    void write(QUuid line, QString text, std::vector<MeetingMentionSpan> spans);
    void submit(QUuid line);
    bool removeEmpty(QUuid line);
    bool move(QUuid line, int offset);
    void focusChanged(QUuid line, bool gained);

protected:
    // A press in the notes area that no line took (below the lines, beside one) goes to the
    // nearest line's field, caret at its end, and moves no window.
    void mousePressEvent(QMouseEvent *event) override;
    // Coming on screen (the panel shown, or the user back from the transcript) puts the caret
    // in the last line.
    void showEvent(QShowEvent *event) override;

private:
    struct Row;
    void sync();
    void rebuildRecap(const std::optional<QHAnimation> &animation = std::nullopt);
    void scrollToShow(QWidget *row);
    struct NoteMentionLine lineFor(const MeetingNotepad &notepad, qsizetype index);

    MeetingNotepad &m_notepad;
    Clock &m_clock;
    Pasteboard &m_pasteboard;
    QPointer<MeetingDocument> m_document;
    std::optional<MeetingsLibrary::LastTime> m_lastTime;
    bool m_finished = false;
    bool m_showsLastTime = false;
    bool m_syncing = false;
    std::optional<QUuid> m_focused;
    QVBoxLayout *m_column;
    QSpacerItem *m_recapGap;
    QWidget *m_recap;
    QVBoxLayout *m_recapColumn;
    class ComposerReveal *m_recapList;
    QStringList m_recapListItems;
    class QHAnimator *m_scroll;
    int m_scrollFrom = 0;
    int m_scrollTo = 0;
    QVBoxLayout *m_lines;
    QHash<QUuid, Row *> m_rows;
    QList<QUuid> m_shown; // the rows' lines in the order they were last laid out
};

} // namespace qh
