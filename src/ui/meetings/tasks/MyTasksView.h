#pragma once

#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/lists/ListKeyboardNavigation.h"
#include "ui/design/lists/ListSelection.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/meetings/tasks/MyTasksPresentation.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QUndoStack;
class QVBoxLayout;

namespace qh {

class Clock;
class MeetingsLibrary;
class QHAnimator;
class QHButton;
class QHExpandingSearchField;
class QHPopoverAnchor;
class QHSegmented;
class TaskRow;
class TaskSectionView;
class TaskSelectionBar;
class ToastCenter;

namespace tasks {
class TaskLabel;
}

// What the My Tasks page needs of its window and the meetings feature.
struct MyTasksContext {
    MeetingsLibrary *library = nullptr;
    ToastCenter *toasts = nullptr;
    QUndoStack *undoStack = nullptr; // the window's; none: edits are not undoable from the menu
    Clock *clock = nullptr;
    // Shows a meeting's page in the main window (on a tab, or at a transcript line) and brings
    // the window forward.
    std::function<void(const QUuid &meeting, std::optional<MeetingPageTab> tab, std::optional<QString> line)> openMeeting;
    // Ctrl+K: the meeting search, as on the Meetings page (none: the key does nothing here).
    std::function<void()> searchMeetings;
};

// The My Tasks page: the tasks of every meeting, filtered by mode, owner and search, in titled
// sections; tasks are ticked, renamed, dated, assigned, archived and deleted one by one or as a
// selection, each edit undoable from the Edit menu and, for deletions and archiving, from its
// toast. The page keeps only view state; the tasks are the library's.
class MyTasksView final : public QWidget {
    Q_OBJECT
public:
    using Mode = MyTasksPresentation::Mode;
    using Tasks = std::vector<library::TaskItem>;

    explicit MyTasksView(MyTasksContext context, QWidget *parent = nullptr);
    ~MyTasksView() override;

    // State.
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    bool onlyMine() const { return m_onlyMine; }
    void setOnlyMine(bool onlyMine);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const ListSelection<QString> &selection() const { return m_selection; }
    const std::optional<QString> &editingID() const { return m_editingID; }
    void setEditing(const QString &id, bool editing);
    const QSet<QString> &doneBefore() const { return m_doneBefore; }
    MyTasksPresentation presentation() const;

    // Operations.
    void toggleDone(const Tasks &tasks);
    void deleteTasks(const Tasks &tasks);
    void setArchived(const Tasks &tasks, bool archived);
    void rename(const library::TaskItem &task, const QString &text);
    Tasks tasksFor(const QStringList &ids) const;
    void assign(const Tasks &tasks, const std::optional<QString> &owner);
    void setDay(const Tasks &tasks, const std::optional<QString> &day);
    void assignToMe(const Tasks &tasks);
    QList<QHMenuItem> assignItems(const Tasks &tasks);
    QList<QHMenuItem> dateItems(const Tasks &tasks);
    void open(const library::TaskItem &task, const std::optional<QString> &line);
    Tasks selectedTasks() const;

    // Selection, as the list's clicks and keys change it.
    void clickRow(const QString &id, ListClick click);
    bool handleListKey(QKeyEvent *event);
    void clearSelection();

    // Views, for tests and screens.
    QWidget *emptyState() const { return m_empty; }
    QString emptyTitle() const;
    QList<TaskSectionView *> sections() const { return m_sections; }
    TaskRow *row(const QString &id) const { return m_rows.value(id); }
    QWidget *hiddenNote() const { return m_note; }
    QString hiddenNoteText() const;
    QHButton *showEveryoneButton() const { return m_showEveryone; }
    TaskSelectionBar *selectionBar() const { return m_bar; }
    // Whether the bar is (or is becoming) shown: it exists while tasks are selected.
    bool showsSelectionBar() const;
    QHSegmented *modePicker() const { return m_modePicker; }
    QAbstractButton *whoseButton() const;
    QString whoseTooltip() const;
    QList<QHMenuItem> whoseItems();
    void setShowsWhose(bool shown);
    QHExpandingSearchField *searchField() const { return m_search; }
    QWidget *list() const { return m_list; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // Everything the page shows, computed again from the library and the state.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> appear(int generation);
    void takeStock(const Tasks &indexed);
    void rebuildEmpty(const MyTasksPresentation &p);
    void rebuildSections(const MyTasksPresentation &p);
    void rebuildNote(const MyTasksPresentation &p);
    void syncSelectionBar();
    void placeSelectionBar();
    void selectionChanged();
    void syncReaderFocus();
    void scrollToLastSelected();
    void ensureBuilt(const QString &id);
    TaskRow *makeRow(const library::TaskItem &task);
    void updateRow(TaskRow *row, const library::TaskItem &task);
    void showToast(const QString &message, std::function<void()> undo);
    std::vector<library::Voice> voicesOf(const QUuid &meeting) const;
    QDateTime now() const;

    MyTasksContext m_ctx;
    Mode m_mode = Mode::open;
    bool m_onlyMine = true;
    QString m_query;
    ListSelection<QString> m_selection;
    ListSelectionKeyboard<QString> m_keyboard{m_selection};
    std::optional<QString> m_editingID;
    QSet<QString> m_doneBefore;
    QSet<QString> m_seen;
    int m_rowBudget = 16; // rows made so far; more as the list scrolls toward its end
    int m_generation = 0;
    bool m_refreshClient = false;
    bool m_refreshing = false;

    QHSegmented *m_modePicker;
    QHButton *m_whose;
    QHPopoverAnchor *m_whoseMenu;
    QHExpandingSearchField *m_search;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QWidget *m_empty = nullptr;
    std::optional<MyTasksPresentation::Empty> m_emptyShown;
    QHButton *m_emptyButton = nullptr;
    QWidget *m_sectionsBox;
    QVBoxLayout *m_sectionsLayout;
    QList<TaskSectionView *> m_sections;
    QHash<QString, TaskRow *> m_rows;
    QWidget *m_note;
    tasks::TaskLabel *m_noteText;
    QHButton *m_showEveryone;
    TaskSelectionBar *m_bar;
    QGraphicsOpacityEffect *m_barOpacity;
    QGraphicsOpacityEffect *m_shadowOpacity = nullptr;
    QHAnimator *m_barShown;
};

} // namespace qh
