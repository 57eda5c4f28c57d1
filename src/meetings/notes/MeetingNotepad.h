#pragma once

#include "core/Clock.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/records/MeetingMentions.h"
#include "meetings/store/MeetingStore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace qh {

// The lines the user types while a meeting is recorded: each stamped with the moment in the
// meeting when it first held text, turned into the meeting's own notes and saved to
// "user-notes.json" two seconds after the last change, and at once when the meeting ends; a write
// the disk refuses is tried again after the same delay until one holds, also when the notepad has
// moved on to the next meeting meanwhile. Main thread.
class MeetingNotepad : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 1000;
    static constexpr int kMaxCharacters = 1000; // per line, in grapheme clusters
    static constexpr std::chrono::seconds kSaveDelay{2};

    struct Line {
        QUuid id = QUuid::createUuid();
        std::optional<double> at; // seconds into the meeting
        QString text;
        std::vector<MeetingMentionSpan> mentions;
        bool operator==(const Line &) const = default;
    };

    // `clock` times the delayed save (the application passes a clock that counts across sleep);
    // `now` stamps the lines.
    MeetingNotepad(MeetingStore &store, Clock &clock, std::function<QDateTime()> now, QObject *parent = nullptr);

    const std::optional<QUuid> &meetingID() const { return m_meetingID; }
    const std::vector<Line> &lines() const { return m_lines; }
    bool isFinished() const { return m_finished; }
    const std::optional<QString> &title() const { return m_title; }
    double finalSeconds() const { return m_finalSeconds; }
    qint64 savedCount() const { return m_savedCount; }

    void start(const QUuid &meetingID, const QDateTime &startedAt, const std::optional<QString> &title);
    void refreshTitle(const QHash<QUuid, MeetingStore::IndexEntry> &index);
    QCoro::Task<void> finish(double seconds);
    QCoro::Task<void> saveNow();
    void scheduleSave();
    // An edit waits for its delayed save, or an earlier meeting's lines wait for a disk that
    // refused them; savePending() runs those saves now, for whoever waits.
    bool hasPendingSave() const { return m_savePending || !m_owedLines.isEmpty(); }
    // Whether lines of that meeting wait here for a save: an edit of the current meeting within
    // the save delay, or an earlier meeting's lines the disk refused. Whoever reads or writes
    // the meeting's notes runs savePending() first.
    bool holdsUnsavedLines(const QUuid &meetingID) const
    {
        return (m_savePending && m_meetingID == meetingID) || m_owedLines.contains(meetingID);
    }
    QCoro::Task<void> savePending();
    // Whether lines that hold text are on their way to that meeting's folder: a save of them runs,
    // or they wait for another try after the disk refused them (also after the notepad moved on to
    // the next meeting).
    bool isSaving(const QUuid &meetingID) const { return m_savingLines.value(meetingID) > 0 || m_owedLines.contains(meetingID); }
    // Earlier meetings whose last lines the disk refused, kept here until a save of them holds.
    QList<QUuid> meetingsOwedLines() const { return m_owedLines.keys(); }

    std::vector<MeetingUserNote> userNotes() const;
    static std::optional<MeetingUserNote> userNote(const Line &line);

    std::optional<QUuid> setText(const QString &text, const QUuid &line);
    std::optional<QUuid> insertLine(const QUuid &after);
    std::optional<QUuid> removeLine(const QUuid &line);
    std::optional<QUuid> lineID(const QUuid &from, int offset) const;
    // For the view, which sets a line's mentions itself and then calls scheduleSave().
    void setMentions(const QUuid &line, std::vector<MeetingMentionSpan> mentions);

Q_SIGNALS:
    void changed();
    // A save of that meeting's lines held: the current meeting's, or an earlier one's that the
    // disk had refused.
    void saved(const QUuid &meetingID);

private:
    qsizetype indexOf(const QUuid &id) const;
    bool apply(Line &line, const QString &text);
    QCoro::Task<void> save(QUuid id, std::vector<MeetingUserNote> notes);
    // Offers the lines of earlier meetings the disk refused again (after the save delay, with the
    // next save of the current meeting, and on the ways out).
    QCoro::Task<void> saveOwedLines();
    void scheduleOwedRetry();

    MeetingStore *m_store;
    Clock *m_clock;
    std::function<QDateTime()> m_now;
    std::optional<QUuid> m_meetingID;
    std::vector<Line> m_lines{Line{}};
    bool m_finished = false;
    std::optional<QString> m_title;
    double m_finalSeconds = 0;
    qint64 m_savedCount = 0;
    bool m_saveRefused = false; // the current meeting's last write failed; said once in the log
    std::optional<QDateTime> m_meetingStart;
    std::shared_ptr<void> m_pendingSave;
    bool m_savePending = false; // an edit waits for its delayed save
    QHash<QUuid, int> m_savingLines; // saves of non-empty lines under way, per meeting
    // The last lines of meetings the notepad moved on from, whose save the disk refused. The user
    // typed them: they stay here, not dropped, until a save holds or the meeting takes none.
    QHash<QUuid, std::vector<MeetingUserNote>> m_owedLines;
    std::shared_ptr<void> m_owedRetry;
    // What the notepad's last save of each meeting left in its folder. Read and written only on
    // the store's queue, where one meeting's saves run in their order.
    std::shared_ptr<QHash<QUuid, meetingjson::Json>> m_written = std::make_shared<QHash<QUuid, meetingjson::Json>>();
    bool m_owedRetryArmed = false;
};

} // namespace qh
