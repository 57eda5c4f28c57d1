#pragma once

#include "ui/design/overlays/QHMenuItem.h"

#include <QString>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QVBoxLayout;

namespace qh {

class QHButton;
class QHHoverTracker;
class QHIconButton;
class QHPopoverAnchor;
class TaskRow;

namespace tasks {
class TaskLabel;
}

// One titled group of task rows: the header (title in capitals, count, and "Archive All" or
// "Restore All", shown while the pointer is over the header or the button has focus), then the
// rows, 4 points apart, with a 12-point gap before the block of tasks done before this visit.
class TaskSectionView final : public QWidget {
    Q_OBJECT
public:
    TaskSectionView(const QString &id, QWidget *parent = nullptr);

    const QString &id() const { return m_id; }
    void setHeader(const QString &title, int count, bool isArchived, std::function<void()> onArchiveAll);
    // Lays out the rows in order; `gapBefore` holds the positions that get the gap.
    void setRows(const QList<TaskRow *> &rows, const QList<int> &gapBefore);
    const QList<TaskRow *> &rows() const { return m_rows; }
    QList<int> gaps() const { return m_gaps; }
    QString title() const { return m_title; }
    int count() const { return m_count; }
    QHButton *archiveAllButton() const { return m_archiveAll; }
    double archiveAllOpacity() const;
    bool isHeaderHovered() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncButton();

    QString m_id;
    QString m_title;
    int m_count = 0;
    std::function<void()> m_onArchiveAll;
    QWidget *m_header;
    tasks::TaskLabel *m_titleLabel;
    tasks::TaskLabel *m_countLabel;
    QHButton *m_archiveAll;
    QGraphicsOpacityEffect *m_archiveOpacity;
    QHHoverTracker *m_hover;
    QVBoxLayout *m_rowsLayout;
    QList<TaskRow *> m_rows;
    QList<int> m_gaps;
};

// A selection bar button that opens a menu of the given items under itself.
class BulkMenuButton final : public QWidget {
    Q_OBJECT
public:
    BulkMenuButton(const QString &title, QWidget *parent = nullptr);
    void setItems(std::function<QList<QHMenuItem>()> items) { m_items = std::move(items); }
    QList<QHMenuItem> items() const { return m_items ? m_items() : QList<QHMenuItem>(); }
    bool isOpen() const;
    void setOpen(bool open);
    QAbstractButton *button() const;

private:
    QHButton *m_button;
    QHPopoverAnchor *m_anchor;
    std::function<QList<QHMenuItem>()> m_items;
};

// The bar that floats over the bottom of the page while tasks are selected.
class TaskSelectionBar final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> toggleDone;
        std::function<QList<QHMenuItem>()> assignItems;
        std::function<QList<QHMenuItem>()> dateItems;
        std::function<void()> archive;
        std::function<void()> remove;
        std::function<void()> clear;
    };

    TaskSelectionBar(Actions actions, QWidget *parent = nullptr);
    void setState(int count, bool allDone, bool archivedMode);

    QString countText() const;
    QHButton *doneButton() const { return m_done; }
    BulkMenuButton *assignButton() const { return m_assign; }
    BulkMenuButton *dateButton() const { return m_date; }
    QHButton *archiveButton() const { return m_archive; }
    QHButton *deleteButton() const { return m_delete; }
    QHIconButton *clearButton() const { return m_clear; }
    // The shadow beside the bar (a sibling under it), which fades with the bar.
    QWidget *shadow() const { return m_shadow; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Actions m_actions;
    tasks::TaskLabel *m_count;
    QHButton *m_done;
    BulkMenuButton *m_assign;
    BulkMenuButton *m_date;
    QHButton *m_archive;
    QHButton *m_delete;
    QHIconButton *m_clear;
    QWidget *m_shadow = nullptr;
};

} // namespace qh
