#pragma once

#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "ui/meetings/tasks/TaskDays.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <optional>

namespace qh {

// The short due label under an action item of the summary: the day it is due ("Today", "Thu,
// Oct 29"), an overdue form, a warning for a worked-out day that falls before the meeting, or
// the words that were said when no day could be worked out. The user's own day (on the item's
// library task) is never questioned. The value is the task lists' TaskDueLabel; how it is
// worked out from the notes' item and drawn is the summary's. Pure; computed afresh for each
// build of the row.
struct ActionItemDueLabel {
    using State = TaskDueLabel::State;

    // What the clock and calendar say when the label is computed.
    struct Now {
        QDateTime now;
        QTimeZone zone;
        QLocale locale;
        // The start of `now`'s day in `zone`, when worked out once for many labels (the local
        // zone's conversion reads the zone's file status each time).
        std::optional<QDateTime> today = std::nullopt;

        // `now` with its day worked out.
        Now withToday() const;
    };

    // None: the row shows no due label. `done` is the row's done state; `meetingStartedAt` the
    // tab's meeting start.
    static std::optional<TaskDueLabel> compute(const MeetingNotesPayload::ActionItem &item, const library::TaskItem *task, bool done,
                                               const QDateTime &meetingStartedAt, const Now &now);
    // "Today", "Tomorrow", "Yesterday", else the abbreviated weekday, month and day, with the
    // year when it is not the year of `now`.
    static QString dayText(const QDateTime &day, const Now &now);

    // What the label reads: "Overdue · Yesterday", "Mon, Oct 26 · Check date", the day or words.
    static QString displayText(const TaskDueLabel &label);
    static QString tooltip(const TaskDueLabel &label);
};

// The label drawn: caption text in foregroundTertiary; overdue in overdueText; the check form
// with "Check date" in the caption 550 style in neutral600. Carries the tooltip.
class ActionItemDueLabelView final : public QWidget {
    Q_OBJECT
public:
    explicit ActionItemDueLabelView(TaskDueLabel label, QWidget *parent = nullptr);

    const TaskDueLabel &label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TaskDueLabel m_label;
};

} // namespace qh
