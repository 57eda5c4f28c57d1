#pragma once

#include "meetings/records/MeetingFolders.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;

namespace qh {

class FolderIconBox;
class QHButton;
class QHHoverTracker;
class QHPopoverAnchor;
class QHTextField;

// One icon of the picker's grid, drawn in the chosen colour.
// Not a kit control: a grid cell drawn in the chosen folder colour.
class FolderIconCell final : public QAbstractButton {
    Q_OBJECT
public:
    FolderIconCell(FolderIcon icon, QWidget *parent);
    FolderIcon icon() const { return m_icon; }
    void setLook(std::optional<FolderColor> color, bool selected, bool highlighted);
    bool isSelectedIcon() const { return m_selected; }
    bool isHighlightedIcon() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FolderIcon m_icon;
    std::optional<FolderColor> m_color;
    bool m_selected = false;
    bool m_highlighted = false;
    QHHoverTracker *m_hover;
};

// One colour of the picker's swatch row.
// Not a kit control: a colour swatch; the kit has none.
class FolderColorSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    FolderColorSwatch(FolderColor color, QWidget *parent);
    FolderColor color() const { return m_color; }
    void setSelected(bool selected);
    bool isSelectedColor() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FolderColor m_color;
    bool m_selected = false;
    QHHoverTracker *m_hover;
};

// Chooses a folder's icon (searchable, with arrow keys over the grid) and colour. Every pick
// changes the appearance at once; saving is the host's. The folder icon and the ink colour are
// written as none, so "Folder" and "Default" are the empty choices.
class FolderAppearancePicker final : public QWidget {
    Q_OBJECT
public:
    FolderAppearancePicker(FolderAppearance appearance, std::function<void()> onDone, QWidget *parent = nullptr);

    const FolderAppearance &appearance() const { return m_appearance; }
    void setAppearance(const FolderAppearance &appearance);
    QString query() const;
    void setQuery(const QString &query);
    std::optional<FolderIcon> highlighted() const { return m_highlighted; }
    std::vector<FolderIcon> matches() const;

    QHTextField *searchField() const { return m_search; }
    QHButton *clearButton() const { return m_clear; }
    QList<FolderIconCell *> iconCells() const;
    QList<FolderColorSwatch *> swatches() const;
    bool showsNoMatch() const;

    // The keyboard: false when the key is not the picker's (it passes on).
    bool moveHighlight(int step);
    bool moveHighlightHorizontally(int step);
    void commit();
    void pickIcon(FolderIcon icon);
    void pickColor(FolderColor color);
    void clear();

Q_SIGNALS:
    void appearanceChanged(const FolderAppearance &appearance);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool handleKey(int key);
    void rebuildGrid();
    void refreshLooks();
    void change(FolderAppearance appearance);

    FolderAppearance m_appearance;
    std::function<void()> m_onDone;
    std::optional<FolderIcon> m_highlighted;
    QHTextField *m_search;
    QHButton *m_clear;
    QWidget *m_gridArea;
    QGridLayout *m_grid;
    QLabel *m_noMatch;
    QList<FolderColorSwatch *> m_swatches;
    std::map<FolderIcon, FolderIconCell *> m_cells; // made when first matched, kept while hidden
    QList<FolderIconCell *> m_shown;                // the matches' cells, in grid order
};

// A folder's icon box that opens the appearance picker. The host keeps the appearance: it
// hears of each pick through appearanceChanged and sets what the face shows.
// Not a kit control: a folder's icon box, drawn by the folder's own glyph and colour.
class FolderAppearanceButton final : public QAbstractButton {
    Q_OBJECT
public:
    FolderAppearanceButton(FolderAppearance appearance, bool hasRules, double side, double glyphSize, QWidget *parent = nullptr);
    ~FolderAppearanceButton() override;

    const FolderAppearance &appearance() const;
    void setAppearance(const FolderAppearance &appearance);
    void setHasRules(bool hasRules);
    bool isPresented() const;
    void setPresented(bool presented);
    FolderAppearancePicker *picker() const { return m_picker; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void appearanceChanged(const FolderAppearance &appearance);
    void presentedChanged(bool presented);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    FolderIconBox *m_box;
    QHHoverTracker *m_hover;
    QHPopoverAnchor *m_anchor;
    QPointer<FolderAppearancePicker> m_picker;
    bool m_keyboardFocus = false;
};

} // namespace qh
