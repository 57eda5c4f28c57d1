#pragma once

#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/library/MeetingTaskChanges.h"
#include "ui/design/tokens/QHMotion.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUndoStack>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace qh {

class Clock;
class MeetingsLibrary;
class QHAnimator;
class QHButton;
class QHCheckbox;
class TaskRow;
class TaskRowsSkeleton;
class ToastCenter;

namespace tasks {
class TaskLabel;
}

// The one-line field a new task is typed into. It keeps pasted line breaks (each line becomes a
// task) and reports Return, Escape and the focus moving elsewhere in the window.
class NewTaskField final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NewTaskField(QWidget *parent = nullptr);

Q_SIGNALS:
    void submitted();
    void cancelled();
    void focusLost();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyColors();
};

// What the tab works with besides its meeting; the library is required, the rest may be missing.
struct MeetingTasksServices {
    MeetingsLibrary *library = nullptr;
    QPointer<ToastCenter> toasts;
    QPointer<QUndoStack> undoStack; // none: changes apply and toasts still undo, Ctrl+Z does not
    Clock *clock = nullptr;
    // Brings the main window forward on the My Tasks page.
    std::function<void()> openMyTasks;
};

// The Tasks tab of one meeting's page: the meeting's open or archived tasks as task rows, the
// bulk "Mark All as Done" and "Archive All", a row for typing new tasks, and the way to the
// archived tasks and to My Tasks. It holds view state only; the tasks are the library's, and
// every change goes to it with an undo step (and, for bulk changes, archiving and deleting, a
// toast with "Undo").
class MeetingTasksTab final : public QWidget {
    Q_OBJECT
public:
    using Tasks = std::vector<library::TaskItem>;

    MeetingTasksTab(const QUuid &meeting, std::function<void(const QString &line)> onShowLine, MeetingTasksServices services,
                    QWidget *parent = nullptr);
    ~MeetingTasksTab() override;

    // Presentation rules, kept pure. `notesPending`: what the meeting's notes, which bring its
    // tasks, are doing while they are not written yet (the page's status title).
    static QString emptyText(bool showsArchived, bool anyArchived,
                             const std::optional<QString> &notesPending = std::nullopt);
    // The pieces of typed or pasted text that become tasks, in order and untrimmed.
    static QStringList newTaskPieces(const QString &text);
    // How the switch between open and archived tasks moves.
    static QHAnimation switchAnimation(bool reduceMotion);

    // Said in place of "No tasks came up in this meeting." while the notes are still to come
    // (being written, waiting for a connection, failed); none once they are written or when
    // none will come.
    void setNotesPending(std::optional<QString> status);

    // State.
    bool showsArchived() const { return m_showsArchived; }
    void toggleArchived();
    const std::optional<QString> &newTask() const { return m_newTask; }
    void openNewTask();
    const std::optional<QString> &editingID() const { return m_editingID; }
    void setEditing(const QString &id, bool editing);

    // What the library holds for the meeting now.
    Tasks allTasks() const;
    Tasks visibleTasks() const;

    // The changes, as the buttons and rows make them.
    void markAllDone();
    void archiveAll();
    void toggleDone(const library::TaskItem &task);
    void rename(const library::TaskItem &task, const QString &text);
    void toggleArchived(const library::TaskItem &task);
    void deleteTask(const library::TaskItem &task);
    void assign(const library::TaskItem &task, const std::optional<QString> &owner);
    void setDay(const library::TaskItem &task, const std::optional<QString> &day);
    // Writes one task per non-blank line of `text`, after every task write queued before.
    void addText(const QString &text);

    // Views, for tests and screens.
    tasks::TaskLabel *heading() const { return m_heading; }
    QHButton *markAllButton() const { return m_markAll; }
    QHButton *archiveAllButton() const { return m_archiveAll; }
    TaskRowsSkeleton *placeholder() const { return m_skeleton; }
    tasks::TaskLabel *emptyLabel() const { return m_empty; }
    QList<TaskRow *> rows() const;
    TaskRow *row(const QString &id) const { return m_rows.value(id); }
    QHButton *addButton() const { return m_addButton; }
    NewTaskField *newTaskField() const { return m_field; }
    QHButton *archivedButton() const { return m_archivedToggle; }
    QHButton *viewAllButton() const { return m_viewAll; }
    QHAnimator *switchAnimator() const { return m_switch; }
    // Whether the refresh of a meeting not indexed yet is still awaited.
    bool isRefreshing() const { return m_refreshing; }

    // Everything shown, computed again from the library and the state.
    void refresh();

private:
    void dropLeaving();
    void change(const MeetingTaskChange &change, const Tasks &tasks, const QString &actionName,
                const std::optional<QString> &toast);
    void updateRow(TaskRow *row, const library::TaskItem &task);
    void syncPlaceholder(bool indexed);
    void syncNewTask();
    void submitNewTask();
    void cancelNewTask();
    void newTaskFocusLost();
    void closeNewTaskRow();
    std::optional<library::TaskItem> current(const QString &id) const;
    std::vector<library::Voice> voices() const;

    QUuid m_meeting;
    std::function<void(const QString &)> m_onShowLine;
    MeetingTasksServices m_services;
    bool m_showsArchived = false;
    std::optional<QString> m_notesPending;
    std::optional<QString> m_newTask;
    std::optional<QString> m_editingID;
    bool m_refreshing = false;
    int m_refreshGeneration = 0;

    tasks::TaskLabel *m_heading;
    QHButton *m_markAll;
    QHButton *m_archiveAll;
    QWidget *m_body;
    QGraphicsOpacityEffect *m_bodyOpacity;
    QHAnimator *m_switch;
    // A picture of the list that was shown before a switch, fading out where it stood.
    QPointer<QWidget> m_leaving;
    QVBoxLayout *m_statusLayout;
    TaskRowsSkeleton *m_skeleton = nullptr;
    QWidget *m_emptyBox;
    tasks::TaskLabel *m_empty;
    QWidget *m_rowsBox;
    QVBoxLayout *m_rowsLayout;
    QList<TaskRow *> m_rowOrder;
    QHash<QString, TaskRow *> m_rows;
    QWidget *m_addArea;
    QVBoxLayout *m_addLayout;
    QHButton *m_addButton;
    QWidget *m_newRow = nullptr;
    QHCheckbox *m_newCheckbox = nullptr;
    NewTaskField *m_field = nullptr;
    QHButton *m_archivedToggle;
    QHButton *m_viewAll;
};

} // namespace qh
