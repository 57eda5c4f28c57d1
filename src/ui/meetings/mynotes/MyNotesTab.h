#pragma once

#include "meetings/library/MeetingsLibrary.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/notes/MeetingSpeakerNames.h"
#include "meetings/notes/MeetingUserNote.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/meetings/kit/CitationPills.h"

#include <QHash>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace qh {

class NotesText;

// A small card that recalls the previous meeting of the series: "Last time", its date and how
// much was left open, then the first open tasks and questions. No action. Main thread.
class LastTimeBlock final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTasks = 5;
    static constexpr int kMaxQuestions = 3;
    using Item = std::pair<QHIconName, QString>;

    explicit LastTimeBlock(const MeetingsLibrary::LastTime &lastTime, QWidget *parent = nullptr);

    // The first five tasks, each with a square, then the first three questions.
    static std::vector<Item> items(const MeetingsLibrary::LastTime &lastTime);
    const QString &caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};

// The user's own notes of a meeting, read-only and in time order: each with its time, its list
// marker and done state, and what the AI notes added to it with pills into the transcript,
// under the recap of the previous meeting of the series; a one-sentence hint when there are no
// notes. New inputs change it in place: a note still there keeps its row (brought to its text),
// so what the user selected in one stays. Main thread.
class MyNotesTab final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::vector<MeetingUserNote> notes;
        std::vector<MeetingNotesPayload::UserNote> additions;
        std::optional<MeetingSpeakerNames> names;
        std::optional<MeetingsLibrary::LastTime> lastTime;
        MeetingCitedLineLookup lookup;
    };

    explicit MyNotesTab(Inputs inputs, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    static QString hintText();
    // The notes sorted by time, equal times in their given order.
    static std::vector<MeetingUserNote> ordered(const std::vector<MeetingUserNote> &notes);
    // The first addition naming the note exactly (upper-case id), when its text is not empty.
    static std::optional<MeetingNotesPayload::UserNote> additionFor(const std::vector<MeetingNotesPayload::UserNote> &additions,
                                                                  const QUuid &note);

    LastTimeBlock *lastTimeBlock() const { return m_lastTime; }
    // The hint, or null while there are notes.
    NotesText *hint() const { return m_inputs.notes.empty() ? m_hint : nullptr; }
    // The note rows in shown order; each is named by its note's anchor.
    QList<QWidget *> rows() const { return m_rows; }
    // The line text of a shown note, null when it is not shown.
    NotesText *noteText(const QUuid &note) const;

Q_SIGNALS:
    // A pill of an addition: the cited transcript line and the note's anchor.
    void cited(const QString &source, const QString &anchor);

private:
    // What a note's row shows: its note, and what the AI added to it in the names known.
    struct Shown {
        MeetingUserNote note;
        std::optional<MeetingNotesPayload::UserNote> addition;
        QString additionText;
        bool operator==(const Shown &) const = default;
    };
    void sync();
    Shown shownFor(const MeetingUserNote &note) const;
    QWidget *noteRow(const Shown &shown);
    void updateRow(QWidget *row, const Shown &was, const Shown &now);
    QWidget *additionRow(const Shown &shown, QWidget *row);

    Inputs m_inputs;
    const Clock &m_clock;
    QVBoxLayout *m_column;
    LastTimeBlock *m_lastTime = nullptr;
    std::optional<MeetingsLibrary::LastTime> m_shownLastTime;
    QWidget *m_hintInset = nullptr;
    NotesText *m_hint = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listRows = nullptr;
    QList<QWidget *> m_rows;
    QHash<QUuid, std::pair<QWidget *, Shown>> m_rowOf;
};

} // namespace qh
