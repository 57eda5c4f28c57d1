#pragma once

#include "meetings/library/FolderEditorMode.h"
#include "ui/design/controls/QHChip.h"
#include "ui/meetings/folders/MeetingFolderActions.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace qh {

class QHHoverTracker;
class QHTextField;

// Asks the main window to open the folder editor.
using FolderEditorRequest = std::function<void(const FolderEditorMode &)>;

// One folder of the picker: check mark, glyph, name and, for a synced series, the sync mark.
// Not a kit control: a whole picker row (check mark, glyph, name, sync mark) pressed as one.
class FolderPickerRow final : public QAbstractButton {
    Q_OBJECT
public:
    FolderPickerRow(const MeetingFolder &folder, bool checked, bool synced, QWidget *parent);
    const MeetingFolder &folder() const { return m_folder; }
    bool isFolderChecked() const { return m_checked; }
    // A calendar series files meetings into the folder: the row shows the sync mark.
    bool isSynced() const { return m_synced; }
    // The same folder as it is now, shown in place; false when the row must be made again.
    bool follow(const MeetingFolder &folder, bool checked, bool synced);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MeetingFolder m_folder;
    bool m_checked;
    bool m_synced;
    QHHoverTracker *m_hover;
    QWidget *m_mark = nullptr;
};

// The popover that files a meeting into folders and out of them: a search field, every folder
// with a check on those holding the meeting, and "Create New Folder". A click changes one
// folder through the folder actions; the marks follow the library when it reloads. While one
// folder's change is in flight further clicks on it are ignored, so a double click cannot
// queue two series offers.
class FolderPicker final : public QWidget {
    Q_OBJECT
public:
    FolderPicker(QUuid meetingID, FolderActionsEnvironment env, FolderEditorRequest requestEditor, std::function<void()> onDone,
                 QWidget *parent = nullptr);

    QHTextField *searchField() const { return m_search; }
    QString query() const;
    void setQuery(const QString &query);
    QList<FolderPickerRow *> rows() const;
    // The message above the rows ("No folders yet.", "No folders match that name."), or empty.
    QString message() const { return m_message; }
    QAbstractButton *createButton() const { return m_create; }
    bool isInFlight(const QUuid &folder) const { return m_inFlight.contains(folder); }

    // The row's click: files or unfiles the meeting.
    void toggle(const MeetingFolder &folder);
    void createFolder();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    QUuid m_meetingID;
    FolderActionsEnvironment m_env;
    FolderEditorRequest m_requestEditor;
    std::function<void()> m_onDone;
    QHTextField *m_search;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QAbstractButton *m_create;
    QString m_message;
    QSet<QUuid> m_inFlight;
};

// The chip beside a meeting: its first folder (and how many more) or a prompt to add it; a
// press opens the folder picker. The host sets the chip active (row hovered or selected) and may
// follow its popoverShownChanged. The chip's texts follow the library as it reloads.
QHChip *makeFolderChip(QUuid meetingID, FolderActionsEnvironment env, FolderEditorRequest requestEditor, QWidget *parent = nullptr);

} // namespace qh
