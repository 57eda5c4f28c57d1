#pragma once

#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/transcript/MeetingUserNotesDraft.h"
#include "ui/meetings/kit/CitationPills.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace qh {

class Clock;
class ListText;
class MeetingNoteMentionInput;
class NotesText;
class Pasteboard;
class QHCheckbox;

// What the My Notes editor gives one line row: the line, its place, and the line commands bound
// to the line's id.
struct MyNotesLineInputs {
    MeetingUserNotesDraft::Line line;
    bool isOnlyLine = false;
    bool isFocused = false;
    QPointer<MeetingDocument> document;
    MeetingCitedLineLookup lookup;
    // A citation pill of the line's addition: the cited source and this line's anchor.
    std::function<void(const QString &source, const QString &anchor)> onCite;
    std::function<void(const QString &, const std::vector<MeetingMentionSpan> &)> write;
    std::function<void(bool gained)> focus;
    std::function<void()> submit;
    std::function<bool()> removeEmpty;
    std::function<bool(int offset)> move;
    std::function<void()> toggle;
    // The library told after a mention of the line was linked to another person.
    MeetingsLibrary::EditRefresh refreshLibrary;
};

// One line of the editor: its time in the meeting, its list marker or check box, the line's
// mention input, and under it what the AI notes added to the line with pills into the
// transcript. Keeps no state: every change goes back through the line commands. Its object name
// is the line's anchor. Main thread.
class MyNotesLineRow final : public QWidget {
    Q_OBJECT
public:
    // `pasteboard` carries the line's copies and pastes, mentions included.
    MyNotesLineRow(MyNotesLineInputs inputs, Clock &clock, Pasteboard &pasteboard, QWidget *parent = nullptr);
    ~MyNotesLineRow() override;

    // The editor's new state of the line; the input keeps its focus and caret.
    void setInputs(MyNotesLineInputs inputs);
    const MyNotesLineInputs &inputs() const { return m_inputs; }

    // "note-" and the id in upper-case canonical form.
    static QString anchor(const QUuid &id);
    // "After" for a line written after the meeting, nothing without a time, else its time.
    static QString timeText(const MeetingUserNotesDraft::Line &line);
    static QString placeholderText();
    // The first AI addition naming this line exactly (upper-case id), when its text is not empty.
    static std::optional<MeetingNotesPayload::UserNote> addition(const MeetingDocument &document, const QUuid &line);
    // The addition as shown: speakers named when the transcript is loaded, else the summary
    // marker and its escapes taken off with the placeholders left as written.
    static QString additionText(const MeetingDocument &document, const QString &addition);

    MeetingNoteMentionInput *input() const { return m_input; }
    ListText *timeLabel() const { return m_time; }
    QHCheckbox *checkbox() const { return m_checkbox; }
    QWidget *bulletMarker() const { return m_bullet; }
    // The addition's row; null when the line has none.
    QWidget *additionRow() const { return m_addition; }
    MeetingCitationPills *pills() const { return m_pills; }

private:
    void rebuildMarker();
    void placeBoxInTabOrder();
    void rebuildAddition();
    struct NoteMentionLine mentionLine() const;

    MyNotesLineInputs m_inputs;
    Clock &m_clock;
    ListText *m_time;
    QHBoxLayout *m_body;
    QVBoxLayout *m_column;
    QWidget *m_bullet = nullptr;
    QHCheckbox *m_checkbox = nullptr;
    QWidget *m_checkboxSlot = nullptr; // holds the box's place in the line
    MeetingNoteMentionInput *m_input;
    QWidget *m_addition = nullptr;
    NotesText *m_additionText = nullptr;
    MeetingCitationPills *m_pills = nullptr;
    std::optional<MeetingNotesPayload::UserNote> m_shownAddition;
    QString m_shownAdditionText;
};

} // namespace qh
