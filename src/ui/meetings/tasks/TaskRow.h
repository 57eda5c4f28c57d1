#pragma once

#include "meetings/library/MeetingLibraryRecords.h"
#include "ui/design/lists/ListSelection.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/meetings/tasks/TaskDays.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QTextEdit;

namespace qh {

class CitationPillButton;
class Clock;
class QHCheckbox;
class QHContextMenuRegion;
class QHHoverTracker;
class QHIconButton;
class QHPopoverAnchor;

namespace tasks {
class TaskFactButton;
}

// What the list hands a task row each time it builds or updates it.
struct TaskRowInputs {
    library::TaskItem task;
    std::optional<QString> meetingTitle; // none in a meeting's own task list
    bool isSelected = false;
    std::vector<library::Voice> voices;
    bool isEditing = false;
    std::function<void(bool)> setEditing;
    std::function<void()> onToggle;
    std::function<void(ListClick)> onSelect;
    std::function<void(const QString &)> onRename; // trimmed, not empty, changed
    std::function<void()> onArchive;
    std::function<void()> onDelete;
    std::function<void(std::optional<QString>)> onOwner;
    std::function<void(std::optional<QString>)> onDay;
    std::function<void()> onOpenSource;  // empty: no way to the transcript
    std::function<void()> onOpenMeeting; // empty: no way to the meeting
};

// The task's title: its text wrapping onto every line it needs, struck through when done. A
// plain click starts renaming; Ctrl or Shift makes it a selection click.
class TaskTitleText final : public QWidget {
    Q_OBJECT
public:
    explicit TaskTitleText(QWidget *parent = nullptr);
    void setTask(const QString &text, bool done);
    const QString &text() const { return m_text; }
    std::function<void(Qt::KeyboardModifiers)> onClick;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    bool m_done = false;
};

// One task in a list: check box, text (renamed in place), a line of facts (owner, day, source,
// meeting) and the "More" button; the task menu also opens on a right-click. It owns no task
// data: every change goes out through its inputs' callbacks.
class TaskRow final : public QWidget {
    Q_OBJECT
public:
    TaskRow(TaskRowInputs inputs, Clock &clock, QWidget *parent = nullptr);
    ~TaskRow() override;

    void setInputs(TaskRowInputs inputs);
    void setSelected(bool selected);
    // The row the list's keyboard is on while the list has the focus: a screen reader's focus,
    // told at once as it comes here.
    void setReaderFocus(bool focused);
    bool hasReaderFocus() const { return m_readerFocus; }
    const TaskRowInputs &inputs() const { return m_inputs; }
    const library::TaskItem &task() const { return m_inputs.task; }

    // The facts as the row shows them now (none: the element is absent).
    std::optional<QString> ownerText() const;
    std::optional<TaskDueLabel> dueLabel() const;
    std::optional<QString> sourceText() const;
    std::optional<QString> meetingLinkText() const;
    QString ownerHelp() const;

    QList<QHMenuItem> taskMenuItems();
    QList<QHMenuItem> ownerMenuItems();
    QList<QHMenuItem> dayMenuItems();
    // The accessibility actions in order.
    QStringList actionNames() const;
    void doAction(const QString &name);

    bool isRenaming() const { return m_editor != nullptr; }
    QTextEdit *renameField() const { return m_editor; }
    void commitRename();
    void cancelRename();

    bool isHovered() const;
    bool showsMenu() const;
    bool showsContextMenu() const { return m_showsContextMenu; }
    bool showsOwnerMenu() const;
    bool showsDayMenu() const;
    bool showsDatePicker() const;
    void setShowsMenu(bool shown);
    void setShowsOwnerMenu(bool shown);
    void setShowsDayMenu(bool shown);
    void setShowsDatePicker(bool shown);
    double moreOpacity() const;

    QWidget *checkbox() const;
    TaskTitleText *title() const { return m_title; }
    QWidget *ownerElement() const;
    QWidget *dayElement() const;
    QWidget *sourceElement() const;
    QWidget *meetingLink() const;
    QHIconButton *moreButton() const { return m_more; }
    // The day the date picker starts on.
    QDate datePickerStart() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Popover { menu, owner, day, picker };
    QHPopoverAnchor *anchor(Popover which, bool atMore);
    bool isPresented(Popover which) const;
    void present(Popover which, bool shown);
    void rebuildFacts();
    void followTheDay();
    void syncEditing();
    void syncChrome();
    void startRenaming();
    // The rename field's ink, placeholder and selection for the window's look.
    void applyEditorLook();
    void deferred(std::function<void()> step);
    QDateTime now() const;

    TaskRowInputs m_inputs;
    bool m_readerFocus = false;
    Clock &m_clock;
    QHCheckbox *m_checkbox;
    TaskTitleText *m_title;
    QTextEdit *m_editor = nullptr;
    QWidget *m_column;
    QHBoxLayout *m_facts;
    tasks::TaskFactButton *m_owner;
    tasks::TaskFactButton *m_day;
    tasks::TaskFactButton *m_source;
    CitationPillButton *m_pill = nullptr;
    tasks::TaskFactButton *m_meeting;
    QHIconButton *m_more;
    QGraphicsOpacityEffect *m_moreOpacity;
    QHHoverTracker *m_hover;
    QHPopoverAnchor *m_anchors[4][2] = {};
    QHContextMenuRegion *m_context;
    bool m_showsContextMenu = false;
    QDate m_factsDay; // the day the due label was worked out on
    std::shared_ptr<void> m_dayCheck;
};

} // namespace qh
