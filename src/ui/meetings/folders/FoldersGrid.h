#pragma once

#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/meetings/folders/FolderPicker.h"

#include <QAbstractButton>
#include <QWidget>

#include <memory>

class QGridLayout;
class QStackedLayout;

namespace qh {

class MeetingHoverPreview;

class Clock;
class QHAnimator;
class QHHoverTracker;
class QHIconButton;
class QHPopoverAnchor;
class FolderIconBox;

// The count line of a folder: "1 meeting", "%n meetings".
QString folderMeetingCount(int count);

// One folder of the grid: icon box, name, meeting count and an actions button shown on hover.
// Resting the pointer on it makes the folder the shared selection, as the meetings' rows do
// (MeetingHoverPreview); leaving never clears it. Every cell but the highlighted ones is dimmed.
class FolderCell final : public QWidget {
    Q_OBJECT
public:
    FolderCell(const MeetingFolder &folder, int count, FolderActionsEnvironment env, MeetingsNavigator &navigator, Clock &clock,
               FolderEditorRequest requestEditor, std::function<void()> listFocus, QWidget *parent = nullptr);
    ~FolderCell() override;

    const MeetingFolder &folder() const { return m_folder; }
    int count() const { return m_count; }
    bool isHovered() const { return m_hovered; }
    bool isSelected() const;
    bool isHighlighted() const;
    QHIconButton *actionsButton() const { return m_actions; }
    FolderIconBox *iconBox() const { return m_box; }
    // 0 to 1 as the highlight (fill and full opacity) comes in; follows isHighlighted() on a spring.
    QHAnimator *highlightLook() const { return m_highlight; }
    static QHAnimation highlightAnimation();

    // The folder as the library published it again: its name, look and count change in place,
    // so an open menu and the hover stay.
    void setFolder(const MeetingFolder &folder, int count, bool hasRules);

    // The pointer entered or left (what the hover tracker reports).
    void setHovered(bool hovered);
    void open();
    void edit();
    void remove();
    QList<QHMenuItem> menuItems();
    QList<QHMenuItem> contextMenuItems();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void applyActionsLook();

    MeetingFolder m_folder;
    int m_count;
    FolderActionsEnvironment m_env;
    MeetingsNavigator &m_navigator;
    FolderEditorRequest m_requestEditor;
    std::function<void()> m_listFocus;
    bool m_hovered = false;
    bool m_showsMenu = false;
    bool m_showsContextMenu = false;
    FolderIconBox *m_box;
    QHIconButton *m_actions;
    QHPopoverAnchor *m_menu;
    QHHoverTracker *m_hover;
    MeetingHoverPreview *m_preview;
    QHAnimator *m_highlight;
    // 0 to 1 as the actions button comes in.
    QHAnimator *m_actionsLook;
};

// The last cell: creates a folder.
// Not a kit control: a cell of the folders grid, sized by the grid.
class CreateFolderCell final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CreateFolderCell(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHHoverTracker *m_hover;
};

// The home's Folders tab: two columns of folder cells and a create cell; two placeholders until
// the folders file has been read; a card inviting the first folder when there is none. Owns no
// data: it follows the folder library and the meetings list as they publish, keeping the cells
// of folders that stay (their menus and hover with them) and making or dropping only the rest.
class FoldersGrid final : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Empty, Filled };

    FoldersGrid(FolderActionsEnvironment env, MeetingsNavigator &navigator, Clock &clock, FolderEditorRequest requestEditor,
                std::function<void()> listFocus = {}, QWidget *parent = nullptr);

    State state() const { return m_state; }
    QList<FolderCell *> cells() const;
    CreateFolderCell *createCell() const { return m_createCell; }
    QAbstractButton *emptyCreateButton() const { return m_emptyButton; }
    void createFolder();

private:
    void follow();
    void rebuild(State state);
    void placeCells();

    FolderActionsEnvironment m_env;
    MeetingsNavigator &m_navigator;
    Clock &m_clock;
    FolderEditorRequest m_requestEditor;
    std::function<void()> m_listFocus;
    State m_state = State::Loading;
    QWidget *m_content = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<FolderCell *> m_cells; // in the library's order
    CreateFolderCell *m_createCell = nullptr;
    QAbstractButton *m_emptyButton = nullptr;
};

} // namespace qh
